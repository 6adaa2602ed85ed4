/*
 * Fills two slots of the shortcut dependencies with functions that build their dialog afresh at
 * each call. The new-item dialog works through events added to the tabs, collection and
 * environment state holders, so what it creates takes the same path as changes made elsewhere in
 * the window. The global find reads its names straight from the repositories on a background
 * thread and gets them through a shared slot while it is already open. The functions keep
 * references to the state holders and services, which therefore have to outlive the dependencies.
 */
#include "app/shortcut_dialogs.h"

#include <memory>

#include "core/future.h"
#include "core/logging/app_logger.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/tree/collection_tree_shortcuts.h"
#include "presentation/widgets/global_find_dialog/global_find_dialog.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/new_item_dialog/new_item_dialog.h"

namespace tolvo {
namespace {

AppLogger log() {
    return AppLogger::shared().scoped("ui", "ShortcutDialogs");
}

// Both dialogs open their tabs through this function. It holds `tabs` by reference, so the state
// holder must outlive any dialog that was given the result.
OpenTabAction tabOpener(TabsBloc& tabs) {
    return [&tabs](std::int64_t workspaceId, const std::string& name, TabType type, std::int64_t sourceId,
                   bool isNewRequest) {
        // Announced before the event is added, so that the tab view already expects a new request
        // when the tab arrives.
        if (isNewRequest) TabViewWidget::awaitNewRequestStatic();
        tabs.add(AddTabEvent{.workspaceId = workspaceId,
                             .tabName = name,
                             .tabType = type,
                             .sourceId = sourceId,
                             .isNewRequest = isNewRequest,
                             .method = "GET"});
    };
}

// What the global find searches: the workspace's tree and environments as stored.
struct StoredNames {
    // Both lists come from one read and are published together, so a search cannot see the new
    // tree beside missing environments.
    std::vector<CollectionItemModel> tree;
    std::vector<EnvironmentModel> environments;
};

}  // namespace

void addDialogShortcuts(RootShortcutActionsDependencies& deps, AppServices& services, TabsBloc& tabs,
                        CurrentWorkspaceBloc& workspace, CollectionBloc& collections, EnvironmentBloc& environments) {
    deps.showNewItemDialog = [&collections, &environments, &tabs, &workspace](QWidget* context) {
        NewItemDialogDependencies d{.workspace = &workspace, .clock = &Clock::system(), .openTab = tabOpener(tabs)};
        // Read as the dialog opens: the tree's keyboard cursor goes once the dialog takes the focus.
        d.folderParent = [parent = CollectionTreeShortcuts(collections).selectedNode()] { return parent; };
        // Through the tree's state holder, so the tree shows the new node at once.
        d.addNode = [&collections](std::int64_t workspaceId, const std::string& name, NodeType type,
                                   std::optional<std::int64_t> parentId, std::function<void(std::int64_t)> onCreated) {
            collections.add(AddNodeEvent{.name = name,
                                         .nodeType = type,
                                         .parentId = parentId,
                                         .workspaceId = workspaceId,
                                         .requestData = std::nullopt,
                                         .onCreated = std::move(onCreated)});
        };
        d.selectNode = [&collections](std::int64_t workspaceId, std::int64_t nodeId, NodeType type) {
            collections.add(SelectNode{workspaceId, nodeId, type});
        };
        // The list of whatever state the holder is in (after a creation it is no plain list).
        d.environments = [&environments]() -> std::optional<std::vector<EnvironmentModel>> {
            return environments.currentEnvironments();
        };
        d.addEnvironment = [&environments](std::int64_t workspaceId, const std::string& name) {
            environments.add(AddNewEnvironment{.workspaceId = workspaceId, .name = name, .fromDialog = true});
        };
        NewItemDialog::showModal(context, std::move(d));
    };

    deps.showGlobalFind = [&services, &tabs, &workspace](QWidget* context) {
        // The slot is shared by the two lookups below and by the continuation that fills it. While
        // the optional is empty the lookups return null, which means "not read yet"; a workspace
        // without nodes gives a pointer to an empty list instead.
        auto names = std::make_shared<std::optional<StoredNames>>();
        GlobalFindDependencies d{.workspace = &workspace, .openTab = tabOpener(tabs)};
        d.tree = [names]() -> const std::vector<CollectionItemModel>* { return *names ? &(*names)->tree : nullptr; };
        d.environments = [names]() -> const std::vector<EnvironmentModel>* {
            return *names ? &(*names)->environments : nullptr;
        };
        ModalDialog<GlobalFindDialog> dialog(std::move(d), context);
        // With no loaded workspace nothing is read, and the dialog opens with its names left
        // empty.
        if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace.state())) {
            // The repositories and the workspace id are captured by value, so the background work
            // touches neither the state holder nor `services`.
            runInBackground([collections = services.collections, environments = services.environments,
                             id = loaded->workspace.id]() -> std::optional<StoredNames> {
                try {
                    return StoredNames{collections->fetchNodesHierarchyOriginal(id),
                                       environments->fetchEnvironments(id)};
                } catch (const std::exception& e) {
                    // A failed read is logged and turned into an empty result. The continuation
                    // then leaves the slot as it was, and the dialog stays usable without stored
                    // names.
                    log().error("Failed to read the names to search", {.function = "_search", .error = LogError(e)});
                    return std::nullopt;
                }
            }).then(dialog.get(), [names, open = dialog.get()](std::optional<StoredNames> read) {
                if (!read) return;
                *names = std::move(read);
                // What the user typed while the names were read is searched now.
                open->searchAgain();
            });
        }
        // Blocks until the dialog closes while still running events, which is how the continuation
        // reaches the open dialog. The read has to be started before this call.
        dialog.exec();
    };
}

}  // namespace tolvo
