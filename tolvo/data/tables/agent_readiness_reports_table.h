/*
 * Declares the agent_readiness_reports table as a row record, a companion for writes and a table
 * description that joins the two. columns() pairs each SQL column with one member of the record
 * and one of the companion, so a new field has to be added in all three places. TableBase receives
 * the table type itself along with both structs, which lets it reach the static names, keys and
 * columns at compile time.
 */
#pragma once

#include "data/table.h"

namespace tolvo::db {

// AI-readiness audit reports of collections.
struct AgentReadinessReport {
    std::int64_t id = 0;
    std::int64_t collectionId = 0;
    std::string collectionName;
    std::optional<std::int64_t> workspaceId;
    std::int64_t overallScore = 0;
    // A default-built record holds 0 here, while an insert that leaves max_score out gets 100 from
    // the column default.
    std::int64_t maxScore = 0;
    std::string summary;
    std::string categoriesData;
    std::string endpointScoresData;
    // Null when there are no notes. The other two Data columns are not nullable and default to the
    // text "[]".
    std::optional<std::string> comparisonNotesData;
    DateTime createdAt;

    bool operator==(const AgentReadinessReport&) const = default;
};

// Each field is wrapped in Value so that a write can leave a column out. Where an optional sits
// inside the Value, "not given" stays distinct from "set to null".
struct AgentReadinessReportsCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> collectionId;
    Value<std::string> collectionName;
    Value<std::optional<std::int64_t>> workspaceId;
    Value<std::int64_t> overallScore;
    Value<std::int64_t> maxScore;
    Value<std::string> summary;
    Value<std::string> categoriesData;
    Value<std::string> endpointScoresData;
    Value<std::optional<std::string>> comparisonNotesData;
    Value<DateTime> createdAt;

    bool operator==(const AgentReadinessReportsCompanion&) const = default;
};

struct AgentReadinessReportsTable
    : TableBase<AgentReadinessReportsTable, AgentReadinessReport, AgentReadinessReportsCompanion> {
    static constexpr std::string_view name = "agent_readiness_reports";
    static constexpr std::string_view rowName = "AgentReadinessReport";
    static constexpr std::string_view companionName = "AgentReadinessReportsCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    // The tuple is built on the first call and later calls return the same object. Deleting the
    // referenced node also deletes its reports (CASCADE), whereas deleting a workspace only clears
    // workspace_id, which therefore has to stay nullable.
    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &AgentReadinessReport::id, &AgentReadinessReportsCompanion::id),
            column("collection_id", "collectionId", &AgentReadinessReport::collectionId,
                   &AgentReadinessReportsCompanion::collectionId,
                   constrained("REFERENCES nodes (id) ON DELETE CASCADE")),
            column("collection_name", "collectionName", &AgentReadinessReport::collectionName,
                   &AgentReadinessReportsCompanion::collectionName),
            column("workspace_id", "workspaceId", &AgentReadinessReport::workspaceId,
                   &AgentReadinessReportsCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE SET NULL")),
            column("overall_score", "overallScore", &AgentReadinessReport::overallScore,
                   &AgentReadinessReportsCompanion::overallScore),
            column("max_score", "maxScore", &AgentReadinessReport::maxScore, &AgentReadinessReportsCompanion::maxScore,
                   withDefault(intDefault(100))),
            column("summary", "summary", &AgentReadinessReport::summary, &AgentReadinessReportsCompanion::summary),
            column("categories_data", "categoriesData", &AgentReadinessReport::categoriesData,
                   &AgentReadinessReportsCompanion::categoriesData, withDefault(textDefault("[]"))),
            column("endpoint_scores_data", "endpointScoresData", &AgentReadinessReport::endpointScoresData,
                   &AgentReadinessReportsCompanion::endpointScoresData, withDefault(textDefault("[]"))),
            column("comparison_notes_data", "comparisonNotesData", &AgentReadinessReport::comparisonNotesData,
                   &AgentReadinessReportsCompanion::comparisonNotesData),
            column("created_at", "createdAt", &AgentReadinessReport::createdAt,
                   &AgentReadinessReportsCompanion::createdAt));
        return all;
    }
};

}  // namespace tolvo::db
