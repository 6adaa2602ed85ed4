/*
 * Shows a list of entries as a menu on a child widget of the window, so staying in view and
 * closing on outside presses are handled by hand. The constructor builds the rows, sizes and
 * places the panel, installs event filters and takes the focus. Hovering and the arrow keys move
 * the same current row, and a tap, Enter or Space leads to `choose`. A chosen row, Escape and an
 * outside press all end in `close`, which tells the owner at most once and puts off the deletion.
 */
#include "presentation/tree/collection_tree_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/fluent_theme.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

namespace {

constexpr int kBaseWidth = 160;
constexpr int kBaseRowHeight = 34;
// Room around the panel for its shadow, which falls mostly below it.
const QMargins kShadowRoom(8, 4, 8, 12);

QColor lineColor(bool dark) {
    return pick(dark, 0xFF505050, 0xFFE1DFDD);
}

// The line between groups of rows.
class MenuDivider : public Themed<QWidget> {
public:
    explicit MenuDivider(QWidget* parent) : Themed<QWidget>(parent) {
        setObjectName(QStringLiteral("treeMenuDivider"));
        setAccessibleName(QStringLiteral("Divider"));
        setFixedHeight(CollectionTreeMenu::kDividerHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(8, height() / 2, width() - 16, 1), lineColor(isDarkTheme()));
    }
};

}  // namespace

// ---------------------------------------------------------------- a row

FluentMenuItem::FluentMenuItem(QString label, char32_t glyph, bool destructive, int rowHeight,
                               std::function<void()> onTap, QWidget* parent, QString keys)
    : PointerControl(parent),
      label_(std::move(label)),
      keys_(std::move(keys)),
      glyph_(glyph),
      destructive_(destructive),
      onTap_(std::move(onTap)) {
    // The name is the label without its spaces: "Add Folder" gives "treeMenu_AddFolder", which is
    // what `CollectionTreeMenu::item` compares with. The removal works on a copy, so the shown
    // label keeps its spaces.
    setObjectName(QStringLiteral("treeMenu_") + QString(label_).remove(QLatin1Char(' ')));
    setAccessibleName(label_);
    setFixedHeight(rowHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void FluentMenuItem::setCurrent(bool current) {
    if (current_ == current) return;
    current_ = current;
    update();
}

QColor FluentMenuItem::color() const {
    const bool dark = isDarkTheme();
    if (destructive_) return pick(dark, 0xFFFF6B6B, 0xFFD13438);
    return AppTextStyles::fluentBody(theme()).color;
}

void FluentMenuItem::trigger() {
    if (onTap_) onTap_();
}

void FluentMenuItem::hoverChanged() {
    update();
    // Only entering a row reports it. Leaving does not clear the menu's current row, so the arrow
    // keys go on from the row last hovered.
    if (isHovered() && onHovered) onHovered();
}

namespace {

// The glyph is painted from 12 to 28, which leaves 12 pixels before the label.
constexpr int kLabelLeft = 40;
constexpr int kKeysGap = 24;
constexpr int kRightPadding = 12;

TextStyle keysStyle(const EnhancedThemeManager& theme, bool dark) {
    return AppTextStyles::fluentCaption(theme, pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
}

}  // namespace

// Adds up the same parts that `paintEvent` lays out, so the two must change together. A label 90
// wide with keys 50 wide needs 40 + 90 + 24 + 50 + 12 = 216; without keys the gap goes too, which
// gives 142.
int FluentMenuItem::naturalWidth() const {
    const double label = AppTextStyles::fluentBody(theme()).measure(label_).width();
    const double keys = keys_.isEmpty() ? 0 : kKeysGap + keysStyle(theme(), isDarkTheme()).measure(keys_).width();
    return qCeil(kLabelLeft + label + keys + kRightPadding);
}

void FluentMenuItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color();
    if (isHighlighted()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(ink, 0.08));
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 4, 4);
    }
    // The menu's keyboard choice stands out as clearly as a focused button.
    if (current_)
        paintCurrentItemMark(painter, QRectF(rect()).adjusted(4, 1, -4, -1), 4, theme().accentColor().normal,
                             isDarkTheme());
    paintGlyph(painter, QRectF(12, (height() - 16) / 2.0, 16, 16), glyph_, ink);
    double keysWidth = 0;
    if (!keys_.isEmpty()) {
        const TextStyle keys = keysStyle(theme(), isDarkTheme());
        keysWidth = qCeil(keys.measure(keys_).width());
        keys.paint(painter, QRectF(width() - kRightPadding - keysWidth, 0, keysWidth, height()), keys_,
                   Qt::AlignRight | Qt::AlignVCenter);
        // From here on the value is the space taken from the label, gap included. In a row 216
        // wide with keys of 50, the keys start at 154 and the label keeps 216 - 40 - 12 - 74 = 90.
        keysWidth += kKeysGap;
    }
    AppTextStyles::fluentBody(theme(), ink)
        .paint(painter, QRectF(kLabelLeft, 0, width() - kLabelLeft - kRightPadding - keysWidth, height()), label_);
}

