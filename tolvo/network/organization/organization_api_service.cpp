/*
 * Builds one HTTP request per call from an endpoint path, the caller's token and, where needed, a
 * JSON body or query. The pending reply then goes to runBackendCall along with a BackendCallSpec
 * that names the expected status, whether the success flag is checked, and the fallback message.
 * Three small readers decide what a good reply becomes: a record from the whole body, a record
 * from its "data" object, or plain true. A method therefore has to pick the verb, the reader and
 * the spec that fit its endpoint together, since a mismatch in one turns a good reply into a
 * failure or an unreadable record.
 */
#include "network/organization/organization_api_service.h"

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "model/text_case.h"
#include "network/backend/app_api_endpoints.h"
#include "network/backend_calls/backend_call.h"

namespace tolvo {

namespace {

// Defaults fit the common endpoint: status 200 with the success flag checked. Callers override
// them for 201 and 204 replies. The braces fill the spec by position, so the order here must
// follow BackendCallSpec. notFoundAsServer is on for every call in this service.
BackendCallSpec orgCall(std::string fallback, int status = 200, bool checkSuccess = true) {
    return {status, checkSuccess, std::move(fallback), /*notFoundAsServer=*/true};
}

// Record needs a static fromJson that accepts the whole body, envelope included. Use readDataAs
// when the fields sit one level down.
template <class Record>
Future<BackendOutcome<Record>> readAs(Future<BackendResult> sent, BackendCallSpec spec) {
    // Both the future and the spec are moved on, so neither may be used after this call. The
    // request was already issued by the client call in the argument list.
    return runBackendCall<Record>(std::move(sent), std::move(spec),
                                  [](const api::Json& body) { return Record::fromJson(body); });
}

// For endpoints whose body holds nothing the caller needs. The reader ignores the body and returns
// true, so the value is never false: a failure shows in the outcome itself. The spec still
// applies, so a call that leaves checkSuccess on asks for more than the right status.
Future<BackendOutcome<bool>> expectStatus(Future<BackendResult> sent, BackendCallSpec spec) {
    return runBackendCall<bool>(std::move(sent), std::move(spec), [](const api::Json&) { return true; });
}

// Records read from the body's "data" object.
template <class Record>
Future<BackendOutcome<Record>> readDataAs(Future<BackendResult> sent, BackendCallSpec spec) {
    return runBackendCall<Record>(std::move(sent), std::move(spec), [](const api::Json& body) {
        // For a body such as {"data": {"n": 3}}, fromJson gets {"n": 3}, whereas readAs would hand
        // it the outer object.
        return Record::fromJson(api::requiredObjectMember(body, "data"));
    });
}

// Bridges two JSON types: the request models produce api::Json, while the client is given
// nlohmann::json. The value is written out as text and parsed again, so the cost grows with the
// body. nlohmann::json keeps object keys sorted, so the member order chosen in toJson does not
// carry over.
nlohmann::json wire(const api::Json& body) {
    return common::parseJson<nlohmann::json>(body.dump());
}

}  // namespace

Future<BackendOutcome<ListOrganizationsResponse>> OrganizationApiService::listOrganizations(const std::string& token) {
    return readAs<ListOrganizationsResponse>(client_->get(AppApiEndpoints::organizations, bearerOptions(token)),
                                             orgCall("Failed to list organizations"));
}

Future<BackendOutcome<GetOrganizationResponse>> OrganizationApiService::getOrganization(const std::string& token,
                                                                                        std::int64_t orgId) {
    return readAs<GetOrganizationResponse>(client_->get(AppApiEndpoints::getOrganization(orgId), bearerOptions(token)),
                                           orgCall("Failed to get organization details"));
}

Future<BackendOutcome<CreateOrganizationResponse>> OrganizationApiService::createOrganization(
    const std::string& token, const CreateOrganizationRequest& request) {
    // Creation expects 201, not the default 200. The path is the one listOrganizations reads; only
    // the verb tells the two apart.
    return readAs<CreateOrganizationResponse>(
        client_->post(AppApiEndpoints::organizations, wire(request.toJson()), bearerOptions(token)),
        orgCall("Failed to create organization", 201));
}

Future<BackendOutcome<UpdateOrganizationResponse>> OrganizationApiService::updateOrganization(
    const std::string& token, std::int64_t orgId, const UpdateOrganizationRequest& request) {
    // Reuses the getOrganization path with PUT, so a change to that path builder affects both
    // reading and updating.
    return readAs<UpdateOrganizationResponse>(
        client_->put(AppApiEndpoints::getOrganization(orgId), wire(request.toJson()), bearerOptions(token)),
        orgCall("Failed to update organization"));
}

Future<BackendOutcome<bool>> OrganizationApiService::deleteOrganization(const std::string& token, std::int64_t orgId,
                                                                        const std::string& confirmName) {
    // Deletion is a POST because it carries the confirmation in a body. The name is sent exactly
    // as given, with no trimming or change of case, and is not compared with anything here. The
    // success flag is not checked, so status 200 alone decides.
    return expectStatus(client_->post(AppApiEndpoints::deleteOrganization(orgId),
                                      nlohmann::json{{"confirm_name", confirmName}}, bearerOptions(token)),
                        orgCall("Failed to delete organization", 200, false));
}

Future<BackendOutcome<GetMembersResponse>> OrganizationApiService::getMembers(const std::string& token,
                                                                              std::int64_t orgId) {
    return readAs<GetMembersResponse>(client_->get(AppApiEndpoints::organizationMembers(orgId), bearerOptions(token)),
                                      orgCall("Failed to get members"));
}

Future<BackendOutcome<DisableEnableMemberResponse>> OrganizationApiService::enableMember(const std::string& token,
                                                                                         std::int64_t orgId,
                                                                                         std::int64_t userId) {
    // The ids in the path say everything, so std::nullopt sends no body. disableMember mirrors
    // this call and yields the same record type.
    return readAs<DisableEnableMemberResponse>(
        client_->post(AppApiEndpoints::enableMember(orgId, userId), std::nullopt, bearerOptions(token)),
        orgCall("Failed to enable member"));
}

Future<BackendOutcome<DisableEnableMemberResponse>> OrganizationApiService::disableMember(const std::string& token,
                                                                                          std::int64_t orgId,
                                                                                          std::int64_t userId) {
    return readAs<DisableEnableMemberResponse>(
        client_->post(AppApiEndpoints::disableMember(orgId, userId), std::nullopt, bearerOptions(token)),
        orgCall("Failed to disable member"));
}

Future<BackendOutcome<bool>> OrganizationApiService::removeMember(const std::string& token, std::int64_t orgId,
                                                                  std::int64_t userId) {
    // A 204 reply has no content, so there is no success flag to look for. Turning checkSuccess on
    // here would make the call depend on a body that cannot arrive.
    return expectStatus(client_->delete_(AppApiEndpoints::removeMember(orgId, userId), bearerOptions(token)),
                        orgCall("Failed to remove member", 204, false));
}

Future<BackendOutcome<UpdateMemberRoleResponse>> OrganizationApiService::updateMemberRole(
    const std::string& token, std::int64_t orgId, std::int64_t userId, const UpdateMemberRoleRequest& request) {
    return readAs<UpdateMemberRoleResponse>(
        client_->put(AppApiEndpoints::updateMemberRole(orgId, userId), wire(request.toJson()), bearerOptions(token)),
        orgCall("Failed to update member role"));
}

Future<BackendOutcome<GetNotificationsResponse>> OrganizationApiService::getNotifications(const std::string& token,
                                                                                          std::int64_t offset) {
    // Query values are strings, hence to_string. The page size is fixed at 20, so successive pages
    // start at offsets 0, 20 and 40. The offset is passed on without a range check. The page lies
    // under "data", which is why readDataAs is used.
    return readDataAs<GetNotificationsResponse>(client_->get(AppApiEndpoints::notifications, bearerOptions(token),
                                                             {{"limit", "20"}, {"offset", std::to_string(offset)}}),
                                                orgCall("Failed to get notifications"));
}

Future<BackendOutcome<UnreadCountResponse>> OrganizationApiService::getUnreadCount(const std::string& token) {
    // The count is wrapped in "data" like the notification page, unlike the organization records,
    // which are read from the top level.
    return readDataAs<UnreadCountResponse>(
        client_->get(AppApiEndpoints::notificationsUnreadCount, bearerOptions(token)),
        orgCall("Failed to get unread count"));
}

Future<BackendOutcome<bool>> OrganizationApiService::markNotificationAsRead(const std::string& token,
                                                                            std::int64_t notificationId) {
    // Expects 200 with the success flag checked, then drops the rest of the body.
    return expectStatus(
        client_->post(AppApiEndpoints::markNotificationRead(notificationId), std::nullopt, bearerOptions(token)),
        orgCall("Failed to mark notification as read"));
}

Future<BackendOutcome<bool>> OrganizationApiService::markAllNotificationsAsRead(const std::string& token) {
    // Marking all is a PUT, while marking one is a POST; keep the verbs apart when editing either.
    return expectStatus(client_->put(AppApiEndpoints::notificationsReadAll, std::nullopt, bearerOptions(token)),
                        orgCall("Failed to mark all notifications as read"));
}

Future<BackendOutcome<CreateInvitationResponse>> OrganizationApiService::createInvitation(
    const std::string& token, std::int64_t orgId, const CreateInvitationRequest& request) {
    return readAs<CreateInvitationResponse>(
        client_->post(AppApiEndpoints::organizationInvitations(orgId), wire(request.toJson()), bearerOptions(token)),
        orgCall("Failed to create invitation", 201));
}

Future<BackendOutcome<BulkCreateInvitationsResponse>> OrganizationApiService::bulkCreateInvitations(
    const std::string& token, std::int64_t orgId, const BulkCreateInvitationsRequest& request) {
    // The success flag is left unchecked, so the record is read whatever that flag says, and the
    // caller judges the result from the record.
    BackendCallSpec spec = orgCall("Failed to create bulk invitations", 201, false);
    // Accepts 200 beside 201. It is set separately because orgCall takes only one status.
    spec.alsoSuccessStatus = 200;
    return readAs<BulkCreateInvitationsResponse>(
        client_->post(AppApiEndpoints::bulkCreateInvitations(orgId), wire(request.toJson()), bearerOptions(token)),
        std::move(spec));
}

Future<BackendOutcome<GetOrgInvitationsResponse>> OrganizationApiService::getOrgInvitations(const std::string& token,
                                                                                            std::int64_t orgId) {
    return readAs<GetOrgInvitationsResponse>(
        client_->get(AppApiEndpoints::organizationInvitations(orgId), bearerOptions(token)),
        orgCall("Failed to get organization invitations"));
}

Future<BackendOutcome<GetPendingInvitationsResponse>> OrganizationApiService::getPendingInvitations(
    const std::string& token) {
    // No organization id is involved: the bearer token alone tells the backend whose invitations
    // to list.
    return readAs<GetPendingInvitationsResponse>(
        client_->get(AppApiEndpoints::pendingInvitations, bearerOptions(token)),
        orgCall("Failed to get pending invitations"));
}

Future<BackendOutcome<bool>> OrganizationApiService::acceptInvitation(const std::string& token,
                                                                      std::int64_t invitationId) {
    // Only success is reported. rejectInvitation, in contrast, reads a record from its reply.
    return expectStatus(
        client_->post(AppApiEndpoints::acceptInvitation(invitationId), std::nullopt, bearerOptions(token)),
        orgCall("Failed to accept invitation"));
}

Future<BackendOutcome<RejectInvitationResponse>> OrganizationApiService::rejectInvitation(const std::string& token,
                                                                                          std::int64_t invitationId) {
    return readAs<RejectInvitationResponse>(
        client_->post(AppApiEndpoints::rejectInvitation(invitationId), std::nullopt, bearerOptions(token)),
        orgCall("Failed to reject invitation"));
}

Future<BackendOutcome<bool>> OrganizationApiService::revokeInvitation(const std::string& token, std::int64_t orgId,
                                                                      std::int64_t invitationId) {
    // Revoking acts for the organization, so the path needs its id as well, while accepting and
    // rejecting use the invitation id alone. Like removeMember, it expects an empty 204.
    return expectStatus(client_->delete_(AppApiEndpoints::revokeInvitation(orgId, invitationId), bearerOptions(token)),
                        orgCall("Failed to revoke invitation", 204, false));
}

Future<BackendOutcome<JoinOrganizationResponse>> OrganizationApiService::joinWithCode(const std::string& token,
                                                                                      const std::string& code) {
    // Lets a pasted or hand-typed code match: " ab12c " is sent as "AB12C". Only ASCII letters are
    // raised and only surrounding ASCII whitespace is removed, so inner blanks stay. A blank code
    // becomes an empty string and is still sent.
    const std::string normalized = common::asciiUpper(trimAsciiWhitespace(code));
    return readAs<JoinOrganizationResponse>(
        client_->post(AppApiEndpoints::joinOrganization, nlohmann::json{{"code", normalized}}, bearerOptions(token)),
        orgCall("Failed to join organization"));
}

}  // namespace tolvo
