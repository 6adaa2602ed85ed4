/*
 * Defines the events a screen can send about invitations, the states it gets back, and the bloc
 * that turns one into the other. Actions on the backend come as a pair of states, one while the
 * request runs and one when it has succeeded, and they share a single error state. The variant
 * holds one state at a time, so a result such as a created invitation takes the place of the list
 * that was shown. Lists outlive such a change only in the bloc's cache, which is keyed by
 * organization id.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/events/event_buses.h"
#include "core/timer.h"
#include "model/organization/invitation.h"
#include "presentation/bloc/bloc.h"
#include "repository/organization/organization_repository.h"

namespace tolvo {

struct InvitationToCreate {
    std::string email;
    std::string role;
    bool operator==(const InvitationToCreate&) const = default;
};
// The role is the one asked for in the request, looked up again by address, so that a screen has
// what it needs to offer the invitation again.
struct FailedInvitation {
    std::string email;
    std::string reason;
    std::string role;
    bool operator==(const FailedInvitation&) const = default;
};

struct LoadPendingInvitations {};
struct LoadOrganizationInvitations {
    std::int64_t organizationId = 0;
    // Treats a cached list as out of date even within its lifetime. This affects what is shown
    // while waiting; the request goes out with or without it.
    bool forceRefresh = false;
};
struct CreateInvitation {
    std::int64_t organizationId = 0;
    std::string email;
    std::string role;
};
struct CreateMultipleInvitations {
    std::int64_t organizationId = 0;
    std::vector<InvitationToCreate> invitations;
};
struct AcceptInvitation {
    std::int64_t invitationId = 0;
};
struct RejectInvitation {
    std::int64_t invitationId = 0;
};
struct RevokeInvitation {
    std::int64_t organizationId = 0;
    std::int64_t invitationId = 0;
};
struct ClearInvitationError {};
struct ResetInvitation {};
struct ClearOrganizationInvitationsCache {
    // No value means the lists of all organizations.
    std::optional<std::int64_t> organizationId;
};
using InvitationEvent = std::variant<LoadPendingInvitations, LoadOrganizationInvitations, CreateInvitation,
                                     CreateMultipleInvitations, AcceptInvitation, RejectInvitation, RevokeInvitation,
                                     ClearInvitationError, ResetInvitation, ClearOrganizationInvitationsCache>;

struct InvitationInitial {
    bool operator==(const InvitationInitial&) const = default;
};
struct InvitationLoading {
    // True when the pending list was on screen as its reload began; loads of an organization's
    // list leave it false.
    bool isRefreshing = false;
    bool operator==(const InvitationLoading&) const = default;
};
struct PendingInvitationsLoaded {
    std::vector<PendingInvitation> invitations;
    std::size_t count() const { return invitations.size(); }
    bool isEmpty() const { return invitations.empty(); }
    bool operator==(const PendingInvitationsLoaded&) const = default;
};
// The id tells whose list this is. A reload compares it with the requested organization before
// keeping the list on screen, so one organization's invitations do not stand in for another's.
struct OrganizationInvitationsLoaded {
    std::int64_t organizationId = 0;
    std::vector<SentInvitation> invitations;
    // Set when the list came out of the cache and cleared by a fetched answer. Together with
    // isRefreshing it marks a list that a running request is about to replace.
    bool isFromCache = false;
    bool isRefreshing = false;
    bool isEmpty() const { return invitations.empty(); }
    // Changes the refreshing mark alone: a fetched list stays marked as not from the cache while
    // it is being reloaded.
    OrganizationInvitationsLoaded copyWith(bool refreshing) const {
        auto next = *this;
        next.isRefreshing = refreshing;
        return next;
    }
    bool operator==(const OrganizationInvitationsLoaded&) const = default;
};
struct InvitationCreating {
    std::int64_t organizationId = 0;
    std::string email;
    std::string role;
    bool operator==(const InvitationCreating&) const = default;
};
struct InvitationCreated {
    CreatedInvitation invitation;
    bool operator==(const InvitationCreated&) const = default;
};
struct InvitationsCreating {
    std::int64_t organizationId = 0;
    int total = 0;
    int succeeded = 0;
    int completed = 0;
    // A total of 0 gives 0.0 instead of a division by zero; 1 completed out of 4 gives 0.25. The
    // cast keeps the division from being done in integers.
    double progress() const { return total < 1 ? 0.0 : static_cast<double>(completed) / total; }
    bool operator==(const InvitationsCreating&) const = default;
};
// Partial success also ends here: 5 sent with 2 refused gives a successCount of 3 and two
// failures, not an InvitationError.
struct InvitationsCreated {
    std::int64_t organizationId = 0;
    int successCount = 0;
    std::vector<FailedInvitation> failures;
    bool hasFailures() const { return !failures.empty(); }
    bool operator==(const InvitationsCreated&) const = default;
};
struct InvitationAccepting {
    std::int64_t invitationId = 0;
    bool operator==(const InvitationAccepting&) const = default;
};
struct InvitationAccepted {
    std::int64_t invitationId = 0;
    bool operator==(const InvitationAccepted&) const = default;
};
struct InvitationRejecting {
    std::int64_t invitationId = 0;
    bool operator==(const InvitationRejecting&) const = default;
};
struct InvitationRejected {
    std::int64_t invitationId = 0;
    bool operator==(const InvitationRejected&) const = default;
};
struct InvitationRevoking {
    std::int64_t organizationId = 0;
    std::int64_t invitationId = 0;
    bool operator==(const InvitationRevoking&) const = default;
};
struct InvitationRevoked {
    std::int64_t organizationId = 0;
    std::int64_t invitationId = 0;
    bool operator==(const InvitationRevoked&) const = default;
};
struct InvitationError {
    std::string message;
    // The backend's kind for failures the handler expects, "validation" for a bulk request refused
    // before sending, and "unknown" for the rest.
    std::string errorType;
    bool operator==(const InvitationError&) const = default;
};
using InvitationState =
    std::variant<InvitationInitial, InvitationLoading, PendingInvitationsLoaded, OrganizationInvitationsLoaded,
                 InvitationCreating, InvitationCreated, InvitationsCreating, InvitationsCreated, InvitationAccepting,
                 InvitationAccepted, InvitationRejecting, InvitationRejected, InvitationRevoking, InvitationRevoked,
                 InvitationError>;

// Invitations on both sides: those addressed to the signed-in user (load, accept, reject) and those
// an organization sent (load, create one or many, revoke). Sent lists are kept in memory per
// organization so that a screen shows the last known list at once while a fresh one is fetched.
class InvitationBloc : public Bloc<InvitationBloc, InvitationEvent, InvitationState> {
public:
    // How long a result state stands before the list is reloaded.
    static constexpr std::chrono::milliseconds kReloadPause{500};
    // An entry is valid while younger than this, so at exactly 30 seconds it has expired. Expired
    // entries are kept and can still be shown during a reload.
    static constexpr std::chrono::seconds kCacheLifetime{30};
    static constexpr std::size_t kMaxBulk = 100;

    InvitationBloc(std::shared_ptr<OrganizationRepository> repository, EntityRefreshEventBus& refreshBus,
                   const Clock& clock, TimerFactory& timers, QObject* parent = nullptr);

    // The last fetched list of the organization when one is kept and not empty, whatever its age.
    std::optional<std::vector<SentInvitation>> getCachedOrgInvitations(std::int64_t organizationId) const;

private:
    // Lets the base class reach the private handlers below; callers go through add().
    friend Bloc;
    void on(const LoadPendingInvitations&);
    void on(const LoadOrganizationInvitations& e);
    void on(const CreateInvitation& e);
    void on(const CreateMultipleInvitations& e);
    void on(const AcceptInvitation& e);
    void on(const RejectInvitation& e);
    void on(const RevokeInvitation& e);
    void on(const ClearInvitationError&);
    void on(const ResetInvitation&);
    void on(const ClearOrganizationInvitationsCache& e);

    struct CacheEntry {
        std::vector<SentInvitation> invitations;
        Clock::TimePoint fetchedAt;
    };
    // Adds `event` to this holder after the reload pause.
    void addAfterPause(InvitationEvent event);
    // `typed` lists the failure types whose own message is shown; `prefix` introduces the message
    // for all others.
    void fail(std::exception_ptr failure, std::initializer_list<BackendExceptionType> typed, const char* prefix);

    std::shared_ptr<OrganizationRepository> repository_;
    // This and the two references below are not owned, so their objects must outlive the bloc.
    EntityRefreshEventBus& refreshBus_;
    const Clock& clock_;
    TimerFactory& timers_;
    // Filled only by a successful load. A new request that changes an organization's sent
    // invitations must erase its entry too, or the old list could be shown again.
    std::map<std::int64_t, CacheEntry> cache_;
    // Owns the timers of waiting reloads. Their callbacks capture this bloc, so they must not
    // outlive it.
    std::vector<std::unique_ptr<Timer>> pauses_;
};

}  // namespace tolvo
