#pragma once

#include <memory>

#include "app/app_services.h"
#include "core/broadcast_channel.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/bloc/environments/environment_sync_bloc.h"

namespace tolvo {

std::unique_ptr<EnvironmentSyncBloc> buildEnvironmentSyncBloc(AppServices& services);

// Every finished or failed environment sync reloads the environment list of the workspace the
// sync served, bypassing the list's cache: the run may have added, renamed or removed any of them.
[[nodiscard]] Subscription reloadEnvironmentsAfterSync(EnvironmentSyncBloc& sync, EnvironmentBloc& environments);

}  // namespace tolvo
