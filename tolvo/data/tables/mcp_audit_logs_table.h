#pragma once

#include "data/table.h"

namespace tolvo::db {

// The MCP server's audit log; the only table whose ids SQLite assigns.
struct McpAuditLog {
    std::int64_t id = 0;
    DateTime timestamp;
    std::string operationType;
    std::string method;
    std::optional<std::int64_t> workspaceId;
    std::optional<std::string> userId;
    std::optional<std::string> requestId;
    std::optional<std::string> resourceUri;
    std::optional<std::string> toolName;
    std::optional<std::int64_t> collectionId;
    bool success = false;
    std::optional<std::string> errorMessage;
    std::optional<std::string> detailsJson;
    std::optional<std::int64_t> statusCode;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> originalBody;
    std::optional<std::string> sanitizedBody;
    std::optional<std::int64_t> fieldsReplaced;

    bool operator==(const McpAuditLog&) const = default;
};

struct McpAuditLogsCompanion {
    Value<std::int64_t> id;
    Value<DateTime> timestamp;
    Value<std::string> operationType;
    Value<std::string> method;
    Value<std::optional<std::int64_t>> workspaceId;
    Value<std::optional<std::string>> userId;
    Value<std::optional<std::string>> requestId;
    Value<std::optional<std::string>> resourceUri;
    Value<std::optional<std::string>> toolName;
    Value<std::optional<std::int64_t>> collectionId;
    Value<bool> success;
    Value<std::optional<std::string>> errorMessage;
    Value<std::optional<std::string>> detailsJson;
    Value<std::optional<std::int64_t>> statusCode;
    Value<std::optional<std::int64_t>> durationMs;
    Value<std::optional<std::string>> originalBody;
    Value<std::optional<std::string>> sanitizedBody;
    Value<std::optional<std::int64_t>> fieldsReplaced;

    // The insert form: the columns an insert must carry; everything else stays absent.
    static McpAuditLogsCompanion insert(DateTime timestamp, std::string operationType, std::string method) {
        McpAuditLogsCompanion c;
        c.timestamp = std::move(timestamp);
        c.operationType = std::move(operationType);
        c.method = std::move(method);
        return c;
    }

    bool operator==(const McpAuditLogsCompanion&) const = default;
};

struct McpAuditLogsTable : TableBase<McpAuditLogsTable, McpAuditLog, McpAuditLogsCompanion> {
    static constexpr std::string_view name = "mcp_audit_logs";
    static constexpr std::string_view rowName = "McpAuditLog";
    static constexpr std::string_view companionName = "McpAuditLogsCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &McpAuditLog::id, &McpAuditLogsCompanion::id, autoIncrementKey()),
            column("timestamp", "timestamp", &McpAuditLog::timestamp, &McpAuditLogsCompanion::timestamp),
            column("operation_type", "operationType", &McpAuditLog::operationType,
                   &McpAuditLogsCompanion::operationType),
            column("method", "method", &McpAuditLog::method, &McpAuditLogsCompanion::method),
            column("workspace_id", "workspaceId", &McpAuditLog::workspaceId, &McpAuditLogsCompanion::workspaceId),
            column("user_id", "userId", &McpAuditLog::userId, &McpAuditLogsCompanion::userId),
            column("request_id", "requestId", &McpAuditLog::requestId, &McpAuditLogsCompanion::requestId),
            column("resource_uri", "resourceUri", &McpAuditLog::resourceUri, &McpAuditLogsCompanion::resourceUri),
            column("tool_name", "toolName", &McpAuditLog::toolName, &McpAuditLogsCompanion::toolName),
            column("collection_id", "collectionId", &McpAuditLog::collectionId, &McpAuditLogsCompanion::collectionId),
            column("success", "success", &McpAuditLog::success, &McpAuditLogsCompanion::success,
                   withDefault(boolDefault(true))),
            column("error_message", "errorMessage", &McpAuditLog::errorMessage, &McpAuditLogsCompanion::errorMessage),
            column("details_json", "detailsJson", &McpAuditLog::detailsJson, &McpAuditLogsCompanion::detailsJson),
            column("status_code", "statusCode", &McpAuditLog::statusCode, &McpAuditLogsCompanion::statusCode),
            column("duration_ms", "durationMs", &McpAuditLog::durationMs, &McpAuditLogsCompanion::durationMs),
            column("original_body", "originalBody", &McpAuditLog::originalBody, &McpAuditLogsCompanion::originalBody),
            column("sanitized_body", "sanitizedBody", &McpAuditLog::sanitizedBody,
                   &McpAuditLogsCompanion::sanitizedBody),
            column("fields_replaced", "fieldsReplaced", &McpAuditLog::fieldsReplaced,
                   &McpAuditLogsCompanion::fieldsReplaced));
        return all;
    }
};

}  // namespace tolvo::db
