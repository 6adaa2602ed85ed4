/*
 * Keeps track of whether the user works in a personal or an organization context, and moves
 * between the two. Each event handler runs its store and network calls through work(), whose first
 * callable fetches or writes, whose second takes the result and whose third takes an exception;
 * the outcome is emitted as a state. A switch goes through the workspace context manager first,
 * and the stored context row is written after that succeeds, so a restart loads the context last
 * completed. A listener mirrors the states to the access bus, and revocation events from that bus
 * come back in as ordinary events. Dismissing a revocation cleans up local data where the reason
 * calls for it and then selects the personal context.
 */
#include "presentation/workspace/current_organization_bloc.h"

#include <stdexcept>

#include "core/required.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

namespace {

// Ends the messages of unexpected failures; the technical detail goes to the log, not into the
// error state.
constexpr const char* kUnexpected = "An unexpected error occurred. Please try again.";
constexpr const char* kNoUser = "No authenticated user found";
constexpr const char* kAccessLost = "Organization is no longer accessible. You may have been removed.";

LogMetadata orgMetadata(std::int64_t orgId) {
    return LogMetadata{{"orgId", orgId}};
}

std::string switchTypeName(ContextSwitchType type) {
    switch (type) {
        case ContextSwitchType::toPersonal:
            return "toPersonal";
        case ContextSwitchType::toOrganization:
            return "toOrganization";
        case ContextSwitchType::betweenWorkspaces:
            return "betweenWorkspaces";
    }
    return "unknown";
}

// A switch to the personal context has no target organization, so its description shows "null"
// here.
std::string idText(std::optional<std::int64_t> id) {
    return id ? std::to_string(*id) : "null";
}

bool contains(const std::vector<AccountOrganization>& list, std::int64_t orgId) {
    return std::any_of(list.begin(), list.end(), [orgId](const auto& o) { return o.id == orgId; });
}

// The organization id, the last argument, is emptied together with the type, so the row does not
// go on naming an organization after a move to the personal context.
void writePersonalRow(AccountContextStore& accounts, std::int64_t userId) {
    accounts.updateActiveContext(std::nullopt, WorkspaceContextManager::kPersonal, userId, std::nullopt);
}

}  // namespace

std::string CurrentOrganizationAccessRevoked::dialogTitle() const {
    switch (event.reason) {
        case OrgAccessRevokedReason::disabled:
            return "Account Suspended";
        case OrgAccessRevokedReason::removed:
            return "Removed from Organization";
        case OrgAccessRevokedReason::left:
            return "Left Organization";
        case OrgAccessRevokedReason::deleted:
            return "Organization Deleted";
        case OrgAccessRevokedReason::unknown:
            // Leaves the switch for the general title below, which also covers a value outside the
            // enumerators.
            break;
    }
    return "Access Revoked";
}

// Compares the fields picked out below, not whole objects: two Loaded states with the same
// organization id, name and user are equal even if other details of the organization differ. A
// field that should count as a change has to be added here.
bool sameOrganizationState(const CurrentOrganizationState& a, const CurrentOrganizationState& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& x) -> bool {
            using S = std::decay_t<decltype(x)>;
            // The index check above ensures that `b` holds the same alternative, so this get
            // cannot throw.
            const auto& y = std::get<S>(b);
            if constexpr (std::is_same_v<S, CurrentOrganizationPersonal>)
                return x.userId == y.userId;
            else if constexpr (std::is_same_v<S, CurrentOrganizationLoaded>) {
                return x.organization.id == y.organization.id && x.organization.name == y.organization.name &&
                       x.userId == y.userId;
            } else if constexpr (std::is_same_v<S, CurrentOrganizationSwitching>) {
                return x.type == y.type && x.targetOrgId == y.targetOrgId && x.userId == y.userId;
            } else if constexpr (std::is_same_v<S, CurrentOrganizationError>) {
                return x.message == y.message && x.code == y.code;
            } else if constexpr (std::is_same_v<S, CurrentOrganizationAccessRevoked>) {
                return x.event.orgId == y.event.orgId && x.event.reason == y.event.reason && x.userId == y.userId;
            } else {
                // Taken by the states with nothing to compare, such as Initial and Loading; the
                // same alternative is enough. A new state with data needs its own branch above.
                return true;
            }
        },
        a);
}

std::optional<std::int64_t> userIdOf(const CurrentOrganizationState& state) {
    return std::visit(
        [](const auto& s) -> std::optional<std::int64_t> {
            // Tests at compile time whether the state has a `userId` member, so a new state that
            // carries one is covered without a change here.
            if constexpr (requires { s.userId; })
                return s.userId;
            else
                return std::nullopt;
        },
        state);
}

