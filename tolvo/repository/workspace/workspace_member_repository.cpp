// One workspace's details and the members of shared workspaces.

#include "core/logging/app_logger.h"
#include "repository/workspace/workspace_repository.h"
#include "repository/workspace/workspace_repository_parts.h"
#include "repository/workspace/workspace_rows.h"

namespace tolvo {

namespace {

constexpr const char* kCannotAddMembers =
    "Cannot add members to non-shared workspaces. Only shared (team) workspaces support members.";
constexpr const char* kCannotManageMembers =
    "Cannot manage members in non-shared workspaces. Only shared (team) workspaces support members.";

// Shares the logger defined beside the workspace lists, so both parts log under one scope.
const AppLogger& logger() {
    return workspaceRepositoryLog();
}

}  // namespace

// Throws when a row cannot be stored, though the rows before it stay. If the third of five fails,
// the first two are kept and the last two are not tried.
void WorkspaceRepository::Parts::cacheMembers(std::int64_t workspaceId, const Members& members) const {
    if (members.empty()) return;
    // Fetched once, so the check for the workspace and the upserts reach the same database even if
    // the current one changes meanwhile.
    const auto db = workspaceDb();
    std::exception_ptr failed;
    db->database().transaction([&] {
        // A list refresh may have dropped the workspace from the copy meanwhile: its members have
        // no row to belong to, and the answer stands without them.
        if (!db->getWorkspace(workspaceId)) {
            logger().warning("Workspace is not in the local copy, members not cached",
                             {.function = "getMembers", .metadata = LogMetadata{{"workspace_id", workspaceId}}});
            return;
        }
        // Rows before one that cannot be stored stay, as they would without the transaction.
        try {
            for (const auto& m : members) db->workspaceMembers().upsert(cachedMemberRow(workspaceId, m));
        } catch (...) {
            // Held back instead of thrown, so the transaction body ends normally and the rows
            // already written are kept; the rethrow below still reports the failure.
            failed = std::current_exception();
        }
    });
    if (failed) std::rethrow_exception(failed);
}

// An empty result does not tell whether the workspace has no members or none were ever cached.
WorkspaceRepository::Members WorkspaceRepository::Parts::cachedMembers(std::int64_t workspaceId) const {
    Members members;
    for (const auto& row :
         workspaceDb()->workspaceMembers().select({.where = "workspace_id = ?", .params = {workspaceId}}))
        members.push_back(memberFromRow(row));
    return members;
}

// Asks the server first and blocks until it answers. A success refreshes the local row; the copy
// is consulted only when the server could not be reached.
BackendOutcome<Workspace> WorkspaceRepository::getWorkspace(std::int64_t workspaceId) {
    auto token = parts_->accessToken();
    if (!token) return std::unexpected(token.error());
    auto answer = parts_->api->getWorkspace(*token, workspaceId).wait();
    if (answer) {
        parts_->cacheWorkspace(answer->data);
        return answer->data;
    }
    const BackendException& e = answer.error();
    // Other errors, such as a rejected session, are answers in themselves and must not be hidden
    // behind older data.
    if (e.type != BackendExceptionType::network) return std::unexpected(e);
    logger().warning("Network error, serving from cache", {.function = "getWorkspace", .error = e.toString()});
    auto row = parts_->workspaceDb()->getWorkspace(workspaceId);
    // With nothing cached the caller gets the network error, not a claim that the workspace does
    // not exist.
    if (!row) return std::unexpected(e);
    return workspaceFromRow(*row);
}

// Has no offline route: a failed call changes nothing locally. The copy is then written from the
// server's answer, not from the request, whose fields may be absent.
BackendOutcome<Workspace> WorkspaceRepository::updateWorkspace(std::int64_t workspaceId,
                                                               const std::optional<std::string>& name,
                                                               const std::optional<std::string>& description,
                                                               const std::optional<std::string>& themeColor) {
    auto token = parts_->accessToken();
    if (!token) return std::unexpected(token.error());
    UpdateWorkspaceRequest request{.name = name, .description = description, .themeColor = themeColor};
    auto answer = parts_->api->updateWorkspace(*token, workspaceId, request).wait();
    if (!answer) return std::unexpected(answer.error());
    parts_->cacheWorkspace(answer->data);
    return answer->data;
}

BackendOutcome<WorkspaceRepository::Members> WorkspaceRepository::getMembers(std::int64_t workspaceId) {
    auto token = parts_->accessToken();
    if (!token) return std::unexpected(token.error());
    auto answer = parts_->api->getWorkspaceMembers(*token, workspaceId).wait();
    if (answer) {
        parts_->cacheMembers(workspaceId, answer->data.members);
        return answer->data.members;
    }
    const BackendException& e = answer.error();
    if (e.type != BackendExceptionType::network) return std::unexpected(e);
    logger().warning("Network error, serving members from cache", {.function = "getMembers", .error = e.toString()});
    // Unlike getWorkspace, this succeeds with an empty list when nothing is cached.
    return parts_->cachedMembers(workspaceId);
}

// Gate for the three member changes: gives a token only for a shared workspace, otherwise a
// validation error with the caller's text, before a change is sent. Since getWorkspace can answer
// from the copy, the check also works offline, and the change itself then reports the network
// failure.
BackendOutcome<std::string> WorkspaceRepository::tokenForMemberChange(std::int64_t workspaceId, const char* refusal) {
    // When the server answers, this also stores the workspace row, which cacheMembers requires
    // before it keeps members.
    auto workspace = getWorkspace(workspaceId);
    if (!workspace) return std::unexpected(workspace.error());
    if (!workspace->isShared()) return std::unexpected(ValidationException(refusal));
    return parts_->accessToken();
}

// Re-reads the whole member list afterwards, because this call knows just the user id and role and
// could not fill a complete row.
BackendOutcome<void> WorkspaceRepository::addMember(std::int64_t workspaceId, std::int64_t userId,
                                                    const std::string& role) {
    auto token = tokenForMemberChange(workspaceId, kCannotAddMembers);
    if (!token) return std::unexpected(token.error());
    auto added = parts_->api->addWorkspaceMember(*token, workspaceId, {userId, role}).wait();
    if (!added) return std::unexpected(added.error());
    // The member is added; a failed re-read only leaves the offline copy behind.
    if (auto refreshed = getMembers(workspaceId); !refreshed)
        logger().warning("Failed to refresh members after adding one",
                         {.function = "addMember", .error = refreshed.error().toString()});
    return {};
}

// The server goes first, so a refused removal leaves the cached member in place.
BackendOutcome<void> WorkspaceRepository::removeMember(std::int64_t workspaceId, std::int64_t userId) {
    auto token = tokenForMemberChange(workspaceId, kCannotManageMembers);
    if (!token) return std::unexpected(token.error());
    auto removed = parts_->api->removeWorkspaceMember(*token, workspaceId, userId).wait();
    if (!removed) return std::unexpected(removed.error());
    // Both columns are needed: the same user can be a member of other workspaces in this table.
    parts_->workspaceDb()->workspaceMembers().remove("workspace_id = ? AND user_id = ?", {workspaceId, userId});
    return {};
}

BackendOutcome<void> WorkspaceRepository::updateMemberRole(std::int64_t workspaceId, std::int64_t userId,
                                                           const std::string& role) {
    auto token = tokenForMemberChange(workspaceId, kCannotManageMembers);
    if (!token) return std::unexpected(token.error());
    auto changed = parts_->api->updateWorkspaceMemberRole(*token, workspaceId, userId, {role}).wait();
    if (!changed) return std::unexpected(changed.error());
    // Sets just the role and the update time. If the member was never cached, the update matches
    // no row and none is created.
    db::WorkspaceMembersCompanion change;
    change.role = role;
    change.updatedAt = parts_->now();
    parts_->workspaceDb()->workspaceMembers().update(change, "workspace_id = ? AND user_id = ?", {workspaceId, userId});
    return {};
}

}  // namespace tolvo
