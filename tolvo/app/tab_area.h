#pragma once

#include <memory>

#include "app/app_services.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QWidget;

namespace tolvo {

// The open tabs of the current workspace, over the application's repositories.
std::unique_ptr<TabsBloc> buildTabsBloc(AppServices& services, CurrentWorkspaceBloc& workspace);

// The home page's tab area: the tab strip with the content of the selected tab, and the welcome
// screen while no tab is open. Tabs whose screen does not exist yet show a placeholder naming
// what they show.
QWidget* buildTabArea(AppServices& services, TabsBloc& tabs, CurrentWorkspaceBloc& workspace, QWidget* parent);

}  // namespace tolvo
