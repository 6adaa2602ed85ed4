/*
 * Declares an asynchronous service whose methods all return a Future holding a BackendOutcome, so
 * errors arrive in the outcome that the caller unpacks. The token is an argument of every request
 * rather than a member, so one instance can serve different sessions and a renewed token needs no
 * update here. The only state is the shared client. Calls that return a bool outcome confirm
 * success and carry no data; the others carry a parsed record.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/future.h"
#include "model/notification/app_notification.h"
#include "model/organization/invitation.h"
#include "model/organization/organization.h"
#include "network/backend/app_dio_client.h"
#include "network/backend/backend_exceptions.h"

namespace tolvo {

// The backend's organization and member endpoints. Each call sends one request
// with the caller's access token and gives the typed answer or one of the five
// backend errors; nothing is cached here.
class OrganizationApiService {
public:
    // The client must not be null: the requests and client() dereference it with no check.
    explicit OrganizationApiService(std::shared_ptr<AppDioClient> client) : client_(std::move(client)) {}

    Future<BackendOutcome<ListOrganizationsResponse>> listOrganizations(const std::string& token);
    Future<BackendOutcome<GetOrganizationResponse>> getOrganization(const std::string& token, std::int64_t orgId);
    Future<BackendOutcome<CreateOrganizationResponse>> createOrganization(const std::string& token,
                                                                          const CreateOrganizationRequest& request);
    Future<BackendOutcome<UpdateOrganizationResponse>> updateOrganization(const std::string& token, std::int64_t orgId,
                                                                          const UpdateOrganizationRequest& request);
    // The confirmation name travels to the backend as typed; a caller that wants to catch a
    // mismatch early must compare it beforehand.
    Future<BackendOutcome<bool>> deleteOrganization(const std::string& token, std::int64_t orgId,
                                                    const std::string& confirmName);

    Future<BackendOutcome<GetMembersResponse>> getMembers(const std::string& token, std::int64_t orgId);
    // Enabling and disabling share one response type, so a caller can handle both replies with the
    // same code.
    Future<BackendOutcome<DisableEnableMemberResponse>> enableMember(const std::string& token, std::int64_t orgId,
                                                                     std::int64_t userId);
    Future<BackendOutcome<DisableEnableMemberResponse>> disableMember(const std::string& token, std::int64_t orgId,
                                                                      std::int64_t userId);
    Future<BackendOutcome<bool>> removeMember(const std::string& token, std::int64_t orgId, std::int64_t userId);
    Future<BackendOutcome<UpdateMemberRoleResponse>> updateMemberRole(const std::string& token, std::int64_t orgId,
                                                                      std::int64_t userId,
                                                                      const UpdateMemberRoleRequest& request);

    // One page of 20 notifications from `offset`.
    Future<BackendOutcome<GetNotificationsResponse>> getNotifications(const std::string& token, std::int64_t offset);
    // Asks the backend for the number directly, so it does not depend on which notification pages
    // were loaded.
    Future<BackendOutcome<UnreadCountResponse>> getUnreadCount(const std::string& token);
    Future<BackendOutcome<bool>> markNotificationAsRead(const std::string& token, std::int64_t notificationId);
    Future<BackendOutcome<bool>> markAllNotificationsAsRead(const std::string& token);

    // Invitations sent by an organization, and those addressed to the user.
    Future<BackendOutcome<CreateInvitationResponse>> createInvitation(const std::string& token, std::int64_t orgId,
                                                                      const CreateInvitationRequest& request);
    // Success here means the batch was answered, so read the record for its result.
    Future<BackendOutcome<BulkCreateInvitationsResponse>> bulkCreateInvitations(
        const std::string& token, std::int64_t orgId, const BulkCreateInvitationsRequest& request);
    Future<BackendOutcome<GetOrgInvitationsResponse>> getOrgInvitations(const std::string& token, std::int64_t orgId);
    Future<BackendOutcome<GetPendingInvitationsResponse>> getPendingInvitations(const std::string& token);
    // The user's own answers to an invitation need no organization id; revokeInvitation, on the
    // organization's side, does.
    Future<BackendOutcome<bool>> acceptInvitation(const std::string& token, std::int64_t invitationId);
    Future<BackendOutcome<RejectInvitationResponse>> rejectInvitation(const std::string& token,
                                                                      std::int64_t invitationId);
    Future<BackendOutcome<bool>> revokeInvitation(const std::string& token, std::int64_t orgId,
                                                  std::int64_t invitationId);
    // Joins with an invitation code (sent upper-cased, without surrounding blanks).
    Future<BackendOutcome<JoinOrganizationResponse>> joinWithCode(const std::string& token, const std::string& code);

    // Lends the client without passing ownership. The reference is good only while this service or
    // another owner keeps the client alive.
    AppDioClient& client() { return *client_; }

private:
    // Shared ownership keeps the client alive at least as long as this service.
    std::shared_ptr<AppDioClient> client_;
};

}  // namespace tolvo
