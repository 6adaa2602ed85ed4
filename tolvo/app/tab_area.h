#pragma once

#include <map>
#include <memory>

#include "app/app_services.h"
#include "app/import_wiring.h"
#include "core/shortcuts/tab_actions_registry.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"
#include "presentation/shortcuts/root_shortcut_actions.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QWidget;

namespace tolvo {

// The open tabs of the current workspace, over the application's repositories.
std::unique_ptr<TabsBloc> buildTabsBloc(AppServices& services, CurrentWorkspaceBloc& workspace);

// The home page's tab area: the tab strip with the content of the selected tab, and the welcome
// screen while no tab is open. Request tabs open in the request editor, whose actions go into
// `actions`; tabs whose screen does not exist yet show a placeholder naming what they show.
QWidget* buildTabArea(AppServices& services, TabsBloc& tabs, CurrentWorkspaceBloc& workspace,
                      CollectionBloc& collections, RecentHistorySource* history, TabActionsRegistry& actions,
                      EnhancedThemeManager& theme, QWidget* parent,
                      std::map<TabType, TabContentFactory> moreContent = {}, ImportOpener openImport = {});

// The keyboard shortcuts' tab actions: closing, switching and reopening tabs, the tab search,
// and the request actions that the active tab's editor registered (those of the tab shown last
// when the active one has none yet).
void addTabShortcuts(RootShortcutActionsDependencies& deps, TabsBloc& tabs, TabActionsRegistry& actions);

}  // namespace tolvo
