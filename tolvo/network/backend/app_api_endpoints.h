/*
 * Gathers the backend paths in one stateless struct: fixed paths are compile-time constants, and
 * paths with ids are static functions that return a new string. The results hold no host;
 * AppDioClient takes them as the path and adds its own base URL to the request.
 */
#pragma once

#include <cstdint>
#include <string>

namespace tolvo {

// Paths of the backend REST API; ids are written in plain decimal digits.
struct AppApiEndpoints {
    // The source file spells this prefix again in its own helper, so a change here must be made
    // there as well.
    static constexpr const char* organizations = "/api/v0/org";
    // "join" takes the place where getOrganization writes an id; the two cannot collide, since ids
    // are written as numbers.
    static constexpr const char* joinOrganization = "/api/v0/org/join";
    static constexpr const char* pendingInvitations = "/api/v0/invitations/pending";
    static constexpr const char* notifications = "/api/v0/notifications";
    static constexpr const char* notificationsUnreadCount = "/api/v0/notifications/unread-count";
    static constexpr const char* notificationsReadAll = "/api/v0/notifications/read-all";
    static constexpr const char* workspaces = "/api/v0/workspaces";
    static constexpr const char* collectionsHierarchy = "/api/v0/collections/hierarchy";
    static constexpr const char* devices = "/api/v0/devices";
    // Contains "/auth/" but none of the fragments in AppTokenInterceptor::isAuthEndpoint, so that
    // interceptor treats it as an ordinary path and adds the bearer token.
    static constexpr const char* authSessions = "/api/v0/auth/sessions";

    static std::string getOrganization(std::int64_t orgId);
    static std::string deleteOrganization(std::int64_t orgId);
    static std::string getWorkspacesOfOrg(std::int64_t orgId);
    static std::string organizationMembers(std::int64_t orgId);
    static std::string removeMember(std::int64_t orgId, std::int64_t userId);
    static std::string enableMember(std::int64_t orgId, std::int64_t userId);
    static std::string disableMember(std::int64_t orgId, std::int64_t userId);
    static std::string updateMemberRole(std::int64_t orgId, std::int64_t userId);
    static std::string organizationInvitations(std::int64_t orgId);
    static std::string bulkCreateInvitations(std::int64_t orgId);
    static std::string revokeInvitation(std::int64_t orgId, std::int64_t invitationId);
    static std::string acceptInvitation(std::int64_t invitationId);
    static std::string rejectInvitation(std::int64_t invitationId);
    static std::string markNotificationRead(std::int64_t notificationId);
    static std::string getWorkspace(std::int64_t workspaceId);
    static std::string workspaceMembers(std::int64_t workspaceId);
    // Two ids of the same type are passed side by side, so the compiler does not notice when they
    // are swapped; the workspace comes first.
    static std::string updateWorkspaceMemberRole(std::int64_t workspaceId, std::int64_t userId);
    static std::string encryptionStatus(std::int64_t workspaceId);
    static std::string syncPreflight(std::int64_t workspaceId);
    static std::string batchPull(std::int64_t workspaceId);
    static std::string batchPush(std::int64_t workspaceId);
    static std::string environmentBatchPullV1(std::int64_t workspaceId);
    static std::string environmentBatchPushV1(std::int64_t workspaceId);
    static std::string runnerPresetBatchPull(std::int64_t workspaceId);
    static std::string runnerPresetBatchSync(std::int64_t workspaceId);
};

}  // namespace tolvo
