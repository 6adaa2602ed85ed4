#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "app/app_services.h"
#include "core/shortcuts/shortcut_definitions.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

struct HomePageParts;

// The collection tree's state holder over the application's collection repository.
std::unique_ptr<CollectionBloc> buildCollectionBloc(AppServices& services);

// The collections section of the home page: the tree view, its search and its add button
// ("New Collection", opened in a tab), and the focus the search field hands back. `runNode`
// is the tree's "Run" of a collection or folder (none: no such entry); `exports` and
// `repository` give its "Export" and "Export as cURL".
using TreeRunNode =
    std::function<void(std::int64_t nodeId, NodeType kind, const QString& name, std::int64_t workspaceId, QWidget*)>;
// `keysOf` gives the keys shown beside the tree menu's rows (none: no keys).
void addCollectionTreeParts(HomePageParts& parts, CollectionBloc& collections, TabsBloc& tabs,
                            CurrentWorkspaceBloc& workspace, TreeRunNode runNode = {},
                            AppServices::ExportOpeners exports = {},
                            std::shared_ptr<CollectionRepository> repository = {},
                            std::function<QString(ShortcutAction)> keysOf = {});

// Creates "New Collection" at the top of the workspace through the tree; `onCreated` hears its id.
void createNewCollection(CollectionBloc& collections, std::int64_t workspaceId,
                         std::function<void(std::int64_t)> onCreated);

}  // namespace tolvo
