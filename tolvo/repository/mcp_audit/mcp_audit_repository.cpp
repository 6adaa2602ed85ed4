/*
 * Runs SQL on the MCP audit log, asking the database getter anew in each call, so no database is
 * held between calls. Cleanup and the total count work on the whole table, while the listing and
 * counting queries narrow it to one collection of one workspace. Times are compared as whole
 * seconds since the epoch, so several rows can share a timestamp; the cursor query therefore adds
 * the row id to its order. Values are bound to the placeholders by position, which ties each
 * parameter list to the order of its SQL text.
 */
#include "repository/mcp_audit/mcp_audit_repository.h"

#include <stdexcept>

#include "data/workspace_database.h"

namespace tolvo {

// Both fetch queries read entries 0 to 3 and spell out four placeholders in their IN lists, so a
// change to the number of kinds must reach both. The static vector is built once, on first use,
// and the returned reference stays valid afterwards.
const std::vector<std::string>& McpAuditRepository::activityKinds() {
    static const std::vector<std::string> kinds{"tool_call", "resource_read", "confirmation", "error"};
    return kinds;
}

McpAuditRepository::McpAuditRepository(WorkspaceDatabaseGetter database, const Clock* clock)
    : database_(std::move(database)), clock_(clock) {
    // The clock is kept as a plain pointer and not owned, so it must outlive the repository.
    if (!clock_) throw std::invalid_argument("McpAuditRepository needs a clock");
}

std::int64_t McpAuditRepository::insert(const db::McpAuditLogsCompanion& row) {
    return database_()->mcpAuditLogs().insert(row);
}

// Deletes by age first, so that the overflow step counts just the rows that are left. Both steps
// use the same database handle, and both cover the rows of all its workspaces.
McpAuditCleanupResult McpAuditRepository::cleanup(std::chrono::seconds retention) {
    auto database = database_();
    auto table = database->mcpAuditLogs();
    const auto cutoff = std::chrono::duration_cast<std::chrono::seconds>(clock_->now().time_since_epoch()) - retention;
    McpAuditCleanupResult result;
    // The comparison is strict: with now at 1000000 and a retention of 86400 the cutoff is 913600,
    // so a row stamped 913599 goes and one stamped 913600 stays.
    result.deletedByAge = table.remove(R"("timestamp" < ?)", {db::SqlValue(std::int64_t{cutoff.count()})});
    const auto total = table.count();
    if (total > kMaxRows) {
        // Finds the timestamp of the newest row that has to go. With 10003 rows the offset is 2,
        // which picks the third oldest. The delete takes that timestamp and everything older,
        // including further rows of the same second, so fewer than kMaxRows may remain.
        const auto oldest = database->database().query(
            R"(SELECT "timestamp" FROM "mcp_audit_logs" ORDER BY "timestamp" ASC LIMIT 1 OFFSET ?)",
            {db::SqlValue(std::int64_t{total - kMaxRows - 1})});
        if (!oldest.rows.empty()) {
            result.deletedByOverflow = table.remove(R"("timestamp" <= ?)", {oldest.rows.front().front()});
        }
    }
    return result;
}

std::int64_t McpAuditRepository::totalCount() {
    return database_()->mcpAuditLogs().count();
}

std::vector<db::McpAuditLog> McpAuditRepository::fetchAIActivity(std::int64_t collectionId, std::int64_t offset,
                                                                 std::int64_t workspaceId) {
    auto database = database_();
    const auto result = database->database().query(
        R"(SELECT * FROM "mcp_audit_logs" WHERE "workspace_id" = ? AND "collection_id" = ? AND "operation_type" IN )"
        R"((?, ?, ?, ?) ORDER BY "timestamp" DESC LIMIT ? OFFSET ?)",
        {db::SqlValue(workspaceId), db::SqlValue(collectionId), db::SqlValue(activityKinds()[0]),
         db::SqlValue(activityKinds()[1]), db::SqlValue(activityKinds()[2]), db::SqlValue(activityKinds()[3]),
         db::SqlValue(kPageSize), db::SqlValue(offset)});
    return db::McpAuditLogsTable::readAll(result);
}

// Pages by position in the order instead of by offset. After a row with second 100 and id 7, a row
// with second 100 and id 6 or with second 99 qualifies, but second 100 with id 8 does not.
std::vector<db::McpAuditLog> McpAuditRepository::fetchAIActivityAfter(std::int64_t collectionId,
                                                                      std::int64_t workspaceId,
                                                                      const std::optional<PageCursor>& after) {
    auto database = database_();
    std::vector<db::SqlValue> params{db::SqlValue(workspaceId),        db::SqlValue(collectionId),
                                     db::SqlValue(activityKinds()[0]), db::SqlValue(activityKinds()[1]),
                                     db::SqlValue(activityKinds()[2]), db::SqlValue(activityKinds()[3])};
    std::string where;
    if (after) {
        const auto seconds = db::SqlValue(std::int64_t{after->timestamp.secondsSinceEpoch()});
        where = R"( AND ("timestamp" < ? OR ("timestamp" = ? AND "id" < ?)))";
        // The seconds are bound twice, once for the older-than test and once for the tie. The page
        // size is pushed after them because LIMIT holds the last placeholder, with or without a
        // cursor.
        params.insert(params.end(), {seconds, seconds, db::SqlValue(after->id)});
    }
    params.push_back(db::SqlValue(kPageSize));
    const auto result = database->database().query(
        R"(SELECT * FROM "mcp_audit_logs" WHERE "workspace_id" = ? AND "collection_id" = ? AND "operation_type" IN )"
        R"((?, ?, ?, ?))" +
            where + R"( ORDER BY "timestamp" DESC, "id" DESC LIMIT ?)",
        params);
    return db::McpAuditLogsTable::readAll(result);
}

std::int64_t McpAuditRepository::countErrors(std::int64_t collectionId, std::int64_t workspaceId) {
    auto database = database_();
    const auto result = database->database().query(
        R"(SELECT COUNT(*) FROM "mcp_audit_logs" WHERE "workspace_id" = ? AND "collection_id" = ? AND )"
        R"(("operation_type" = 'error' OR ("success" = 0 AND "operation_type" IN ('tool_call', 'resource_read'))))",
        {db::SqlValue(workspaceId), db::SqlValue(collectionId)});
    if (result.rows.empty()) return 0;
    return std::get<std::int64_t>(result.rows.front().front());
}

// Kinds outside activityKinds() are counted too. A kind without rows is missing from the map
// instead of being listed with zero.
std::map<std::string, std::int64_t> McpAuditRepository::countByOperationType(std::int64_t collectionId,
                                                                             std::int64_t workspaceId) {
    auto database = database_();
    const auto result = database->database().query(
        R"(SELECT "operation_type", COUNT(*) FROM "mcp_audit_logs" WHERE "workspace_id" = ? AND "collection_id" = ? )"
        R"(GROUP BY "operation_type")",
        {db::SqlValue(workspaceId), db::SqlValue(collectionId)});
    std::map<std::string, std::int64_t> counts;
    for (const auto& row : result.rows) {
        counts[std::get<std::string>(row[0])] = std::get<std::int64_t>(row[1]);
    }
    return counts;
}

std::int64_t McpAuditRepository::deleteAll() {
    return database_()->mcpAuditLogs().remove();
}

std::int64_t McpAuditRepository::deleteAllForWorkspace(std::int64_t workspaceId) {
    return database_()->mcpAuditLogs().remove(R"("workspace_id" = ?)", {workspaceId});
}

}  // namespace tolvo
