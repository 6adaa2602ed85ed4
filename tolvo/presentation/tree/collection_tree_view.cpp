/*
 * Shows the collection tree as a list of rows and turns mouse, key, menu and drag input into
 * events for the collection and tab state holders. The results come back through listeners: render
 * picks the page, renderTreeChanges refreshes the model, and lookOf works out how a row looks from
 * the active tab, cursor, menu, drop target and running animations. The list handles raw input and
 * calls its owning view for decisions. Focus travels between list, rename field and menu, with the
 * row last left remembered for the return. Work that needs settled rows is posted with zero-length
 * timers.
 */
#include "presentation/tree/collection_tree_view.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/future.h"
#include "core/logging/collection_logger.h"
#include "core/required.h"
#include "presentation/shortcuts/root_shortcut_actions.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/utils/permission_helper.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/skeleton/skeletons.h"
#include "utils/collection_utils.h"
#include "utils/fractional_index.h"

namespace tolvo {

namespace {

// The pointer behind the static functions, through which shortcuts reach a tree they hold no
// reference to. QPointer turns null by itself when the widget is destroyed, so callers must check
// for null.
QPointer<CollectionTreeView>& currentView() {
    static QPointer<CollectionTreeView> view;
    return view;
}

TabType tabTypeOf(NodeType type) {
    return type == NodeType::request  ? TabType::apiRequest
           : type == NodeType::folder ? TabType::folder
                                      : TabType::collection;
}

// The set includes the node itself: a folder 5 holding requests 6 and 7 yields 5, 6 and 7. The ids
// in it give a cut branch the cut look on all its rows, not just on the one that was cut.
void collectSubtree(const CollectionItemModel& node, std::set<std::int64_t>& out) {
    out.insert(node.id);
    for (const auto& child : node.collectionItemList) collectSubtree(child, out);
}

// The empty states of the tree: centred glyph box, title and a line of help.
class TreeEmptyState : public Themed<QWidget> {
public:
    explicit TreeEmptyState(QWidget* parent) : Themed<QWidget>(parent) {
        setObjectName(QStringLiteral("collectionTreeEmpty"));
    }
    void setSearch(bool search) {
        search_ = search;
        // The title is only painted, so no child label carries it; the accessible name has to
        // follow each change of wording.
        setAccessibleName(title());
        update();
    }
    QString title() const {
        return search_ ? QStringLiteral("Nothing Matches… Yet.") : QStringLiteral("From Chaos to Catalog.");
    }
    QString body() const {
        return search_ ? QStringLiteral(
                             "Try a different keyword or clear your filters. Still empty? Create a new "
                             "collection to get started.")
                       : QStringLiteral(
                             "Press the + Collection button to build a structured library of "
                             "requests—searchable, shareable, and always at hand.");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        auto titleStyle = AppTextStyles::fluentSubtitle(theme());
        titleStyle.weight = 600;
        auto bodyStyle = AppTextStyles::fluentBody(theme(), dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C));
        // Keeps at least 16 pixels free on both sides and caps long lines: a widget 400 wide gives
        // 280, one 200 wide gives 168.
        const int width = std::min(this->width() - 32, 280);
        const QFont bodyFont = bodyStyle.font(font());
        // The wrapped height must be measured with the font, width and wrap flag used for drawing
        // below, or the block would sit off centre. The 1000 is only room for the text to grow
        // into.
        const QRect bodyBounds =
            QFontMetrics(bodyFont).boundingRect(QRect(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, body());
        const int titleHeight = static_cast<int>(titleStyle.lineHeight()) + 4;
        const int total = 60 + 10 + titleHeight + 4 + bodyBounds.height();
        // Centres the whole stack but keeps it 8 pixels from the top when space is short. With a
        // stack of 160, a height of 400 starts it at 120, while a height of 150 would give -5 and
        // so starts it at 8.
        int y = std::max(8, (height() - total) / 2);
        const QRectF box((this->width() - 60) / 2.0, y, 60, 60);
        p.setPen(QPen(dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE0, 0xE0, 0xE0), 1));
        // Half a pixel inwards puts the one-pixel pen on whole pixels, so antialiasing does not
        // blur the border.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        paintGlyph(p, QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32),
                   search_ ? glyph::kSearch : glyph::kLibrary, theme().accentColor().normal);
        y += 60 + 10;
        titleStyle.paint(p, QRectF(0, y, this->width(), titleHeight), title(), Qt::AlignHCenter | Qt::AlignVCenter);
        y += titleHeight + 4;
        p.setFont(bodyFont);
        p.setPen(bodyStyle.color);
        p.drawText(QRect((this->width() - width) / 2, y, width, bodyBounds.height() + 4),
                   Qt::AlignHCenter | Qt::TextWordWrap, body());
    }

private:
    bool search_ = false;
};

}  // namespace

// ---------------------------------------------------------------- the list

CollectionTreeList::CollectionTreeList(CollectionTreeView& owner, QWidget* parent) : QTreeView(parent), owner_(owner) {
    setObjectName(QStringLiteral("collectionTree"));
    setAccessibleName(QStringLiteral("Collections"));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Depth is not left to Qt: the rows carry their own level, and the slot line in paintEvent
    // indents by that level too.
    setIndentation(0);
    // One height for all rows is a rule of this view; rowRect and rowsOnScreen compute positions
    // from it without asking Qt for a layout.
    setUniformRowHeights(true);
    // Folding belongs to the collection state. A click on the chevron sends an event, and the rows
    // change when the new state arrives.
    setItemsExpandable(false);
    // Qt's own selection stays off because the selected look is derived in lookOf.
    setSelectionMode(QAbstractItemView::NoSelection);
    // No user gesture opens the editor directly; startRename calls edit() itself, which works
    // regardless of these triggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAcceptDrops(true);
    setDragEnabled(false);  // drags start here, with the node as their value
    setDropIndicatorShown(false);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTreeView { background: transparent; border: none; }"));
}

// The base class is not called, so Qt's own arrow navigation and type-ahead search do not run. An
// event the view declines is ignored and thereby passes on to the parent widgets.
void CollectionTreeList::keyPressEvent(QKeyEvent* event) {
    if (owner_.handleKey(event)) return;
    event->ignore();
}

