#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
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
// A filter chip pressed: shows only rows of the selected kinds (none selected: every row).
struct ToggleMcpAuditFilter {
    std::string kind;
    bool operator==(const ToggleMcpAuditFilter&) const = default;
};
struct ClearMcpAuditFilters {
    bool operator==(const ClearMcpAuditFilters&) const = default;
};
// Erases the AI activity of the workspace shown (every collection of it, no other workspace).
struct ClearAllMcpAuditLogs {
    bool operator==(const ClearAllMcpAuditLogs&) const = default;
};
using McpAuditLogEvent = std::variant<LoadMcpAuditLog, LoadMoreMcpAuditLog, RefreshMcpAuditLog, ToggleMcpAuditFilter,
                                      ClearMcpAuditFilters, ClearAllMcpAuditLogs>;

struct McpAuditLogInitial {
    bool operator==(const McpAuditLogInitial&) const = default;
};
struct McpAuditLogLoading {
    bool operator==(const McpAuditLogLoading&) const = default;
};
struct McpAuditLogLoaded {
    std::vector<db::McpAuditLog> entries;  // newest first
    std::map<std::string, std::int64_t> counts;
    // The rows marked as errors (failed calls and reads, and rows of the kind "error").
    std::int64_t errors = 0;
    std::set<std::string> selectedFilters;
    bool hasMore = false;
    bool isLoadingMore = false;
    std::optional<std::string> loadMoreError;
    bool operator==(const McpAuditLogLoaded&) const = default;

    std::vector<db::McpAuditLog> filteredLogs() const;
    // A row shown as an error: a failed call or read, or a row of the kind "error".
    static bool isErrorRow(const db::McpAuditLog& row);
    std::int64_t countFor(const std::string& kind) const;
    // Rows of the four activity kinds, whatever is loaded.
    std::int64_t totalOperations() const;
    // Of the loaded rows, filters ignored; 100 when nothing is loaded.
    int loadedSuccessRatePercent() const;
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
    void on(const ToggleMcpAuditFilter& event);
    void on(const ClearMcpAuditFilters& event);
    void on(const ClearAllMcpAuditLogs& event);
    void loadFirstPage(std::set<std::string> filters, const char* failurePrefix);

    std::shared_ptr<McpAuditRepository> repository_;
    std::optional<LoadMcpAuditLog> target_;
};

}  // namespace tolvo
