#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/shortcuts/app_shortcut_manager.h"
#include "core/zoom/zoom_manager.h"
#include "model/node_type.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

// One item of the collection tree as the shortcuts name it.
struct TreeNodeSummary {
    std::int64_t id = 0;
    std::string name{};
    NodeType type = NodeType::request;
};

// What the shortcuts do to the collection tree; its state holder and view stand behind it.
class TreeShortcutTarget {
public:
    virtual ~TreeShortcutTarget() = default;
    // Whether the tree's state is the loaded tree.
    virtual bool isLoaded() const = 0;
    // The item under the tree view's keyboard cursor, else the tree's selected item.
    virtual std::optional<std::int64_t> selectedNode() const = 0;
    virtual std::optional<TreeNodeSummary> findNode(std::int64_t id) const = 0;
    // Focuses the tree view and selects its current item.
    virtual void requestFocus() = 0;
    virtual void expandAll(std::optional<std::int64_t> node) = 0;
    virtual void collapseAll(std::optional<std::int64_t> node) = 0;
    virtual void startRename(std::int64_t node) = 0;
    virtual void cut(std::int64_t node) = 0;
    virtual void copy(std::int64_t node) = 0;
    virtual void paste(std::int64_t target) = 0;
    virtual void duplicate(std::int64_t node) = 0;
    // Deletes the item; `done(false)` when the tree did not show the result within 30 seconds.
    virtual void deleteNode(std::int64_t node, std::function<void(bool succeeded)> done) = 0;
};

// Everything the root window's shortcut actions act on. A missing collaborator leaves its
// actions without effect (the key is still taken).
struct RootShortcutActionsDependencies {
    ZoomManager* zoom = nullptr;
    CurrentWorkspaceBloc* workspace = nullptr;  // who may edit; the workspace of the import
    // Where dialogs open: the root navigator, or nothing while it is not mounted.
    std::function<QWidget*()> navigator{};
    // Gives the keyboard back to the root when a dialog closes.
    std::function<void()> requestAppFocus{};

    // Dialogs; each shows modally over `context` and returns when it closed.
    std::function<void(QWidget* context)> showNewItemDialog{};
    std::function<void(QWidget* context)> showGlobalFind{};
    std::function<void(QWidget* context)> showTabSearch{};
    std::function<void(QWidget* context, std::int64_t workspaceId)> showImport{};
    std::function<void(QWidget* context)> showSettings{};      // on its first page
    std::function<void(QWidget* context)> showShortcutHelp{};  // on the keyboard-shortcuts page

    // Tabs.
    std::function<void()> closeActiveTab{};
    std::function<void()> forceCloseActiveTab{};
    std::function<void()> switchNextTab{};
    std::function<void()> switchPreviousTab{};
    std::function<void(int index)> switchToTab{};  // 0 and up; -1 the last tab
    std::function<void()> reopenLastClosedTab{};
    // The request tab actions of the active tab.
    std::function<void()> focusRequestUrl{};
    std::function<void()> saveRequest{};
    std::function<void()> sendRequest{};
    std::function<void()> sendAndDownloadRequest{};

    // The side panel.
    TreeShortcutTarget* tree = nullptr;
    std::function<void()> focusEnvironmentList{};
    std::function<void()> focusHistoryList{};
    std::function<void()> renameSelectedEnvironment{};
    std::function<void()> duplicateSelectedEnvironment{};
    std::function<void()> openEnvironmentSelector{};
};

// The callbacks of the root window's shortcuts: one for each action but the five the tree
// handles itself. Each reads the state of its collaborators when it runs.
ShortcutCallbacks buildRootShortcutCallbacks(RootShortcutActionsDependencies deps);

// The deletion prompt of a tree item: "Delete FOLDER" and its message.
QString deletionTitle(NodeType type);
QString deletionMessage(const std::string& name);

}  // namespace tolvo
