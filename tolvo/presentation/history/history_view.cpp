/*
 * Draws the history state as a list of foldable days and turns mouse and key input into events for
 * the state holder. A change of state leads to render, which throws the old widgets away and
 * builds new ones, while a change of cursor, active tab or menu target merely repaints, because
 * the rows ask the view how to look each time they paint. Folded days, the cursor and the menu
 * target live in the view, not in the state. Dialogs and the collection picker may outlive the
 * view, so the code that waits for them holds a guarded pointer and tests it afterwards.
 */
#include "presentation/history/history_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/logging/app_logger.h"
#include "core/required.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/skeleton/skeletons.h"
#include "repository/collections/collection_repository.h"

namespace tolvo {

namespace {

// Returns a reference so that the constructor and destructor can assign the slot through it. It
// holds the view constructed last, or null once that one is destroyed.
HistoryView*& mounted() {
    static HistoryView* view = nullptr;
    return view;
}

const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("ui", "HistoryView");
    return logger;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A menu icon drawn from a glyph.
QIcon glyphIcon(char32_t code, int size, const QColor& color) {
    GlyphView view(code, size);
    view.setColor(color);
    view.resize(size, size);
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared first. The render below passes
    // DrawChildren without DrawWindowBackground, which leaves the area around the glyph
    // transparent.
    pixmap.fill(Qt::transparent);
    view.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(pixmap);
}

// Wrapped text in a kit text style.
QLabel* paragraph(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(style.font());
    auto palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

QColor errorColor(bool dark) {
    return dark ? QColor(0xFF, 0x99, 0xA4) : QColor(0xC4, 0x2B, 0x1C);
}

// A clickable row of the list; it asks the view how to look.
class HistoryRow : public Themed<QWidget> {
public:
    // The three questions are asked at paint time and no answer is stored, so a plain update() is
    // enough after the view's state changes. An empty function counts as no, which is how the day
    // headers use this class.
    HistoryRow(std::function<bool()> selected, std::function<bool()> outlined, std::function<bool()> focused,
               QWidget* parent)
        : Themed<QWidget>(parent),
          selected_(std::move(selected)),
          outlined_(std::move(outlined)),
          focused_(std::move(focused)) {
        setAttribute(Qt::WA_Hover, true);
        setMinimumHeight(28);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onClick;
    std::function<void(QPoint)> onContextMenu;
    bool selectionBar = true;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto accent = theme().accentColor().normal;
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        const bool selected = selected_ && selected_();
        if (selected) {
            auto tint = accent;
            tint.setAlphaF(isDarkTheme() ? 0.18 : 0.12);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(box, 4, 4);
            if (selectionBar) {
                // The bar is at most 22 pixels high and centred: a row of 28 gives a box of 26 and
                // min(22, 26 - 4) = 22, and a taller row keeps 22.
                const double bar = std::min(22.0, box.height() - 4);
                p.fillRect(QRectF(box.left(), box.center().y() - bar / 2, 2, bar), accent);
            }
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(isDarkTheme() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10));
            p.drawRoundedRect(box, 4, 4);
        }
        // Independent of the fill above, so a row can be tinted and outlined at once, or outlined
        // alone when the arrows have moved the cursor away from the active tab.
        if (outlined_ && outlined_()) {
            // Two pixels while the list holds the keyboard: the kit's focus indicator.
            p.setPen(QPen(accent, focused_ && focused_() ? 2 : 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
    }
    // Returns straight after the callback and touches nothing of the row, since a fold takes the
    // row out of the view during that call. A press without a matching callback, such as a right
    // click on a day header, is ignored and so passes on to the parent.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onClick) return onClick();
        if (e->button() == Qt::RightButton && onContextMenu) return onContextMenu(e->globalPosition().toPoint());
        e->ignore();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return Themed<QWidget>::event(e);
    }

private:
    std::function<bool()> selected_;
    std::function<bool()> outlined_;
    std::function<bool()> focused_;
};

// The number of entries of a day, on a small pill.
class CountPill : public Themed<QWidget> {
public:
    CountPill(int count, QWidget* parent) : Themed<QWidget>(parent), text_(QString::number(count)) {
        setAccessibleName(text_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    // The width is the text plus 12 pixels, but at least 20: a text 6 wide gives 18 and so 20, one
    // 15 wide gives 27. The fixed size policy keeps the header's layout from stretching the pill.
    QSize sizeHint() const override {
        return QSize(std::max(20, static_cast<int>(AppTextStyles::fluentCaption(theme()).measure(text_).width()) + 12),
                     18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDarkTheme() ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 14));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        AppTextStyles::fluentCaption(theme()).paint(p, QRectF(rect()), text_, Qt::AlignCenter, false);
    }

private:
    QString text_;
};

}  // namespace

HistoryView::HistoryView(HistoryViewDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // These three are used without a further test from here on. The collection picker, the
    // collections and the tree are optional instead, and saveRequestToCollection tests them where
    // it needs them.
    requireDependency(deps_.history, "HistoryView", "the history state holder");
    requireDependency(deps_.tabs, "HistoryView", "the tabs state holder");
    requireDependency(deps_.workspace, "HistoryView", "the current workspace state holder");
    setObjectName(QStringLiteral("historyView"));
    setAccessibleName(QStringLiteral("History"));
    setFocusPolicy(Qt::StrongFocus);
    mounted() = this;
    // With entries, the focus shows on the cursor's row; without, around the panel.
    FocusRing::attach(this)->onlyWhile([this] { return visibleItems().empty(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("historyListScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    connect(deps_.history, &BlocBase::changed, this, [this] {
        const auto& state = deps_.history->state();
        // A notification with a state equal to the last one drawn is dropped, so the rows built
        // for it stay in place.
        if (lastState_ && *lastState_ == state) return;
        // Every load or search passes through loading and starts with all days unfolded.
        if (!std::holds_alternative<HistoryLoaded>(state)) collapsed_.clear();
        // Stored before drawing, so that the next notification is compared with what is on screen.
        // The folds have to be cleared by now as well, because render reads them.
        lastState_ = state;
        render();
        FocusRing::attach(this)->refresh();
        // The keys came while the list was empty or still being read: the first entry read takes
        // the cursor, where the ring around the empty list showed the focus until then.
        if (hasFocus() && keyboardFocus_ && !cursor_ && !activeHistoryTab())
            if (const auto items = visibleItems(); !items.empty()) moveCursorTo(items.front());
    });
    // Which tab is active changes how rows look but not which rows exist, so a repaint does
    // instead of a rebuild.
    connect(deps_.tabs, &BlocBase::changed, this, [this] { refreshRows(); });
    lastState_ = deps_.history->state();
    render();
    // The history is read again each time the panel is shown (showEvent), the first time here.
    QTimer::singleShot(0, this, [this] {
        // Runs when control is back in the event loop, and not at all if the view is destroyed
        // first, as it is the timer's context object. Without a loaded workspace nothing is
        // requested.
        if (const auto id = workspaceId()) deps_.history->add(GetHistoryEvent{*id});
    });
}

void HistoryView::showEvent(QShowEvent* event) {
    Themed<QWidget>::showEvent(event);
    // The side panel keeps this view while another section is shown: the sends made meanwhile are
    // read when it comes back. A show of the whole window is not a new showing of the panel.
    if (event->spontaneous()) return;
    // The exchange gives back the old value: false at the first showing, which ends here because
    // the constructor has already queued a read, and true at each later one.
    if (!std::exchange(shownBefore_, true)) return;
    QTimer::singleShot(0, this, [this] {
        // The panel may have been hidden again before the event loop got here; then the next
        // showing does the reading.
        if (isVisible()) reload();
    });
}

// Reads the history again, through the search the panel shows if there is one.
void HistoryView::reload() {
    const auto id = workspaceId();
    if (!id) return;
    const auto* loaded = std::get_if<HistoryLoaded>(&deps_.history->state());
    // A search is repeated only when the loaded state belongs to the current workspace. After a
    // switch of workspace, or from a loading or error state, the plain history is read instead.
    if (loaded && loaded->workspaceId == *id && loaded->isSearching && loaded->searchQuery)
        deps_.history->add(SearchHistoryEvent{*id, *loaded->searchQuery});
    else
        deps_.history->add(GetHistoryEvent{*id});
}

HistoryView::~HistoryView() {
    // Closed while the view is still whole, because hiding the menu calls back into it.
    closeContextMenu();
    // A newer view may have taken the slot already; clearing it without this test would make that
    // one unreachable through the static functions.
    if (mounted() == this) mounted() = nullptr;
}

HistoryView* HistoryView::current() {
    return mounted();
}

void HistoryView::requestListFocus() {
    if (auto* view = mounted()) view->setFocus(Qt::ShortcutFocusReason);
}

bool HistoryView::hasFocusStatic() {
    return mounted() && mounted()->hasFocus();
}

// Works in window coordinates and keeps 8 pixels free at the edges. For a menu 200 wide in a
// window 600 wide, x = 500 becomes 600 - 8 - 200 = 392. In a window 150 wide the same step gives
// -58, and the clamp lifts it to 8. The inner max keeps the upper bound from falling below 8, as
// std::clamp requires low <= high.
QPoint HistoryView::menuPosition(QPoint at, QSize window) {
    int x = at.x();
    int y = at.y();
    if (x + kMenuWidth > window.width() - 8) x = window.width() - 8 - kMenuWidth;
    if (y + kMenuHeight > window.height() - 8) y = window.height() - 8 - kMenuHeight;
    x = std::clamp(x, 8, std::max(8, window.width() - kMenuWidth - 8));
    y = std::clamp(y, 8, std::max(8, window.height() - kMenuHeight - 8));
    return {x, y};
}

QMenu* HistoryView::contextMenu() const {
    return menu_.data();
}

// Knows just the rows of the latest render. An entry in a folded day has no row and gives null, so
// callers must test the result.
QWidget* HistoryView::rowOf(std::int64_t id) const {
    auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second;
}

QWidget* HistoryView::headerOf(const std::string& dateKey) const {
    auto it = headers_.find(dateKey);
    return it == headers_.end() ? nullptr : it->second;
}

std::optional<std::int64_t> HistoryView::workspaceId() const {
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state()))
        return loaded->workspace.id;
    return std::nullopt;
}

// An active tab of another type gives nothing, so neither the selection nor the cursor then has a
// tab to fall back on.
std::optional<std::int64_t> HistoryView::activeHistoryTab() const {
    const auto* tabs = deps_.tabs->tabs();
    if (!tabs) return std::nullopt;
    for (const auto& tab : *tabs)
        if (tab.isActive && tab.tabType == TabType::historyItem) return tab.sourceId;
    return std::nullopt;
}

// Two rows can be selected at once, the one whose menu is open and the one shown in the active
// tab. An empty optional equals no id, so neither source matches by accident.
bool HistoryView::isSelected(std::int64_t id) const {
    return menuTarget_ == id || activeHistoryTab() == id;
}

// The cursor takes precedence over the active tab, so once it is set the outline leaves the tab's
// row while the tint stays there.
bool HistoryView::isOutlined(std::int64_t id) const {
    const auto current = cursor_ ? cursor_ : activeHistoryTab();
    return current == id;
}

// Gives the entries in the order they stand on screen, which is the order the arrow keys follow.
// They are copies, so the result stays usable after the state is replaced.
std::vector<HistoryItemModel> HistoryView::visibleItems() const {
    std::vector<HistoryItemModel> out;
    if (const auto* loaded = std::get_if<HistoryLoaded>(&deps_.history->state()))
        for (const auto& group : loaded->groups)
            if (!collapsed_.contains(group.dateKey)) out.insert(out.end(), group.items.begin(), group.items.end());
    return out;
}

// Searches folded days too, unlike visibleItems, and gives nothing for an id that the loaded state
// no longer holds.
std::optional<HistoryItemModel> HistoryView::itemOf(std::int64_t id) const {
    if (const auto* loaded = std::get_if<HistoryLoaded>(&deps_.history->state()))
        for (const auto& group : loaded->groups)
            for (const auto& item : group.items)
                if (item.id == id) return item;
    return std::nullopt;
}

void HistoryView::refreshRows() {
    for (auto& [id, row] : rows_) row->update();
}

void HistoryView::render() {
    const auto& state = deps_.history->state();
    if (body_) {
        // The old list may hold the header or row whose press is being handled (a fold): it goes
        // once that handler is over, and leaves the view at once so that nothing finds it.
        scroll_->takeWidget();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    // Both maps hold plain pointers into the old body, so they are emptied before the builders
    // fill them again.
    rows_.clear();
    headers_.clear();
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("historyListBody"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    const auto retry = [this] {
        if (const auto id = workspaceId()) deps_.history->add(GetHistoryEvent{*id});
    };
    const QString welcomeTitle = QStringLiteral("Every Call, Captured.");
    const QString welcomeText = QStringLiteral(
        "View a chronological log of all requests and responses to retrace steps, spot issues, or clone a successful "
        "call.");
    if (std::holds_alternative<HistoryLoading>(state)) {
        auto* skeleton = new HistoryViewSkeleton(2, 3, body_);
        skeleton->setObjectName(QStringLiteral("historySkeleton"));
        column->addWidget(skeleton);
        column->addStretch(1);
    } else if (const auto* error = std::get_if<HistoryError>(&state)) {
        column->addWidget(
            buildMessage(glyph::kErrorBadge, QStringLiteral("historyError"), QStringLiteral("Error Loading History"),
                         q(error->message), QStringLiteral("Retry"), retry, body_),
            1);
    } else if (const auto* loaded = std::get_if<HistoryLoaded>(&state); loaded && !loaded->groups.empty()) {
        column->addWidget(buildList(*loaded, body_));
        column->addStretch(1);
    } else if (loaded && loaded->isSearching) {
        // Reached only without groups: loaded was declared in the condition of the branch before
        // and is still in scope, null if the state is another one. The button ends the search
        // through its own event, not through a plain read.
        column->addWidget(
            buildMessage(
                glyph::kSearch, QStringLiteral("historyNoResults"), QStringLiteral("No Results Found"),
                QStringLiteral("No history items match your search criteria. Try a different search term."),
                QStringLiteral("Show All History"),
                [this] {
                    if (const auto id = workspaceId()) deps_.history->add(ClearHistorySearchEvent{*id});
                },
                body_),
            1);
    } else {
        // Takes what is left: a loaded history without groups and outside a search, and also a
        // state that is not loading, failed or loaded.
        column->addWidget(
            buildMessage(glyph::kHistory, QStringLiteral("historyWelcome"), welcomeTitle, welcomeText, {}, {}, body_),
            1);
    }
    // Handed over last, since a scroll area expects the widget's layout to be in place by then. It
    // owns the body from here until takeWidget gives it back at the next render.
    scroll_->setWidget(body_);
}

// The name does more than identify the box: it is the prefix of the children's object names, and
// "historyError" selects the error colour for the icon. With an empty button text no button is
// made and the action goes unused.
QWidget* HistoryView::buildMessage(char32_t icon, const QString& name, const QString& title, const QString& text,
                                   const QString& button, std::function<void()> action, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 32, 20, 20);
    column->setSpacing(8);
    auto* glyphView = new GlyphView(icon, 22, box);
    glyphView->setObjectName(name + QStringLiteral("Icon"));
    glyphView->setColor(name == QStringLiteral("historyError") ? errorColor(isDarkTheme())
                                                               : theme().accentColor().normal);
    column->addWidget(glyphView, 0, Qt::AlignHCenter);
    auto* heading = new TextLabel(title, box);
    heading->setObjectName(name + QStringLiteral("Title"));
    heading->setAccessibleName(title);
    heading->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto* body = paragraph(text, AppTextStyles::fluentCaption(theme()), box);
    body->setObjectName(name + QStringLiteral("Text"));
    body->setAccessibleName(text);
    body->setAlignment(Qt::AlignHCenter);
    column->addWidget(body);
    if (!button.isEmpty()) {
        auto* b = new ButtonWidget({.text = button,
                                    .onPressed = std::move(action),
                                    .variant = ButtonVariant::secondary,
                                    .size = ButtonSize::small},
                                   box);
        b->setObjectName(name + QStringLiteral("Button"));
        b->setAccessibleName(button);
        column->addSpacing(4);
        column->addWidget(b, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

QWidget* HistoryView::buildList(const HistoryLoaded& loaded, QWidget* parent) {
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("historyList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& group : loaded.groups) {
        column->addWidget(buildHeader(group, list));
        // The header is built before this test, so a folded day keeps the one thing that can
        // unfold it; its rows are not created at all.
        if (collapsed_.contains(group.dateKey)) continue;
        for (const auto& item : group.items) column->addWidget(buildRow(item, list));
    }
    return list;
}

QWidget* HistoryView::buildHeader(const HistoryGroupModel& group, QWidget* parent) {
    // Empty questions mean that a header is never tinted as selected or outlined; it reacts to
    // hovering alone.
    auto* header = new HistoryRow({}, {}, {}, parent);
    header->selectionBar = false;
    const auto name = q(group.displayDate);
    header->setObjectName(QStringLiteral("historyGroup_") + q(group.dateKey));
    header->setAccessibleName(name);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(10, 4, 12, 4);
    layout->setSpacing(6);
    const bool collapsed = collapsed_.contains(group.dateKey);
    auto* chevron = new GlyphView(collapsed ? glyph::kChevronRight : glyph::kChevronDown, 10, header);
    chevron->setObjectName(QStringLiteral("historyGroupChevron"));
    chevron->setColor(AppTextStyles::fluentCaption(theme()).color);
    layout->addWidget(chevron);
    auto* title = new TextLabel(name, header);
    title->setObjectName(QStringLiteral("historyGroupTitle"));
    title->setAccessibleName(name);
    title->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    layout->addWidget(title, 1);
    // Counts the whole day whether it is folded or not.
    auto* pill = new CountPill(static_cast<int>(group.items.size()), header);
    pill->setObjectName(QStringLiteral("historyGroupCount"));
    layout->addWidget(pill);
    // The key is captured by value, because the group belongs to a state that may be replaced
    // before the header is clicked.
    header->onClick = [this, key = group.dateKey] { toggleGroup(key); };
    headers_[group.dateKey] = header;
    return header;
}

QWidget* HistoryView::buildRow(const HistoryItemModel& item, QWidget* parent) {
    const auto id = item.id;
    // The row gets its id and asks the view about it. The third question is about the view's
    // focus, not the row's, since the view takes the keys for the entire list.
    auto* row = new HistoryRow([this, id] { return isSelected(id); }, [this, id] { return isOutlined(id); },
                               [this] { return hasFocus(); }, parent);
    row->setObjectName(QStringLiteral("historyItem_") + QString::number(id));
    row->setAccessibleName(q(item.name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(8);
    auto* method = new MethodLabel(q(item.method), isDarkTheme(), 44, Qt::AlignRight | Qt::AlignVCenter, row);
    method->setObjectName(QStringLiteral("historyItemMethod"));
    method->setAccessibleName(q(item.method));
    layout->addWidget(method, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new TextLabel(q(item.name), row);
    name->setObjectName(QStringLiteral("historyItemName"));
    name->setAccessibleName(q(item.name));
    name->setStyle(AppTextStyles::fluentBody(theme()));
    texts->addWidget(name);
    if (!item.url.empty()) {
        auto* url = new TextLabel(q(item.url), row);
        url->setObjectName(QStringLiteral("historyItemUrl"));
        url->setAccessibleName(q(item.url));
        url->setStyle(AppTextStyles::fluentCaption(theme()));
        texts->addWidget(url);
    }
    layout->addLayout(texts, 1);
    // The entry is copied into the handler, so a click still has its data when the state has moved
    // on since the row was built.
    row->onClick = [this, item] { clickItem(item); };
    row->onContextMenu = [this, id](QPoint at) { openContextMenu(id, at); };
    rows_[id] = row;
    return row;
}

void HistoryView::toggleGroup(const std::string& dateKey) {
    // erase returns how many keys it removed: 1 means the day was folded and is now open, 0 means
    // it was open and has to be inserted. The state holder hears nothing of this, so render is
    // called directly.
    if (!collapsed_.erase(dateKey)) collapsed_.insert(dateKey);
    render();
}

void HistoryView::clickItem(const HistoryItemModel& item) {
    // Set before setFocus further down, so that focusInEvent already finds a cursor and does not
    // look for an entry of its own.
    if (cursor_ != item.id) cursor_ = item.id;
    deps_.history->add(SelectHistoryItemEvent{item.id});
    openItem(item);
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    refreshRows();
}

void HistoryView::openItem(const HistoryItemModel& item) {
    // The workspace is looked up at the moment of opening; with none loaded, a click or key still
    // moves the cursor but opens nothing.
    if (const auto id = workspaceId()) deps_.history->add(OpenHistoryItemEvent{*id, item.id, item.name});
}

void HistoryView::openContextMenu(std::int64_t id, const QPoint& globalPos) {
    // Comes first because it also resets the menu target; after the assignment below it would wipe
    // the new mark. An entry that has since left the state gets no menu.
    closeContextMenu();
    const auto item = itemOf(id);
    if (!item) return;
    menuTarget_ = id;
    refreshRows();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("historyContextMenu"));
    menu->setAccessibleName(QStringLiteral("History item actions"));
    // The menu deletes itself once closed. popup() at the end returns at once, so the rest of its
    // life runs through the signals connected here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFixedWidth(kMenuWidth);
    auto add = [&](const QString& text, char32_t icon, std::function<void()> run) {
        auto* action =
            menu->addAction(glyphIcon(icon, 14,
                                      text == QStringLiteral("Delete") ? errorColor(isDarkTheme())
                                                                       : AppTextStyles::fluentBody(theme()).color),
                            text);
        action->setObjectName(QStringLiteral("historyMenu_") + text);
        connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
            // The menu and its row mark are gone before the action starts, so they do not linger
            // while confirmDelete waits for an answer.
            closeContextMenu();
            run();
        });
    };
    add(QStringLiteral("Save Request"), glyph::kSave, [this, item = *item] { saveRequestToCollection(item); });
    add(QStringLiteral("Delete"), glyph::kDelete, [this, item = *item] { confirmDelete(item); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // Clears the mark only for the menu that is still the current one. An older menu that
        // hides late fails this test and leaves the newer menu's target alone.
        if (menu_ == menu) {
            menuTarget_.reset();
            refreshRows();
        }
    });
    menu_ = menu;
    QPoint at = globalPos;
    // menuPosition calculates inside the window while popup() expects screen coordinates, hence
    // the mapping there and back.
    if (auto* win = window()) at = win->mapToGlobal(menuPosition(win->mapFromGlobal(globalPos), win->size()));
    menu->popup(at);
}

void HistoryView::closeContextMenu() {
    if (menu_) {
        auto* menu = menu_.data();
        // Emptied before close(), because closing fires aboutToHide at once and its handler
        // compares with this pointer. The target is then reset below, also when there was no menu.
        menu_ = nullptr;
        menu->close();
    }
    menuTarget_.reset();
}

void HistoryView::confirmDelete(const HistoryItemModel& item) {
    QPointer<HistoryView> self(this);
    const auto answer = CommonDeletionDialog::show(
        this, QStringLiteral("Delete History Item"),
        QStringLiteral("Are you sure you want to delete \"") + q(item.name) + QStringLiteral("\" from history?"),
        QStringLiteral("Delete"));
    // A dialog closed without an answer gives an empty optional, which does not equal true, so
    // nothing is deleted.
    if (answer == true && self) deps_.history->add(DeleteHistoryItemEvent{item.id});
}

void HistoryView::saveRequestToCollection(const HistoryItemModel& item) {
    const auto workspace = workspaceId();
    // Without a workspace, a picker or a place to store the request, the action ends before it
    // asks anything.
    if (!workspace || !deps_.pickCollection || !deps_.collections) return;
    // An entry without a name is proposed by its method: GET becomes "GET Request".
    const std::string proposed = item.name.empty() ? item.method + " Request" : item.name;
    QPointer<HistoryView> self(this);
    try {
        const auto target = deps_.pickCollection(this, proposed, *workspace);
        // Covers both a cancelled choice and a view destroyed while the picker was open. The
        // workspace id was copied beforehand, so the request goes to the workspace that was
        // current when the action began.
        if (!target || !self) return;
        deps_.collections->createRequestInCollection(target->requestName, target->parentId, item.reconstructedRequest(),
                                                     *workspace);
        // The tree is told to read its data again once the request has been created; a failure
        // above jumps past this. The view is tested once more because deps_ belongs to it.
        if (self && deps_.tree) deps_.tree->add(GetCollectionDataEvent{*workspace, true});
    } catch (const std::exception& e) {
        // The action ends quietly; the log keeps why.
        log().warning("Saving a history entry into a collection failed",
                      {.function = "_saveRequestToCollection", .error = LogError(e)});
    }
}

void HistoryView::moveCursorTo(const HistoryItemModel& item) {
    cursor_ = item.id;
    refreshRows();
    // With margins of 0 the list scrolls just far enough to show the row, and not at all if it is
    // fully visible. An entry without a row moves the cursor but not the list.
    if (auto* row = rowOf(item.id)) scroll_->ensureWidgetVisible(row, 0, 0);
}

void HistoryView::keyPressEvent(QKeyEvent* event) {
    const auto items = visibleItems();
    // Control, Alt and the Windows key belong to the application's shortcuts.
    if (items.empty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return Themed<QWidget>::keyPressEvent(event);
    const auto current = cursor_ ? cursor_ : activeHistoryTab();
    int index = -1;
    // The index counts visible entries, so a cursor or tab inside a folded day stays at -1, like
    // having none. With ids 7, 8, 9 and the cursor on 8, index is 1 and last is 2.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (current && items[i].id == *current) index = static_cast<int>(i);
    const int last = static_cast<int>(items.size()) - 1;
    const auto at = [&](int i) { return items[static_cast<std::size_t>(i)]; };
    switch (event->key()) {
        case Qt::Key_Up:
            // From no position, Up enters at the bottom and Down at the top. At either end the
            // cursor stays where it is; it does not wrap round.
            if (index == -1)
                moveCursorTo(at(last));
            else if (index > 0)
                moveCursorTo(at(index - 1));
            break;
        case Qt::Key_Down:
            if (index == -1)
                moveCursorTo(at(0));
            else if (index < last)
                moveCursorTo(at(index + 1));
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Without a position the key does nothing, yet it is still accepted below and does not
            // travel on to the parent.
            if (index >= 0) openItem(at(index));
            break;
        case Qt::Key_Delete:
            if (index >= 0) confirmDelete(at(index));
            break;
        case Qt::Key_Home:
            moveCursorTo(at(0));
            // Making the first row visible could leave its day header above the edge, so the list
            // is also scrolled to the very top.
            scroll_->verticalScrollBar()->setValue(0);
            break;
        case Qt::Key_End:
            moveCursorTo(at(last));
            scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
            break;
        default:
            // Leaves before the accept() below, so the base class decides what happens to keys the
            // list has no use for.
            return Themed<QWidget>::keyPressEvent(event);
    }
    event->accept();
}

void HistoryView::focusInEvent(QFocusEvent* event) {
    Themed<QWidget>::focusInEvent(event);
    // Remembered for the state listener in the constructor, which puts the cursor on the first
    // entry if entries arrive after the keys did.
    keyboardFocus_ = event->reason() != Qt::MouseFocusReason;
    // The keys come in on the entry of the shown tab, or the first: its row shows where the focus
    // is and the arrows move on from it.
    if (!cursor_ && !activeHistoryTab() && event->reason() != Qt::MouseFocusReason) {
        // An empty list falls through to the plain repaint and leaves the cursor unset until
        // entries arrive.
        if (const auto items = visibleItems(); !items.empty()) return moveCursorTo(items.front());
    }
    refreshRows();
}

void HistoryView::focusOutEvent(QFocusEvent* event) {
    Themed<QWidget>::focusOutEvent(event);
    keyboardFocus_ = false;
    // The cursor lasts as long as the focus. Afterwards the outline falls back to the active tab's
    // entry, and the keys start from there when they return.
    cursor_.reset();
    refreshRows();
}

void HistoryView::onThemeChanged() {
    // Colours and fonts are fixed while the widgets are built, so a repaint would keep the old
    // ones. The folds are untouched and survive the rebuild.
    render();
}

}  // namespace tolvo
