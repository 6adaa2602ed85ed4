/*
 * Converts workspaces and members between backend records and database rows, without reading or
 * writing the database itself. On the way in, ISO time text becomes stored times and the sync
 * columns are filled in; on the way out, the times become text again. A round trip is not exact,
 * because a stored row lacks some fields of the record and the sync mode is fixed on reading.
 */
#include "repository/workspace/workspace_rows.h"

#include <algorithm>
#include <stdexcept>

#include <QString>

#include "repository/organization/organization_cache_rows.h"

namespace tolvo {

db::WorkspacesCompanion cachedWorkspaceRow(const Workspace& workspace, const db::DateTime& now) {
    auto row = db::WorkspacesCompanion::insert(workspace.name, storedTime(workspace.createdAt));
    row.id = workspace.id;
    row.description = workspace.description;
    row.isDefault = false;
    row.workspaceType = workspace.workspaceType;
    row.orgId = workspace.orgId;
    // A typed empty optional writes null to the column, as opposed to leaving it unassigned.
    row.ownerId = std::optional<std::int64_t>();
    row.role = workspace.myRole;
    row.themeColor = workspace.themeColor;
    // A missing mode is stored as the default, and workspaceFromRow applies the same default to a
    // null column, so the two must stay equal.
    row.conflictResolutionMode = std::optional<std::string>(workspace.conflictResolutionMode.value_or("automatic_lww"));
    row.syncMode = workspace.syncMode;
    row.version = 1;
    // The row mirrors what the backend just sent, so it is marked as having no local change
    // waiting.
    row.syncStatus = std::string("synced");
    row.pendingSyncOperation = std::string("none");
    row.lastSyncedAt = std::optional<db::DateTime>(now);
    row.updatedAt = storedTime(workspace.updatedAt);
    row.memberCount = workspace.memberCount;
    return row;
}

Workspace workspaceFromRow(const db::Workspace& row) {
    Workspace w;
    w.id = row.id;
    w.name = row.name;
    w.description = row.description;
    w.orgId = row.orgId;
    w.workspaceType = row.workspaceType;
    w.myRole = row.role;
    w.memberCount = row.memberCount;
    w.themeColor = row.themeColor;
    w.conflictResolutionMode = row.conflictResolutionMode.value_or("automatic_lww");
    w.createdAt = isoText(row.createdAt);
    w.updatedAt = isoText(row.updatedAt);
    w.syncMode = "cloud";
    return w;
}

std::vector<Workspace> workspacesFromRows(const std::vector<db::Workspace>& rows) {
    std::vector<Workspace> list;
    for (const auto& row : rows)
        if (!row.deletedAt) list.push_back(workspaceFromRow(row));
    // Names are compared in lower case as UTF-8 bytes, not by locale, and equal names keep their
    // row order: "beta", "Alpha", "alpha" becomes "Alpha", "alpha", "beta".
    std::ranges::stable_sort(list, {},
                             [](const Workspace& w) { return QString::fromStdString(w.name).toLower().toStdString(); });
    return list;
}

db::WorkspaceMembersCompanion cachedMemberRow(std::int64_t workspaceId, const WorkspaceMember& member) {
    const db::DateTime joined = storedTime(member.joinedAt);
    db::WorkspaceMembersCompanion row;
    row.id = member.userId;
    row.workspaceId = workspaceId;
    row.userId = member.userId;
    row.role = member.role;
    row.userName = member.userName;
    row.userEmail = member.email;
    row.addedByUserId = std::optional<std::int64_t>();
    // The joined time also serves as the created and updated time.
    row.joinedAt = joined;
    row.createdAt = joined;
    row.updatedAt = joined;
    return row;
}

WorkspaceMember memberFromRow(const db::WorkspaceMember& row) {
    return {row.userId, row.userName, row.userEmail, row.role, isoText(row.joinedAt)};
}

}  // namespace tolvo
