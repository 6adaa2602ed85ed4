/*
 * Builds and drives the popup card that a context picker fills. A subclass's render calls
 * beginCard, adds rows, pushes an action for each and ends with endCard, which measures the
 * result. The index in focused_ ties the parts together: rows_ gives the widget to mark and
 * actions_ what Return or Space runs, so both must be filled under one numbering. Mouse taps go
 * through the row's own onTap instead. A rebuild replaces the whole body, while focused_ lives on
 * in the card.
 */
#include "presentation/context_selector/picker_parts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/context_selector/flyout_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {

// `focused` is asked at paint time rather than stored as a flag, so moving the keyboard choice
// needs only a repaint of the rows. WA_Hover makes Qt send the HoverEnter and HoverLeave events
// that event() turns into repaints.
PickerRow::PickerRow(bool active, std::function<bool()> focused, QWidget* parent)
    : Themed<QWidget>(parent), active_(active), focused_(std::move(focused)) {
    setAttribute(Qt::WA_Hover, true);
    setMinimumHeight(40);
    setCursor(Qt::PointingHandCursor);
}

void PickerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
    p.setPen(Qt::NoPen);
    if (active_) {
        QColor fill = theme().accentColor().normal;
        fill.setAlphaF(0.1);
        p.setBrush(fill);
        p.drawRoundedRect(box, 4, 4);
    }
    const bool current = focused_ && focused_();
    if (interactive && (pressed_ || underMouse() || current)) {
        p.setBrush(isDarkTheme() ? QColor(255, 255, 255, pressed_ ? 10 : 18) : QColor(0, 0, 0, pressed_ ? 8 : 14));
        p.drawRoundedRect(box, 4, 4);
    }
    // The picker's keyboard choice stands out as clearly as a focused button.
    if (interactive && current) paintCurrentItemMark(p, box, 4, theme().accentColor().normal, isDarkTheme());
}

void PickerRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !interactive) return e->ignore();
    pressed_ = true;
    update();
}

void PickerRow::mouseReleaseEvent(QMouseEvent* e) {
    // The tap is decided before pressed_ is cleared, and a release outside the row cancels it.
    // onTap runs last because it may rebuild the card and retire this row; no member is touched
    // after it.
    const bool tap = pressed_ && rect().contains(e->position().toPoint());
    pressed_ = false;
    update();
    if (tap && onTap) onTap();
}

bool PickerRow::event(QEvent* e) {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return Themed<QWidget>::event(e);
}

void retireBody(QWidget* body, QWidget* owner) {
    if (!body) return;
    body->hide();
    if (body->parentWidget() != owner) body->setParent(owner);
    body->deleteLater();
}

