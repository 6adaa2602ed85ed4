/*
 * Adds the history section to the home page: its list view, a clear button in the header, and its
 * share of the common search field. View, button and search work on the same history bloc and read
 * the current workspace when used, so those objects must outlive the page. Search handlers already
 * in `parts` are wrapped and still get the queries of other sections.
 */
#include "app/history_area.h"

#include "core/responses/response_cleanup_service.h"
#include "presentation/history/clear_history_button.h"
#include "presentation/history/history_view.h"
#include "presentation/home/home_page.h"

namespace tolvo {

std::unique_ptr<HistoryBloc> buildHistoryBloc(AppServices& services, TabsBloc& tabs, HistoryEventBus& events) {
    // The bloc gets plain pointers to the tabs and the event bus, which have to outlive it.
    return std::make_unique<HistoryBloc>(HistoryBlocDependencies{.history = services.history,
                                                                 .tabs = &tabs,
                                                                 .events = &events,
                                                                 .cleanup = &ResponseCleanupService::instance(),
                                                                 .clock = &Clock::system()});
}

void addHistoryParts(HomePageParts& parts, HistoryBloc& history, TabsBloc& tabs, CurrentWorkspaceBloc& workspace,
                     std::shared_ptr<CollectionRepository> collections, CollectionBloc& tree,
                     decltype(HistoryViewDependencies::pickCollection) pickCollection) {
    parts.sectionViews[SliderSelection::history] = [&history, &tabs, &workspace, collections, &tree,
                                                    pickCollection](QWidget* parent) -> QWidget* {
        return new HistoryView({.history = &history,
                                .tabs = &tabs,
                                .workspace = &workspace,
                                .pickCollection = pickCollection,
                                .collections = collections,
                                .tree = &tree},
                               parent);
    };
    parts.headerActions[SliderSelection::history] = [&history, &workspace](QWidget* parent) -> QWidget* {
        return new ClearAllHistoryButton(&history, &workspace, parent);
    };
    // Moved out first, since the assignment below overwrites the slot.
    auto previousSearch = std::move(parts.search);
    parts.search = [&history, &workspace, previousSearch](SliderSelection section, const QString& query) {
        if (section != SliderSelection::history) {
            if (previousSearch) previousSearch(section, query);
            return;
        }
        const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace.state());
        // Both events need a workspace id, so without a loaded workspace the query is dropped.
        if (!loaded) return;
        // Trimming comes before the test for empty, so a box holding three spaces clears the
        // search, while " users " looks for "users".
        const auto text = query.trimmed().toStdString();
        if (text.empty())
            history.add(ClearHistorySearchEvent{loaded->workspace.id});
        else
            history.add(SearchHistoryEvent{loaded->workspace.id, text});
    };
    auto previousCanSearch = std::move(parts.canSearch);
    parts.canSearch = [previousCanSearch](SliderSelection section) {
        if (section == SliderSelection::history) return true;
        // With no earlier handler, other sections count as searchable.
        return previousCanSearch ? previousCanSearch(section) : true;
    };
}

}  // namespace tolvo
