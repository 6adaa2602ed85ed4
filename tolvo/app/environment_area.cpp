/*
 * Connects the environment blocs to the home page: a sidebar section with search and an add
 * button, the content of environment tabs, and a list reload after a sync. The parts and factories
 * capture the blocs by reference, so the blocs must outlive the page built from them. Search is a
 * chain: the handler found in `parts` is wrapped, not replaced, so several sections can share the
 * one search field whatever order they are added in, as long as each wraps the one before.
 */
#include "app/environment_area.h"

#include "core/events/event_buses.h"
#include "core/timer.h"
#include "presentation/environment/environment_tab_content.h"
#include "presentation/environment/environments_list_view.h"
#include "presentation/home/home_page.h"
#include "presentation/utils/permission_helper.h"

namespace tolvo {

std::unique_ptr<EnvironmentSyncBloc> buildEnvironmentSyncBloc(AppServices& services) {
    return std::make_unique<EnvironmentSyncBloc>(
        EnvironmentSyncBlocDependencies{.sync = services.environmentSync, .tokens = services.tokens});
}

Subscription reloadEnvironmentsAfterSync(EnvironmentSyncBloc& sync, EnvironmentBloc& environments) {
    // The listener refers to both blocs, so the returned subscription must end before either of
    // them is destroyed.
    return sync.listen([&sync, &environments](const EnvironmentSyncState& state) {
        // Other states, such as a sync still running, are passed over. A failed sync counts too,
        // since it may have stored part of its changes before it stopped. The workspace id comes
        // from the sync bloc, not from the workspace now open, which may have changed meanwhile.
        if (std::holds_alternative<EnvironmentSyncedState>(state) ||
            std::holds_alternative<EnvironmentSyncErrorState>(state))
            environments.add(GetEnvironments{sync.currentWorkspaceId(), true});
    });
}

void addEnvironmentParts(HomePageParts& parts, EnvironmentBloc& environments, TabsBloc& tabs,
                         CurrentWorkspaceBloc& workspace, EnvironmentExportOpener exportEnvironment) {
    parts.sectionViews[SliderSelection::environment] = [&environments, &tabs, &workspace,
                                                        exportEnvironment](QWidget* parent) -> QWidget* {
        return new EnvironmentsListView({.environments = &environments,
                                         .tabs = &tabs,
                                         .workspace = &workspace,
                                         .exportEnvironment = exportEnvironment},
                                        parent);
    };
    // Taken out before the slot is assigned again, or the earlier handler would be lost. A query
    // for the history section, for example, falls through to `previousSearch`.
    auto previousSearch = std::move(parts.search);
    parts.search = [&environments, &workspace, previousSearch](SliderSelection section, const QString& query) {
        if (section != SliderSelection::environment) {
            if (previousSearch) previousSearch(section, query);
            return;
        }
        // Without a loaded workspace there is no id to search in, and the query is dropped. The
        // text goes on as typed, spaces included.
        if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace.state()))
            environments.add(SearchEnvironment{loaded->workspace.id, query.toStdString()});
    };
    auto previousCanSearch = std::move(parts.canSearch);
    // A section that no handler in the chain knows counts as searchable, because the end of the
    // chain answers true.
    parts.canSearch = [previousCanSearch](SliderSelection section) {
        if (section == SliderSelection::environment) return true;
        return previousCanSearch ? previousCanSearch(section) : true;
    };
    // Permission is read from the workspace state each time `enabled` is asked, so a change of
    // workspace or role needs no new setup.
    parts.addActions[SliderSelection::environment] = HomePageParts::AddAction{
        .enabled = [&workspace] { return PermissionHelper::canCreate(workspace.state()); },
        .run =
            [] {
                // The list view may not exist at this moment, for instance while another section
                // is shown; the click then does nothing.
                if (auto* view = EnvironmentsListView::current()) view->startCreatingEnvironment();
            },
        .disabledTip = QStringLiteral("Viewers cannot add environments"),
    };
}

std::map<TabType, TabContentFactory> environmentTabContent(AppServices& services, EnvironmentBloc& environments,
                                                           EnvironmentSyncBloc& sync, CurrentWorkspaceBloc& workspace) {
    std::map<TabType, TabContentFactory> content;
    // The factory runs once per tab opened and takes the environment from the tab's `sourceId`.
    // Repositories are read from `services` at that time, not when the map is built.
    content[TabType::environment] = [&services, &environments, &sync, &workspace](const TabModel& tab,
                                                                                  QWidget* parent) -> QWidget* {
        return new EnvironmentTabContent(tab.sourceId,
                                         {.environments = &environments,
                                          .workspace = &workspace,
                                          .sync = &sync,
                                          .suggestions = nullptr,
                                          .repository = services.environments,
                                          .offline = services.environmentOffline,
                                          .syncRepository = services.environmentSync,
                                          .events = &EnvironmentEventBus::instance(),
                                          .timers = &TimerFactory::system()},
                                         parent);
    };
    return content;
}

}  // namespace tolvo
