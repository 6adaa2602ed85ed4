/*
 * Turns events about the organization list into states, running repository calls through work()
 * and emitting from its callbacks. A load shows the cached copy first and, when that copy is stale
 * or syncing, polls until the refresh ends and posts the result as a further event; an empty cache
 * or a forced load goes to the backend. Both routes to a confirmed list compare it with
 * previousConfirmed_ before replacing that baseline. Failed loads, creations and deletions put the
 * list that was on screen into the error state, so it is still there for the next load.
 */
#include "presentation/bloc/account_lists/organization_list_bloc.h"

#include "presentation/bloc/account_lists/cached_list.h"
#include "presentation/bloc/failures/backend_failure.h"

namespace tolvo {

// The requires test picks states by member at compile time, so a new state with an `organizations`
// field is covered without a change here. The pointer leads into the given state and is valid no
// longer than that state's value.
const std::vector<Organization>* organizationsOf(const OrganizationListState& state) {
    return std::visit(
        [](const auto& s) -> const std::vector<Organization>* {
            if constexpr (requires { s.organizations; })
                return &s.organizations;
            else
                return nullptr;
        },
        state);
}

namespace {

// Compares the fields that count as a visible change; when these agree, the background refresh
// keeps the shown records and their order.
bool sameShownOrganization(const Organization& a, const Organization& b) {
    return a.name == b.name && a.memberCount == b.memberCount && a.myRole == b.myRole && a.isDisabled == b.isDisabled;
}

}  // namespace

std::string OrganizationListLoaded::lastUpdatedText(const Clock& clock) const {
    return tolvo::lastUpdatedText(lastSyncedAt, clock.now());
}

std::string OrganizationListLoadedRefreshing::lastUpdatedText(const Clock& clock) const {
    return tolvo::lastUpdatedText(lastSyncedAt, clock.now());
}

// Binds clock_ through deps_, since deps has been moved from by then. The clock and the refresh
// bus are dereferenced here and must not be null.
OrganizationListBloc::OrganizationListBloc(OrganizationListBlocDependencies deps, QObject* parent)
    : Bloc(OrganizationListInitial{}, parent),
      deps_(std::move(deps)),
      clock_(*deps_.clock),
      log_(AppLogger::shared().scoped("data", "Organization")) {
    refreshNotices_ = deps_.refreshBus->listen([this](const EntityTypeEnum& kind) {
        if (kind == EntityTypeEnum::organizations) add(LoadOrganizations{true});
    });
}

// Copies the list out of the state, so a handler can keep it after emitting the next one. States
// not named below yield an empty vector; a new state whose records should survive a reload has to
// be added here.
std::vector<Organization> OrganizationListBloc::currentOrganizations() const {
    return std::visit(
        [](const auto& s) -> std::vector<Organization> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, OrganizationListError> || std::is_same_v<S, OrganizationDeleting> ||
                          std::is_same_v<S, OrganizationCreating> ||
                          std::is_same_v<S, OrganizationListLoadedRefreshing> ||
                          std::is_same_v<S, OrganizationListLoaded>)
                return s.organizations;
            else
                return {};
        },
        state());
}

// Other states hold no sync time, so a reload that starts from an error shows its records as
// "Never synced".
std::optional<Clock::TimePoint> OrganizationListBloc::currentLastSyncedAt() const {
    if (const auto* s = std::get_if<OrganizationListLoaded>(&state())) return s->lastSyncedAt;
    if (const auto* s = std::get_if<OrganizationListLoadedRefreshing>(&state())) return s->lastSyncedAt;
    return std::nullopt;
}

void OrganizationListBloc::on(const LoadOrganizations& e) {
    if (e.forceRefresh) return performApiLoad();
    work([repository = deps_.repository] { return repository->getOrganizationsOfflineFirst(true); },
         [this](CachedResult<std::vector<Organization>> cached) {
             // An empty cache gives nothing to show, so the backend is asked instead of presenting
             // an empty list.
             if (cached.data.empty()) return performApiLoad();
             // A current copy that is not syncing ends the load without polling; a stale one goes
             // on to the poll even if its status is "idle".
             if (!cached.isStale && cached.syncStatus != "syncing")
                 return emitState(
                     OrganizationListLoaded{cached.data, false, cached.lastSyncedAt, false, cached.syncStatus});
             emitState(OrganizationListLoadedRefreshing{cached.data, true, cached.lastSyncedAt, cached.isStale,
                                                        cached.syncStatus});
             schedulePoll();
         },
         [this](std::exception_ptr failure) {
             const auto f = accountFailureOf(failure, "Failed to load organizations: ");
             emitState(OrganizationListError{f.message, f.errorType, currentOrganizations()});
         });
}

