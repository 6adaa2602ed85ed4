#include "presentation/workspace/current_organization_bloc.h"

#include "core/event_loop.h"
#include "core/future.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

namespace {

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

std::string idText(std::optional<std::int64_t> id) {
    return id ? std::to_string(*id) : "null";
}

bool contains(const std::vector<AccountOrganization>& list, std::int64_t orgId) {
    return std::any_of(list.begin(), list.end(), [orgId](const auto& o) { return o.id == orgId; });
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
            break;
    }
    return "Access Revoked";
}

bool sameOrganizationState(const CurrentOrganizationState& a, const CurrentOrganizationState& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& x) -> bool {
            using S = std::decay_t<decltype(x)>;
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
                return true;
            }
        },
        a);
}

std::optional<std::int64_t> userIdOf(const CurrentOrganizationState& state) {
    return std::visit(
        [](const auto& s) -> std::optional<std::int64_t> {
            if constexpr (requires { s.userId; })
                return s.userId;
            else
                return std::nullopt;
        },
        state);
}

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

CurrentOrganizationBloc::CurrentOrganizationBloc(Dependencies deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      manager_(deps_.manager != nullptr ? *deps_.manager : WorkspaceContextManager::instance()),
      holder_(deps_.holder != nullptr ? *deps_.holder : DatabaseManager::instance()),
      bus_(deps_.bus != nullptr ? *deps_.bus : OrgAccessEventBus::shared()),
      timers_(deps_.timers != nullptr ? *deps_.timers : TimerFactory::system()),
      log_(AppLogger::shared().scoped("data", "Organization")) {
    accessEvents_ = bus_.stream().subscribe([this](const OrgAccessRevokedEvent& event) {
        log_.warning("Received access revoked event", {.metadata = orgMetadata(event.orgId)});
        add(HandleAccessRevoked{event});
    });
}

CurrentOrganizationBloc::~CurrentOrganizationBloc() {
    accessEvents_.cancel();
}

void CurrentOrganizationBloc::close() {
    accessEvents_.cancel();
    bus_.clearContext();
}

void CurrentOrganizationBloc::add(CurrentOrganizationEvent event) {
    postToEventLoop([this, event = std::move(event)] { handle(event); }, this);
}

void CurrentOrganizationBloc::handle(const CurrentOrganizationEvent& event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, LoadCurrentOrganization>)
                onLoad();
            else if constexpr (std::is_same_v<E, SelectPersonal>)
                onSelectPersonal();
            else if constexpr (std::is_same_v<E, SelectOrganization>)
                onSelectOrganization(e.orgId);
            else if constexpr (std::is_same_v<E, RefreshCurrentOrganization>)
                onRefresh();
            else if constexpr (std::is_same_v<E, ClearCurrentOrganization>)
                emitState(CurrentOrganizationInitial{});
            else if constexpr (std::is_same_v<E, HandleAccessRevoked>)
                onHandleAccessRevoked(e.event);
            else
                onDismissAccessRevoked();
        },
        event);
}

void CurrentOrganizationBloc::emitState(CurrentOrganizationState next) {
    if (sameOrganizationState(state_, next)) return;
    state_ = std::move(next);
    updateEventBusContext(state_);
    emit stateChanged(state_);
}

void CurrentOrganizationBloc::fail(std::string code, std::string message) {
    emitState(CurrentOrganizationError{std::move(message), std::move(code)});
}

void CurrentOrganizationBloc::updateEventBusContext(const CurrentOrganizationState& state) {
    if (const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&state)) {
        bus_.setCurrentContext("organization", loaded->organization.id);
    } else if (const auto* revoked = std::get_if<CurrentOrganizationAccessRevoked>(&state)) {
        bus_.setCurrentContext("organization", revoked->event.orgId);
    } else if (std::holds_alternative<CurrentOrganizationPersonal>(state)) {
        bus_.setCurrentContext("personal", std::nullopt);
    } else if (std::holds_alternative<CurrentOrganizationInitial>(state) ||
               std::holds_alternative<CurrentOrganizationError>(state)) {
        bus_.setCurrentContext("unknown", std::nullopt);
    }
}

void CurrentOrganizationBloc::writePersonalRow(std::int64_t userId) {
    deps_.accounts->updateActiveContext(std::nullopt, WorkspaceContextManager::kPersonal, userId, std::nullopt);
}

// ---- load ----

