#pragma once

// How backend workspace and member records are kept in, and read back from,
// the workspaces and workspace_members tables of a workspace database.

#include <vector>

#include "data/tables/workspace_members_table.h"
#include "data/tables/workspaces_table.h"
#include "model/workspace/workspace_records.h"

namespace tolvo {

// The row written for a workspace the backend described, last synced at `now`.
// Throws std::invalid_argument when "created_at" or "updated_at" is not ISO 8601.
db::WorkspacesCompanion cachedWorkspaceRow(const Workspace& workspace, const db::DateTime& now);
// The backend record of a stored row (sync mode "cloud"; no user, owner name or encryption status).
Workspace workspaceFromRow(const db::Workspace& row);
// The rows that are not marked deleted, converted, ordered by name ignoring case.
std::vector<Workspace> workspacesFromRows(const std::vector<db::Workspace>& rows);

// The row of a member of `workspaceId`; the row id is the user id.
// Throws std::invalid_argument when "joined_at" is not ISO 8601.
db::WorkspaceMembersCompanion cachedMemberRow(std::int64_t workspaceId, const WorkspaceMember& member);
WorkspaceMember memberFromRow(const db::WorkspaceMember& row);

}  // namespace tolvo