// Text for people to read, not a full dump: the error leaves out its code and the revoked state
// its user id. The last branch takes whatever is not tested above it, so a new state needs a
// branch of its own.
std::string describe(const CurrentOrganizationState& state) {
    return std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, CurrentOrganizationPersonal>) {
                return "CurrentOrganizationPersonal(userId: " + std::to_string(s.userId) + ")";
            } else if constexpr (std::is_same_v<S, CurrentOrganizationLoaded>) {
                return "CurrentOrganizationLoaded(orgId: " + std::to_string(s.organization.id) +
                       ", name: " + s.organization.name + ", userId: " + std::to_string(s.userId) + ")";
            } else if constexpr (std::is_same_v<S, CurrentOrganizationSwitching>) {
                return "CurrentOrganizationSwitching(type: " + switchTypeName(s.type) +
                       ", targetOrgId: " + idText(s.targetOrgId) + ", userId: " + std::to_string(s.userId) + ")";
            } else if constexpr (std::is_same_v<S, CurrentOrganizationError>) {
                return "CurrentOrganizationError(message: " + s.message + ")";
            } else if constexpr (std::is_same_v<S, CurrentOrganizationAccessRevoked>) {
                return "CurrentOrganizationAccessRevoked(orgId: " + std::to_string(s.event.orgId) +
                       ", reason: " + orgAccessRevokedReasonName(s.event.reason) + ")";
            } else if constexpr (std::is_same_v<S, CurrentOrganizationLoading>) {
                return "CurrentOrganizationLoading()";
            } else {
                return "CurrentOrganizationInitial()";
            }
        },
        state);
}

// `deps` has been moved from once deps_ is built, so the references are taken out of deps_. This
// relies on deps_ being declared before them in the class.
CurrentOrganizationBloc::CurrentOrganizationBloc(Dependencies deps, QObject* parent)
    : Bloc(CurrentOrganizationInitial{}, parent),
      deps_(std::move(deps)),
      manager_(required(deps_.manager, "CurrentOrganizationBloc: workspace context manager")),
      holder_(required(deps_.holder, "CurrentOrganizationBloc: database manager")),
      bus_(required(deps_.bus, "CurrentOrganizationBloc: organization access bus")),
      timers_(required(deps_.timers, "CurrentOrganizationBloc: timers")),
      log_(AppLogger::shared().scoped("data", "Organization")) {
    // These three are passed on to callables as copies of the pointers instead of being bound to
    // references, so they are checked here, before any handler can use them.
    if (!deps_.accounts || !deps_.organizations || !deps_.workspaces)
        throw std::invalid_argument("CurrentOrganizationBloc needs the account store and the organization sources");
    handleOneAtATime();
    // Set up before the subscription below, so the bus context already follows the states when the
    // first revocation arrives.
    busContext_ = listen([this](const CurrentOrganizationState& state) { updateEventBusContext(state); });
    accessEvents_ = bus_.stream().subscribe([this](const OrgAccessRevokedEvent& event) {
        log_.warning("Received access revoked event", {.metadata = orgMetadata(event.orgId)});
        // The callback just queues an event; the decision is made in the handler, which sees the
        // state current at that time.
        add(HandleAccessRevoked{event});
    });
}

CurrentOrganizationBloc::~CurrentOrganizationBloc() {
    // The subscription's callback holds `this`, so it must end before the object does, also when
    // close() was not called.
    accessEvents_.cancel();
}

void CurrentOrganizationBloc::close() {
    // The subscription ends before the context is cleared, so no revocation is taken in from a bus
    // that has lost its context.
    accessEvents_.cancel();
    bus_.clearContext();
}

// Takes the code first, whereas the state is built with the message first; keep the swap in mind
// when changing either.
void CurrentOrganizationBloc::fail(std::string code, std::string message) {
    emitState(CurrentOrganizationError{std::move(message), std::move(code)});
}

// Loading and Switching match no branch, so the bus keeps the previous context while a change is
// under way. Going from organization 7 to 9, it holds 7 through the switch and gets 9 with the
// Loaded state.
void CurrentOrganizationBloc::updateEventBusContext(const CurrentOrganizationState& state) {
    if (const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&state)) {
        bus_.setCurrentContext("organization", loaded->organization.id);
    } else if (const auto* revoked = std::get_if<CurrentOrganizationAccessRevoked>(&state)) {
        // The lost organization stays the current context until the user dismisses the notice.
        bus_.setCurrentContext("organization", revoked->event.orgId);
    } else if (std::holds_alternative<CurrentOrganizationPersonal>(state)) {
        bus_.setCurrentContext("personal", std::nullopt);
    } else if (std::holds_alternative<CurrentOrganizationInitial>(state) ||
               std::holds_alternative<CurrentOrganizationError>(state)) {
        bus_.setCurrentContext("unknown", std::nullopt);
    }
}

