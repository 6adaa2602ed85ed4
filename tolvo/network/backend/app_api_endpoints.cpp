/*
 * Builds the backend paths that contain ids, as strings that begin with a slash and hold no host,
 * query or HTTP verb. File-local helpers write ids as digits and spell the organization, member
 * and workspace prefixes; the public functions add suffixes to these or spell the path out
 * themselves. Nothing is stored or checked here, so call order does not matter and a zero or
 * negative id goes into the path as it is.
 */
#include "network/backend/app_api_endpoints.h"

namespace tolvo {

namespace {

std::string id(std::int64_t value) {
    return std::to_string(value);
}
// The segment is singular, unlike the one for workspaces: org(7) gives "/api/v0/org/7".
std::string org(std::int64_t orgId) {
    return std::string("/api/v0/org") + "/" + id(orgId);
}
// Extends org(), so member(7, 42) gives "/api/v0/org/7/members/42".
std::string member(std::int64_t orgId, std::int64_t userId) {
    return org(orgId) + "/members/" + id(userId);
}
std::string workspaceV0(std::int64_t workspaceId) {
    return std::string("/api/v0/workspaces") + "/" + id(workspaceId);
}
// Only the four batch sync paths build on v1; the other workspace paths are v0, so the choice of
// helper decides the API version.
std::string workspaceV1(std::int64_t workspaceId) {
    return std::string("/api/v1/workspaces") + "/" + id(workspaceId);
}

}  // namespace

std::string AppApiEndpoints::getOrganization(std::int64_t orgId) {
    return org(orgId);
}
std::string AppApiEndpoints::deleteOrganization(std::int64_t orgId) {
    return org(orgId) + "/delete";
}
// Gives "/api/v0/org/7/workspaces" for org 7. The prefix is spelled out here, so a change to org()
// does not reach it.
std::string AppApiEndpoints::getWorkspacesOfOrg(std::int64_t orgId) {
    return std::string("/api/") + "v0" + "/org/" + id(orgId) + "/workspaces";
}
std::string AppApiEndpoints::organizationMembers(std::int64_t orgId) {
    return org(orgId) + "/members";
}
// The bare member path: the HTTP verb chosen by the caller decides what happens to the member.
std::string AppApiEndpoints::removeMember(std::int64_t orgId, std::int64_t userId) {
    return member(orgId, userId);
}
std::string AppApiEndpoints::enableMember(std::int64_t orgId, std::int64_t userId) {
    return member(orgId, userId) + "/enable";
}
std::string AppApiEndpoints::disableMember(std::int64_t orgId, std::int64_t userId) {
    return member(orgId, userId) + "/disable";
}
std::string AppApiEndpoints::updateMemberRole(std::int64_t orgId, std::int64_t userId) {
    return member(orgId, userId) + "/role";
}
std::string AppApiEndpoints::organizationInvitations(std::int64_t orgId) {
    return org(orgId) + "/invitations";
}
std::string AppApiEndpoints::bulkCreateInvitations(std::int64_t orgId) {
    return org(orgId) + "/invitations/bulk";
}
std::string AppApiEndpoints::revokeInvitation(std::int64_t orgId, std::int64_t invitationId) {
    return org(orgId) + "/invitations/" + id(invitationId);
}
// Takes no organization id, unlike revokeInvitation: invitation 5 gives
// "/api/v0/invitations/5/accept".
std::string AppApiEndpoints::acceptInvitation(std::int64_t invitationId) {
    return std::string("/api/v0/invitations") + "/" + id(invitationId) + "/accept";
}
std::string AppApiEndpoints::rejectInvitation(std::int64_t invitationId) {
    return std::string("/api/v0/invitations") + "/" + id(invitationId) + "/reject";
}
std::string AppApiEndpoints::markNotificationRead(std::int64_t notificationId) {
    return std::string("/api/v0/notifications") + "/" + id(notificationId) + "/read";
}
std::string AppApiEndpoints::getWorkspace(std::int64_t workspaceId) {
    return workspaceV0(workspaceId);
}
std::string AppApiEndpoints::workspaceMembers(std::int64_t workspaceId) {
    return workspaceV0(workspaceId) + "/members";
}
// Ends at the user id, with no "/role" suffix as in updateMemberRole: workspace 3 and user 42 give
// "/api/v0/workspaces/3/members/42".
std::string AppApiEndpoints::updateWorkspaceMemberRole(std::int64_t workspaceId, std::int64_t userId) {
    return workspaceMembers(workspaceId) + "/" + id(userId);
}
std::string AppApiEndpoints::encryptionStatus(std::int64_t workspaceId) {
    return workspaceV0(workspaceId) + "/encryption-status";
}
// The preflight is a v0 path although the batch calls next to it are v1, so workspaceV1() cannot
// be used here.
std::string AppApiEndpoints::syncPreflight(std::int64_t workspaceId) {
    return std::string("/api/") + "v0" + "/workspaces/" + id(workspaceId) + "/sync/preflight";
}
std::string AppApiEndpoints::batchPull(std::int64_t workspaceId) {
    return workspaceV1(workspaceId) + "/sync/batch-pull";
}
std::string AppApiEndpoints::batchPush(std::int64_t workspaceId) {
    return workspaceV1(workspaceId) + "/sync/batch-push";
}
std::string AppApiEndpoints::environmentBatchPullV1(std::int64_t workspaceId) {
    return workspaceV1(workspaceId) + "/sync/env-batch-pull";
}
std::string AppApiEndpoints::environmentBatchPushV1(std::int64_t workspaceId) {
    return workspaceV1(workspaceId) + "/sync/env-batch-push";
}
std::string AppApiEndpoints::runnerPresetBatchPull(std::int64_t workspaceId) {
    return std::string("/api/") + "v0" + "/workspaces/" + id(workspaceId) + "/runner-presets/batch-pull";
}
std::string AppApiEndpoints::runnerPresetBatchSync(std::int64_t workspaceId) {
    return std::string("/api/") + "v0" + "/workspaces/" + id(workspaceId) + "/runner-presets/batch-sync";
}

}  // namespace tolvo
