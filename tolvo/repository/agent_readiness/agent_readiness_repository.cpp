/*
 * Writes readiness reports as rows of the workspace database and reads or deletes them by id or
 * collection. Each method asks the accessor for the database again instead of keeping a handle
 * between calls. Nothing is caught here, so a failed statement ends the call.
 */
#include "repository/agent_readiness/agent_readiness_repository.h"

#include <stdexcept>

#include "data/workspace_database.h"
#include "repository/common/entity_ids.h"

namespace tolvo {

AgentReadinessRepository::AgentReadinessRepository(WorkspaceDatabaseGetter database, const Clock* clock)
    : database_(std::move(database)), clock_(clock) {
    // Checked once here because insert dereferences the pointer without a test. The clock is not
    // owned and must outlive the repository.
    if (!clock_) throw std::invalid_argument("AgentReadinessRepository needs a clock");
}

std::int64_t AgentReadinessRepository::insert(const NewAgentReadinessReport& report) {
    const auto id = newEntityId();
    db::AgentReadinessReportsCompanion row;
    row.id = id;
    row.collectionId = report.collectionId;
    row.collectionName = report.collectionName;
    row.workspaceId = report.workspaceId;
    row.overallScore = report.overallScore;
    row.maxScore = report.maxScore;
    row.summary = report.summary;
    row.categoriesData = report.categoriesData;
    row.endpointScoresData = report.endpointScoresData;
    row.comparisonNotesData = report.comparisonNotesData;
    // The time is stamped here and not taken from the caller; it is the first sort key of the
    // collection list.
    row.createdAt = db::DateTime::fromTimePoint(clock_->now());
    database_()->agentReadinessReports().insert(row);
    return id;
}

std::optional<db::AgentReadinessReport> AgentReadinessRepository::getById(std::int64_t id) {
    return database_()->agentReadinessReports().selectFirst(
        {.where = R"("id" = ?)", .params = {db::SqlValue(id)}, .orderBy = {}, .limit = {}});
}

std::vector<db::AgentReadinessReport> AgentReadinessRepository::getAllForCollection(std::int64_t collectionId,
                                                                                    std::int64_t limit) {
    // Two inserts can read the same clock time, so rowid settles their order; without it, which
    // report counts as latest would be left open.
    return database_()->agentReadinessReports().select({.where = R"("collection_id" = ?)",
                                                        .params = {db::SqlValue(collectionId)},
                                                        .orderBy = R"("created_at" DESC, "rowid" DESC)",
                                                        .limit = limit});
}

std::optional<db::AgentReadinessReport> AgentReadinessRepository::getLatestForCollection(std::int64_t collectionId) {
    // A limit of 1 on the newest-first list yields the latest report or an empty vector, so both
    // methods share one ordering.
    auto rows = getAllForCollection(collectionId, 1);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::int64_t AgentReadinessRepository::deleteById(std::int64_t id) {
    return database_()->agentReadinessReports().remove(R"("id" = ?)", {db::SqlValue(id)});
}

}  // namespace tolvo
