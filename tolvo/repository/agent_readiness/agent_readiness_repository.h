#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "data/tables/agent_readiness_reports_table.h"
#include "repository/common/workspace_database_getter.h"

namespace tolvo {

struct NewAgentReadinessReport {
    std::int64_t collectionId = 0;
    std::string collectionName;
    std::optional<std::int64_t> workspaceId;
    std::int64_t overallScore = 0;
    std::int64_t maxScore = 100;
    std::string summary;
    std::string categoriesData = "[]";
    std::string endpointScoresData = "[]";
    std::optional<std::string> comparisonNotesData{};
};

// The stored AI-readiness reports of the open workspace database. Calls block until their
// statements ran (call them from a worker); a failure reaches the caller.
class AgentReadinessRepository {
public:
    AgentReadinessRepository(WorkspaceDatabaseGetter database, const Clock* clock);

    // Gives the new report a fresh entity id and the current local time; returns the id.
    std::int64_t insert(const NewAgentReadinessReport& report);
    std::optional<db::AgentReadinessReport> getById(std::int64_t id);
    // Newest first; of two made at the same time, the one stored later first.
    std::vector<db::AgentReadinessReport> getAllForCollection(std::int64_t collectionId, std::int64_t limit = 50);
    std::optional<db::AgentReadinessReport> getLatestForCollection(std::int64_t collectionId);
    std::int64_t deleteById(std::int64_t id);

private:
    WorkspaceDatabaseAccess database_;
    const Clock* clock_;
};

}  // namespace tolvo
