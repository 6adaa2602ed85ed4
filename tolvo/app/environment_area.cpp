#include "app/environment_area.h"

namespace tolvo {

std::unique_ptr<EnvironmentSyncBloc> buildEnvironmentSyncBloc(AppServices& services) {
    return std::make_unique<EnvironmentSyncBloc>(
        EnvironmentSyncBlocDependencies{.sync = services.environmentSync, .tokens = services.tokens});
}

Subscription reloadEnvironmentsAfterSync(EnvironmentSyncBloc& sync, EnvironmentBloc& environments) {
    return sync.listen([&sync, &environments](const EnvironmentSyncState& state) {
        if (std::holds_alternative<EnvironmentSyncedState>(state) ||
            std::holds_alternative<EnvironmentSyncErrorState>(state))
            environments.add(GetEnvironments{sync.currentWorkspaceId(), true});
    });
}

}  // namespace tolvo
