/*
 * Binds the root window's keyboard shortcuts to the collaborators that carry them out.
 * buildRootShortcutCallbacks moves the dependencies into one shared, constant record and fills a
 * table of small closures over it, so state such as the selected item, the loaded workspace or the
 * open sidebar section is read at the key press and not when the table is built. The helpers above
 * it hold the shared checks: who may edit, which item is selected, where a dialog can open. An
 * absent collaborator or an empty function ends the action quietly.
 */
#include "presentation/shortcuts/root_shortcut_actions.h"

#include <memory>

#include "model/workspace/workspace_role.h"
#include "presentation/home/home_page.h"
#include "presentation/widgets/dialogs.h"

namespace tolvo {
namespace {

using A = ShortcutAction;
using Deps = std::shared_ptr<const RootShortcutActionsDependencies>;

// False until a workspace is loaded, so a rename or delete pressed during loading does nothing. A
// missing role is passed on as an empty optional, which leaves its meaning to
// workspaceRoleFromString; just the viewer result forbids editing.
bool mayEdit(const Deps& d) {
    if (d->workspace == nullptr) return false;
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&d->workspace->state());
    if (loaded == nullptr) return false;
    const auto& role = loaded->workspace.myRole;
    return workspaceRoleFromString(role ? std::optional<std::string_view>(*role) : std::nullopt) !=
           WorkspaceRole::viewer;
}

// Empty while no workspace is loaded, which the import action takes as a reason not to open.
std::optional<std::int64_t> loadedWorkspaceId(const Deps& d) {
    if (d->workspace == nullptr) return std::nullopt;
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&d->workspace->state());
    if (loaded == nullptr) return std::nullopt;
    return loaded->workspace.id;
}

// Decides whether rename and duplicate go to the environment list or to the tree. Without a home
// page the answer is false, so they go to the tree.
bool environmentsShown() {
    const auto* home = MyWindowsHomePage::current();
    return home != nullptr && home->sidebarSection() == SliderSelection::environment;
}

// A value here also proves that `tree` is not null, and the callbacks below rely on that when they
// dereference it without a check of their own.
std::optional<std::int64_t> selectedNode(const Deps& d) {
    return d->tree ? d->tree->selectedNode() : std::nullopt;
}

void run(const std::function<void()>& f) {
    if (f) f();
}

// Opens a dialog over the navigator; `returnFocus` gives the root the keyboard back after it.
void openDialog(const Deps& d, const std::function<void(QWidget*)>& show, bool returnFocus) {
    // The navigator is asked at the time of use because it answers nothing while it is not
    // mounted. Without a context or a dialog function the focus request is skipped too.
    QWidget* context = d->navigator ? d->navigator() : nullptr;
    if (context == nullptr || !show) return;
    show(context);
    if (returnFocus) run(d->requestAppFocus);
}

// Checks in turn that the tree is loaded, an item is selected, the role may edit, the item can
// still be found and a dialog has somewhere to open. A failure at any point leaves before the
// prompt appears.
void deleteSelected(const Deps& d) {
    if (d->tree == nullptr || !d->tree->isLoaded()) return;
    const auto id = d->tree->selectedNode();
    if (!id || !mayEdit(d)) return;
    const auto node = d->tree->findNode(*id);
    QWidget* context = d->navigator ? d->navigator() : nullptr;
    if (!node || context == nullptr) return;
    // The closure keeps the bare tree pointer and a copy of the id, so a later change of selection
    // can't redirect the deletion. `done` is handed on to the tree, which reports the outcome
    // through it.
    TreeShortcutTarget* tree = d->tree;
    CommonDeletionDialog::show(context, deletionTitle(node->type), deletionMessage(node->name),
                               QStringLiteral("Delete"),
                               [tree, id = node->id](std::function<void(bool)> done) { tree->deleteNode(id, done); });
    tree->requestFocus();
}

}  // namespace

QString deletionTitle(NodeType type) {
    // Types other than collection and folder read as REQUEST, so a new node type would need its
    // own branch here.
    const char* kind = type == NodeType::collection ? "COLLECTION" : type == NodeType::folder ? "FOLDER" : "REQUEST";
    return QStringLiteral("Delete ") + QString::fromLatin1(kind);
}

QString deletionMessage(const std::string& name) {
    return QStringLiteral("Are you sure you want to delete \"") + QString::fromStdString(name) +
           QStringLiteral("\"? This action cannot be undone.");
}