void CollectionTreeList::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Empty space gives an invalid index with row -1; the null check below relies on the model
    // finding no row for it.
    const auto* row = owner_.model().rowAt(index.row());
    // Forgets an earlier press first, so that the early returns below leave nothing for a later
    // move or release to act on.
    pressRow_ = -1;
    if (!row) return;
    if (event->button() == Qt::RightButton) {
        owner_.showContextMenu(index.row(), event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const auto geometry = treeRowGeometry(visualRect(index), *row, false);
    // The chevron acts on the press. Returning before pressRow_ is set keeps the release from also
    // opening the node and a move from dragging it.
    if (row->type != NodeType::request && geometry.chevron.contains(event->position().toPoint())) {
        owner_.toggleExpand(*row);
        return;
    }
    // A press on the rest of the row decides nothing yet: a far enough move makes it a drag, a
    // release on the same row makes it a click.
    pressRow_ = index.row();
    pressPos_ = event->position().toPoint();
}

void CollectionTreeList::mouseMoveEvent(QMouseEvent* event) {
    const int row = indexAt(event->position().toPoint()).row();
    // Repaints only when the pointer changes rows, not on every pixel of movement.
    if (row != hoveredRow_) {
        hoveredRow_ = row;
        viewport()->update();
    }
    // The distance is the sum of both axes. With a threshold of 10, a move by 6 and 5 starts a
    // drag, one by 4 and 5 does not and can still end as a click.
    if (pressRow_ >= 0 && (event->buttons() & Qt::LeftButton) && owner_.canEdit() &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag starts, because the drag runs its own event loop and the press
        // must not count again as a click or a second drag.
        const int dragged = std::exchange(pressRow_, -1);
        startNodeDrag(dragged);
    }
}

void CollectionTreeList::mouseReleaseEvent(QMouseEvent* event) {
    const int row = std::exchange(pressRow_, -1);
    if (row < 0 || event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Letting go on another row cancels the click.
    if (index.row() != row) return;
    const auto* node = owner_.model().rowAt(row);
    if (!node) return;
    const auto geometry = treeRowGeometry(visualRect(index), *node, false);
    // Only the name and content areas open the node; a release elsewhere in the row does nothing.
    if (!geometry.name.contains(event->position().toPoint()) && !geometry.content.contains(event->position().toPoint()))
        return;
    // A copy, because activate sends several events, and a new state can rebuild the model's rows
    // while the row is still being read.
    const TreeRow copy = *node;
    owner_.moveCursor(copy.id);
    owner_.activate(copy);
}

// The first click has already opened the node on its release. The second press arrives here and
// leaves pressRow_ unset, so its release does nothing; the base class is skipped to keep its own
// double-click handling out.
void CollectionTreeList::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void CollectionTreeList::leaveEvent(QEvent* event) {
    hoveredRow_ = -1;
    viewport()->update();
    QTreeView::leaveEvent(event);
}

void CollectionTreeList::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // Runs after the base class and before the repaint, so the rows are drawn with the cursor it
    // may have placed.
    owner_.showCursorOnKeyboardFocus(event->reason());
    viewport()->update();
}

void CollectionTreeList::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    // The cursor lives with the focus. It moves into leftAt_ so that showCursorOnKeyboardFocus can
    // bring it back, and shortcuts asking for the cursor meanwhile fall back to the selected node.
    // Leaving without a cursor empties leftAt_ too.
    owner_.leftAt_ = std::exchange(owner_.cursor_, std::nullopt);
    viewport()->update();
}

// The payload is the node's id as decimal text under the tree's own MIME type, so dragged files or
// plain text are turned away. "42" gives 42; text that is not a whole number gives nothing.
std::optional<std::int64_t> CollectionTreeList::draggedIdOf(const QMimeData* mime) const {
    if (!mime || !mime->hasFormat(QString::fromLatin1(CollectionTreeView::kNodeMimeType))) return std::nullopt;
    bool ok = false;
    const auto id = mime->data(QString::fromLatin1(CollectionTreeView::kNodeMimeType)).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

void CollectionTreeList::startNodeDrag(int row) {
    const auto* node = owner_.model().rowAt(row);
    if (!node) return;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(CollectionTreeView::kNodeMimeType), QByteArray::number(node->id));
    // The drag takes ownership of the MIME data, and Qt disposes of the drag object once it has
    // ended, so neither is deleted here.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The chip that follows the pointer: drag glyph, kind icon and name.
    const auto& theme = owner_.theme();
    auto style = AppTextStyles::fluentBody(theme);
    const int textWidth = static_cast<int>(style.measure(node->name).width()) + 1;
    // Padding, drag glyph, gap, optional folder icon, name and padding. A folder with a name 100
    // wide gives 8+14+6+20+100+10 = 158; a request with a name 300 wide is capped at 8+14+6+220+10
    // = 258.
    const int width = 8 + 14 + 6 + (node->type == NodeType::folder ? 20 : 0) + std::min(textWidth, 220) + 10;
    // Allocated in device pixels and then given the ratio, so the painting below works in logical
    // units and stays sharp: 158 by 28 becomes 316 by 56 at a ratio of 2.
    QPixmap chip(QSize(width, 28) * devicePixelRatioF());
    chip.setDevicePixelRatio(devicePixelRatioF());
    chip.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixmap is handed to the drag.
        QPainter p(&chip);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(theme.isDark() ? QColor(0x2B, 0x2B, 0x2B) : QColor(Qt::white));
        p.setPen(QPen(theme.accentColor().normal, 1));
        p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 27), 6, 6);
        int x = 8;
        paintGlyph(p, QRectF(x, 7, 14, 14), 0xE76F, theme.accentColor().normal);
        x += 14 + 6;
        if (node->type == NodeType::folder) {
            paintGlyph(p, QRectF(x, 7, 14, 14), glyph::kFolder,
                       theme.isDark() ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C));
            x += 20;
        }
        style.paint(p, QRectF(x, 0, std::min(textWidth, 220), 28), node->name);
    }
    drag->setPixmap(chip);
    drag->setHotSpot(QPoint(0, 0));
    // Blocks until the drag ends. A drop on this list is handled inside this call and can change
    // the tree, so the row pointer must not be used after it.
    drag->exec(Qt::MoveAction);
}

// Translates a pointer position into either "into this row" or a numbered slot among a parent's
// children. Nothing is returned for empty space, for a tree that is not loaded, or where the node
// would land in itself or its own subtree. Dragging and dropping both ask here, so the highlight
// and the result follow the same rules.
std::optional<CollectionTreeList::DropTarget> CollectionTreeList::dropTargetAt(const QPoint& pos,
                                                                               std::int64_t draggedId) const {
    const QModelIndex index = indexAt(pos);
    const auto* row = owner_.model().rowAt(index.row());
    const auto* loaded = owner_.loadedState();
    if (!row || !loaded) return std::nullopt;
    const CollectionTree& tree = loaded->collectionModelList;
    const QRect rect = visualRect(index);
    const int y = pos.y() - rect.top();
    // The zone depends on the height within the row. For a row 32 high, a request splits at 16
    // into above and below; a folder has above up to 7, into from 8 to 23 and below from 24; a
    // collection is into throughout.
    enum { above, into, below } zone = into;
    if (row->type == NodeType::request)
        zone = y < rect.height() / 2 ? above : below;
    else if (row->type == NodeType::folder)
        zone = y < rect.height() / 4 ? above : y >= rect.height() * 3 / 4 ? below : into;
    // Collections keep no places between them: a drop on one always moves into it.
    DropTarget target;
    target.row = index.row();
    if (zone == into) {
        // Moving a node into its own subtree would cut the branch loose from the tree, so the
        // dragged node and its descendants are refused as targets.
        if (row->id == draggedId || row->type == NodeType::request ||
            CollectionUtils::isDescendantOf(tree, row->id, draggedId))
            return std::nullopt;
        target.kind = DropTarget::into;
        target.parentId = row->id;
        return target;
    }
    target.kind = DropTarget::slot;
    // Below an open folder the next visible row is its first child, so the gap there means slot 0
    // inside the folder and not the place after it.
    if (zone == below && row->type != NodeType::request && row->isExpand && row->hasChildren) {
        target.parentId = row->id;
        target.slotIndex = 0;
    } else {
        target.parentId = row->parentId;
        // Slots count the gaps between siblings: around the sibling with index 2, above is slot 2
        // and below is slot 3.
        target.slotIndex = row->siblingIndex + (zone == below ? 1 : 0);
    }
    // The rule against landing in the own subtree, applied to the slot's parent. An empty parent
    // is the top level, which lies in no subtree.
    if (target.parentId &&
        (*target.parentId == draggedId || CollectionUtils::isDescendantOf(tree, *target.parentId, draggedId)))
        return std::nullopt;
    return target;
}