void CurrentOrganizationBloc::onLoad() {
    emitState(CurrentOrganizationLoading{});
    try {
        const auto user = deps_.accounts->getCurrentUser();
        if (!user) return fail("NO_USER", kNoUser);
        const auto row = deps_.accounts->getActiveContext();
        if (!row || row->contextType != WorkspaceContextManager::kOrganization || !row->orgId) {
            return emitState(CurrentOrganizationPersonal{user->id});
        }
        if (auto organization = deps_.organizations->getOrganizationFromLocal(*row->orgId)) {
            log_.info("Loaded org from local cache (startup)", {.metadata = orgMetadata(*row->orgId)});
            return emitState(CurrentOrganizationLoaded{std::move(*organization), user->id});
        }
        log_.warning("Org not found in local cache, falling back to Personal", {.metadata = orgMetadata(*row->orgId)});
        writePersonalRow(user->id);
        emitState(CurrentOrganizationPersonal{user->id});
    } catch (const std::exception& e) {
        log_.error("Failed to load organization context", {.error = LogError(e)});
        fail("LOAD_ERROR", std::string("Failed to load organization context: ") + kUnexpected);
    }
}

// ---- switches ----

void CurrentOrganizationBloc::onSelectPersonal() {
    std::optional<AccountUserRecord> user;
    try {
        user = deps_.accounts->getCurrentUser();
    } catch (const std::exception& e) {
        log_.error("Failed to switch to Personal context", {.error = LogError(e)});
        return fail("SWITCH_ERROR", std::string("Failed to switch to Personal context: ") + kUnexpected);
    }
    if (!user) return fail("NO_USER", kNoUser);
    const auto userId = user->id;
    emitState(CurrentOrganizationSwitching{ContextSwitchType::toPersonal, std::nullopt, userId});
    manager_.setDeferCompletion(true);
    manager_.switchToPersonalContext(std::to_string(userId)).then(this, [this, userId](const Result<void>& result) {
        try {
            if (!result) throw std::runtime_error(result.error().message);
            writePersonalRow(userId);
            emitState(CurrentOrganizationPersonal{userId});
        } catch (const std::exception& e) {
            log_.error("Failed to switch to Personal context", {.error = LogError(e)});
            fail("SWITCH_ERROR", std::string("Failed to switch to Personal context: ") + kUnexpected);
        }
    });
}

void CurrentOrganizationBloc::onSelectOrganization(std::int64_t orgId) {
    emitState(CurrentOrganizationLoading{});
    try {
        const auto user = deps_.accounts->getCurrentUser();
        if (!user) return fail("NO_USER", kNoUser);
        loadOrganizationContext(orgId, user->id);
    } catch (const std::exception& e) {
        log_.error("Failed to switch to organization", {.error = LogError(e)});
        fail("SWITCH_ERROR", std::string("Failed to switch to organization: ") + kUnexpected);
    }
}

void CurrentOrganizationBloc::loadOrganizationContext(std::int64_t orgId, std::int64_t userId) {
    emitState(CurrentOrganizationSwitching{ContextSwitchType::toOrganization, orgId, userId});
    auto organizations = deps_.organizations;
    auto log = log_;
    runInBackground([organizations, log]() -> std::vector<AccountOrganization> {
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
    }).then(this, [this, orgId, userId, organizations](const std::vector<AccountOrganization>& list) {
        if (!contains(list, orgId)) {
            log_.warning("Target org no longer accessible", {.metadata = orgMetadata(orgId)});
            manager_.emitSwitchError();
            return fail("ORG_ACCESS_REVOKED", kAccessLost);
        }
        runInBackground([organizations, orgId]() -> Result<AccountOrganization> {
            return organizations->getOrganization(orgId);
        }).then(this, [this, userId](const Result<AccountOrganization>& organization) {
            if (!organization) {
                log_.error("Failed to load organization", {.error = LogError(organization.error())});
                return fail("ORG_LOAD_ERROR", std::string("Failed to load organization: ") + kUnexpected);
            }
            switchToOrganization(*organization, userId);
        });
    });
}

