#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/events/session_expiration_event_bus.h"
#include "core/future.h"
#include "core/logging/app_logger.h"
#include "data/auth_database.h"
#include "model/organization/cached_result.h"
#include "model/organization/invitation.h"
#include "model/organization/organization.h"
#include "network/backend/backend_exceptions.h"
#include "network/organization/organization_api_service.h"
#include "repository/auth/auth_token_repository.h"

namespace tolvo {

struct OrganizationRepositoryOptions {
    const Clock* clock = nullptr;                     // required
    SessionExpirationEventBus* sessionBus = nullptr;  // required
    // Whether the backend can be reached; required.
    std::function<bool()> hasConnection{};
};

// Organizations, their members and invitations: every change goes to the
// backend first and is then written into the account database, which serves
// the reads when the backend cannot be reached.
//
// Blocking: call from a worker (the backend answers come back through the UI
// event loop, which must keep running). Backend failures are returned as
// values; failures of the local cache (database, unreadable times) are thrown.
class OrganizationRepository {
public:
    OrganizationRepository(std::shared_ptr<OrganizationApiService> api, std::shared_ptr<AuthDatabase> database,
                           AuthTokenRepository& tokens, OrganizationRepositoryOptions options);
    // Waits for a background refresh still under way.
    ~OrganizationRepository();

    OrganizationRepository(const OrganizationRepository&) = delete;
    OrganizationRepository& operator=(const OrganizationRepository&) = delete;

    // Sorted by name. A list fetched less than 5 s ago is served from the cache.
    BackendOutcome<std::vector<Organization>> listOrganizations(bool forceRefresh = false);
    // The cached list at once; with `refresh`, a stale list starts a background refresh.
    CachedResult<std::vector<Organization>> getOrganizationsOfflineFirst(bool refresh);
    std::optional<std::vector<Organization>> listOrganizationsFromLocal();
    BackendOutcome<Organization> getOrganization(std::int64_t orgId);
    std::optional<Organization> getOrganizationFromLocal(std::int64_t orgId);
    BackendOutcome<Organization> createOrganization(const std::string& name, const std::optional<std::string>& domain);
    BackendOutcome<Organization> updateOrganization(std::int64_t orgId, const std::string& name,
                                                    const std::optional<std::string>& domain);
    BackendOutcome<void> deleteOrganization(std::int64_t orgId, const std::string& confirmName);
    // After access to an organization was lost: its cached row, members and invitations go.
    void deleteOrganizationLocally(std::int64_t orgId);

    BackendOutcome<std::vector<OrganizationMember>> getMembers(std::int64_t orgId);
    BackendOutcome<void> enableMember(std::int64_t orgId, std::int64_t userId);
    BackendOutcome<void> disableMember(std::int64_t orgId, std::int64_t userId);
    BackendOutcome<void> removeMember(std::int64_t orgId, std::int64_t userId);
    BackendOutcome<void> updateMemberRole(std::int64_t orgId, std::int64_t userId, const std::string& role);

    // Fetches and caches the members of every cached organization the user
    // owns or administers, one after another. Never fails.
    void syncAllOrganizationMembers();

    // Invitations. Sent and pending lists are cached and served from the
    // cache when the backend cannot be reached.
    BackendOutcome<CreatedInvitation> createInvitation(const std::string& email, std::int64_t orgId,
                                                       const std::string& role);
    BackendOutcome<BulkCreateInvitationsResponse> bulkCreateInvitations(
        const std::vector<BulkInvitationEntry>& invitations, std::int64_t orgId);
    BackendOutcome<std::vector<SentInvitation>> getOrgInvitations(std::int64_t orgId);
    BackendOutcome<std::vector<PendingInvitation>> getPendingInvitations();
    // The user's organizations after joining.
    BackendOutcome<std::vector<Organization>> acceptInvitation(std::int64_t invitationId);
    BackendOutcome<void> rejectInvitation(std::int64_t invitationId);
    BackendOutcome<void> revokeInvitation(std::int64_t invitationId, std::int64_t orgId);

    // The background refresh started last (ready when none was started).
    Future<void> backgroundRefresh() const;

private:
    BackendOutcome<std::string> getAccessToken();
    // Takes the token and makes `call`; only once the backend accepted runs `afterwards` (the cache write).
    template <class Call, class Afterwards>
    BackendOutcome<void> confirmedChange(Call call, Afterwards afterwards);
    void cacheOrganization(const Organization& org);
    void cacheOrganizations(const std::vector<Organization>& orgs);
    void cacheMembers(std::int64_t orgId, const std::vector<OrganizationMember>& members);
    std::vector<Organization> cachedOrganizations();
    void refreshOrganizationsInBackground();
    bool hasNetworkConnection();
    // Age of the last list fetched from the backend when it is under 5 s.
    std::optional<std::chrono::milliseconds> recentListAge() const;
    void setLastListTime();
    // Lists fetched from the backend are stored newest request first: an answer to an older
    // request that arrives after a newer one's is dropped.
    std::uint64_t nextListTicket();
    void storeFetchedList(std::uint64_t ticket, const std::vector<Organization>& orgs);
    db::DateTime now() const;

    std::shared_ptr<OrganizationApiService> api_;
    std::shared_ptr<AuthDatabase> db_;
    AuthTokenRepository& tokens_;
    const Clock& clock_;
    SessionExpirationEventBus& sessionBus_;
    std::function<bool()> hasConnection_;
    AppLogger log_;

    mutable std::mutex mutex_;
    std::optional<Clock::TimePoint> lastListTime_;
    Future<void> backgroundRefresh_;
    std::mutex listStore_;
    std::uint64_t listTickets_ = 0;   // under mutex_
    std::uint64_t storedTicket_ = 0;  // under listStore_
};

template <class Call, class Afterwards>
BackendOutcome<void> OrganizationRepository::confirmedChange(Call call, Afterwards afterwards) {
    auto token = getAccessToken();
    if (!token) return std::unexpected(token.error());
    const auto answer = call(*token).wait();
    if (!answer) return std::unexpected(answer.error());
    afterwards();
    return {};
}

}  // namespace tolvo