// ---- load ----

void CurrentOrganizationBloc::on(const LoadCurrentOrganization&) {
    emitState(CurrentOrganizationLoading{});
    work(
        [accounts = deps_.accounts, organizations = deps_.organizations,
         log = log_]() -> std::optional<CurrentOrganizationState> {
            const auto user = accounts->getCurrentUser();
            // An empty result means that nobody is signed in, which the next step turns into
            // NO_USER; it is kept apart from the personal context, which is a valid result.
            if (!user) return std::nullopt;
            const auto row = accounts->getActiveContext();
            // A missing row, a row of another type and an organization row without an id all lead
            // to the personal context, and the row is left as it is.
            if (!row || row->contextType != WorkspaceContextManager::kOrganization || !row->orgId) {
                return CurrentOrganizationPersonal{user->id};
            }
            if (auto organization = organizations->getOrganizationFromLocal(*row->orgId)) {
                log.info("Loaded org from local cache (startup)", {.metadata = orgMetadata(*row->orgId)});
                return CurrentOrganizationLoaded{std::move(*organization), user->id};
            }
            log.warning("Org not found in local cache, falling back to Personal",
                        {.metadata = orgMetadata(*row->orgId)});
            // The row is rewritten too, so the next load goes straight to the personal context
            // instead of looking for the same missing organization again.
            writePersonalRow(*accounts, user->id);
            return CurrentOrganizationPersonal{user->id};
        },
        [this](std::optional<CurrentOrganizationState> next) {
            if (!next) return fail("NO_USER", kNoUser);
            emitState(std::move(*next));
        },
        [this](std::exception_ptr failure) {
            log_.error("Failed to load organization context", {.error = LogError(errorDetail(failure))});
            fail("LOAD_ERROR", std::string("Failed to load organization context: ") + kUnexpected);
        });
}

// ---- switches ----

void CurrentOrganizationBloc::on(const SelectPersonal&) {
    const auto switchFailed = [this](const std::string& why) {
        log_.error("Failed to switch to Personal context", {.error = LogError(why)});
        fail("SWITCH_ERROR", std::string("Failed to switch to Personal context: ") + kUnexpected);
    };
    work([accounts = deps_.accounts] { return accounts->getCurrentUser(); },
         [this, switchFailed](std::optional<AccountUserRecord> user) {
             if (!user) return fail("NO_USER", kNoUser);
             const auto userId = user->id;
             emitState(CurrentOrganizationSwitching{ContextSwitchType::toPersonal, std::nullopt, userId});
             // Set before the switch is started, so that it already holds when the manager begins
             // its work.
             manager_.setDeferCompletion(true);
             follow(manager_.switchToPersonalContext(std::to_string(userId)),
                    [this, userId, switchFailed](const Result<void>& result) {
                        if (!result) return switchFailed(result.error().message);
                        // The row is written after the manager reports success, and Personal is
                        // emitted after the write. A failed switch therefore leaves the stored
                        // context alone, and a failed write ends in an error instead of Personal.
                        work([accounts = deps_.accounts, userId] { writePersonalRow(*accounts, userId); },
                             [this, userId] { emitState(CurrentOrganizationPersonal{userId}); },
                             [switchFailed](std::exception_ptr failure) { switchFailed(errorDetail(failure)); });
                    });
         },
         [switchFailed](std::exception_ptr failure) { switchFailed(errorDetail(failure)); });
}

// Loading shows while the user is looked up, since the Switching state that follows needs the user
// id. For user 3 and organization 7 a good run emits Loading, Switching to 7, then Loaded with 7.
void CurrentOrganizationBloc::on(const SelectOrganization& e) {
    emitState(CurrentOrganizationLoading{});
    work([accounts = deps_.accounts] { return accounts->getCurrentUser(); },
         [this, orgId = e.orgId](std::optional<AccountUserRecord> user) {
             if (!user) return fail("NO_USER", kNoUser);
             loadOrganizationContext(orgId, user->id);
         },
         [this](std::exception_ptr failure) {
             log_.error("Failed to switch to organization", {.error = LogError(errorDetail(failure))});
             fail("SWITCH_ERROR", std::string("Failed to switch to organization: ") + kUnexpected);
         });
}