ShortcutCallbacks buildRootShortcutCallbacks(RootShortcutActionsDependencies dependencies) {
    // The closures share this one record, and it lives as long as any of them does. The raw
    // pointers inside it are not owned: tree, zoom and workspace must outlive the callbacks.
    const Deps d = std::make_shared<const RootShortcutActionsDependencies>(std::move(dependencies));
    ShortcutCallbacks c;

    c.set(A::closeTab, [d] { run(d->closeActiveTab); });
    c.set(A::forceCloseTab, [d] { run(d->forceCloseActiveTab); });
    c.set(A::switchNextTab, [d] { run(d->switchNextTab); });
    c.set(A::switchPreviousTab, [d] { run(d->switchPreviousTab); });
    const A numbered[] = {A::switchToTab1, A::switchToTab2, A::switchToTab3, A::switchToTab4,
                          A::switchToTab5, A::switchToTab6, A::switchToTab7, A::switchToTab8};
    // `i` is captured by value, so a callback keeps its own zero-based index: switchToTab1 passes
    // 0 and switchToTab8 passes 7. The last tab has its own action below, which passes -1 because
    // the tab count isn't known here.
    for (int i = 0; i < 8; ++i)
        c.set(numbered[i], [d, i] {
            if (d->switchToTab) d->switchToTab(i);
        });
    c.set(A::switchToLastTab, [d] {
        if (d->switchToTab) d->switchToTab(-1);
    });
    c.set(A::reopenLastClosedTab, [d] { run(d->reopenLastClosedTab); });
    c.set(A::searchTabs, [d] { openDialog(d, d->showTabSearch, false); });

    c.set(A::focusSidebar, [d] {
        const auto* home = MyWindowsHomePage::current();
        // Without a home page the section counts as the collection one, so the key still reaches
        // the tree.
        const auto section = home ? home->sidebarSection() : SliderSelection::collection;
        if (section == SliderSelection::environment)
            run(d->focusEnvironmentList);
        else if (section == SliderSelection::history)
            run(d->focusHistoryList);
        else if (d->tree)
            d->tree->requestFocus();
    });
    c.set(A::focusWorkbench, [d] { run(d->focusRequestUrl); });
    c.set(A::searchSidebar, [] { MyWindowsHomePage::focusSidebarSearchStatic(); });

    c.set(A::expandAll, [d] {
        // With nothing selected the empty optional is passed on, and the tree decides what that
        // covers.
        if (d->tree) d->tree->expandAll(selectedNode(d));
    });
    c.set(A::collapseAll, [d] {
        if (d->tree) d->tree->collapseAll(selectedNode(d));
    });
    c.set(A::renameItem, [d] {
        if (environmentsShown()) return run(d->renameSelectedEnvironment);
        // Renaming starts straight on the tree, so the role is checked here, unlike in the four
        // actions below.
        if (const auto id = selectedNode(d); id && mayEdit(d)) d->tree->startRename(*id);
    });
    // The tree's state holder judges who may cut, copy, paste and duplicate.
    c.set(A::cutItem, [d] {
        if (const auto id = selectedNode(d)) d->tree->cut(*id);
    });
    c.set(A::copyItem, [d] {
        if (const auto id = selectedNode(d)) d->tree->copy(*id);
    });
    c.set(A::pasteItem, [d] {
        if (const auto id = selectedNode(d)) d->tree->paste(*id);
    });
    c.set(A::duplicateItem, [d] {
        if (environmentsShown()) return run(d->duplicateSelectedEnvironment);
        if (const auto id = selectedNode(d)) d->tree->duplicate(*id);
    });
    c.set(A::deleteItem, [d] { deleteSelected(d); });

    c.set(A::focusRequestUrl, [d] { run(d->focusRequestUrl); });
    c.set(A::saveRequest, [d] { run(d->saveRequest); });
    c.set(A::sendRequest, [d] { run(d->sendRequest); });
    c.set(A::sendAndDownloadRequest, [d] { run(d->sendAndDownloadRequest); });

    c.set(A::zoomIn, [d] {
        if (d->zoom) d->zoom->zoomIn();
    });
    c.set(A::zoomOut, [d] {
        if (d->zoom) d->zoom->zoomOut();
    });
    c.set(A::resetZoom, [d] {
        if (d->zoom) d->zoom->resetZoom();
    });
    c.set(A::toggleSidebar, [] { MyWindowsHomePage::toggleSidebarStatic(); });
    c.set(A::environmentSelector, [d] { run(d->openEnvironmentSelector); });

    c.set(A::newDialog, [d] { openDialog(d, d->showNewItemDialog, true); });
    c.set(A::globalFind, [d] { openDialog(d, d->showGlobalFind, true); });
    c.set(A::importDialog, [d] {
        const auto workspaceId = loadedWorkspaceId(d);
        // `showImport` has to be tested here: openDialog gets the closure wrapped around it, which
        // is never empty, so its own test would not notice a missing function.
        if (!workspaceId || !d->showImport) return;
        // The closure fits the two-argument import dialog to the one-argument form openDialog
        // takes, with the workspace id fixed at the key press.
        openDialog(
            d, [d, id = *workspaceId](QWidget* context) { d->showImport(context, id); }, true);
    });
    c.set(A::openSettings, [d] { openDialog(d, d->showSettings, true); });
    c.set(A::openShortcutHelp, [d] { openDialog(d, d->showShortcutHelp, true); });
    return c;
}

}  // namespace tolvo
