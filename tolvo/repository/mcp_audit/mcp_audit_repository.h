#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "data/tables/mcp_audit_logs_table.h"
#include "repository/common/workspace_database_getter.h"

namespace tolvo {

struct McpAuditCleanupResult {
    std::int64_t deletedByAge = 0;
    std::int64_t deletedByOverflow = 0;

    bool operator==(const McpAuditCleanupResult&) const = default;
};

// Every query on the MCP audit log of the open workspace database. Calls block until their
// statements ran (call them from a worker); a failure reaches the caller.
class McpAuditRepository {
public:
    static constexpr std::int64_t kMaxRows = 10000;
    static constexpr std::int64_t kPageSize = 50;
    // What the AI activity views list.
    static const std::vector<std::string>& activityKinds();

    McpAuditRepository(WorkspaceDatabaseGetter database, const Clock* clock);

    std::int64_t insert(const db::McpAuditLogsCompanion& row);
    McpAuditCleanupResult cleanup(std::chrono::seconds retention);
    std::int64_t totalCount();
    // Newest first, at most 50 from `offset`.
    std::vector<db::McpAuditLog> fetchAIActivity(std::int64_t collectionId, std::int64_t offset,
                                                 std::int64_t workspaceId);
    // The page that follows the row `after` (its timestamp and id) in the same order, newest first
    // and by id among rows of one second: rows written meanwhile do not shift it, so a list that
    // loads more while agents work neither repeats nor skips a row. Without `after`, the first page.
    struct PageCursor {
        db::DateTime timestamp;
        std::int64_t id = 0;
    };
    std::vector<db::McpAuditLog> fetchAIActivityAfter(std::int64_t collectionId, std::int64_t workspaceId,
                                                      const std::optional<PageCursor>& after);
    std::map<std::string, std::int64_t> countByOperationType(std::int64_t collectionId, std::int64_t workspaceId);
    // The rows shown as errors: those of the kind "error" and every other row of the AI activity
    // kinds that failed, a denied confirmation aside (it is the user's answer, not a failure).
    std::int64_t countErrors(std::int64_t collectionId, std::int64_t workspaceId);
    std::int64_t deleteAll();
    // The rows of one workspace; other workspaces of the database keep theirs.
    std::int64_t deleteAllForWorkspace(std::int64_t workspaceId);

private:
    WorkspaceDatabaseAccess database_;
    const Clock* clock_;
};

}  // namespace tolvo
