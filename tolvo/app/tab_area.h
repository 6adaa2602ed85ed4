#pragma once

#include <map>
#include <memory>

#include "app/app_services.h"
#include "app/import_wiring.h"
#include "app/variable_suggestions.h"
#include "core/shortcuts/tab_actions_registry.h"
#include "presentation/bloc/history/history_bloc.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"
#include "presentation/cookies/cookie_management_bloc.h"
#include "presentation/shortcuts/root_shortcut_actions.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QWidget;

namespace tolvo {

// The open tabs of the current workspace, over the application's repositories.
std::unique_ptr<TabsBloc> buildTabsBloc(AppServices& services, CurrentWorkspaceBloc& workspace);

// The application's holders the request and node tabs follow.
struct TabAreaHolders {
    // The variable suggestions and the active environment of every variable-aware input, and the
    // environment a request tab sends with; none: no suggestions, sends without environment.
    VariableSuggestionSources* variables = nullptr;
    // Opens a response-history entry of a request tab's response panel in a tab of its own.
    HistoryBloc* history = nullptr;
    // The request tab's "Cookies" button opens the cookie manager over it.
    CookieManagementBloc* cookies = nullptr;
    // The tab menu's window commands: what their keys do, and the keys shown beside them.
    std::function<void(ShortcutAction)> runShortcut{};
    std::function<QString(ShortcutAction)> keysOf{};
};

// The home page's tab area: the tab strip with the content of the selected tab, and the welcome
// screen while no tab is open. Request tabs open in the request editor, whose actions go into
// `actions`; tabs whose screen does not exist yet show a placeholder naming what they show.
QWidget* buildTabArea(AppServices& services, TabsBloc& tabs, CurrentWorkspaceBloc& workspace,
                      CollectionBloc& collections, RecentHistorySource* history, TabActionsRegistry& actions,
                      EnhancedThemeManager& theme, QWidget* parent,
                      std::map<TabType, TabContentFactory> moreContent = {}, ImportOpener openImport = {},
                      TabAreaHolders holders = {});

// The keyboard shortcuts' tab actions: closing, switching and reopening tabs, the tab search,
// and the request actions that the active tab's editor registered (those of the tab shown last
// when the active one has none yet).
void addTabShortcuts(RootShortcutActionsDependencies& deps, TabsBloc& tabs, TabActionsRegistry& actions);

}  // namespace tolvo