// Checks membership before anything is switched: it gets the list of organizations, looks for the
// target in it, fetches that organization and hands it to switchToOrganization().
void CurrentOrganizationBloc::loadOrganizationContext(std::int64_t orgId, std::int64_t userId) {
    emitState(CurrentOrganizationSwitching{ContextSwitchType::toOrganization, orgId, userId});
    const auto loadFailed = [this](const std::string& why) {
        log_.error("Failed to load organization", {.error = LogError(why)});
        fail("ORG_LOAD_ERROR", std::string("Failed to load organization: ") + kUnexpected);
    };
    work(
        [organizations = deps_.organizations, log = log_]() -> std::vector<AccountOrganization> {
            // Falls back in two steps: a failed refresh uses the cached list, and a cache that is
            // empty or throws gives an empty list. An empty list cannot contain the target, so the
            // switch then stops at the check below.
            try {
                return organizations->listOrganizations(true);
            } catch (const std::exception& e) {
                log.warning("Org refresh failed, using cache", {.error = LogError(e)});
                try {
                    return organizations->listOrganizationsFromLocal().value_or(std::vector<AccountOrganization>{});
                } catch (const std::exception&) {
                    return {};
                }
            }
        },
        [this, orgId, userId, loadFailed](std::vector<AccountOrganization> list) {
            if (!contains(list, orgId)) {
                log_.warning("Target org no longer accessible", {.metadata = orgMetadata(orgId)});
                // The manager has not been asked to switch yet, so it has to be told of the
                // failure here, before the error state goes out.
                manager_.emitSwitchError();
                return fail("ORG_ACCESS_REVOKED", kAccessLost);
            }
            work([organizations = deps_.organizations, orgId] { return organizations->getOrganization(orgId); },
                 [this, userId, loadFailed](Result<AccountOrganization> organization) {
                     // getOrganization() can fail with an error result or by throwing; both ways
                     // end in loadFailed.
                     if (!organization) return loadFailed(organization.error().message);
                     switchToOrganization(*organization, userId);
                 },
                 [loadFailed](std::exception_ptr failure) { loadFailed(errorDetail(failure)); });
        },
        [loadFailed](std::exception_ptr failure) { loadFailed(errorDetail(failure)); });
}

void CurrentOrganizationBloc::switchToOrganization(const AccountOrganization& organization, std::int64_t userId) {
    const auto orgId = organization.id;
    const auto loadFailed = [this](const std::string& why) {
        log_.error("Failed to load organization", {.error = LogError(why)});
        fail("ORG_LOAD_ERROR", std::string("Failed to load organization: ") + kUnexpected);
    };
    manager_.setDeferCompletion(true);
    // The copy capture stores the organization itself, not the reference, which belongs to the
    // caller's result and may be gone when this runs.
    follow(manager_.switchToOrganizationContext(orgId, userId), [=, this](const Result<void>& switched) {
        if (!switched) return loadFailed(switched.error().message);
        work(
            [workspaces = deps_.workspaces, accounts = deps_.accounts, log = log_, orgId, userId] {
                log.debug("Syncing workspaces from API for org", {.metadata = orgMetadata(orgId)});
                // A failed sync is just logged, so an organization can still be opened on the data
                // already stored locally.
                try {
                    workspaces->listWorkspaces(orgId, true);
                    log.info("API sync successful");
                } catch (const std::exception& e) {
                    log.warning("API sync failed (using local data)", {.error = LogError(e)});
                }
                // The stored list serves the log line alone, but the read stands outside the try:
                // an exception here ends in ORG_LOAD_ERROR, and the row below is not written.
                const auto stored = workspaces->listWorkspacesFromLocal(orgId);
                log.debug("Loaded " + std::to_string(stored ? stored->size() : 0) + " workspaces from local");
                accounts->updateActiveContext(std::nullopt, WorkspaceContextManager::kOrganization, userId, orgId);
            },
            [=, this] {
                emitState(CurrentOrganizationLoaded{organization, userId});
            },
            [loadFailed](std::exception_ptr failure) { loadFailed(errorDetail(failure)); });
    });
}

// Acts on a Loaded state alone. A failed refresh is logged and leaves the state as it was, so the
// user keeps the organization on screen.
void CurrentOrganizationBloc::on(const RefreshCurrentOrganization&) {
    const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&state());
    if (loaded == nullptr) return;
    // The id and the user id are copied into the callables because `loaded` points into the
    // current state, which may be replaced before they run.
    work([organizations = deps_.organizations,
          orgId = loaded->organization.id] { return organizations->getOrganization(orgId); },
         [this, userId = loaded->userId](Result<AccountOrganization> organization) {
             if (!organization) return log_.warning("Refresh failed", {.error = LogError(organization.error())});
             emitState(CurrentOrganizationLoaded{*organization, userId});
         },
         [this](std::exception_ptr failure) {
             log_.warning("Refresh failed", {.error = LogError(errorDetail(failure))});
         });
}