// ---------------------------------------------------------------- the menu

CollectionTreeMenu::Metrics CollectionTreeMenu::metrics(double scale, int rows, int dividers) {
    Metrics m;
    // Sizes are rounded up to whole pixels: a scale of 1.25 gives a width of 200 and rows of 43,
    // from 42.5. The height is built from the rounded row height, so it matches the rows as they
    // are laid out.
    m.width = qCeil(kBaseWidth * scale);
    m.rowHeight = qCeil(kBaseRowHeight * scale);
    m.height = rows * m.rowHeight + 2 * kPadding + dividers * kDividerHeight;
    return m;
}

// Takes the wished top-left corner of the panel in the window's coordinates. A menu 200 wide asked
// for at x = 700 in a window 800 wide moves to 600 less `kMargin`; a corner too far left or up
// moves in to the margin.
QPoint CollectionTreeMenu::constrainOffset(QPoint at, QSize menu, QSize window) {
    int x = at.x();
    int y = at.y();
    if (x + menu.width() > window.width() - kMargin) x = window.width() - kMargin - menu.width();
    if (y + menu.height() > window.height() - kMargin) y = window.height() - kMargin - menu.height();
    // A window smaller than the menu keeps its top-left corner in view.
    x = std::max(kMargin, std::min(x, window.width() - menu.width() - kMargin));
    y = std::max(kMargin, std::min(y, window.height() - menu.height() - kMargin));
    return {x, y};
}

CollectionTreeMenu::CollectionTreeMenu(QWidget* window, QPoint at, std::vector<Entry> entries, double scale,
                                       std::function<void()> onClosed)
    : Themed<QWidget>(window), window_(window), at_(at), entries_(std::move(entries)), onClosed_(std::move(onClosed)) {
    setObjectName(QStringLiteral("collectionTreeMenu"));
    setAccessibleName(QStringLiteral("Node actions"));
    setFocusPolicy(Qt::StrongFocus);
    const auto divides = [this](std::size_t i) {
        // The first row never gets a divider, even when it starts a group or is "Delete".
        return i > 0 && (entries_[i].startsGroup || entries_[i].label == QStringLiteral("Delete"));
    };
    int dividers = 0;
    // Counts with the same test that inserts the dividers below, so the computed height agrees
    // with the column.
    for (std::size_t i = 0; i < entries_.size(); ++i) dividers += divides(i) ? 1 : 0;
    metrics_ = metrics(scale, static_cast<int>(entries_.size()), dividers);
    shownRowHeight_ = metrics_.rowHeight;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowRoom.left(), kShadowRoom.top() + kPadding, kShadowRoom.right(),
                               kShadowRoom.bottom() + kPadding);
    column->setSpacing(0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // The exact text "Delete" decides both the warning colour and the divider, so changing
        // that label loses both.
        const bool destructive = entries_[i].label == QStringLiteral("Delete");
        if (divides(i)) column->addWidget(new MenuDivider(this));
        const int index = static_cast<int>(i);
        auto* item = new FluentMenuItem(
            entries_[i].label, entries_[i].glyph, destructive, metrics_.rowHeight, [this, index] { choose(index); },
            this, entries_[i].keys);
        item->onHovered = [this, index] { setCurrent(index); };
        column->addWidget(item);
        items_.push_back(item);
        // The scaled base width is only a minimum; the widest row can raise it. This has to be
        // finished before `place` uses the width.
        metrics_.width = std::max(metrics_.width, item->naturalWidth());
    }
    place();
    // The application filter sees presses on widgets outside the menu too, which closing on an
    // outside press depends on.
    qApp->installEventFilter(this);
    window->installEventFilter(this);
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