void CollectionTreeList::dragEnterEvent(QDragEnterEvent* event) {
    // Only the payload and the permission are judged here. Qt sends move events only after the
    // enter event is accepted, and dragMoveEvent then judges the position.
    if (owner_.canEdit() && draggedIdOf(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CollectionTreeList::dragMoveEvent(QDragMoveEvent* event) {
    const auto dragged = draggedIdOf(event->mimeData());
    std::optional<DropTarget> target;
    if (dragged && owner_.canEdit()) target = dropTargetAt(event->position().toPoint(), *dragged);
    // Stored even when empty, so that the highlight disappears over a forbidden place. It must be
    // set before updateMarkers, which reads it back from the list.
    hoveredDrop_ = target;
    viewport()->update();
    owner_.updateMarkers();
    if (target)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CollectionTreeList::dragLeaveEvent(QDragLeaveEvent* event) {
    hoveredDrop_.reset();
    viewport()->update();
    owner_.updateMarkers();
    event->accept();
}

void CollectionTreeList::dropEvent(QDropEvent* event) {
    // Cleared ahead of the checks, so that a refused drop leaves no highlight behind.
    hoveredDrop_.reset();
    viewport()->update();
    owner_.updateMarkers();
    const auto dragged = draggedIdOf(event->mimeData());
    if (!dragged || !owner_.canEdit()) return event->ignore();
    // Worked out afresh from the drop position, as the tree may have changed since the last move
    // event.
    const auto target = dropTargetAt(event->position().toPoint(), *dragged);
    if (!target) return event->ignore();
    owner_.dropNode(*dragged, *target);
    // The state holder moves the node; nothing is removed from the source here.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CollectionTreeList::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!hoveredDrop_ || hoveredDrop_->kind != DropTarget::slot) return;
    // The slot line: a dot and a line in the accent colour where the node will land.
    const QRect rect = visualRect(model()->index(hoveredDrop_->row, 0));
    const auto* row = owner_.model().rowAt(hoveredDrop_->row);
    if (!row) return;
    // Recovers the side from the target: a slot equal to the row's own parent and index lies above
    // it, anything else below. For a row with index 2, slot 2 draws at the top edge and slot 3 at
    // the bottom.
    const bool belowRow = !(hoveredDrop_->parentId == row->parentId && hoveredDrop_->slotIndex == row->siblingIndex);
    // When the row itself is the slot's parent, the line is indented one level deeper to show that
    // the node becomes its child.
    const int level = hoveredDrop_->parentId == row->id ? row->level + 1 : row->level;
    const int y = belowRow ? rect.bottom() : rect.top();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = owner_.theme().accentColor().normal;
    const int x = level * 14 + 8;
    p.setBrush(accent);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(x, y), 3, 3);
    // Starts at the edge of the dot and stops 10 short of the row's right end: with a row 300 wide
    // and x at 36 it runs from 39 to 290.
    p.fillRect(QRectF(x + 3, y - 1, rect.width() - x - 13, 2), accent);
}

void CollectionTreeList::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTreeView::closeEditor(editor, hint);
    owner_.editingEnded();
    // Reverting means the rename was abandoned, so the state has to be told; otherwise
    // editableNodeId would remain and handleKey would keep declining keys. A submitted name is
    // answered in renameSubmitted instead.
    if (hint == QAbstractItemDelegate::RevertModelCache) owner_.deps_.collections->add(ClearNodeEditable{});
}

// ---------------------------------------------------------------- the view

CollectionTreeView::CollectionTreeView(CollectionTreeViewDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(deps), animations_([this](std::int64_t id) {
          // Only the row of the node is drawn again, when it is on screen.
          if (!list_) return;
          if (const int row = model_.rowOf(id); row >= 0) list_->viewport()->update(rowRect(row));
      }) {
    // These four are needed throughout. The repository and the export, run and key-text callbacks
    // are optional: the menu tests them before it offers or labels an entry.
    requireDependency(deps_.collections, "CollectionTreeView", "the collection tree state holder");
    requireDependency(deps_.tabs, "CollectionTreeView", "the tabs state holder");
    requireDependency(deps_.workspace, "CollectionTreeView", "the current workspace state holder");
    requireDependency(deps_.currentUserId, "CollectionTreeView", "the current user's id");
    setObjectName(QStringLiteral("collectionTreeView"));
    setAccessibleName(QStringLiteral("Collections"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);
    blank_ = new QWidget(pages_);
    skeleton_ = new CollectionTreeviewSkeleton(pages_);
    skeleton_->setObjectName(QStringLiteral("collectionTreeSkeleton"));
    empty_ = new TreeEmptyState(pages_);
    list_ = new CollectionTreeList(*this, pages_);
    list_->setModel(&model_);
    delegate_ = new CollectionTreeRowDelegate(
        model_, *this, [this](const TreeRow& row) { return lookOf(row); }, this);
    list_->setItemDelegate(delegate_);
    for (auto* page : {blank_, skeleton_, empty_, static_cast<QWidget*>(list_)}) pages_->addWidget(page);
    connect(&model_, &CollectionTreeModel::renameSubmitted, this, &CollectionTreeView::renameSubmitted);

    currentView() = this;
    // Subscribed only after the pages, list and delegate exist, since the listeners use them
    // straight away.
    subscriptions_.push_back(deps_.collections->listen([this](const CollectionState&) { render(); }));
    // The active tab decides which row looks selected, so a tab change needs new markers and a
    // repaint, though the tree itself is unchanged.
    subscriptions_.push_back(deps_.tabs->listen([this](const TabsState&) {
        updateMarkers();
        list_->viewport()->update();
    }));
    // The right to edit is derived from the workspace state, so the model's editability has to
    // follow it.
    subscriptions_.push_back(deps_.workspace->listen([this](const CurrentWorkspaceState&) {
        model_.setEditable(canEdit());
        list_->viewport()->update();
    }));
    model_.setEditable(canEdit());
    // Draws the state that already exists instead of waiting for the next change.
    render();
    // The rows on screen at the start show their marker without growing it.
    if (const auto active = activeTabSourceId()) marked_.insert(*active);
    // Loading is requested one turn later, after construction has finished. Without a loaded
    // workspace no request goes out.
    QTimer::singleShot(0, this, [this] {
        if (auto id = workspaceId()) deps_.collections->add(GetCollectionDataEvent{*id, false});
    });
}

CollectionTreeView::~CollectionTreeView() {
    // A menu still open stays silent: its rows and its closing must not reach this view.
    if (menu_) menu_->abandon();
    // Another view may have registered itself since; its entry must survive the end of this one.
    if (currentView() == this) currentView() = nullptr;
    // The list goes while this view is whole: the window's close at the end of the view moves the
    // keys, and a focus event of the list would otherwise reach a view already taken apart.
    delete std::exchange(list_, nullptr);
}

CollectionTreeView* CollectionTreeView::current() {
    return currentView().data();
}

void CollectionTreeView::requestTreeFocus() {
    if (auto* view = current()) view->requestFocusAndSelect();
}

// True only while the list itself has the focus. The rename field does not count here, whereas
// treeHasFocus includes it.
bool CollectionTreeView::hasFocusStatic() {
    auto* view = current();
    return view && view->list_->hasFocus();
}

std::optional<std::int64_t> CollectionTreeView::cursorNodeId() {
    auto* view = current();
    return view ? view->cursor_ : std::nullopt;
}

std::optional<std::int64_t> CollectionTreeView::workspaceId() const {
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state()))
        return loaded->workspace.id;
    return std::nullopt;
}

// The one test behind dragging, dropping, renaming, deleting and the editing entries of the menu.
bool CollectionTreeView::canEdit() const {
    return PermissionHelper::canCreate(deps_.workspace->state());
}

const CollectionLoaded* CollectionTreeView::loadedState() const {
    return std::get_if<CollectionLoaded>(&deps_.collections->state());
}

// The id comes from the tab and need not belong to a visible row, so callers that move the cursor
// check it against the model first.
std::optional<std::int64_t> CollectionTreeView::activeTabSourceId() const {
    if (const auto* list = std::get_if<LoadTabList>(&deps_.tabs->state()))
        for (const auto& tab : list->tabs)
            if (tab.isActive) return tab.sourceId;
    return std::nullopt;
}

QString CollectionTreeView::emptyTitle() const {
    if (pages_->currentWidget() != empty_) return {};
    return static_cast<TreeEmptyState*>(empty_)->title();
}

TreeRowLook CollectionTreeView::lookOf(const TreeRow& row) const {
    TreeRowLook look;
    const auto active = activeTabSourceId();
    const bool menuOpen = menu_ && menuNodeId_ == row.id;
    // The selected look follows the active tab, an open menu or a drop into the row; the
    // selectedId of the collection state plays no part.
    look.selected = menuOpen || active == row.id;
    // Without a cursor of its own, the tree treats the active tab's row as the cursor row. This is
    // why showCursorOnKeyboardFocus can leave cursor_ empty in that case.
    look.cursor = cursor_ ? *cursor_ == row.id : active == row.id;
    look.focused = list_->hasFocus();
    const int hovered = list_->hoveredRow();
    look.hovered = menuOpen || (hovered >= 0 && model_.rowAt(hovered) && model_.rowAt(hovered)->id == row.id);
    if (const auto* s = loadedState()) look.busy = s->isOperationInProgress && s->operationNodeId == row.id;
    look.cut = cutIds_.contains(row.id);
    if (const auto& drop = list_->hoveredDrop(); drop && drop->kind == CollectionTreeList::DropTarget::into)
        look.dropInto = drop->parentId == row.id;
    // Has to come before the marker height, which reads the selected flag, so that a drop target
    // also shows its marker.
    look.selected = look.selected || look.dropInto;
    // A running animation supplies the value; otherwise the row shows its resting state, a full
    // marker when selected and none when not. The chevron works alike, with 1 for open and 0 for
    // closed.
    look.markerHeight = animations_.markerHeight(row.id).value_or(look.selected ? TreeRowAnimations::kMarkerHeight : 0);
    look.chevronTurn = animations_.chevronTurn(row.id).value_or(row.isExpand ? 1 : 0);
    if (look.busy) look.busyAngle = animations_.busyAngle();
    return look;
}

// Compares the nodes that should carry a marker now with those that carried one before, and
// animates the difference. Going from node 4 to node 9 grows the marker of 9 and shrinks that of
// 4. The sources must match those of the selected look in lookOf, or marker and row would
// disagree.
void CollectionTreeView::updateMarkers() {
    std::set<std::int64_t> now;
    if (const auto active = activeTabSourceId()) now.insert(*active);
    if (menu_ && menuNodeId_) now.insert(*menuNodeId_);
    if (const auto& drop = list_->hoveredDrop(); drop && drop->kind == CollectionTreeList::DropTarget::into)
        if (drop->parentId) now.insert(*drop->parentId);
    // Drag moves call this constantly; returning on an equal set spares the work and keeps running
    // animations from being restarted.
    if (now == marked_) return;
    for (const auto id : now)
        if (!marked_.contains(id) && rowOnScreen(model_.rowOf(id))) animations_.moveMarker(id, true);
    for (const auto id : marked_)
        if (!now.contains(id) && rowOnScreen(model_.rowOf(id))) animations_.moveMarker(id, false);
    // Replaced last, because both loops above still compare against the old set.
    marked_ = std::move(now);
}

// From the rows' one height and the scroll position, so that asking does not lay out a list
// that has just changed before its time.
QRect CollectionTreeView::rowRect(int row) const {
    const int height = CollectionTreeRowDelegate::kRowHeight;
    // With rows 32 high and a scroll position of 100, row 10 starts at 320 - 100 = 220 in the
    // viewport.
    return QRect(0, row * height - list_->verticalScrollBar()->value(), list_->viewport()->width(), height);
}

std::pair<int, int> CollectionTreeView::rowsOnScreen() const {
    // An empty range: no row is at once at least 0 and at most -1, so a hidden list animates
    // nothing.
    if (!list_->isVisible()) return {0, -1};
    const int height = CollectionTreeRowDelegate::kRowHeight;
    const int scrolled = list_->verticalScrollBar()->value();
    // With rows 32 high, scrolled to 100 in a viewport of 200, this gives rows 3 to 9. The -1
    // leaves out a row that would begin exactly at the lower edge. The last number can lie beyond
    // the end of the list.
    return {scrolled / height, (scrolled + list_->viewport()->height() - 1) / height};
}

bool CollectionTreeView::rowOnScreen(int row) const {
    const auto [first, last] = rowsOnScreen();
    return row >= first && row <= last;
}

void CollectionTreeView::render() {
    const auto& state = deps_.collections->state();
    // The initial and loading states switch the page but leave lastLoaded_ alone, so the next
    // loaded state is still compared with the previous one.
    if (std::holds_alternative<CollectionInitial>(state)) {
        pages_->setCurrentWidget(blank_);
        return;
    }
    if (std::holds_alternative<CollectionLoading>(state)) {
        pages_->setCurrentWidget(skeleton_);
        return;
    }
    const auto* loaded = std::get_if<CollectionLoaded>(&state);
    if (!loaded) {
        // A passing state (an error, a breadcrumb) keeps the tree on screen when it has one.
        if (!lastLoaded_ || lastLoaded_->collectionModelList.empty()) {
            static_cast<TreeEmptyState*>(empty_)->setSearch(false);
            pages_->setCurrentWidget(empty_);
        }
        return;
    }
    // Moved out to avoid copying a whole tree; lastLoaded_ gets its new value right after the
    // comparison.
    const std::optional<CollectionLoaded> before = std::move(lastLoaded_);
    renderTreeChanges(*loaded, before ? &*before : nullptr);
    lastLoaded_ = *loaded;
    if (loaded->collectionModelList.empty()) {
        // An empty result of a search needs different words from a workspace that has no
        // collections.
        static_cast<TreeEmptyState*>(empty_)->setSearch(loaded->isSearchActive);
        pages_->setCurrentWidget(empty_);
    } else {
        pages_->setCurrentWidget(list_);
    }
}

void CollectionTreeView::renderTreeChanges(const CollectionLoaded& loaded, const CollectionLoaded* before) {
    // The revision is compared first because it is cheap; the full comparison of the trees runs
    // only when the revisions agree. Skipping an unchanged tree keeps the model from being rebuilt
    // for a mere change of selection or cut mark.
    if (!before || before->treeRevision != loaded.treeRevision ||
        before->collectionModelList != loaded.collectionModelList) {
        const auto turned = model_.setTree(loaded.collectionModelList);
        // Only the chevrons on screen turn; the rest, possibly thousands after an expand-all,
        // just show where they end.
        if (!turned.empty()) {
            const auto [first, last] = rowsOnScreen();
            // The search relies on the turned rows being in ascending order. With turned rows 2,
            // 5, 40 and 900 and rows 3 to 20 on screen, it starts at 5 and stops at 40, so one
            // chevron is animated.
            for (auto it = std::lower_bound(turned.begin(), turned.end(), first); it != turned.end() && *it <= last;
                 ++it) {
                const auto* row = model_.rowAt(*it);
                animations_.turnChevron(row->id, row->isExpand);
            }
        }
    }
    animations_.setBusy(loaded.isOperationInProgress ? loaded.operationNodeId : std::nullopt);
    // Built anew for every loaded state, since the children of the cut node may have changed. A
    // cut node that is no longer in the tree leaves the set empty.
    cutIds_.clear();
    if (loaded.cutNodeId)
        if (const auto* cut = CollectionUtils::findNodeById(loaded.collectionModelList, *loaded.cutNodeId))
            collectSubtree(*cut, cutIds_);
    // Posted so that the tabs state holder is not called from within the collection listener. The
    // workspace id is captured now, so a switch in between does not redirect the request.
    if (loaded.isTabUpdateRequired)
        if (auto ws = workspaceId())
            QTimer::singleShot(0, this, [this, ws = *ws] { deps_.tabs->add(GetTabsEvent{ws}); });
    // Only a change of selection scrolls; otherwise any unrelated update would pull the list away
    // from where the user has scrolled. The first loaded state counts as a change.
    const bool selectionMoved = !before || before->selectedId != loaded.selectedId;
    const bool editingMoved = !before || before->editableNodeId != loaded.editableNodeId;
    // Waits a turn so that the list can take in the rows the model has just changed.
    if (selectionMoved && loaded.selectedId)
        QTimer::singleShot(0, this, [this, id = *loaded.selectedId] { scrollToNode(id); });
    // The row is brought towards view before its editor opens. Until the posted call runs,
    // handleKey already declines keys because the state names an editable node.
    if (editingMoved && loaded.editableNodeId) {
        const auto id = *loaded.editableNodeId;
        QTimer::singleShot(0, this, [this, id] {
            scrollToNode(id);
            startRename(id);
        });
    }
    list_->viewport()->update();
}

void CollectionTreeView::scrollToNode(std::int64_t id) {
    const int row = model_.rowOf(id);
    if (row < 0) return;
    const QRect rect = list_->visualRect(model_.index(row));
    const QRect viewport = list_->viewport()->rect();
    // A row that is fully visible is left where it is.
    if (rect.top() >= 0 && rect.bottom() <= viewport.bottom()) return;
    auto* bar = list_->verticalScrollBar();
    // Aims to put the row's top 30 percent down the viewport. At scroll position 1000, with the
    // row at 500 and a viewport 400 high, the target is 1000 + 500 - 120 = 1380, held within the
    // bar's range.
    const int target = std::clamp(bar->value() + rect.top() - static_cast<int>(viewport.height() * 0.3), bar->minimum(),
                                  bar->maximum());
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The id is not checked here: an id without a row simply causes no scrolling. Scrolling is posted,
// so the cursor may be moved while the rows are still changing.
void CollectionTreeView::moveCursor(std::int64_t id) {
    cursor_ = id;
    list_->viewport()->update();
    QTimer::singleShot(0, this, [this, id] { scrollToNode(id); });
}

void CollectionTreeView::showCursorOnKeyboardFocus(Qt::FocusReason reason) {
    // Taken once and cleared, so that an old position cannot come back at a later focus change.
    const auto leftAt = std::exchange(leftAt_, std::nullopt);
    // A mouse click places the cursor itself on its release, so focus gained by mouse sets none.
    if (cursor_ || reason == Qt::MouseFocusReason || model_.rows().empty()) return;
    // Back from the row's rename field, its menu or a question about it (not by Tab from the
    // controls around): on the row acted on.
    if (leftAt && model_.rowOf(*leftAt) >= 0 && reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
        return moveCursor(*leftAt);
    // The row of the active tab already looks like the cursor row without a cursor being set.
    if (const auto active = activeTabSourceId(); active && model_.rowOf(*active) >= 0) return;
    const auto* s = loadedState();
    if (s && s->selectedId && model_.rowOf(*s->selectedId) >= 0) return moveCursor(*s->selectedId);
    moveCursor(model_.rows().front().id);
}

// Selects the node, opens a tab for it and unfolds it when it is closed. Activating does not fold
// an open node; that is left to the chevron and the Left key. Without a loaded workspace nothing
// happens.
void CollectionTreeView::activate(const TreeRow& row) {
    const auto ws = workspaceId();
    if (!ws) return;
    deps_.collections->add(SelectNode{*ws, row.id, row.type});
    deps_.tabs->add(AddTabEvent{.workspaceId = *ws,
                                .tabName = row.name.toStdString(),
                                .tabType = tabTypeOf(row.type),
                                .sourceId = row.id,
                                .isNewRequest = false,
                                .method = "GET"});
    if (row.type != NodeType::request && !row.isExpand) deps_.collections->add(UpdateExpandType{row.id, true});
    // Puts the keyboard back on the tree, so that the arrow keys go on working after a node has
    // been opened.
    list_->setFocus(Qt::OtherFocusReason);
}

void CollectionTreeView::toggleExpand(const TreeRow& row) {
    if (row.type == NodeType::request) return;
    // Sends the opposite of what the row shows. The chevron turns only when the state returns with
    // the change.
    deps_.collections->add(UpdateExpandType{row.id, !row.isExpand});
}

void CollectionTreeView::startRename(std::int64_t id) {
    if (!canEdit()) return;
    const int row = model_.rowOf(id);
    if (row < 0) return;
    // Set before the editor opens, so that handleKey leaves keys to the field from the start;
    // editingEnded clears it.
    editingId_ = id;
    list_->edit(model_.index(row));
}

void CollectionTreeView::renameSubmitted(std::int64_t id, const QString& text) {
    const auto* row = model_.rowAt(model_.rowOf(id));
    const QString name = text.trimmed();
    // Both branches answer the state, because a submission has to end the rename either way. "
    // Orders " is stored as "Orders"; blank text, an unchanged name or a node that has meanwhile
    // vanished just clears the editable mark.
    if (row && !name.isEmpty() && name != row->name)
        deps_.collections->add(RenameNode{id, name.toStdString()});
    else
        deps_.collections->add(ClearNodeEditable{});
}

void CollectionTreeView::editingEnded() {
    editingId_.reset();
    // Posted so that the editor has finished closing before the list takes the focus.
    QTimer::singleShot(0, this, [this] {
        if (!list_->hasFocus()) list_->setFocus(Qt::OtherFocusReason);
    });
}

// The tree holds the focus also while its rename field has it.
bool CollectionTreeView::treeHasFocus() const {
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == list_ || list_->isAncestorOf(focused));
}

bool CollectionTreeView::carriesRequest(std::int64_t id) const {
    const auto* s = loadedState();
    if (!s) return false;
    const auto* node = CollectionUtils::findNodeById(s->collectionModelList, id);
    return node && node->type == NodeType::request && node->requestData.has_value();
}

// The stored request, not the tree's summary of it: the summary holds only the method and the
// auth type. A node without stored request text opens nothing.
void CollectionTreeView::exportRequestAsCurl(std::int64_t id, const QString& name) {
    const auto fail = [](std::exception_ptr failure) {
        CollectionLogger::shared().logExportFailed("cURL", LogError(errorDetail(failure)));
    };
    // The background function captures just the repository and the id, so it touches no widget.
    // Failures of the load end in the same logging function as those of the parsing and export
    // below.
    runInBackground([repository = deps_.repository, id] { return repository->getNodeRequestJson(id); })
        .then(this,
              [this, id, name, fail](const std::optional<std::string>& json) {
                  if (!json || QString::fromStdString(*json).trimmed().isEmpty()) return;
                  // Text that does not parse, or an export that throws, is logged here and goes no
                  // further.
                  try {
                      const auto request = RequestData::fromJson(*json);
                      deps_.exportCurl(this, request, id,
                                       QStringLiteral("Export \"") + name + QStringLiteral("\" as cURL"));
                  } catch (...) {
                      fail(std::current_exception());
                  }
              })
        .onError(this, fail);
}

void CollectionTreeView::confirmDelete(std::int64_t id) {
    if (!canEdit()) return;
    const auto* row = model_.rowAt(model_.rowOf(id));
    if (!row) return;
    // Type and name are copied before the dialog opens, as a state arriving meanwhile can rebuild
    // the rows behind the pointer.
    const auto type = row->type;
    const auto name = row->name.toStdString();
    // The view can be destroyed while the dialog is open. The deletion itself therefore uses the
    // state holder, and the view is touched afterwards only if it still exists.
    QPointer<CollectionTreeView> self(this);
    auto* collections = deps_.collections;
    // The dialog waits for the outcome of this deletion, not for whatever state comes next.
    CommonDeletionDialog::show(this, deletionTitle(type), deletionMessage(name), QStringLiteral("Delete"),
                               [collections, id](std::function<void(bool)> done) {
                                   collections->add(DeleteNode{id, std::move(done)});
                               });
    if (self)
        QTimer::singleShot(0, self, [self] {
            if (self) self->list_->setFocus(Qt::OtherFocusReason);
        });
}

// Returns true when the key is used up, even if it had nothing to do, and false to let the list
// pass it on to its parents. Movement is handled first, then the keys that need a current row.
bool CollectionTreeView::handleKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    // Two marks are checked, because the state can ask for a rename one turn before the field
    // opens and editingId_ is set.
    if (editingId_ || (loadedState() && loadedState()->editableNodeId)) return false;
    // Combinations with Ctrl, Alt or Meta are left to other handlers. Shift is let through because
    // Shift+F10 opens the menu.
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
    const auto* s = loadedState();
    if (!workspaceId() || !s) return false;
    const int key = event->key();
    const auto& rows = model_.rows();
    const auto current = cursor_ ? cursor_ : s->selectedId;
    // -1 when there is neither cursor nor selection, or when the node has no row, for instance
    // inside a folded folder.
    const int i = current ? model_.rowOf(*current) : -1;
    const int last = static_cast<int>(rows.size()) - 1;
    auto cursorTo = [this, &rows](int row) { moveCursor(rows[static_cast<std::size_t>(row)].id); };
    switch (key) {
        // Without a current row, Up starts at the last row and Down at the first. At the ends the
        // cursor stays without wrapping round, and the key still counts as used.
        case Qt::Key_Up:
            if (i < 0 && last >= 0)
                cursorTo(last);
            else if (i > 0)
                cursorTo(i - 1);
            return true;
        case Qt::Key_Down:
            if (i < 0 && last >= 0)
                cursorTo(0);
            else if (i >= 0 && i < last)
                cursorTo(i + 1);
            return true;
        case Qt::Key_Home:
            if (last >= 0) cursorTo(0);
            return true;
        case Qt::Key_End:
            if (last >= 0) cursorTo(last);
            return true;
        case Qt::Key_Escape:
            // Escape is used only while a cut is pending; otherwise it goes on to the parents,
            // which may have their own use for it.
            if (s->cutNodeId) {
                deps_.collections->add(CancelCutEvent{});
                return true;
            }
            return false;
        default:
            break;
    }
    // The Menu key and Shift+F10 open the row's menu, as a right click does.
    const bool menuKey = key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    const bool known = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Return || key == Qt::Key_Enter ||
                       key == Qt::Key_Space || key == Qt::Key_F2 || key == Qt::Key_Delete || menuKey;
    if (!known) return false;
    // A key the tree knows is used up even without a row to act on, so it does not set off
    // something in a parent.
    if (i < 0) return true;
    if (menuKey) {
        const QRect shown = list_->visualRect(list_->model()->index(i, 0));
        showContextMenu(i, list_->viewport()->mapToGlobal(shown.bottomLeft() + QPoint(24, 0)));
        return true;
    }
    // Copied because the actions below send events that can rebuild the rows.
    const TreeRow row = rows[static_cast<std::size_t>(i)];
    switch (key) {
        case Qt::Key_Left:
            // Left first folds an open container. From a folded container or a request it goes to
            // the parent, and a folded row at the top level stays put.
            if (row.type != NodeType::request && row.isExpand) {
                deps_.collections->add(UpdateExpandType{row.id, false});
            } else if (row.parentId) {
                if (const int parent = model_.rowOf(*row.parentId); parent >= 0) cursorTo(parent);
            }
            break;
        case Qt::Key_Right:
            if (row.type == NodeType::request) break;
            // Right first unfolds, and pressed again steps to the first child. The next row's
            // parent is checked because an open node's children may not be among the rows.
            if (!row.isExpand)
                deps_.collections->add(UpdateExpandType{row.id, true});
            else if (row.hasChildren && i < last && rows[static_cast<std::size_t>(i + 1)].parentId == row.id)
                cursorTo(i + 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            activate(row);
            break;
        case Qt::Key_F2:
            startRename(row.id);
            break;
        case Qt::Key_Delete:
            confirmDelete(row.id);
            break;
        default:
            break;
    }
    return true;
}

void CollectionTreeView::requestFocusAndSelect() {
    // Cleared before the focus is set, because gaining focus would otherwise send the cursor back
    // to the row it last left.
    leftAt_.reset();
    list_->setFocus(Qt::OtherFocusReason);
    if (model_.rows().empty()) return;
    // The cursor may have been there already or been placed by the focus event just now; it is
    // kept and only scrolled to.
    if (cursor_ && model_.rowOf(*cursor_) >= 0) {
        QTimer::singleShot(0, this, [this, id = *cursor_] { scrollToNode(id); });
        return;
    }
    const auto active = activeTabSourceId();
    // Sets a real cursor even on the active tab's row, unlike plain focus, so that cursorNodeId
    // has an answer right away.
    moveCursor(active && model_.rowOf(*active) >= 0 ? *active : model_.rows().front().id);
}

void CollectionTreeView::showContextMenu(int rowIndex, const QPoint& globalPos) {
    const auto* found = model_.rowAt(rowIndex);
    if (!found) return;
    // One menu at a time: the old one is closed before menuNodeId_ is overwritten.
    if (menu_) menu_->close();
    // The entries run later, when the model may hold other rows, so they capture this copy.
    const TreeRow row = *found;
    const bool edit = canEdit();
    const bool container = row.type != NodeType::request;
    std::vector<CollectionTreeMenu::Entry> entries;
    auto keys = [this](ShortcutAction action) { return deps_.keysOf ? deps_.keysOf(action) : QString(); };
    auto addItem = [&entries](const QString& label, char32_t glyphCode, std::function<void()> action,
                              QString keyText = {}, bool startsGroup = false) {
        entries.push_back({label, glyphCode, std::move(action), std::move(keyText), startsGroup});
    };
    // Entries can be chosen after the view has gone. Those that need the view test this pointer,
    // while the clipboard and folding entries hold the state holder directly.
    QPointer<CollectionTreeView> self(this);
    if (container && edit) {
        addItem(QStringLiteral("New Folder"), 0xE8F4, [self, row] {
            if (!self || !self->workspaceId()) return;
            const auto ws = *self->workspaceId();
            // The creation callback holds the tabs and the workspace id but not the view. The tab
            // thus opens in the workspace where the folder was requested, even if the view has
            // been destroyed or the workspace switched by then.
            auto* tabs = self->deps_.tabs;
            self->deps_.collections->add(AddNodeEvent{.name = "New Folder",
                                                      .nodeType = NodeType::folder,
                                                      .parentId = row.id,
                                                      .workspaceId = ws,
                                                      .requestData = std::nullopt,
                                                      .onCreated = [tabs, ws](std::int64_t id) {
                                                          tabs->add(AddTabEvent{.workspaceId = ws,
                                                                                .tabName = "New Folder",
                                                                                .tabType = TabType::folder,
                                                                                .sourceId = id,
                                                                                .isNewRequest = false,
                                                                                .method = "GET"});
                                                      }});
        });
        addItem(QStringLiteral("New Request"), 0xE7C3, [self, row] {
            if (!self || !self->workspaceId()) return;
            const auto ws = *self->workspaceId();
            auto* tabs = self->deps_.tabs;
            self->deps_.collections->add(AddNodeEvent{.name = "New Request",
                                                      .nodeType = NodeType::request,
                                                      .parentId = row.id,
                                                      .workspaceId = ws,
                                                      .requestData = std::nullopt,
                                                      .onCreated = [tabs, ws](std::int64_t id) {
                                                          tabs->add(AddTabEvent{.workspaceId = ws,
                                                                                .tabName = "New Request",
                                                                                .tabType = TabType::apiRequest,
                                                                                .sourceId = id,
                                                                                .isNewRequest = false,
                                                                                .method = "GET"});
                                                      }});
        });
    }
    if (container)
        addItem(QStringLiteral("Open Tab"), 0xE78B, [self, row] {
            if (!self) return;
            self->moveCursor(row.id);
            self->activate(row);
        });
    // The workspace is tested when the menu is built and again on the click, since it can change
    // in between.
    if (container && deps_.runNode && workspaceId())
        addItem(QStringLiteral("Run"), 0xE768, [self, row] {
            if (!self || !self->workspaceId()) return;
            self->deps_.runNode(row.id, row.type, row.name, *self->workspaceId(), self);
        });
    if (edit) {
        addItem(
            QStringLiteral("Rename"), 0xE8AC,
            [self, id = row.id] {
                if (self) self->startRename(id);
            },
            keys(ShortcutAction::renameItem));
        addItem(QStringLiteral("Duplicate"), 0xE8C8, [self, row] {
            if (!self) return;
            auto* tabs = self->deps_.tabs;
            const auto ws = self->workspaceId();
            DuplicateCollection event{.nodeId = row.id, .onDuplicated = {}, .targetParentId = std::nullopt};
            // Without a loaded workspace the node is still duplicated, but no tab opens for the
            // copy.
            if (ws)
                event.onDuplicated = [tabs, ws = *ws, row](std::int64_t copy) {
                    tabs->add(AddTabEvent{.workspaceId = ws,
                                          .tabName = "Copy of " + row.name.toStdString(),
                                          .tabType = tabTypeOf(row.type),
                                          .sourceId = copy,
                                          .isNewRequest = false,
                                          .method = "GET"});
                };
            self->deps_.collections->add(std::move(event));
        });
        // The key text is added afterwards to the entry just appended, so this must stay directly
        // behind the Duplicate entry.
        entries.back().keys = keys(ShortcutAction::duplicateItem);
    }
    // Offered only when the tree's summary shows request data; the text to export is then loaded
    // from the repository.
    if (!container && deps_.exportCurl && deps_.repository && carriesRequest(row.id))
        addItem(QStringLiteral("Export as cURL"), 0xE943, [self, row] {
            if (self) self->exportRequestAsCurl(row.id, row.name);
        });
    if (row.type == NodeType::collection && deps_.exportCollection)
        addItem(QStringLiteral("Export"), 0xEDE1, [self, row] {
            if (!self || !self->workspaceId()) return;
            try {
                self->deps_.exportCollection(self, row.id, row.name, *self->workspaceId());
            } catch (const std::exception& e) {
                CollectionLogger::shared().logExportFailed("collection", LogError(e));
            }
        });
    // The clipboard and the folding, as their keys do them on the tree's cursor.
    auto* collections = deps_.collections;
    if (edit) {
        addItem(
            QStringLiteral("Cut"), glyph::kCut, [collections, id = row.id] { collections->add(CutNodeEvent{id}); },
            keys(ShortcutAction::cutItem), true);
        addItem(
            QStringLiteral("Copy"), glyph::kCopy, [collections, id = row.id] { collections->add(CopyNodeEvent{id}); },
            keys(ShortcutAction::copyItem));
        // Whether there is something to paste is decided when the menu opens. Requests are left
        // out, as they hold no children.
        if (container && collections->hasClipboard())
            addItem(
                QStringLiteral("Paste"), glyph::kPaste,
                [collections, id = row.id] { collections->add(PasteNodeEvent{id}); }, keys(ShortcutAction::pasteItem));
    }
    if (container) {
        // The last argument starts a new group only for users who cannot edit; for the others Cut
        // has already opened the group these entries join.
        addItem(
            QStringLiteral("Expand All"), glyph::kExpandAll,
            [collections, id = row.id] { collections->add(ExpandAllNodes{id}); }, keys(ShortcutAction::expandAll),
            !edit);
        addItem(
            QStringLiteral("Collapse All"), glyph::kCollapseAll,
            [collections, id = row.id] { collections->add(CollapseAllNodes{id}); }, keys(ShortcutAction::collapseAll));
    }
    if (edit) {
        // The question is posted, so the menu has closed and settled the focus before the dialog
        // opens. The id is looked up again then, in case the node has gone.
        addItem(
            QStringLiteral("Delete"), 0xE74D,
            [self, id = row.id] {
                if (self)
                    QTimer::singleShot(0, self, [self, id] {
                        if (self) self->confirmDelete(id);
                    });
            },
            keys(ShortcutAction::deleteItem));
    }
    // A request that can be neither edited nor exported leaves nothing to show, so no menu opens.
    if (entries.empty()) return;
    // Together with menu_ this gives the row its selected look and marker, so both must be set
    // before updateMarkers runs.
    menuNodeId_ = row.id;
    QWidget* host = window();
    // The menu is a child of the window and not of the list, hence the mapping of the position to
    // window coordinates.
    menu_ =
        new CollectionTreeMenu(host, host->mapFromGlobal(globalPos), std::move(entries), theme().fontScale(), [self] {
            if (self) self->contextMenuClosed();
        });
    updateMarkers();
    list_->viewport()->update();
}

void CollectionTreeView::contextMenuClosed() {
    // Both fields are cleared before the markers are compared, so that the row loses the marker it
    // had only for its menu.
    menu_ = nullptr;
    menuNodeId_.reset();
    updateMarkers();
    list_->viewport()->update();
    // At once rather than a turn later: a press that closed the menu may be giving the focus
    // to the control it hit, which must keep it.
    if (!treeHasFocus()) list_->setFocus(Qt::OtherFocusReason);
}

// A drop into a container just changes the parent. A drop on a slot is turned into a sort order
// among the siblings of the same kind, because folders and requests are ordered separately while
// slots count them together.
void CollectionTreeView::dropNode(std::int64_t draggedId, const CollectionTreeList::DropTarget& target) {
    const auto* s = loadedState();
    if (!s) return;
    if (target.kind == CollectionTreeList::DropTarget::into) {
        if (target.parentId) deps_.collections->add(UpdateNodeParent{draggedId, *target.parentId});
        return;
    }
    const CollectionTree& tree = s->collectionModelList;
    const auto* dragged = CollectionUtils::findNodeById(tree, draggedId);
    if (!dragged) return;
    // The slot's siblings, folders first, in display order.
    std::vector<const CollectionItemModel*> siblings;
    const auto* parent = target.parentId ? CollectionUtils::findNodeById(tree, *target.parentId) : nullptr;
    const auto& children = parent ? parent->collectionItemList : tree;
    std::vector<const CollectionItemModel*> folders, requests;
    for (const auto& child : children) {
        if (child.type == NodeType::request)
            requests.push_back(&child);
        else if (child.type == NodeType::folder)
            folders.push_back(&child);
    }
    // Equal sort orders keep their order in the tree, as the sorts are stable.
    auto bySortOrder = [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; };
    std::stable_sort(folders.begin(), folders.end(), bySortOrder);
    std::stable_sort(requests.begin(), requests.end(), bySortOrder);
    // The slot index counts folders first and then requests, so this list has to follow the same
    // order as the model's sibling index.
    siblings.insert(siblings.end(), folders.begin(), folders.end());
    siblings.insert(siblings.end(), requests.begin(), requests.end());
    const auto folderCount = static_cast<int>(folders.size());
    // A collection takes the place a folder would.
    const NodeType kind = dragged->type == NodeType::request ? NodeType::request : NodeType::folder;
    // The dragged node is left out, because its new place is counted among the others.
    std::vector<const CollectionItemModel*> sameKind;
    for (const auto* sibling : siblings)
        if (sibling->type == kind && sibling->id != draggedId) sameKind.push_back(sibling);
    std::stable_sort(sameKind.begin(), sameKind.end(), bySortOrder);
    // The dragged node's present index in the slot list; it stays -1 when the node comes from
    // another parent.
    int own = -1;
    for (std::size_t k = 0; k < siblings.size(); ++k)
        if (siblings[k]->id == draggedId) own = static_cast<int>(k);
    int position = 0;
    if (kind == NodeType::request) {
        // Slots before the first request belong to folders and are subtracted. With two folders
        // and requests A, B and C at 2 to 4, dropping A on slot 4 gives 4 - 2 = 2, then 1 because
        // A itself leaves a place before it: between B and C.
        position = target.slotIndex - folderCount;
        if (own != -1 && own >= folderCount && own < target.slotIndex) --position;
    } else {
        position = target.slotIndex;
        // Folders lead the list, so the slot is the position, less one when the dragged node
        // leaves a place before it. Moving the first of three folders to slot 2 gives 1, between
        // the other two.
        if (own != -1 && own < target.slotIndex) --position;
    }
    // A drop in the other kind's area lands at the nearest end. A request dropped on slot 0 above
    // two folders gives -2 and becomes the first request; a folder dropped among the requests
    // becomes the last folder.
    position = std::clamp(position, 0, static_cast<int>(sameKind.size()));
    // Used as it stands when the node is the first of its kind under this parent.
    double sortOrder = 1;
    std::optional<std::map<std::int64_t, double>> rebalanced;
    if (!sameKind.empty()) {
        std::vector<double> orders;
        for (const auto* n : sameKind) orders.push_back(n->sortOrder);
        const auto result = FractionalIndex::atIndexWithRebalance(position, orders, deps_.currentUserId());
        sortOrder = result.position;
        if (result.rebalanced && result.rebalancedPositions) {
            // The new orders are keyed by index into sameKind, while the event needs node ids.
            // With nodes 7 and 9 in the list, an entry for index 1 becomes one for node 9. An
            // index past the end is dropped.
            std::map<std::int64_t, double> orderById;
            for (const auto& [index, order] : *result.rebalancedPositions)
                if (index < sameKind.size()) orderById[sameKind[index]->id] = order;
            rebalanced = std::move(orderById);
        }
    }
    // Goes out as one event, so that the move, the new order and any renumbered siblings reach the
    // state holder together.
    deps_.collections->add(ReorderNode{.nodeId = draggedId,
                                       .newSortOrder = sortOrder,
                                       .newParentId = target.parentId,
                                       .oldParentId = dragged->parentId,
                                       .siblingSortOrders = std::move(rebalanced)});
}

void CollectionTreeView::onThemeChanged() {
    // The rows take their colours from the theme when painted, so a repaint is enough and the
    // model stays as it is.
    list_->viewport()->update();
    update();
}

}  // namespace tolvo
