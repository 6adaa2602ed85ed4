/*
 * Runs invitation requests against the repository and reports their progress as states. A change
 * first emits a state naming what is under way, then its result, and after a short pause adds the
 * event that reloads the list concerned. Sent lists are cached per organization; successful
 * creates and revokes drop the entry, so the reload cannot show a list from before the change.
 * Failures of all requests end in one shared method, apart from a network failure while the list
 * is on screen.
 */
#include "presentation/bloc/organization/invitation_bloc.h"

#include <QString>

#include <algorithm>

#include "presentation/bloc/failures/backend_failure.h"

namespace tolvo {

namespace {

// Goes through QString so that letters outside ASCII are lowered too.
std::string lower(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

}  // namespace

InvitationBloc::InvitationBloc(std::shared_ptr<OrganizationRepository> repository, EntityRefreshEventBus& refreshBus,
                               const Clock& clock, TimerFactory& timers, QObject* parent)
    : Bloc(InvitationInitial{}, parent),
      repository_(std::move(repository)),
      refreshBus_(refreshBus),
      clock_(clock),
      timers_(timers) {}

std::optional<std::vector<SentInvitation>> InvitationBloc::getCachedOrgInvitations(std::int64_t organizationId) const {
    const auto it = cache_.find(organizationId);
    // An organization never fetched and one whose fetched list was empty look the same to the
    // caller: both give no value.
    if (it == cache_.end() || it->second.invitations.empty()) return std::nullopt;
    return it->second.invitations;
}

void InvitationBloc::addAfterPause(InvitationEvent event) {
    // Finished timers are dropped here, on the next call, so the vector does not grow with each
    // change. Running ones stay, since several reloads may be waiting at once.
    std::erase_if(pauses_, [](const auto& t) { return !t->isActive(); });
    pauses_.push_back(timers_.startSingleShot(kReloadPause, [this, event = std::move(event)] { add(event); }));
}

void InvitationBloc::fail(std::exception_ptr failure, std::initializer_list<BackendExceptionType> typed,
                          const char* prefix) {
    // A failure of a listed type shows the backend's own message and kind. Others get the prefix
    // and the kind "unknown": rejecting does not list auth, so an auth failure there reads "Failed
    // to reject invitation: " followed by the detail.
    if (const auto e = backendFailureOf(failure); e && std::find(typed.begin(), typed.end(), e->type) != typed.end())
        return emitState(InvitationError{e->message, backendKindText(e->type)});
    emitState(InvitationError{std::string(prefix) + typedFailureDetail(failure), "unknown"});
}

void InvitationBloc::on(const LoadPendingInvitations&) {
    // Marked as refreshing only when the pending list was on screen. The loading state does not
    // carry that list along.
    emitState(InvitationLoading{std::holds_alternative<PendingInvitationsLoaded>(state())});
    work([repository = repository_] { return valueOrThrow(repository->getPendingInvitations()); },
         [this](std::vector<PendingInvitation> list) { emitState(PendingInvitationsLoaded{std::move(list)}); },
         [this](std::exception_ptr f) {
             using T = BackendExceptionType;
             fail(f, {T::auth, T::network, T::server}, "Failed to load invitations: ");
         });
}

void InvitationBloc::on(const LoadOrganizationInvitations& e) {
    const auto entry = cache_.find(e.organizationId);
    const bool hasEntry = entry != cache_.end();
    const bool valid = hasEntry && clock_.now() - entry->second.fetchedAt < kCacheLifetime;
    // Chooses only which state is shown first; the request below is sent either way.
    const bool needsFetch = e.forceRefresh || !valid;
    const auto* shown = std::get_if<OrganizationInvitationsLoaded>(&state());
    // One state at once, before the request: the list on screen, the cached one, or a spinner.
    if (needsFetch && shown && shown->organizationId == e.organizationId) {
        emitState(shown->copyWith(true));
    } else if (needsFetch && (!hasEntry || entry->second.invitations.empty())) {
        emitState(InvitationLoading{false});
    } else {
        // An entry surely exists here: a valid one implies it, and the branch above has taken the
        // case without one. An expired list that is not empty also lands here and shows until the
        // answer comes.
        emitState(OrganizationInvitationsLoaded{e.organizationId, entry->second.invitations, true, true});
    }
    work([repository = repository_, id = e.organizationId] { return valueOrThrow(repository->getOrgInvitations(id)); },
         [this, id = e.organizationId](std::vector<SentInvitation> list) {
             // The list is copied into the cache before it is moved into the state. Its age counts
             // from the answer, not from the request.
             cache_[id] = CacheEntry{list, clock_.now()};
             emitState(OrganizationInvitationsLoaded{id, std::move(list), false, false});
         },
         [this, id = e.organizationId](std::exception_ptr f) {
             const auto b = backendFailureOf(f);
             // Looked up again because the state may have changed during the request. If this
             // organization's list is still on screen, a network failure just ends its refreshing
             // mark; other failures replace it with an error.
             const auto* now = std::get_if<OrganizationInvitationsLoaded>(&state());
             if (b && b->type == BackendExceptionType::network && now && now->organizationId == id)
                 return emitState(now->copyWith(false));
             using T = BackendExceptionType;
             fail(f, {T::auth, T::network, T::server}, "Failed to load organization invitations: ");
         });
}

void InvitationBloc::on(const CreateInvitation& e) {
    emitState(InvitationCreating{e.organizationId, e.email, e.role});
    work([repository = repository_,
          e] { return valueOrThrow(repository->createInvitation(e.email, e.organizationId, e.role)); },
         [this, id = e.organizationId](CreatedInvitation created) {
             // With the entry gone, the reload finds neither a shown nor a cached list, so it goes
             // through the loading state to the fetched list.
             cache_.erase(id);
             emitState(InvitationCreated{std::move(created)});
             // The reload replaces the result state, so the pause is what leaves the result in
             // place for a moment.
             addAfterPause(LoadOrganizationInvitations{id, true});
         },
         [this](std::exception_ptr f) {
             using T = BackendExceptionType;
             fail(f, {T::auth, T::network, T::validation, T::server}, "Failed to create invitation: ");
         });
}

void InvitationBloc::on(const CreateMultipleInvitations& e) {
    if (e.invitations.empty()) return emitState(InvitationError{"No invitations to send", "validation"});
    // Exactly 100 invitations pass and 101 are refused, before any request is sent.
    if (e.invitations.size() > kMaxBulk)
        return emitState(InvitationError{"Cannot send more than 100 invitations at once", "validation"});
    emitState(InvitationsCreating{e.organizationId, static_cast<int>(e.invitations.size()), 0, 0});
    std::vector<BulkInvitationEntry> entries;
    for (const auto& i : e.invitations) entries.push_back({i.email, i.role});
    work([repository = repository_, entries,
          id = e.organizationId] { return valueOrThrow(repository->bulkCreateInvitations(entries, id)); },
         [this, e](BulkCreateInvitationsResponse answer) {
             cache_.erase(e.organizationId);
             // Failures are matched to the requested roles by lowercased address, so a difference
             // in capitals does not matter. If an address was entered twice, the later role wins;
             // an address that was not in the request falls back to "member".
             std::map<std::string, std::string> roleOf;
             for (const auto& i : e.invitations) roleOf[lower(i.email)] = i.role;
             std::vector<FailedInvitation> failures;
             for (const auto& f : answer.failures) {
                 const auto it = roleOf.find(lower(f.email));
                 failures.push_back({f.email, f.reason, it == roleOf.end() ? "member" : it->second});
             }
             emitState(
                 InvitationsCreated{e.organizationId, static_cast<int>(answer.successes.size()), std::move(failures)});
             addAfterPause(LoadOrganizationInvitations{e.organizationId, true});
         },
         [this](std::exception_ptr f) {
             using T = BackendExceptionType;
             fail(f, {T::auth, T::network, T::validation, T::server}, "Failed to create invitations: ");
         });
}

void InvitationBloc::on(const AcceptInvitation& e) {
    emitState(InvitationAccepting{e.invitationId});
    work([repository = repository_, id = e.invitationId] { valueOrThrow(repository->acceptInvitation(id)); },
         [this, id = e.invitationId] {
             emitState(InvitationAccepted{id});
             // Sent only once the backend has accepted, so listeners do not refresh for an attempt
             // that failed.
             refreshBus_.notifyOrganizationsRefreshed();
             addAfterPause(LoadPendingInvitations{});
         },
         [this](std::exception_ptr f) {
             using T = BackendExceptionType;
             fail(f, {T::auth, T::network, T::validation, T::server}, "Failed to accept invitation: ");
         });
}

// Unlike accepting, this sends no organization refresh; only the pending list is reloaded.
void InvitationBloc::on(const RejectInvitation& e) {
    emitState(InvitationRejecting{e.invitationId});
    work([repository = repository_, id = e.invitationId] { valueOrThrow(repository->rejectInvitation(id)); },
         [this, id = e.invitationId] {
             emitState(InvitationRejected{id});
             addAfterPause(LoadPendingInvitations{});
         },
         [this](std::exception_ptr f) {
             using T = BackendExceptionType;
             fail(f, {T::network, T::validation, T::server}, "Failed to reject invitation: ");
         });
}

void InvitationBloc::on(const RevokeInvitation& e) {
    emitState(InvitationRevoking{e.organizationId, e.invitationId});
    work(
        [repository = repository_, e] { valueOrThrow(repository->revokeInvitation(e.invitationId, e.organizationId)); },
        [this, e] {
            cache_.erase(e.organizationId);
            emitState(InvitationRevoked{e.organizationId, e.invitationId});
            addAfterPause(LoadOrganizationInvitations{e.organizationId, true});
        },
        [this](std::exception_ptr f) {
            using T = BackendExceptionType;
            fail(f, {T::auth, T::network, T::server}, "Failed to revoke invitation: ");
        });
}

void InvitationBloc::on(const ClearInvitationError&) {
    emitState(InvitationInitial{});
}

// Gives up whatever state is shown but leaves the cached lists and any waiting reloads alone.
void InvitationBloc::on(const ResetInvitation&) {
    emitState(InvitationInitial{});
}

// Emits no state, so a list on screen stays there. Without an id all organizations are dropped; an
// id that has no entry changes nothing.
void InvitationBloc::on(const ClearOrganizationInvitationsCache& e) {
    if (e.organizationId)
        cache_.erase(*e.organizationId);
    else
        cache_.clear();
}

}  // namespace tolvo