void CurrentOrganizationBloc::switchToOrganization(const AccountOrganization& organization, std::int64_t userId) {
    const auto orgId = organization.id;
    const auto loadFailed = [this](const std::string& why) {
        log_.error("Failed to load organization", {.error = LogError(why)});
        fail("ORG_LOAD_ERROR", std::string("Failed to load organization: ") + kUnexpected);
    };
    manager_.setDeferCompletion(true);
    manager_.switchToOrganizationContext(orgId, userId).then(this, [=, this](const Result<void>& switched) {
        if (!switched) return loadFailed(switched.error().message);
        auto workspaces = deps_.workspaces;
        auto log = log_;
        runInBackground([workspaces, log, orgId]() -> Result<std::size_t> {
            log.debug("Syncing workspaces from API for org", {.metadata = orgMetadata(orgId)});
            try {
                workspaces->listWorkspaces(orgId, true);
                log.info("API sync successful");
            } catch (const std::exception& e) {
                log.warning("API sync failed (using local data)", {.error = LogError(e)});
            }
            const auto stored = workspaces->listWorkspacesFromLocal(orgId);
            return stored ? stored->size() : 0;
        }).then(this, [=, this](const Result<std::size_t>& count) {
            if (!count) return loadFailed(count.error().message);
            log_.debug("Loaded " + std::to_string(*count) + " workspaces from local");
            try {
                deps_.accounts->updateActiveContext(std::nullopt, WorkspaceContextManager::kOrganization, userId,
                                                    orgId);
            } catch (const std::exception& e) {
                return loadFailed(e.what());
            }
            emitState(CurrentOrganizationLoaded{organization, userId});
        });
    });
}

void CurrentOrganizationBloc::onRefresh() {
    const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&state_);
    if (loaded == nullptr) return;
    auto organizations = deps_.organizations;
    const auto orgId = loaded->organization.id;
    const auto userId = loaded->userId;
    runInBackground([organizations, orgId]() -> Result<AccountOrganization> {
        return organizations->getOrganization(orgId);
    }).then(this, [this, userId](const Result<AccountOrganization>& organization) {
        if (!organization) return log_.warning("Refresh failed", {.error = LogError(organization.error())});
        emitState(CurrentOrganizationLoaded{*organization, userId});
    });
}

// ---- loss of access ----

void CurrentOrganizationBloc::onHandleAccessRevoked(const OrgAccessRevokedEvent& event) {
    if (std::holds_alternative<CurrentOrganizationAccessRevoked>(state_)) {
        log_.debug("Already in AccessRevoked state, ignoring duplicate event");
        return;
    }
    log_.warning("Handling access revoked", {.metadata = orgMetadata(event.orgId)});
    try {
        const auto user = deps_.accounts->getCurrentUser();
        if (!user) {
            log_.warning("No user found, ignoring access revoked event");
            return;
        }
        emitState(CurrentOrganizationAccessRevoked{event, user->id});
    } catch (const std::exception& e) {
        log_.error("Error handling access revoked", {.error = LogError(e)});
        add(SelectPersonal{});
    }
}

void CurrentOrganizationBloc::onDismissAccessRevoked() {
    if (const auto* revoked = std::get_if<CurrentOrganizationAccessRevoked>(&state_)) {
        cleanUpLostOrganization(revoked->event.orgId, revoked->event.reason);
    }
    add(SelectPersonal{});
    refreshNote_ =
        timers_.startSingleShot(std::chrono::milliseconds(500), [this] { log_.debug("Org list should be refreshed"); });
}

void CurrentOrganizationBloc::cleanUpLostOrganization(std::int64_t orgId, OrgAccessRevokedReason reason) {
    const auto metadata = LogMetadata{{"orgId", orgId}, {"reason", orgAccessRevokedReasonName(reason)}};
    const bool gone = reason == OrgAccessRevokedReason::removed || reason == OrgAccessRevokedReason::deleted ||
                      reason == OrgAccessRevokedReason::left;
    if (!gone) {
        log_.info("Skipping cleanup — disabled user, keeping local org data for re-enable", {.metadata = metadata});
        return;
    }
    try {
        log_.info("Cleaning up org data...", {.metadata = metadata});
        deps_.organizations->deleteOrganizationLocally(orgId);
        log_.info("Org data cleanup completed");
        try {
            holder_.deleteOrgDatabase(std::to_string(orgId));
            log_.info("Org database file deleted", {.metadata = orgMetadata(orgId)});
        } catch (const std::exception& e) {
            log_.warning("Failed to delete org database file", {.error = LogError(e), .metadata = orgMetadata(orgId)});
        }
    } catch (const std::exception& e) {
        log_.error("Error cleaning up org data", {.error = LogError(e)});
    }
}

void followOrganizationState(CurrentOrganizationBloc& organizations, CurrentWorkspaceBloc& workspaces) {
    QObject::connect(
        &organizations, &CurrentOrganizationBloc::stateChanged, &workspaces,
        [&workspaces](const CurrentOrganizationState& state) {
            if (!std::holds_alternative<CurrentOrganizationLoaded>(state) &&
                !std::holds_alternative<CurrentOrganizationPersonal>(state)) {
                return;
            }
            AppLogger::shared().scoped("data", "Workspace").debug("Organization context changed, resetting workspace");
            workspaces.add(OrganizationContextChanged{});
        });
}

}  // namespace tolvo
