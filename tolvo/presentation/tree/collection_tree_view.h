#pragma once

#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "core/broadcast_channel.h"
#include "core/shortcuts/shortcut_definitions.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/tree/collection_tree_menu.h"
#include "presentation/tree/collection_tree_model.h"
#include "presentation/tree/collection_tree_row.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QStackedWidget;

namespace tolvo {

struct CollectionTreeViewDependencies {
    CollectionBloc* collections = nullptr;      // required
    TabsBloc* tabs = nullptr;                   // required
    CurrentWorkspaceBloc* workspace = nullptr;  // required
    // The signed-in user's id (0 when none): the per-user offset of new sort positions.
    std::function<std::int64_t()> currentUserId{};  // required
    // "Run" of a collection or folder: opens the runner for it; none: no "Run" entry.
    std::function<void(std::int64_t nodeId, NodeType kind, const QString& name, std::int64_t workspaceId,
                       QWidget* host)>
        runNode{};
    // "Export" of a collection (collection id, name, workspace id); none: no such entry.
    std::function<void(QWidget* host, std::int64_t collectionId, const QString& name, std::int64_t workspaceId)>
        exportCollection{};
    // "Export as cURL" of a request: its stored request is read through `repository` and opened
    // in the cURL export dialog (request, node id, title). Either none: no such entry.
    std::shared_ptr<CollectionRepository> repository{};
    std::function<void(QWidget* host, const RequestData& request, std::int64_t nodeId, const QString& title)>
        exportCurl{};
    // The keys bound to an action, shown beside the menu's rows that do the same; none: no keys.
    std::function<QString(ShortcutAction)> keysOf{};
};

class CollectionTreeView;

// The list part of the tree: a flat QTreeView over the visible rows, with the tree's own
// keys, clicks, drag and drop and inline rename.
class CollectionTreeList : public QTreeView {
    Q_OBJECT
public:
    explicit CollectionTreeList(CollectionTreeView& owner, QWidget* parent = nullptr);

    // Where a drop at `pos` (viewport coordinates) would land; none when nothing accepts it.
    struct DropTarget {
        enum Kind { into, slot } kind = into;
        int row = -1;  // the row moved into, or the row the slot touches
        std::optional<std::int64_t> parentId{};
        int slotIndex = 0;  // slots: the position among the parent's folders and requests
    };
    std::optional<DropTarget> dropTargetAt(const QPoint& pos, std::int64_t draggedId) const;
    const std::optional<DropTarget>& hoveredDrop() const { return hoveredDrop_; }
    int hoveredRow() const { return hoveredRow_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    std::optional<std::int64_t> draggedIdOf(const QMimeData* mime) const;
    void startNodeDrag(int row);

    CollectionTreeView& owner_;
    QPoint pressPos_;
    int pressRow_ = -1;
    int hoveredRow_ = -1;
    std::optional<DropTarget> hoveredDrop_;
};

// The collection section of the sidebar: the tree of the current workspace as the state
// holder has it, the keyboard cursor, activation (select and open the node's tab), inline
// rename, drag and drop, the context menu and the empty states. It keeps no data of its own
// beyond what is on screen.
class CollectionTreeView : public Themed<QWidget> {
    Q_OBJECT
public:
    static constexpr const char* kNodeMimeType = "application/x-tolvo-tree-node";

    explicit CollectionTreeView(CollectionTreeViewDependencies deps, QWidget* parent = nullptr);
    ~CollectionTreeView() override;

    // The shell's reach into the current tree view (the newest one alive).
    static void requestTreeFocus();
    static bool hasFocusStatic();
    static std::optional<std::int64_t> cursorNodeId();
    static CollectionTreeView* current();

    CollectionTreeList* list() const { return list_; }
    CollectionTreeModel& model() { return model_; }
    std::optional<std::int64_t> keyboardCursorId() const { return cursor_; }
    // What the empty state says, or nothing when it does not show.
    QString emptyTitle() const;
    bool canEdit() const;
    std::optional<std::int64_t> workspaceId() const;
    TreeRowLook lookOf(const TreeRow& row) const;

    // What the keys, the mouse and the menu do.
    void moveCursor(std::int64_t id);
    // Keys that bring the focus into the list show it on a row: the active tab's node or the
    // selected one, else the first.
    void showCursorOnKeyboardFocus(Qt::FocusReason reason);
    void activate(const TreeRow& row);
    void toggleExpand(const TreeRow& row);
    void startRename(std::int64_t id);
    void confirmDelete(std::int64_t id);
    void exportRequestAsCurl(std::int64_t id, const QString& name);
    // Opens the menu of a row at a point of the screen; a row for which no action applies
    // gets none.
    void showContextMenu(int row, const QPoint& globalPos);
    CollectionTreeMenu* contextMenu() const { return menu_; }
    const TreeRowAnimations& rowAnimations() const { return animations_; }
    void dropNode(std::int64_t draggedId, const CollectionTreeList::DropTarget& target);
    bool handleKey(QKeyEvent* event);
    void requestFocusAndSelect();

protected:
    void onThemeChanged() override;

private:
    friend class CollectionTreeList;
    void render();
    bool carriesRequest(std::int64_t id) const;
    void renderTreeChanges(const CollectionLoaded& loaded, const CollectionLoaded* before);
    void scrollToNode(std::int64_t id);
    std::optional<std::int64_t> activeTabSourceId() const;
    const CollectionLoaded* loadedState() const;
    void renameSubmitted(std::int64_t id, const QString& text);
    void editingEnded();
    bool treeHasFocus() const;
    void contextMenuClosed();
    // Starts the marker animations of the rows that became or stopped being selected.
    void updateMarkers();
    // The first and last rows on screen (none while the list is hidden), from the rows' one
    // height and the scroll position.
    std::pair<int, int> rowsOnScreen() const;
    bool rowOnScreen(int row) const;
    QRect rowRect(int row) const;

    CollectionTreeViewDependencies deps_;
    CollectionTreeModel model_;
    QStackedWidget* pages_ = nullptr;
    QWidget* blank_ = nullptr;
    QWidget* skeleton_ = nullptr;
    QWidget* empty_ = nullptr;
    CollectionTreeList* list_ = nullptr;
    CollectionTreeRowDelegate* delegate_ = nullptr;
    QPointer<CollectionTreeMenu> menu_;
    std::optional<std::int64_t> menuNodeId_;
    TreeRowAnimations animations_;
    // The nodes whose rows showed as selected at the last look (at most a few).
    std::set<std::int64_t> marked_;
    std::optional<std::int64_t> cursor_;
    // The cursor as the keys left the tree for its rename field, a menu or a dialog: it is where
    // they come back to.
    std::optional<std::int64_t> leftAt_;
    std::optional<std::int64_t> editingId_;
    std::optional<CollectionLoaded> lastLoaded_;
    std::set<std::int64_t> cutIds_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace tolvo
