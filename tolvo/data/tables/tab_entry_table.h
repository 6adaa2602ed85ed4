/*
 * Describes the tab_entry table in three parts: a struct for rows that are read, a companion for
 * values that are written, and a table type that ties each SQL column to one member of both. In a
 * companion just the fields that were set take part in a write. The parts meet in columns(), so a
 * new field has to be added to both structs and to that list.
 */
#pragma once

#include "data/table.h"

namespace tolvo::db {

// The open tabs of each workspace's tab strip.
struct TabEntryData {
    std::int64_t id = 0;
    std::int64_t workspaceId = 0;
    std::string tabName;
    std::string tabType;
    // Empty in a fresh struct but "GET" in a row inserted without it, because that default belongs
    // to the column and not to this member.
    std::string method;
    std::string settingsData;
    std::int64_t tabOrder = 0;
    bool isActive = false;
    // Carries no foreign key in columns(), unlike workspaceId, so deleting whatever it points to
    // does not remove the tab.
    std::int64_t sourceId = 0;
    std::string breadcrumbText;
    std::optional<std::string> responseFilePath;

    bool operator==(const TabEntryData&) const = default;
};

struct TabEntryCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> workspaceId;
    Value<std::string> tabName;
    Value<std::string> tabType;
    Value<std::string> method;
    Value<std::string> settingsData;
    Value<std::int64_t> tabOrder;
    Value<bool> isActive;
    Value<std::int64_t> sourceId;
    Value<std::string> breadcrumbText;
    // Has two layers: absent leaves the column out of the write, while present with nullopt writes
    // SQL NULL and so clears the path.
    Value<std::optional<std::string>> responseFilePath;

    bool operator==(const TabEntryCompanion&) const = default;
};

struct TabEntryTable : TableBase<TabEntryTable, TabEntryData, TabEntryCompanion> {
    static constexpr std::string_view name = "tab_entry";
    static constexpr std::string_view rowName = "TabEntryData";
    static constexpr std::string_view companionName = "TabEntryCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        // Built once, on the first call, and handed out by reference after that. The first string
        // of an entry is the SQL name, which hand-written WHERE clauses have to match.
        static const auto all = std::make_tuple(
            column("id", "id", &TabEntryData::id, &TabEntryCompanion::id),
            column("workspace_id", "workspaceId", &TabEntryData::workspaceId, &TabEntryCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("tab_name", "tabName", &TabEntryData::tabName, &TabEntryCompanion::tabName),
            column("tab_type", "tabType", &TabEntryData::tabType, &TabEntryCompanion::tabType),
            column("method", "method", &TabEntryData::method, &TabEntryCompanion::method,
                   withDefault(textDefault("GET"))),
            column("settings_data", "settingsData", &TabEntryData::settingsData, &TabEntryCompanion::settingsData,
                   withDefault(textDefault(""))),
            column("tab_order", "tabOrder", &TabEntryData::tabOrder, &TabEntryCompanion::tabOrder),
            column("is_active", "isActive", &TabEntryData::isActive, &TabEntryCompanion::isActive,
                   withDefault(boolDefault(false))),
            column("source_id", "sourceId", &TabEntryData::sourceId, &TabEntryCompanion::sourceId),
            column("breadcrumb_text", "breadcrumbText", &TabEntryData::breadcrumbText,
                   &TabEntryCompanion::breadcrumbText),
            column("response_file_path", "responseFilePath", &TabEntryData::responseFilePath,
                   &TabEntryCompanion::responseFilePath));
        return all;
    }
};

}  // namespace tolvo::db
