/*
 * Plugs the collection tree into the home page: one function builds the bloc behind the tree,
 * another fills the collection entries of HomePageParts with callbacks. Those callbacks run after
 * the set-up has returned and hold the blocs by reference, so the blocs must outlive the parts and
 * the page made from them. User actions go into the blocs as events, and a new collection's id
 * comes back through a callback that opens its tab.
 */
#include "app/collection_tree_area.h"

#include "core/events/event_buses.h"
#include "core/timer.h"
#include "presentation/home/home_page.h"
#include "presentation/tree/collection_tree_view.h"
#include "presentation/utils/permission_helper.h"
#include "utils/fractional_index.h"

namespace tolvo {

// Dereferences services.syncCoordinator, so the coordinator must be set before this call.
std::unique_ptr<CollectionBloc> buildCollectionBloc(AppServices& services) {
    return std::make_unique<CollectionBloc>(CollectionBlocDependencies{
        .repository = services.collections,
        .collectionEvents = &CollectionEventBus::instance(),
        .syncEvents = &services.syncCoordinator->syncEvents(),
        .timers = &TimerFactory::system(),
    });
}

// Adds a collection without a parent. The new id is not returned but handed to onCreated.
void createNewCollection(CollectionBloc& collections, std::int64_t workspaceId,
                         std::function<void(std::int64_t)> onCreated) {
    collections.add(AddNodeEvent{.name = "New Collection",
                                 .nodeType = NodeType::collection,
                                 .parentId = std::nullopt,
                                 .workspaceId = workspaceId,
                                 .requestData = std::nullopt,
                                 .onCreated = std::move(onCreated)});
}

// Search and canSearch wrap what is already in `parts`; a later plain assignment to either would
// drop the collection handling.
void addCollectionTreeParts(HomePageParts& parts, CollectionBloc& collections, TabsBloc& tabs,
                            CurrentWorkspaceBloc& workspace, TreeRunNode runNode, AppServices::ExportOpeners exports,
                            std::shared_ptr<CollectionRepository> repository,
                            std::function<QString(ShortcutAction)> keysOf) {
    // The by-value parameters are copied into the factory, since it runs after they are gone.
    parts.sectionViews[SliderSelection::collection] = [&collections, &tabs, &workspace, runNode, exports, repository,
                                                       keysOf](QWidget* parent) -> QWidget* {
        return new CollectionTreeView({.collections = &collections,
                                       .tabs = &tabs,
                                       .workspace = &workspace,
                                       .currentUserId = [] { return FractionalIndex::currentUserId(); },
                                       .runNode = runNode,
                                       .exportCollection = exports.collection,
                                       .repository = repository,
                                       .exportCurl = exports.curl,
                                       .keysOf = keysOf},
                                      parent);
    };
    // The earlier handler is moved out before the slot is overwritten, so other sections still
    // reach it; without one, their queries are ignored.
    auto previousSearch = std::move(parts.search);
    parts.search = [&collections, previousSearch](SliderSelection section, const QString& query) {
        if (section == SliderSelection::collection) return collections.add(SearchNode{query.toStdString()});
        if (previousSearch) previousSearch(section, query);
    };
    auto previousCanSearch = std::move(parts.canSearch);
    // With no earlier check, every section counts as searchable.
    parts.canSearch = [previousCanSearch](SliderSelection section) {
        if (section == SliderSelection::collection) return true;
        return previousCanSearch ? previousCanSearch(section) : true;
    };
    parts.addActions[SliderSelection::collection] = HomePageParts::AddAction{
        .enabled = [&workspace] { return PermissionHelper::canCreate(workspace.state()); },
        .run =
            [&collections, &tabs, &workspace] {
                // Null unless a workspace is loaded; nothing is created then.
                const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace.state());
                if (!loaded) return;
                // Copied because `loaded` points into the bloc's state, which may change before
                // the callback runs. A collection created in workspace 7 gets its tab in 7, even
                // if 9 is current by then.
                const auto ws = loaded->workspace.id;
                createNewCollection(collections, ws, [&tabs, ws](std::int64_t id) {
                    tabs.add(AddTabEvent{.workspaceId = ws,
                                         .tabName = "New Collection",
                                         .tabType = TabType::collection,
                                         .sourceId = id,
                                         .isNewRequest = false,
                                         .method = "GET"});
                });
            },
        .disabledTip = QStringLiteral("Viewers cannot add collections"),
    };
    parts.focusTree = [] { CollectionTreeView::requestTreeFocus(); };
}

}  // namespace tolvo