CollectionTreeMenu::~CollectionTreeMenu() {
    // Covers a menu destroyed without `close`, for example along with its window. Removing a
    // filter that is already gone does nothing.
    qApp->removeEventFilter(this);
}

FluentMenuItem* CollectionTreeMenu::item(const QString& objectName) const {
    for (auto* item : items_)
        if (item->objectName() == objectName) return item;
    return nullptr;
}

QStringList CollectionTreeMenu::labels() const {
    QStringList out;
    for (const auto* item : items_) out << item->label();
    return out;
}

QRect CollectionTreeMenu::panelRect() const {
    // In the window's coordinates, as `geometry()` is relative to the parent, and without the room
    // for the shadow.
    return geometry().marginsRemoved(kShadowRoom);
}

void CollectionTreeMenu::place() {
    if (!window_) return;
    // In a window too short for the menu at its text size the rows close up, down to a little
    // more than a line each, so that every entry down to "Delete" stays in the window.
    const int rows = static_cast<int>(items_.size());
    if (rows > 0) {
        // What the rows do not use: padding and dividers. It is worked out from the row height now
        // shown, not the full one, so it stays the same over repeated calls.
        const int fixed = metrics_.height - rows * shownRowHeight_;
        const int room = (window_->height() - 2 * kMargin - fixed) / rows;
        const int tightest = qCeil(metrics_.rowHeight * 0.65);
        // With full rows of 34 the tightest is 23, from 22.1. If 8 rows have 200 pixels to share,
        // each gets 25; with 160 they would get 20 and are held at 23. The full height stays in
        // `metrics_.rowHeight`, so the rows open up again when the window grows.
        const int row = std::clamp(room, tightest, metrics_.rowHeight);
        if (row != shownRowHeight_) {
            shownRowHeight_ = row;
            for (auto* item : items_) item->setFixedHeight(row);
            metrics_.height = fixed + rows * row;
        }
    }
    const QSize panel(metrics_.width, metrics_.height);
    // Only the panel is kept within the margins; the shadow room is added afterwards and may reach
    // into them.
    setGeometry(QRect(constrainOffset(at_, panel, window_->size()), panel).marginsAdded(kShadowRoom));
}

void CollectionTreeMenu::close() {
    if (closed_) return;
    // Set before the owner's callback runs, so that a nested call to `close` returns at once.
    closed_ = true;
    qApp->removeEventFilter(this);
    if (window_) window_->removeEventFilter(this);
    // The owner takes the focus back before the panel goes, so that it does not pass to
    // whatever control comes next in the window.
    if (auto done = std::move(onClosed_)) done();
    hide();
    // `close` can be running inside a row's tap or this menu's own event filter, so the object has
    // to live until control is back in the event loop.
    deleteLater();
}

void CollectionTreeMenu::abandon() {
    // Dropping the callback first ends the menu without calling back into the owner.
    onClosed_ = {};
    close();
}

void CollectionTreeMenu::choose(int index) {
    // Deletion is deferred, so a row can still report a tap after closing; `closed_` keeps a
    // second action from running.
    if (closed_ || index < 0 || index >= static_cast<int>(entries_.size())) return;
    // The action may end the menu's owner, so the menu is closed first and not touched after.
    auto action = entries_[static_cast<std::size_t>(index)].action;
    close();
    if (action) action();
}