void OrganizationListBloc::on(const RefreshOrganizations&) {
    add(LoadOrganizations{true});
}

void OrganizationListBloc::performApiLoad() {
    // Taken before the next state is emitted: OrganizationListLoading carries no records, and the
    // failure callback needs these.
    auto shown = currentOrganizations();
    if (!shown.empty())
        emitState(OrganizationListLoadedRefreshing{shown, true, currentLastSyncedAt(), true, "syncing"});
    else
        emitState(OrganizationListLoading{});
    work([repository = deps_.repository] { return valueOrThrow(repository->listOrganizations(true)); },
         [this](std::vector<Organization> fresh) {
             // Compare before the baseline is replaced, or the list would be compared with itself
             // and no lost access found.
             diffAndNotifyMembershipChanges(fresh);
             previousConfirmed_ = fresh;
             emitState(OrganizationListLoaded{std::move(fresh), false, clock_.now(), false, "idle"});
         },
         [this, shown](std::exception_ptr failure) {
             const auto f = accountFailureOf(failure, "Failed to load organizations: ");
             emitState(OrganizationListError{f.message, f.errorType, shown});
         });
}

// A chain of 2-second pauses, outside any handler, until the background refresh has finished.
void OrganizationListBloc::schedulePoll() {
    if (poll_ && poll_->isActive()) return;
    poll_ = deps_.timers->startSingleShot(kPollInterval, [this] {
        work([repository = deps_.repository] { return repository->getOrganizationsOfflineFirst(false); },
             [this](CachedResult<std::vector<Organization>> cached) {
                 if (cached.syncStatus == "syncing") return schedulePoll();
                 const bool failed = cached.syncStatus == "failed";
                 // Posted as an event, so the merge works on the records shown when it is handled,
                 // not on those shown when polling began.
                 add(BackgroundRefreshOrganizationsCompleted{
                     cached.data, !failed,
                     failed ? std::optional<std::string>("Background refresh failed") : std::nullopt});
             },
             [this](std::exception_ptr failure) {
                 log_.warning("Error polling for background refresh", {.function = "_waitForBackgroundRefreshAndUpdate",
                                                                       .error = LogError(errorDetail(failure))});
             });
    });
}

void OrganizationListBloc::on(const BackgroundRefreshOrganizationsCompleted& e) {
    const auto shown = currentOrganizations();
    if (!e.success) {
        // A failed refresh keeps the shown list and its old sync time, marked stale and "failed";
        // with nothing shown the state stays as it is.
        if (!shown.empty()) emitState(OrganizationListLoaded{shown, true, currentLastSyncedAt(), true, "failed"});
        return;
    }
    diffAndNotifyMembershipChanges(e.organizations);
    previousConfirmed_ = e.organizations;
    auto next = e.organizations;
    if (!shown.empty()) {
        // Shown ids 3, 1, 2 and fresh ids 1, 3, 4 merge to 3, 1, 4. With nothing shown, the
        // refreshed order is taken as it is.
        auto merged = mergePreservingOrder(shown, e.organizations);
        if (hasDataChanged(shown, merged, sameShownOrganization)) {
            log_.debug("Background refresh: changes detected, updating list",
                       {.function = "_onBackgroundRefreshCompleted"});
            next = std::move(merged);
        } else {
            log_.debug("Background refresh: no changes, keeping current order",
                       {.function = "_onBackgroundRefreshCompleted"});
            next = shown;
        }
    }
    emitState(OrganizationListLoaded{std::move(next), false, clock_.now(), false, "idle"});
}

// Looks up the previously confirmed organizations in the fresh list and reports those that
// vanished or went from enabled to disabled. With 1 and 2 enabled before and a fresh list holding
// just 1, now disabled, it sends disabled for 1 and removed for 2. New organizations, and ones
// disabled in both lists, send nothing. An empty baseline, as on the first load, leaves nothing to
// compare.
void OrganizationListBloc::diffAndNotifyMembershipChanges(const std::vector<Organization>& fresh) {
    if (previousConfirmed_.empty()) return;
    std::map<std::int64_t, const Organization*> byId;
    for (const auto& o : fresh) byId[o.id] = &o;
    for (const auto& before : previousConfirmed_) {
        const auto it = byId.find(before.id);
        if (it == byId.end()) {
            deps_.accessBus->emitIfCurrentOrg(
                OrgAccessRevokedEvent(before.id, OrgAccessRevokedReason::removed, before.name));
        } else if (!before.isDisabled && it->second->isDisabled) {
            deps_.accessBus->emitIfCurrentOrg(
                OrgAccessRevokedEvent(it->second->id, OrgAccessRevokedReason::disabled, it->second->name));
        }
    }
}

