#pragma once

#include <memory>

#include "app/app_services.h"
#include "core/broadcast_channel.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/bloc/environments/environment_sync_bloc.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

std::unique_ptr<EnvironmentSyncBloc> buildEnvironmentSyncBloc(AppServices& services);

// Every finished or failed environment sync reloads the environment list of the workspace the
// sync served, bypassing the list's cache: the run may have added, renamed or removed any of them.
[[nodiscard]] Subscription reloadEnvironmentsAfterSync(EnvironmentSyncBloc& sync, EnvironmentBloc& environments);

struct HomePageParts;

// Opens the export dialog of one environment (id, name, workspace id).
using EnvironmentExportOpener = std::function<void(QWidget*, std::int64_t, const std::string&, std::int64_t)>;

// The sidebar's environments section, its search and its "+" (inline creation); its "Export"
// runs `exportEnvironment` (none: it does nothing).
void addEnvironmentParts(HomePageParts& parts, EnvironmentBloc& environments, TabsBloc& tabs,
                         CurrentWorkspaceBloc& workspace, EnvironmentExportOpener exportEnvironment = {});

// The tab content of environment tabs: the variables of the tab's environment.
std::map<TabType, TabContentFactory> environmentTabContent(AppServices& services, EnvironmentBloc& environments,
                                                           EnvironmentSyncBloc& sync, CurrentWorkspaceBloc& workspace);

}  // namespace tolvo