// An index outside the rows, such as -1, leaves no row marked.
void CollectionTreeMenu::setCurrent(int index) {
    if (current_ >= 0 && current_ < static_cast<int>(items_.size()))
        items_[static_cast<std::size_t>(current_)]->setCurrent(false);
    current_ = index;
    if (current_ >= 0 && current_ < static_cast<int>(items_.size()))
        items_[static_cast<std::size_t>(current_)]->setCurrent(true);
}

bool CollectionTreeMenu::insidePanel(const QPoint& globalPos) const {
    // Compares in global coordinates, because the press may have been delivered to a child with
    // coordinates of its own.
    return QRect(mapToGlobal(QPoint(kShadowRoom.left(), kShadowRoom.top())), panelRect().size()).contains(globalPos);
}

bool CollectionTreeMenu::eventFilter(QObject* watched, QEvent* event) {
    if (closed_) return false;
    if (watched == window_ && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // Qt hands a press to the native window object before the widget under the pointer. That
    // object is not a widget and is passed over, so the decision waits for the widget's own
    // delivery.
    if (!target) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (target == this || isAncestorOf(target)) {
        // A press on the panel is the menu's own; one on the shadow around it is outside.
        if (insidePanel(global)) return false;
        // The owner's callback in `close` may destroy the window, so a guarded pointer on the
        // stack is tested afterwards instead of a member.
        QPointer<QWidget> window = window_;
        // This has to come before `childAt`, which skips hidden widgets: once the menu is hidden,
        // the search finds the control under the shadow.
        close();
        if (window)
            if (QWidget* beneath = window->childAt(window->mapFromGlobal(global)); beneath && beneath != this) {
                // The position is mapped anew, since the receiving widget expects it in its own
                // coordinates.
                QMouseEvent forwarded(mouse->type(), beneath->mapFromGlobal(global), mouse->globalPosition(),
                                      mouse->button(), mouse->buttons(), mouse->modifiers());
                QApplication::sendEvent(beneath, &forwarded);
            }
        // Swallows the original press, which was aimed at the menu; the control beneath has had
        // its own copy.
        return true;
    }
    // Anywhere else the menu closes and the press goes on to its target.
    close();
    return false;
}

void CollectionTreeMenu::mousePressEvent(QMouseEvent* event) {
    // A press on the padding or a divider would otherwise pass on to the parent widget, as an
    // ignored mouse event does in Qt.
    event->accept();
}

void CollectionTreeMenu::keyPressEvent(QKeyEvent* event) {
    const int count = static_cast<int>(items_.size());
    switch (event->key()) {
        case Qt::Key_Escape:
            close();
            return;
        case Qt::Key_Down:
            // With no current row Down takes the first one, and it wraps at the end: with 5 rows,
            // index 4 goes to (4 + 1) % 5 = 0. Up mirrors this, going to 4 from index 0 or from no
            // row.
            if (count > 0) setCurrent(current_ < 0 ? 0 : (current_ + 1) % count);
            return;
        case Qt::Key_Up:
            if (count > 0) setCurrent(current_ <= 0 ? count - 1 : current_ - 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Without a current row the key is used up but nothing is chosen and the menu stays
            // open.
            if (current_ >= 0) choose(current_);
            return;
        default:
            // While the menu is open the keys are its own.
            event->accept();
    }
}

void CollectionTreeMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const FluentTheme look = generateFluentTheme(theme(), isDarkTheme());
    // The box is inset by the shadow room because a widget cannot paint outside its own rectangle;
    // the shadow is drawn in that border.
    paintBox(painter, QRectF(rect().marginsRemoved(kShadowRoom)), 8, look.cardColor, lineColor(look.dark), 1,
             BoxShadow{look.shadowColor, {0, 4}, 12});
}

}  // namespace tolvo