// The Initial state makes the bus context "unknown" through the listener; the stored row is not
// touched.
void CurrentOrganizationBloc::on(const ClearCurrentOrganization&) {
    emitState(CurrentOrganizationInitial{});
}

// ---- loss of access ----

void CurrentOrganizationBloc::on(const HandleAccessRevoked& e) {
    const auto& event = e.event;
    // While one notice stands, further revocations are dropped, so it keeps its first reason and
    // organization.
    if (std::holds_alternative<CurrentOrganizationAccessRevoked>(state())) {
        log_.debug("Already in AccessRevoked state, ignoring duplicate event");
        return;
    }
    log_.warning("Handling access revoked", {.metadata = orgMetadata(event.orgId)});
    // The new state needs a user id. Without a user the event is dropped and the state stays; if
    // the lookup throws, the personal context is selected instead.
    work([accounts = deps_.accounts] { return accounts->getCurrentUser(); },
         [this, event](std::optional<AccountUserRecord> user) {
             if (!user) {
                 log_.warning("No user found, ignoring access revoked event");
                 return;
             }
             emitState(CurrentOrganizationAccessRevoked{event, user->id});
         },
         [this](std::exception_ptr failure) {
             log_.error("Error handling access revoked", {.error = LogError(errorDetail(failure))});
             add(SelectPersonal{});
         });
}

void CurrentOrganizationBloc::on(const DismissAccessRevoked&) {
    // The id and reason are read now, because the switch queued below will replace this state. In
    // any other state there is nothing to clean up, but the personal context is still selected.
    if (const auto* revoked = std::get_if<CurrentOrganizationAccessRevoked>(&state())) {
        cleanUpLostOrganization(revoked->event.orgId, revoked->event.reason);
    }
    add(SelectPersonal{});
    refreshNote_ =
        timers_.startSingleShot(std::chrono::milliseconds(500), [this] { log_.debug("Org list should be refreshed"); });
}

void CurrentOrganizationBloc::cleanUpLostOrganization(std::int64_t orgId, OrgAccessRevokedReason reason) {
    const auto metadata = LogMetadata{{"orgId", orgId}, {"reason", orgAccessRevokedReasonName(reason)}};
    // Removed, deleted and left count as final and lose their local data. For disabled and unknown
    // the function returns early and the data stays.
    const bool gone = reason == OrgAccessRevokedReason::removed || reason == OrgAccessRevokedReason::deleted ||
                      reason == OrgAccessRevokedReason::left;
    if (!gone) {
        log_.info("Skipping cleanup — disabled user, keeping local org data for re-enable", {.metadata = metadata});
        return;
    }
    log_.info("Cleaning up org data...", {.metadata = metadata});
    // The organization's local records go first; if that throws, the database file is not touched
    // and the error is logged. Deleting the file has its own try, so a failure there is a warning
    // and does not undo the first step. No state is emitted either way.
    work(
        [organizations = deps_.organizations, holder = &holder_, log = log_, orgId] {
            organizations->deleteOrganizationLocally(orgId);
            log.info("Org data cleanup completed");
            try {
                holder->deleteOrgDatabase(std::to_string(orgId));
                log.info("Org database file deleted", {.metadata = orgMetadata(orgId)});
            } catch (const std::exception& e) {
                log.warning("Failed to delete org database file",
                            {.error = LogError(e), .metadata = orgMetadata(orgId)});
            }
        },
        [] {},
        [this](std::exception_ptr failure) {
            log_.error("Error cleaning up org data", {.error = LogError(errorDetail(failure))});
        });
}

// The callback keeps a reference to `workspaces`, which must therefore outlive the returned
// subscription.
Subscription followOrganizationState(CurrentOrganizationBloc& organizations, CurrentWorkspaceBloc& workspaces) {
    return organizations.listen([&workspaces](const CurrentOrganizationState& state) {
        // Just the two settled contexts reset the workspace. Loading, Switching, errors and
        // revocations are passed over, so a switch to an organization causes its reset when Loaded
        // arrives and not at the steps before it.
        if (!std::holds_alternative<CurrentOrganizationLoaded>(state) &&
            !std::holds_alternative<CurrentOrganizationPersonal>(state)) {
            return;
        }
        AppLogger::shared().scoped("data", "Workspace").debug("Organization context changed, resetting workspace");
        workspaces.add(OrganizationContextChanged{});
    });
}

}  // namespace tolvo
