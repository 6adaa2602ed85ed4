// The invitation operations of the organization repository.

#include "repository/organization/organization_cache_rows.h"
#include "repository/organization/organization_repository.h"

namespace tolvo {

// Nothing is cached until the backend has accepted the invitation, so a refused request leaves no
// row behind. A network failure is returned as well: a change has no cache to fall back on, unlike
// the list reads below. The cached row is built from the backend's answer and not from the
// arguments.
BackendOutcome<CreatedInvitation> OrganizationRepository::createInvitation(const std::string& email, std::int64_t orgId,
                                                                           const std::string& role) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto answer = api_->createInvitation(*token, orgId, {email, role}).wait();
    if (!answer) return std::unexpected(answer.error());
    db_->upsertInvitation(createdInvitationRow(orgId, answer->data, now()));
    return answer->data;
}

// Writes nothing to the cache; the new invitations get there when getOrgInvitations next fetches
// the list.
BackendOutcome<BulkCreateInvitationsResponse> OrganizationRepository::bulkCreateInvitations(
    const std::vector<BulkInvitationEntry>& invitations, std::int64_t orgId) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    return api_->bulkCreateInvitations(*token, orgId, {invitations}).wait();
}

BackendOutcome<std::vector<SentInvitation>> OrganizationRepository::getOrgInvitations(std::int64_t orgId) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto answer = api_->getOrgInvitations(*token, orgId).wait();
    if (answer) {
        const auto& invitations = answer->data.invitations;
        if (!invitations.empty()) {
            // One stamp is taken for the whole batch, so its rows carry the same time.
            const db::DateTime stamp = now();
            std::vector<db::auth::OrgInvitationsCompanion> rows;
            for (const auto& i : invitations) rows.push_back(sentInvitationRow(orgId, i, stamp));
            db_->upsertInvitations(rows);
        }
        return invitations;
    }
    // Only a network failure falls through to the cache. Another error, such as a refused token,
    // is an answer from the backend and must reach the caller instead of being hidden behind old
    // rows.
    if (answer.error().type != BackendExceptionType::network) return std::unexpected(answer.error());
    log_.warning("Network error, serving org invitations from cache",
                 {.function = "getOrgInvitations", .error = answer.error().toString()});
    // With nothing cached this returns an empty list as a success, not the network error.
    std::vector<SentInvitation> cached;
    for (const auto& row : db_->getOrganizationInvitations(orgId)) cached.push_back(sentInvitationFromRow(row));
    return cached;
}

BackendOutcome<std::vector<PendingInvitation>> OrganizationRepository::getPendingInvitations() {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto answer = api_->getPendingInvitations(*token).wait();
    if (answer) {
        const auto& invitations = answer->data.invitations;
        if (!invitations.empty()) {
            const db::DateTime stamp = now();
            std::vector<db::auth::OrgInvitationsCompanion> rows;
            for (const auto& i : invitations) rows.push_back(pendingInvitationRow(i, stamp));
            db_->upsertInvitations(rows);
        }
        return invitations;
    }
    if (answer.error().type != BackendExceptionType::network) return std::unexpected(answer.error());
    log_.warning("Network error, serving invitations from cache",
                 {.function = "getPendingInvitations", .error = answer.error().toString()});
    // Cached pending invitations are looked up by the signed-in user's address. Without a user
    // there is nothing to look up, so the network error is returned.
    const auto me = db_->getCurrentUser();
    if (!me) return std::unexpected(answer.error());
    std::vector<PendingInvitation> cached;
    for (const auto& row : db_->getPendingInvitationsForEmail(me->email))
        cached.push_back(pendingInvitationFromRow(row));
    return cached;
}

// Makes two requests with one token: accept, then list again to pick up the joined organization.
// If the second fails, its error is returned although the backend has already accepted, so an
// error here does not prove that the user has not joined.
BackendOutcome<std::vector<Organization>> OrganizationRepository::acceptInvitation(std::int64_t invitationId) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto accepted = api_->acceptInvitation(*token, invitationId).wait();
    if (!accepted) return std::unexpected(accepted.error());
    const auto orgs = api_->listOrganizations(*token).wait();
    if (!orgs) return std::unexpected(orgs.error());
    cacheOrganizations(orgs->data.organizations);
    // The row is marked as used, not deleted as in rejectInvitation.
    db_->markInvitationAsUsed(invitationId);
    return orgs->data.organizations;
}

// The lambdas may capture by reference because confirmedChange waits for the answer and runs both
// before it returns.
BackendOutcome<void> OrganizationRepository::rejectInvitation(std::int64_t invitationId) {
    return confirmedChange([&](const std::string& token) { return api_->rejectInvitation(token, invitationId); },
                           [&] { db_->deleteInvitation(invitationId); });
}

// The organization id is needed for the request only; the cached row is found by the invitation id
// alone.
BackendOutcome<void> OrganizationRepository::revokeInvitation(std::int64_t invitationId, std::int64_t orgId) {
    return confirmedChange([&](const std::string& token) { return api_->revokeInvitation(token, orgId, invitationId); },
                           [&] { db_->deleteInvitation(invitationId); });
}

}  // namespace tolvo
