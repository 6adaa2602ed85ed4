/*
 * Moves the application between the personal context and an organization context, reporting each
 * stage as a state. Initialization finds the user and the recorded context, then queues one of the
 * two switch events. A switch checks permission on a worker, lets the workspace context manager
 * perform the change, and reads the details for the active state on a second worker before
 * recording the context. The switch and option handlers take the state from before they began and
 * hand it to fail(), so an error carries what was current earlier. Events are handled one at a
 * time, which keeps the stages of two switches from mixing.
 */
#include "presentation/workspace/database_context_bloc.h"

namespace tolvo {

namespace {

// Used as the detail when the manager's switch returns an error. Exceptions from the workers pass
// their own detail through errorDetail instead.
constexpr const char* kUnexpected = "An unexpected error occurred. Please try again.";

}  // namespace

// Matching indexes make the std::get calls valid. Alternatives without a branch here, such as
// PersonalContextActive and ContextError, reach the final return and compare as different even
// with equal fields, so repeating one counts as a change.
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

// The manager and the clock are held by reference and must outlive the bloc; the repository is
// shared.
DatabaseContextBloc::DatabaseContextBloc(std::shared_ptr<ContextRepository> repository,
                                         WorkspaceContextManager& manager, const Clock& clock, QObject* parent)
    : Bloc(DatabaseContextState{ContextUninitialized{}}, parent),
      repository_(std::move(repository)),
      manager_(manager),
      clock_(clock) {
    handleOneAtATime();
}

// Ends a handler with an error state. The type tells causes apart: "validation", "permission",
// "database" or "unknown".
void DatabaseContextBloc::fail(std::string message, std::optional<std::string> detail, std::string type,
                               DatabaseContextStateRef previous) {
    emitState({ContextError{std::move(message), std::move(detail), std::move(type), std::move(previous)}});
}

// Builds the failure handler for work(). The message and the previous state are stored in the
// lambda, since the worker may fail long after the calling handler has returned.
std::function<void(std::exception_ptr)> DatabaseContextBloc::failedWith(std::string message,
                                                                        DatabaseContextStateRef previous) {
    return [this, message = std::move(message), previous](std::exception_ptr failure) {
        fail(message, errorDetail(failure), "database", previous);
    };
}

// Calls the other handler directly instead of queueing an event, so the restore happens within
// this one.
void DatabaseContextBloc::on(const RestoreLastContext&) {
    on(InitializeContext{});
}

// Ends by queueing a switch rather than setting an active state itself, so startup goes through
// the same checks as a switch made by the user. Without a usable recorded context it falls back to
// the personal one.
void DatabaseContextBloc::on(const InitializeContext&) {
    emitState({ContextInitializing{}});
    struct Found {
        std::optional<AccountUserRecord> user;
        // The context type, then the id it applies to: the organization's id, or the user's for a
        // personal context.
        std::optional<std::pair<std::string, std::int64_t>> active;
        bool activeIsValid = false;
    };
    work(
        [repository = repository_] {
            Found found;
            found.user = repository->getCurrentUser();
            if (!found.user) return found;
            found.active = repository->getActiveContext(found.user->id);
            if (found.active)
                found.activeIsValid =
                    !repository->validateContextSwitch(found.active->second, found.active->first, found.user->id);
            return found;
        },
        [this](Found found) {
            if (!found.user) return fail("No user logged in", std::nullopt, "validation", current());
            if (found.active && found.activeIsValid) {
                // A recorded pair of "organization" and 12 queues a switch to organization 12. If
                // that was refused, the last line queues the personal context with the user's own
                // id.
                if (found.active->first == "organization") return add(SwitchToOrgContext{found.active->second, false});
                return add(SwitchToPersonalContext{found.active->second, false});
            }
            add(SwitchToPersonalContext{found.user->id, false});
        },
        [this, previous = current()](std::exception_ptr failure) {
            fail("Failed to initialize context", errorDetail(failure), "unknown", previous);
        });
}

// Goes through validation, the manager's switch and the loading of the user, with progress 0.0,
// 0.5 and 0.9. Each stage starts in the completion of the one before, so a refusal stops the chain
// before the manager is called.
void DatabaseContextBloc::on(const SwitchToPersonalContext& e) {
    const auto userId = e.userId;
    if (const auto* active = std::get_if<PersonalContextActive>(&state().value);
        active && active->userId == userId && !e.force) {
        // Already in this user's personal context and not forced: no state is emitted, and the
        // activation time stays as it was.
        return;
    }
    // Taken before the first ContextSwitching state, so that an error refers to the context in use
    // and not to a progress step.
    const auto previous = current();
    emitState({ContextSwitching{"Validating personal context...", 0.0, "personal", std::nullopt}});
    work([repository = repository_, userId] { return repository->validateContextSwitch(userId, "personal", userId); },
         [this, userId, previous](std::optional<std::string> refused) {
             if (refused) return fail(*refused, std::nullopt, "validation", previous);
             emitState({ContextSwitching{"Switching to personal workspace...", 0.5, "personal", std::nullopt}});
             follow(manager_.switchToPersonalContext(std::to_string(userId)), [this, userId,
                                                                               previous](const Result<void>& r) {
                 if (!r) return fail("Failed to switch to personal context", kUnexpected, "database", previous);
                 emitState({ContextSwitching{"Loading user information...", 0.9, "personal", std::nullopt}});
                 work(
                     [repository = repository_, userId] {
                         auto user = repository->getUserById(userId);
                         // The context is recorded only after the user was found, so a switch that
                         // fails here is not saved as the one to restore.
                         if (user) repository->saveActiveContext();
                         return user;
                     },
                     [this, previous](std::optional<AccountUserRecord> user) {
                         if (!user)
                             return fail("User not found after context switch", std::nullopt, "validation", previous);
                         emitState({PersonalContextActive{user->id, user->fullName, user->email, clock_.now()}});
                     },
                     failedWith("Failed to switch to personal context", previous));
             });
         },
         failedWith("Failed to switch to personal context", previous));
}

// The event carries just the organization, so the user is looked up first and validated in the
// same worker step. The first progress state therefore appears after the check has finished,
// unlike in the personal switch.
void DatabaseContextBloc::on(const SwitchToOrgContext& e) {
    const auto orgId = e.orgId;
    if (const auto* active = std::get_if<OrgContextActive>(&state().value);
        active && active->orgId == orgId && !e.force) {
        return;
    }
    const auto previous = current();
    struct Checked {
        // Empty means nobody is logged in; in that case refused was not filled in either.
        std::optional<std::int64_t> userId;
        std::optional<std::string> refused;
    };
    work(
        [repository = repository_, orgId] {
            Checked checked;
            const auto user = repository->getCurrentUser();
            if (!user) return checked;
            checked.userId = user->id;
            checked.refused = repository->validateContextSwitch(orgId, "organization", user->id);
            return checked;
        },
        [this, orgId, previous](Checked checked) {
            if (!checked.userId) return fail("No user logged in", std::nullopt, "validation", previous);
            const auto userId = *checked.userId;
            emitState({ContextSwitching{"Validating organization access...", 0.0, "organization", orgId}});
            // Reported as "permission", where the personal switch uses "validation" for a refusal.
            if (checked.refused) return fail(*checked.refused, std::nullopt, "permission", previous);
            emitState({ContextSwitching{"Switching to organization workspace...", 0.5, "organization", orgId}});
            follow(manager_.switchToOrganizationContext(orgId, userId),
                   [this, orgId, userId, previous](const Result<void>& r) {
                       if (!r)
                           return fail("Failed to switch to organization context", kUnexpected, "database", previous);
                       emitState({ContextSwitching{"Loading organization information...", 0.9, "organization", orgId}});
                       struct Loaded {
                           std::optional<OrganizationRow> organization;
                           std::optional<std::string> role;
                       };
                       work(
                           [repository = repository_, orgId, userId] {
                               Loaded loaded{repository->getOrganizationById(orgId),
                                             repository->getUserRoleInOrg(userId, orgId)};
                               // Both parts are needed for the active state, so the context is
                               // recorded only if the organization and the user's role in it were
                               // found.
                               if (loaded.organization && loaded.role) repository->saveActiveContext();
                               return loaded;
                           },
                           [this, previous](Loaded loaded) {
                               if (!loaded.organization || !loaded.role) {
                                   return fail("Organization or role not found after context switch", std::nullopt,
                                               "validation", previous);
                               }
                               const auto& o = *loaded.organization;
                               emitState({OrgContextActive{o.id, o.name, o.domain, *loaded.role, clock_.now()}});
                           },
                           failedWith("Failed to switch to organization context", previous));
                   });
        },
        failedWith("Failed to switch to organization context", previous));
}

// Sets force to get past the early return for a context that is already active: organization 12 is
// switched to 12 again, which reads its name and role afresh. In other states there is nothing to
// reload, and the event has no effect.
void DatabaseContextBloc::on(const ReloadCurrentContext&) {
    if (const auto* p = std::get_if<PersonalContextActive>(&state().value))
        return add(SwitchToPersonalContext{p->userId, true});
    if (const auto* o = std::get_if<OrgContextActive>(&state().value)) add(SwitchToOrgContext{o->orgId, true});
}

// Collects the contexts the user can choose from without switching. The result takes the place of
// the active context as the bloc's state, so it carries the previous state with it.
void DatabaseContextBloc::on(const LoadContextOptions&) {
    const auto previous = current();
    struct Options {
        std::optional<AccountUserRecord> user;
        std::vector<UserOrganizationInfo> organizations;
    };
    work(
        [repository = repository_] {
            Options options;
            options.user = repository->getCurrentUser();
            // Skipped without a user; the completion then reports the missing login instead of an
            // empty list.
            if (options.user) options.organizations = repository->getUserOrganizations(options.user->id);
            return options;
        },
        [this, previous](Options options) {
            if (!options.user) return fail("No user logged in", std::nullopt, "validation", previous);
            emitState({ContextOptionsLoaded{options.user->id, options.user->email, std::move(options.organizations),
                                            previous}});
        },
        failedWith("Failed to load context options", previous));
}

}  // namespace tolvo