// Lets the created or deleted state stand for kSettlePause before the plain list follows. The
// timers are held in pauses_; finished ones are dropped on the next call here rather than in their
// own callback, which could destroy the function while it runs.
void OrganizationListBloc::emitLoadedAfterPause(std::vector<Organization> list) {
    std::erase_if(pauses_, [](const auto& t) { return !t->isActive(); });
    pauses_.push_back(deps_.timers->startSingleShot(kSettlePause, [this, list = std::move(list)] {
        emitState(OrganizationListLoaded{list, false, clock_.now(), false, "idle"});
    }));
}

void OrganizationListBloc::on(const CreateOrganization& e) {
    const auto shown = currentOrganizations();
    emitState(OrganizationCreating{shown});
    work(
        [repository = deps_.repository, e] {
            auto created = valueOrThrow(repository->createOrganization(e.name, e.domain));
            auto list = valueOrThrow(repository->listOrganizations(true));
            return std::pair{std::move(created), std::move(list)};
        },
        [this](std::pair<Organization, std::vector<Organization>> done) {
            emitState(OrganizationCreated{done.first, done.second});
            emitLoadedAfterPause(std::move(done.second));
        },
        [this, shown](std::exception_ptr failure) {
            const auto f = accountFailureOf(failure, "Failed to create organization: ");
            emitState(OrganizationListError{f.message, f.errorType, shown});
        });
}

void OrganizationListBloc::on(const DeleteOrganization& e) {
    const auto shown = currentOrganizations();
    emitState(OrganizationDeleting{e.orgId, shown});
    work(
        [repository = deps_.repository, database = deps_.accountDatabase,
         removeDatabase = deps_.removeOrganizationDatabase, log = log_, e] {
            // The backend goes first: if it refuses, this throws and the local data stays
            // untouched. After it the organization is gone, so cleanup errors below are logged and
            // do not stop the reload.
            valueOrThrow(repository->deleteOrganization(e.orgId, e.confirmationName));
            LogMetadata m = LogMetadata::object();
            m["orgId"] = std::to_string(e.orgId);
            // The response files of the organization's workspaces stay: the database holder keeps them.
            // Only files that were really removed are reported as deleted.
            try {
                const int removed = removeDatabase ? removeDatabase(e.orgId) : 0;
                if (removed > 0)
                    log.info("Deleted workspace database for org",
                             {.function = "_onDeleteOrganization", .metadata = m});
                else
                    log.info("No local workspace database of the org was removed",
                             {.function = "_onDeleteOrganization", .metadata = m});
            } catch (const std::exception& x) {
                log.warning("Failed to delete workspace database for org",
                            {.function = "_onDeleteOrganization", .error = LogError(x), .metadata = m});
            }
            try {
                database->deleteOrganizationInvitations(e.orgId);
            } catch (const std::exception& x) {
                log.warning("Failed to delete invitations for org",
                            {.function = "_onDeleteOrganization", .error = LogError(x), .metadata = m});
            }
            return valueOrThrow(repository->listOrganizations(true));
        },
        [this, id = e.orgId](std::vector<Organization> list) {
            emitState(OrganizationDeleted{id, list});
            emitLoadedAfterPause(std::move(list));
        },
        [this, shown](std::exception_ptr failure) {
            const auto f = accountFailureOf(failure, "Failed to delete organization: ");
            emitState(OrganizationListError{f.message, f.errorType, shown});
        });
}

void OrganizationListBloc::on(const ClearOrganizationListError&) {
    const auto* error = std::get_if<OrganizationListError>(&state());
    // Does nothing outside the error state. The records kept there return as a stale cached list
    // without a sync time, as the error state holds none.
    if (!error) return;
    emitState(OrganizationListLoaded{error->organizations, true, std::nullopt, true, "idle"});
}

void OrganizationListBloc::on(const ClearOrganizationList&) {
    // Without this the next load would be compared with the list from before the clearing and
    // could announce organizations missing from it as lost.
    previousConfirmed_.clear();
    emitState(OrganizationListInitial{});
}

}  // namespace tolvo