// The reading with milliseconds is tried first, then the plain one. A text for one second past the
// epoch with a Z suffix gives 1000; a text without an offset is taken as local time.
std::optional<std::int64_t> readIsoTime(const std::string& text) {
    const auto iso = QString::fromStdString(text);
    auto t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(iso, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t.toMSecsSinceEpoch();
}

// The order of the tests sets which fact wins: a list both stale and refreshing reads
// "Syncing...", and a stale one hides its age even when it has one.
QString syncNoteOf(const ListSyncFacts& facts, const QString& agePrefix) {
    if (facts.stale && !facts.refreshing) return QStringLiteral("Offline");
    if (facts.refreshing) return QStringLiteral("Syncing...");
    if (!facts.lastUpdated) return QStringLiteral("Not synced");
    return agePrefix + *facts.lastUpdated;
}

// render() is not called here, since a subclass's override cannot be reached while its base is
// being built; the subclass makes the first call itself. The one pixel margins come back in
// endCard as part of the card's height.
ContextListPicker::ContextListPicker(std::function<void()> onDismiss, int width, QWidget* parent)
    : Themed<QWidget>(parent), onDismiss_(std::move(onDismiss)) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(zoomedLength(theme(), width));
    setMaximumHeight(kMaxHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
}

QWidget* ContextListPicker::rowOf(int index) const {
    const auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second;
}

void ContextListPicker::dismiss() {
    if (onDismiss_) onDismiss_();
}

void ContextListPicker::rebuild() {
    render();
}

// A zero timer fires on a later pass of the event loop, after the current handler has unwound. Qt
// drops the call if `context` is destroyed first, so work meant to outlast the picker needs
// another object as its context.
void ContextListPicker::afterFrame(QObject* context, std::function<void()> work) {
    QTimer::singleShot(0, context, std::move(work));
}

// The old body is retired and rows_ emptied, so that no lookup reaches a row about to be deleted.
// actions_ is emptied too, so a render must push its actions after this call. The new list area is
// only created here; the subclass puts it into column() at the place it wants.
void ContextListPicker::beginCard() {
    if (body_) layout()->removeWidget(body_);
    retireBody(body_, this);
    rows_.clear();
    actions_.clear();
    body_ = new QWidget(this);
    body_->setObjectName(objectName() + QStringLiteral("Body"));
    layout()->addWidget(body_);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(4, 6, 4, 4);
    column_->setSpacing(0);
    list_ = new QScrollArea(body_);
    list_->setObjectName(objectName() + QStringLiteral("List"));
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    // Keys must stay with the card, whose keyPressEvent moves the choice; a focused scroll area
    // would use the arrows for scrolling.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setObjectName(objectName() + QStringLiteral("ListBody"));
    listColumn_ = new QVBoxLayout(inner);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(0);
    list_->setWidget(inner);
    inner->setAutoFillBackground(false);  // the card shows through; setWidget turned it on
}

void ContextListPicker::endCard() {
    listColumn_->addStretch(1);
    auto* inner = list_->widget();
    inner->adjustSize();
    // Content of 30 pixels still gets 52, and content of 320 gets 200, the rest being reached by
    // scrolling.
    list_->setFixedHeight(std::clamp(inner->sizeHint().height(), kListMin, kListMax));
    body_->adjustSize();
    // The 2 is the outer layout's top and bottom margin. setFixedHeight replaces the maximum set
    // in the constructor, so kMaxHeight has to be applied again here: a hint of 300 gives 302, one
    // of 520 gives 500.
    setFixedHeight(std::min(kMaxHeight, body_->sizeHint().height() + 2));
    // The new card may have fewer items: a choice of 6 among 5 items becomes 4. The inner max
    // keeps the upper bound at 0 for an empty card, as std::clamp needs its bounds in order.
    focused_ = std::clamp(focused_, 0, std::max(0, itemCount() - 1));
}

void ContextListPicker::addDivider(QVBoxLayout* into) {
    auto* divider = new QWidget(body_);
    divider->setObjectName(QStringLiteral("pickerDivider"));
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(isDarkTheme() ? QStringLiteral("background: rgba(255,255,255,0.08);")
                                         : QStringLiteral("background: rgba(0,0,0,0.08);"));
    into->addSpacing(4);
    into->addWidget(divider);
    into->addSpacing(4);
}

void ContextListPicker::addTitleLine(const QString& title, const ListSyncFacts& facts, const QString& agePrefix) {
    auto* line = new QWidget(body_);
    line->setObjectName(QStringLiteral("pickerTitleLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(10, 2, 10, 4);
    row->setSpacing(6);
    auto* heading = new TextLabel(title, line);
    heading->setObjectName(QStringLiteral("pickerTitle"));
    heading->setAccessibleName(title);
    auto style = AppTextStyles::fluentMicro(theme());
    style.weight = QFont::DemiBold;
    heading->setStyle(style);
    row->addWidget(heading, 1);
    const QString note = syncNoteOf(facts, agePrefix);
    // The warning look follows the note's text, so changing that word in syncNoteOf means changing
    // it here as well.
    const bool offline = note == QStringLiteral("Offline");
    const QColor noteColor = offline ? QColor(0xF7, 0xB5, 0x00) : flyout::secondaryGrey(isDarkTheme());
    if (facts.refreshing && !offline) {
        row->addWidget(new ProgressRing(12, line));
    } else if (offline || facts.lastUpdated) {
        auto* icon = new GlyphView(offline ? glyph::kWarning : glyph::kClock, 12, line);
        icon->setColor(noteColor);
        row->addWidget(icon);
    }
    auto* text = new TextLabel(note, line);
    text->setObjectName(QStringLiteral("pickerSyncNote"));
    text->setAccessibleName(note);
    auto caption = AppTextStyles::fluentCaption(theme());
    caption.color = noteColor;
    text->setStyle(caption);
    row->addWidget(text);
    column_->addWidget(line);
}

// The block goes into the scrolling column, so it counts towards the list height that endCard
// measures. `loading` wins over `icon`, and an icon of 0 leaves only text, with the title in the
// caption style.
void ContextListPicker::addEmptyBlock(char32_t icon, const QString& title, const QString& hint, bool loading) {
    auto* box = new QWidget(list_->widget());
    box->setObjectName(loading ? QStringLiteral("pickerLoading") : QStringLiteral("pickerEmpty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    const auto caption = AppTextStyles::fluentCaption(theme());
    if (loading) {
        column->addWidget(new ProgressRing(20, box), 0, Qt::AlignHCenter);
    } else if (icon) {
        auto* glyphView = new GlyphView(icon, 28, box);
        glyphView->setColor(flyout::secondaryGrey(isDarkTheme()));
        column->addWidget(glyphView, 0, Qt::AlignHCenter);
    }
    auto* heading = new TextLabel(title, box);
    heading->setObjectName(QStringLiteral("pickerEmptyTitle"));
    heading->setAccessibleName(title);
    heading->setStyle(loading || !icon ? caption : AppTextStyles::fluentBodyStrong(theme()));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    if (!hint.isEmpty()) {
        auto* text = new TextLabel(hint, box);
        text->setAccessibleName(hint);
        text->setStyle(caption);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
    }
    listColumn_->addWidget(box);
}

// Registers the row under spec.index but leaves actions_ alone: the caller pushes the keyboard
// action at the same position, or Return would run a different item than the one marked.
PickerRow* ContextListPicker::addRow(QVBoxLayout* into, const RowSpec& spec, const std::vector<QWidget*>& trailing) {
    const int index = spec.index;
    // The parent also tells moveFocus what kind of row this is: only rows directly under the
    // list's widget are scrolled into view.
    auto* row = new PickerRow(
        spec.active, [this, index] { return focused_ == index; }, into == listColumn_ ? list_->widget() : body_);
    row->setObjectName(spec.objectName);
    row->setAccessibleName(spec.title);
    row->interactive = spec.interactive;
    row->onTap = spec.onTap;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 10, 4);
    layout->setSpacing(8);
    auto* slot = new QWidget(row);
    slot->setFixedSize(20, 20);
    if (spec.active) {
        auto* check = new GlyphView(glyph::kCheckMark, 12, slot);
        check->setObjectName(QStringLiteral("pickerCheck"));
        check->setColor(theme().accentColor().normal);
        check->setGeometry(4, 4, 12, 12);
    }
    layout->addWidget(slot);
    auto* icon = new GlyphView(spec.icon, 16, row);
    icon->setColor(spec.active ? theme().accentColor().normal : spec.iconColor);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new TextLabel(spec.title, row);
    name->setObjectName(QStringLiteral("pickerRowTitle"));
    name->setAccessibleName(spec.title);
    name->setStyle(AppTextStyles::fluentBody(theme()));
    texts->addWidget(name);
    if (!spec.subtitle.isEmpty()) {
        auto* sub = new TextLabel(spec.subtitle, row);
        sub->setObjectName(QStringLiteral("pickerRowSubtitle"));
        sub->setAccessibleName(spec.subtitle);
        sub->setStyle(AppTextStyles::fluentCaption(theme()));
        texts->addWidget(sub);
    }
    layout->addLayout(texts, 1);
    // Trailing widgets may come without a parent; from here the row owns them, and they are
    // deleted with the old body.
    for (auto* w : trailing) {
        w->setParent(row);
        layout->addWidget(w);
    }
    into->addWidget(row);
    rows_[index] = row;
    return row;
}

// The row goes into the lower column, outside the scrolling list. A disabled one still enters
// rows_ under its number, but it paints neither shade nor mark.
PickerRow* ContextListPicker::addActionRow(int index, char32_t icon, const QString& label, bool enabled,
                                           const QString& objectName, std::function<void()> onTap) {
    const QColor color = enabled ? theme().accentColor().normal : flyout::secondaryGrey(isDarkTheme());
    auto* row = new PickerRow(
        false, [this, index] { return focused_ == index; }, body_);
    row->setObjectName(objectName);
    row->setAccessibleName(label);
    row->setMinimumHeight(34);
    row->interactive = enabled;
    row->setEnabled(enabled);
    row->onTap = std::move(onTap);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 10, 4);
    layout->setSpacing(8);
    auto* glyphView = new GlyphView(icon, 14, row);
    glyphView->setColor(color);
    layout->addWidget(glyphView);
    auto* text = new TextLabel(label, row);
    text->setAccessibleName(label);
    auto style = AppTextStyles::fluentBody(theme());
    style.color = color;
    style.weight = QFont::Medium;
    text->setStyle(style);
    layout->addWidget(text, 1);
    column_->addWidget(row);
    rows_[index] = row;
    return row;
}

// `step` wraps round in both directions. The remainder keeps the sign of the dividend, so from 0
// with 5 items a step of -1 gives -1 % 5 = -1, then (-1 + 5) % 5 = 4. The count must not be 0,
// which keyPressEvent rules out before calling.
void ContextListPicker::moveFocus(int step) {
    const int count = itemCount();
    focused_ = ((focused_ + step) % count + count) % count;
    for (const auto& [index, row] : rows_) row->update();
    // Only list rows scroll, and only forward: a row above the visible part stays where it is.
    auto* row = rowOf(focused_);
    if (!row || row->parentWidget() != list_->widget()) return;
    // Both edges are in the coordinates of the list's content. A row ending at 240 with 200
    // visible and the bar at 0 moves the bar to 40, which just brings its lower edge in.
    const int bottom = row->y() + row->height();
    auto* bar = list_->verticalScrollBar();
    const int visibleBottom = bar->value() + list_->viewport()->height();
    if (bottom > visibleBottom) bar->setValue(bar->value() + bottom - visibleBottom);
}

void ContextListPicker::keyPressEvent(QKeyEvent* event) {
    // Without items even Escape is passed on, and moveFocus is spared a division by zero.
    if (itemCount() == 0) return Themed<QWidget>::keyPressEvent(event);
    switch (event->key()) {
        case Qt::Key_Down:
            moveFocus(1);
            break;
        case Qt::Key_Up:
            moveFocus(-1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Space:
            // The keypad's Enter is left to the flyout.
            if (event->key() == Qt::Key_Return && (event->modifiers() & Qt::KeypadModifier))
                return Themed<QWidget>::keyPressEvent(event);
            if (focused_ >= 0 && focused_ < itemCount()) {
                // The action may close the picker: run it from a copy.
                auto action = actions_[static_cast<std::size_t>(focused_)];
                if (action) action();
            }
            break;
        case Qt::Key_Escape:
            dismiss();
            break;
        default:
            return Themed<QWidget>::keyPressEvent(event);
    }
    event->accept();
}

void ContextListPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    flyout::paintCard(p, rect(), isDarkTheme());
}

}  // namespace tolvo
