#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "presentation/bloc/bloc.h"
#include "repository/mcp_audit/mcp_audit_repository.h"

namespace tolvo {

// Events: which collection of which workspace to show; the next page; the same again.
struct LoadMcpAuditLog {
    std::int64_t workspaceId = 0;
    std::int64_t collectionId = 0;
    bool operator==(const LoadMcpAuditLog&) const = default;
};
struct LoadMoreMcpAuditLog {
    bool operator==(const LoadMoreMcpAuditLog&) const = default;
};
struct RefreshMcpAuditLog {
    bool operator==(const RefreshMcpAuditLog&) const = default;
};
using McpAuditLogEvent = std::variant<LoadMcpAuditLog, LoadMoreMcpAuditLog, RefreshMcpAuditLog>;

struct McpAuditLogInitial {
    bool operator==(const McpAuditLogInitial&) const = default;
};
struct McpAuditLogLoading {
    bool operator==(const McpAuditLogLoading&) const = default;
};
struct McpAuditLogLoaded {
    std::vector<db::McpAuditLog> entries;  // newest first
    std::map<std::string, std::int64_t> counts;
    bool hasMore = false;
    bool isLoadingMore = false;
    bool operator==(const McpAuditLogLoaded&) const = default;
};
struct McpAuditLogError {
    std::string message;
    bool operator==(const McpAuditLogError&) const = default;
};
using McpAuditLogState = std::variant<McpAuditLogInitial, McpAuditLogLoading, McpAuditLogLoaded, McpAuditLogError>;

// What AI agents did with one collection, from the MCP audit log, a page of 50 at a time.
class McpAuditLogBloc : public Bloc<McpAuditLogBloc, McpAuditLogEvent, McpAuditLogState> {
public:
    explicit McpAuditLogBloc(std::shared_ptr<McpAuditRepository> repository, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const LoadMcpAuditLog& event);
    void on(const LoadMoreMcpAuditLog& event);
    void on(const RefreshMcpAuditLog& event);
    void loadFirstPage();

    std::shared_ptr<McpAuditRepository> repository_;
    std::optional<LoadMcpAuditLog> target_;
};

}  // namespace tolvo
