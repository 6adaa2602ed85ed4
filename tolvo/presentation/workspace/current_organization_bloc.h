#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/broadcast_channel.h"
#include "core/events/org_access_event_bus.h"
#include "core/logging/app_logger.h"
#include "core/timer.h"
#include "data/database_manager.h"
#include "presentation/bloc/bloc.h"
#include "services/context/account_sources.h"
#include "services/context/workspace_context_manager.h"

namespace tolvo {

struct LoadCurrentOrganization {};
struct SelectPersonal {};
struct SelectOrganization {
    std::int64_t orgId = 0;
};
struct RefreshCurrentOrganization {};
struct ClearCurrentOrganization {};
struct HandleAccessRevoked {
    OrgAccessRevokedEvent event;
};
struct DismissAccessRevoked {};
using CurrentOrganizationEvent =
    std::variant<LoadCurrentOrganization, SelectPersonal, SelectOrganization, RefreshCurrentOrganization,
                 ClearCurrentOrganization, HandleAccessRevoked, DismissAccessRevoked>;

struct CurrentOrganizationInitial {};
struct CurrentOrganizationLoading {};
struct CurrentOrganizationPersonal {
    std::int64_t userId = 0;
};
struct CurrentOrganizationLoaded {
    AccountOrganization organization;
    std::int64_t userId = 0;
};
struct CurrentOrganizationSwitching {
    ContextSwitchType type = ContextSwitchType::toPersonal;
    std::optional<std::int64_t> targetOrgId;
    std::int64_t userId = 0;
};
struct CurrentOrganizationError {
    std::string message;
    std::string code;
};
struct CurrentOrganizationAccessRevoked {
    OrgAccessRevokedEvent event;
    std::int64_t userId = 0;

    std::string dialogTitle() const;
    std::string message() const { return event.getUserFriendlyMessage(); }
};
using CurrentOrganizationState =
    std::variant<CurrentOrganizationInitial, CurrentOrganizationLoading, CurrentOrganizationPersonal,
                 CurrentOrganizationLoaded, CurrentOrganizationSwitching, CurrentOrganizationError,
                 CurrentOrganizationAccessRevoked>;

bool sameOrganizationState(const CurrentOrganizationState& a, const CurrentOrganizationState& b);
// The user id of the states that carry one.
std::optional<std::int64_t> userIdOf(const CurrentOrganizationState& state);
std::string describe(const CurrentOrganizationState& state);

// The active context of the signed-in user: personal or one organization. Restores the recorded
// context, switches through the workspace context manager (deferring the completion to the
// current workspace state holder), reacts to a loss of access, and keeps the organization
// access bus told of the current context. Events are handled one at a time; the account
// database and the backend are reached on workers.
class CurrentOrganizationBloc
    : public Bloc<CurrentOrganizationBloc, CurrentOrganizationEvent, CurrentOrganizationState> {
public:
    struct Dependencies {
        std::shared_ptr<AccountContextStore> accounts{};
        std::shared_ptr<OrganizationSource> organizations{};
        std::shared_ptr<WorkspaceListSource> workspaces{};
        WorkspaceContextManager* manager = nullptr;
        DatabaseManager* holder = nullptr;
        OrgAccessEventBus* bus = nullptr;
        TimerFactory* timers = nullptr;  // required
    };

    explicit CurrentOrganizationBloc(Dependencies deps, QObject* parent = nullptr);
    ~CurrentOrganizationBloc() override;

    BroadcastChannel<ContextSwitchingState>& switchProgressStream() { return manager_.progressStream(); }
    // Stops listening to the bus and clears its context.
    void close();

    static bool sameState(const CurrentOrganizationState& a, const CurrentOrganizationState& b) {
        return sameOrganizationState(a, b);
    }

private:
    friend Bloc;
    void on(const LoadCurrentOrganization&);
    void on(const SelectPersonal&);
    void on(const SelectOrganization& e);
    void on(const RefreshCurrentOrganization&);
    void on(const ClearCurrentOrganization&);
    void on(const HandleAccessRevoked& e);
    void on(const DismissAccessRevoked&);

    void loadOrganizationContext(std::int64_t orgId, std::int64_t userId);
    void switchToOrganization(const AccountOrganization& organization, std::int64_t userId);
    void cleanUpLostOrganization(std::int64_t orgId, OrgAccessRevokedReason reason);

    void fail(std::string code, std::string message);
    void updateEventBusContext(const CurrentOrganizationState& state);

    Dependencies deps_;
    WorkspaceContextManager& manager_;
    DatabaseManager& holder_;
    OrgAccessEventBus& bus_;
    TimerFactory& timers_;
    AppLogger log_;
    Subscription accessEvents_;
    Subscription busContext_;
    std::unique_ptr<Timer> refreshNote_;
};

class CurrentWorkspaceBloc;

// Sends the workspace state holder OrganizationContextChanged whenever the organization state
// becomes personal or loaded, for as long as the subscription is kept.
[[nodiscard]] Subscription followOrganizationState(CurrentOrganizationBloc& organizations,
                                                   CurrentWorkspaceBloc& workspaces);

}  // namespace tolvo
