#include "presentation/workspace/database_context_bloc.h"

#include "core/event_loop.h"

namespace tolvo {

namespace {

constexpr const char* kUnexpected = "An unexpected error occurred. Please try again.";

// States compared on their fields where the state has an equality; the others always count as new.
bool sameContextState(const DatabaseContextState& a, const DatabaseContextState& b) {
    if (a.value.index() != b.value.index()) return false;
    if (std::holds_alternative<ContextUninitialized>(a.value)) return true;
    if (const auto* x = std::get_if<ContextInitializing>(&a.value)) {
        return x->message == std::get<ContextInitializing>(b.value).message;
    }
    if (const auto* x = std::get_if<ContextSwitching>(&a.value)) {
        const auto& y = std::get<ContextSwitching>(b.value);
        return x->message == y.message && x->progress == y.progress && x->contextType == y.contextType &&
               x->orgId == y.orgId;
    }
    if (const auto* x = std::get_if<OrgContextActive>(&a.value)) {
        const auto& y = std::get<OrgContextActive>(b.value);
        return x->orgId == y.orgId && x->name == y.name && x->domain == y.domain && x->role == y.role &&
               x->activatedAt == y.activatedAt;
    }
    return false;
}

}  // namespace

DatabaseContextBloc::DatabaseContextBloc(std::shared_ptr<ContextRepository> repository,
                                         WorkspaceContextManager& manager, const Clock& clock, QObject* parent)
    : QObject(parent),
      repository_(std::move(repository)),
      manager_(manager),
      clock_(clock),
      state_(std::make_shared<DatabaseContextState>(DatabaseContextState{ContextUninitialized{}})) {}

void DatabaseContextBloc::add(DatabaseContextEvent event) {
    postToEventLoop([this, event = std::move(event)] { handle(event); }, this);
}

void DatabaseContextBloc::handle(const DatabaseContextEvent& event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, InitializeContext> || std::is_same_v<E, RestoreLastContext>)
                onInitialize();
            else if constexpr (std::is_same_v<E, SwitchToPersonalContext>)
                onSwitchToPersonal(e.userId, e.force);
            else if constexpr (std::is_same_v<E, SwitchToOrgContext>)
                onSwitchToOrg(e.orgId, e.force);
            else if constexpr (std::is_same_v<E, ReloadCurrentContext>)
                onReload();
            else
                onLoadOptions();
        },
        event);
}

void DatabaseContextBloc::emitState(DatabaseContextState next) {
    if (sameContextState(*state_, next)) return;
    state_ = std::make_shared<DatabaseContextState>(std::move(next));
    emit stateChanged(*state_);
}

void DatabaseContextBloc::fail(std::string message, std::optional<std::string> detail, std::string type,
                               DatabaseContextStateRef previous) {
    emitState({ContextError{std::move(message), std::move(detail), std::move(type), std::move(previous)}});
}

void DatabaseContextBloc::onInitialize() {
    emitState({ContextInitializing{}});
    const auto user = repository_->getCurrentUser();
    if (!user) return fail("No user logged in", std::nullopt, "validation", state_);
    const auto active = repository_->getActiveContext(user->id);
    if (active && !repository_->validateContextSwitch(active->second, active->first, user->id)) {
        if (active->first == "organization") return add(SwitchToOrgContext{active->second, false});
        return add(SwitchToPersonalContext{active->second, false});
    }
    add(SwitchToPersonalContext{user->id, false});
}

void DatabaseContextBloc::onSwitchToPersonal(std::int64_t userId, bool force) {
    if (const auto* active = std::get_if<PersonalContextActive>(&state_->value);
        active && active->userId == userId && !force) {
        return;
    }
    const auto previous = state_;
    emitState({ContextSwitching{"Validating personal context...", 0.0, "personal", std::nullopt}});
    if (auto refused = repository_->validateContextSwitch(userId, "personal", userId)) {
        return fail(*refused, std::nullopt, "validation", previous);
    }
    emitState({ContextSwitching{"Switching to personal workspace...", 0.5, "personal", std::nullopt}});
    manager_.switchToPersonalContext(std::to_string(userId))
        .then(this, [this, userId, previous](const Result<void>& r) {
            if (!r) return fail("Failed to switch to personal context", kUnexpected, "database", previous);
            emitState({ContextSwitching{"Loading user information...", 0.9, "personal", std::nullopt}});
            const auto user = repository_->getUserById(userId);
            if (!user) return fail("User not found after context switch", std::nullopt, "validation", previous);
            repository_->saveActiveContext();
            emitState({PersonalContextActive{user->id, user->fullName, user->email, clock_.now()}});
        });
}

void DatabaseContextBloc::onSwitchToOrg(std::int64_t orgId, bool force) {
    if (const auto* active = std::get_if<OrgContextActive>(&state_->value);
        active && active->orgId == orgId && !force) {
        return;
    }
    const auto previous = state_;
    const auto user = repository_->getCurrentUser();
    if (!user) return fail("No user logged in", std::nullopt, "validation", previous);
    const auto userId = user->id;
    emitState({ContextSwitching{"Validating organization access...", 0.0, "organization", orgId}});
    if (auto refused = repository_->validateContextSwitch(orgId, "organization", userId)) {
        return fail(*refused, std::nullopt, "permission", previous);
    }
    emitState({ContextSwitching{"Switching to organization workspace...", 0.5, "organization", orgId}});
    manager_.switchToOrganizationContext(orgId, userId)
        .then(this, [this, orgId, userId, previous](const Result<void>& r) {
            if (!r) return fail("Failed to switch to organization context", kUnexpected, "database", previous);
            emitState({ContextSwitching{"Loading organization information...", 0.9, "organization", orgId}});
            const auto organization = repository_->getOrganizationById(orgId);
            const auto role = repository_->getUserRoleInOrg(userId, orgId);
            if (!organization || !role) {
                return fail("Organization or role not found after context switch", std::nullopt, "validation",
                            previous);
            }
            repository_->saveActiveContext();
            emitState(
                {OrgContextActive{organization->id, organization->name, organization->domain, *role, clock_.now()}});
        });
}

void DatabaseContextBloc::onReload() {
    if (const auto* p = std::get_if<PersonalContextActive>(&state_->value))
        return add(SwitchToPersonalContext{p->userId, true});
    if (const auto* o = std::get_if<OrgContextActive>(&state_->value)) add(SwitchToOrgContext{o->orgId, true});
}

void DatabaseContextBloc::onLoadOptions() {
    const auto previous = state_;
    const auto user = repository_->getCurrentUser();
    if (!user) return fail("No user logged in", std::nullopt, "validation", previous);
    emitState({ContextOptionsLoaded{user->id, user->email, repository_->getUserOrganizations(user->id), previous}});
}

}  // namespace tolvo
