#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/tables/workspaces_table.h"

namespace tolvo {

// A workspace as the account screens know it.
struct AccountWorkspace {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::int64_t> orgId;
    std::optional<std::int64_t> userId;
    std::optional<std::string> ownerOrgName;
    std::optional<std::string> workspaceType;
    std::optional<std::string> myRole;
    std::optional<std::string> themeColor;
    std::int64_t memberCount = 0;
    std::optional<std::string> conflictResolutionMode;
    std::string createdAt;  // ISO 8601
    std::string updatedAt;  // ISO 8601
    std::optional<std::string> encryptionStatus;
    std::optional<std::string> syncMode;

    bool operator==(const AccountWorkspace&) const = default;

    // A stored workspace row: member count 0, conflict resolution "merge", sync mode "cloud".
    static AccountWorkspace fromStoredRow(const db::Workspace& row);
    // The built-in workspace of local mode, created and updated at `nowIso`.
    static AccountWorkspace localWorkspace(const std::string& nowIso);
};

// "2026-01-01T09:30:00.000" in local time, as the account records write times.
std::string isoLocalTime(std::int64_t secondsSinceEpoch);

}  // namespace tolvo
