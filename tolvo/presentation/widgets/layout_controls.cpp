/*
 * Implements a set of mostly independent, hand-painted controls: a split pane, an action menu, a
 * drop-down, a file drop zone, a sidebar row, a stepped slider and some small helpers for loading,
 * colouring and sizing. Much of the geometry is worked out twice, once for the size hint and once
 * for painting, so the numbers in both places have to change together. Choices leave through
 * callbacks. The drop-down, the sidebar row and the slider do not update their own selection or
 * value when used; their owner does that.
 */
#include "presentation/widgets/layout_controls.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/file_choosers.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

// --- ResizableWidget

class ResizableWidget::Divider : public QWidget {
public:
    // Draws the bar between the panes and turns mouse input into calls on its owner, which holds
    // the hover animation and the split ratio.
    explicit Divider(ResizableWidget* owner) : QWidget(owner), owner_(owner) {
        setCursor(Qt::SizeVerCursor);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& theme = owner_->theme();
        const double t = owner_->hoverValue();
        const QColor accent = theme.accentColor().normal;
        const QColor line = lerpColor(pick(theme.isDark(), 0xFF505050, 0xFFD0D0D0), accent, t);
        // The line grows from 1 to 2 pixels as the hover value goes from 0 to 1; past the halfway
        // point a faint halo is added around it.
        const double thickness = 1 + t;
        const QRectF bar(0, (height() - thickness) / 2, width(), thickness);
        if (t > 0.5) painter.fillRect(bar.adjusted(0, -1, 0, 1), withOpacity(accent, 0.3));
        painter.fillRect(bar, line);
    }
    void enterEvent(QEnterEvent*) override { owner_->hoverTo(true); }
    void leaveEvent(QEvent*) override { owner_->hoverTo(false); }
    // Positions are global because the divider itself moves during a drag; in its own coordinates
    // the pointer would seem to stand still or jump.
    void mousePressEvent(QMouseEvent* e) override { lastY_ = e->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const double y = e->globalPosition().y();
        owner_->dragBy(y - lastY_);
        // Each move reports only the distance since the previous one, so dragBy() can add it to
        // the ratio.
        lastY_ = y;
    }

private:
    ResizableWidget* owner_;
    double lastY_ = 0;
};

ResizableWidget::ResizableWidget(Props props, QWidget* parent) : Themed<QWidget>(parent), props_(props) {
    if (props_.topChild) props_.topChild->setParent(this);
    if (props_.bottomChild) props_.bottomChild->setParent(this);
    // Has to exist before relayout(), which places it without a null check, while either pane may
    // be missing.
    divider_ = new Divider(this);
    hover_.setStartValue(0.0);
    hover_.setEndValue(1.0);
    hover_.setDuration(150);
    connect(&hover_, &QVariantAnimation::valueChanged, divider_, [this] { divider_->update(); });
    relayout();
}

QWidget* ResizableWidget::divider() const {
    return divider_;
}

// Derives the progress from the elapsed time and applies the easing itself. After 75 of the 150
// milliseconds the raw value is 0.5 and the result 0.875. The divisor must equal the duration set
// in the constructor.
double ResizableWidget::hoverValue() const {
    const double raw = hover_.currentTime() / 150.0;
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(raw, 0.0, 1.0));
}

void ResizableWidget::hoverTo(bool hovered) {
    // Only the direction changes while the animation runs, so a pointer that leaves halfway makes
    // the highlight fade back from where it is instead of jumping.
    hover_.setDirection(hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (hover_.state() != QAbstractAnimation::Running) hover_.start();
}

void ResizableWidget::setMinimized(bool minimized) {
    props_.isMinimized = minimized;
    relayout();
}

// Splits a height into upper pane, strip and lower pane. Minimized, a height of 600 with a
// minimized height of 32 gives 568, 0 and 32. Otherwise the ratio decides, then the top minimum,
// and last the bottom minimum, which therefore wins if both cannot be met. The upper value can
// come out negative in a very small widget; relayout() raises it to zero.
ResizableWidget::Heights ResizableWidget::layoutFor(double h) const {
    if (props_.isMinimized) return {h - props_.minimizedHeight, 0, props_.minimizedHeight};
    double upper = std::max(ratio_ * h, props_.minTopHeight);
    double lower = h - upper - kStripHeight;
    if (lower < props_.minBottomHeight) {
        lower = props_.minBottomHeight;
        upper = h - props_.minBottomHeight - kStripHeight;
    }
    return {upper, kStripHeight, lower};
}

void ResizableWidget::dragBy(double dy) {
    // The height of the last layout is the base for the ratio. Returning at zero avoids a division
    // by zero before the widget has a size.
    const double h = lastHeight_;
    if (h <= 0 || props_.isMinimized) return;
    ratio_ += dy / h;
    // The limited ratio is stored, not the overshoot, so the divider follows as soon as the
    // pointer turns back. The 0.1 to 0.9 range applies only where neither pane is below its
    // minimum. At a height of 500, a move of 25 adds 0.05.
    if (ratio_ * h < props_.minTopHeight) {
        ratio_ = props_.minTopHeight / h;
    } else if ((1 - ratio_) * h - kStripHeight < props_.minBottomHeight) {
        ratio_ = (h - props_.minBottomHeight - kStripHeight) / h;
    } else {
        ratio_ = std::clamp(ratio_, 0.1, 0.9);
    }
    relayout();
}

void ResizableWidget::resizeEvent(QResizeEvent*) {
    relayout();
}

void ResizableWidget::relayout() {
    lastHeight_ = height();
    const Heights hs = layoutFor(height());
    // Below the panes' minimums the upper pane gives way first.
    const int upper = std::max(0, qRound(hs.upper));
    const int strip = qRound(hs.strip);
    if (props_.topChild) props_.topChild->setGeometry(0, 0, width(), upper);
    divider_->setGeometry(0, upper, width(), strip);
    // The strip height is zero while minimized, so the divider disappears and cannot be dragged.
    divider_->setVisible(strip > 0);
    if (props_.bottomChild) props_.bottomChild->setGeometry(0, upper + strip, width(), std::max(0, qRound(hs.lower)));
}

// --- OverlayActionsMenu

namespace {

// A full-window layer that closes the menu on any press outside the panel and passes the
// press on to what lies beneath.
class MenuOverlay : public QWidget {
public:
    MenuOverlay(QWidget* window, std::function<void()> onDismiss) : QWidget(window), onDismiss_(std::move(onDismiss)) {
        setGeometry(window->rect());
    }
    QWidget* panel = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QWidget* window = parentWidget();
        const QPoint pos = event->position().toPoint();
        // The layer must be hidden before childAt() is asked, or it would find itself. The
        // callback only schedules the layer's deletion, so the members stay valid until the
        // handler ends.
        hide();
        onDismiss_();
        // Over a bare part of the window there is no child and the press ends here. Otherwise it
        // is sent on with its position converted to the target's coordinates.
        if (QWidget* target = window->childAt(pos)) {
            QMouseEvent forwarded(QEvent::MouseButtonPress, target->mapFrom(window, pos), event->globalPosition(),
                                  event->button(), event->buttons(), event->modifiers());
            QApplication::sendEvent(target, &forwarded);
        }
    }

private:
    std::function<void()> onDismiss_;
};

class MenuEntry : public QWidget {
public:
    MenuEntry(const PopupActionItem& item, bool isDark, const TextStyle& style, int height,
              std::function<void()> onChoose, QWidget* parent)
        : QWidget(parent), item_(item), style_(style), onChoose_(std::move(onChoose)) {
        // The colour is fixed when the entry is built, which is enough because open() builds new
        // entries each time.
        color_ = item.isDestructive ? pick(isDark, 0xFFFF6B6B, 0xFFD13438) : pick(isDark, 0xFFFFFFFF, 0xFF1A1A1A);
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("menuEntry"));
        setAccessibleName(item.label);
    }
    QString label() const { return item_.label; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (underMouse()) painter.fillRect(rect().adjusted(4, 1, -4, -1), withOpacity(color_, 0.08));
        paintGlyph(painter, QRectF(12, (height() - 16) / 2.0, 16, 16), item_.icon, color_);
        style_.withColor(color_).paint(painter, QRectF(38, 0, width() - 50, height()), item_.label);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the entry chooses nothing.
        if (rect().contains(e->position().toPoint())) onChoose_();
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    PopupActionItem item_;
    TextStyle style_;
    QColor color_;
    std::function<void()> onChoose_;
};

class MenuPanel : public QWidget {
public:
    MenuPanel(bool isDark, QWidget* parent) : QWidget(parent), isDark_(isDark) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintBox(painter, QRectF(rect()), 8, pick(isDark_, 0xFF2D2D2D, 0xFFFFFFFF),
                 pick(isDark_, 0xFF505050, 0xFFE1DFDD), 0.75);
    }

private:
    bool isDark_;
};

}  // namespace

OverlayActionsMenu::OverlayActionsMenu(std::vector<PopupActionItem> actions, bool isDark, double menuWidth,
                                       double itemHeight, QWidget* parent)
    : Themed<QWidget>(parent),
      actions_(std::move(actions)),
      isDark_(isDark),
      menuWidth_(menuWidth),
      itemHeight_(itemHeight) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without actions there is no button, trigger_ stays null and the size hint is 0 by 0, so the
    // control takes no room.
    if (actions_.empty()) return;
    auto* button = new GlyphButton(glyph::kMore, 16, 4, this);
    button->setColor(pick(isDark_, 0xFF9D9D9D, 0xFF5C5C5C));
    // A glyph alone says nothing to a screen reader; a caller may name it more closely.
    button->setAccessibleName(QStringLiteral("More actions"));
    connect(button, &QAbstractButton::clicked, this, [this] { open(); });
    layout->addWidget(button);
    trigger_ = button;
}

OverlayActionsMenu::~OverlayActionsMenu() {
    // The open layer is a child of the window, not of this control, and its callbacks hold `this`;
    // it must not stay behind.
    close();
}

QSize OverlayActionsMenu::sizeHint() const {
    return trigger_ ? trigger_->sizeHint() : QSize(0, 0);
}

// Aligns the menu's right edge with the trigger's and puts it 4 below. For a 24 by 24 trigger at
// (700, 100) in an 800 by 600 window, with scale 1, three items of 36, one destructive, and width
// 180, the result is left 544, top 128 and height 129. With the trigger at y 500 the menu would
// pass the bottom margin, so it flips above, to 367.
QRect OverlayActionsMenu::menuGeometry(const QRect& trigger, const QSize& screen, double s, int n, int d,
                                       double menuWidth, double itemHeight) {
    const int w = qCeil(menuWidth * s);
    const int h = qCeil(itemHeight * s);
    int left = trigger.x() + trigger.width() - w;
    int top = trigger.y() + trigger.height() + 4;
    if (left < 8) left = 8;
    // Checked after the left margin, so in a window too narrow for both margins the right one is
    // kept.
    if (left + w > screen.width() - 8) left = screen.width() - w - 8;
    // The 12 is the panel's top and bottom padding, and the 9 is one separator with its spacing, 4
    // + 1 + 4. Both repeat what open() builds and must follow it.
    const int estimated = n * h + 12 + d * 9;
    if (top + estimated > screen.height() - 8) top = trigger.y() - estimated - 4;
    return QRect(left, top, w, estimated);
}

QWidget* OverlayActionsMenu::menuPanel() const {
    // The cast holds because open() stores nothing but a MenuOverlay in overlay_.
    return overlay_ ? static_cast<MenuOverlay*>(overlay_.data())->panel : nullptr;
}

void OverlayActionsMenu::open() {
    // At most one layer is open per control; a second call replaces the first.
    close();
    if (!trigger_ || !trigger_->isVisible() || actions_.empty()) return;
    QWidget* window = this->window();
    const QRect triggerBox(trigger_->mapTo(window, QPoint(0, 0)), trigger_->size());
    int destructive = 0;
    for (const auto& a : actions_) destructive += a.isDestructive ? 1 : 0;
    const double s = theme().fontScale();
    const QRect geometry = menuGeometry(triggerBox, window->size(), s, static_cast<int>(actions_.size()), destructive,
                                        menuWidth_, itemHeight_);
    // As a child of the window the layer covers the other widgets and is not cut off at the edges
    // of this small control.
    auto* overlay = new MenuOverlay(window, [this] { close(); });
    auto* panel = new MenuPanel(isDark_, overlay);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    const TextStyle style = AppTextStyles::fluentBody(theme());
    for (const PopupActionItem& action : actions_) {
        if (action.isDestructive) {
            column->addSpacing(4);
            auto* line = new QFrame(panel);
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            QPalette p = line->palette();
            p.setColor(QPalette::Window, pick(isDark_, 0xFF505050, 0xFFE1DFDD));
            line->setPalette(p);
            line->setObjectName(QStringLiteral("separator"));
            column->addWidget(line);
            column->addSpacing(4);
        }
        // The action is copied into the entry's callback, so the callback does not refer back to
        // the list in actions_.
        auto onTap = action.onTap;
        column->addWidget(new MenuEntry(
            action, isDark_, style, qCeil(itemHeight_ * s),
            [this, onTap] {
                // The layer goes first, so whatever the action opens is not covered by it. The
                // entry that is running this callback survives, as close() deletes later.
                close();
                if (onTap) onTap();
            },
            panel));
    }
    // The height comes from the finished layout, while the position came from the estimate. A menu
    // opened upwards touches its trigger properly only as long as the two agree.
    panel->setGeometry(geometry.x(), geometry.y(), geometry.width(), panel->sizeHint().height());
    overlay->panel = panel;
    overlay_ = overlay;
    overlay->show();
    overlay->raise();
}

void OverlayActionsMenu::close() {
    // Makes repeated calls harmless: the overlay's press handler, an entry, open() and the
    // destructor all come here.
    if (!overlay_) return;
    overlay_->hide();
    overlay_->deleteLater();
    overlay_ = nullptr;
}

// --- DropdownControl

namespace {

constexpr int kDropdownMenuMinWidth = 80;
// As wide as its longest caption, so that "Every 15 minutes" reads whole; only a caption beyond
// this ends in an ellipsis.
constexpr int kDropdownMenuMaxWidth = 480;

// One row of the drop-down's menu. It keeps a reference to the theme manager, which must therefore
// outlive the menu.
class DropdownEntry : public QWidget {
public:
    DropdownEntry(QString caption, bool current, const EnhancedThemeManager& theme, std::function<void()> onChoose)
        : caption_(std::move(caption)), current_(current), theme_(theme), onChoose_(std::move(onChoose)) {
        setFixedHeight(30);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(caption_);
        // The menu hands the keyboard to the entry it reaches with the arrow keys; the entry
        // shows it.
        setFocusPolicy(Qt::TabFocus);
    }
    // A widget entry without a size hint gets no room in its menu: the menu opened empty, an
    // invisible popup that took the next click.
    // Never wider than the menu's limit: a longer caption ends in an ellipsis.
    QSize sizeHint() const override {
        const double text = AppTextStyles::fluentBody(theme_).withWeight(500).measure(caption_).width();
        // Adds 15 on the left for the marker and 12 on the right. Text 100.2 wide gives 101 + 27 =
        // 128, and text 460 wide is cut from 487 to 480.
        return QSize(std::min(qCeil(text) + 15 + 12, kDropdownMenuMaxWidth), 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool dark = theme_.isDark();
        // The entry under the pointer or the one the arrow keys reached.
        if (underMouse() || hasFocus()) painter.fillRect(rect(), pick(dark, 0xFF383838, 0xFFF3F2F1));
        // The marker is drawn in transparent for the other entries, and the text starts at 15
        // either way, so captions line up.
        paintBox(painter, QRectF(4, (height() - 18) / 2.0, 3, 18), 1.5,
                 current_ ? theme_.accentColor().normal : QColor(Qt::transparent));
        AppTextStyles::fluentBody(theme_, pick(dark, 0xFFFFFFFF, 0xFF1A1A1A))
            .withWeight(500)
            .paint(painter, QRectF(15, 0, width() - 19, height()), caption_);
    }
    void mouseReleaseEvent(QMouseEvent*) override { onChoose_(); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            return onChoose_();
        QWidget::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QString caption_;
    bool current_;
    const EnhancedThemeManager& theme_;
    std::function<void()> onChoose_;
};

}  // namespace

// The caption and the index are stored separately, so the control can show a text that is not
// among its choices, with an index that matches no entry.
DropdownControl::DropdownControl(QStringList captions, QString currentCaption, int currentIndex,
                                 std::function<void(int)> onChanged, QWidget* parent)
    : Themed<QWidget>(parent),
      captions_(std::move(captions)),
      caption_(std::move(currentCaption)),
      current_(currentIndex),
      onChanged_(std::move(onChanged)) {
    setFixedHeight(32);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize DropdownControl::sizeHint() const {
    // As wide as its widest choice: a choice made does not resize it, and drop-downs of one list
    // stacked in a column line up whatever each shows.
    const TextStyle style = AppTextStyles::fluentBody(theme()).withWeight(500);
    // Starts from the shown caption, since that need not be one of the choices.
    double widest = style.measure(caption_).width();
    for (const QString& caption : captions_) widest = std::max(widest, style.measure(caption).width());
    // Left margin 8, gap 8, chevron 16 and right margin 8: a widest text of 90.3 gives 91 + 40 =
    // 131.
    return QSize(qCeil(widest) + 8 + 8 + 16 + 8, 32);
}

void DropdownControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = isDarkTheme();
    // The keyboard's place shows as an accent border.
    paintBox(painter, QRectF(rect()), 4, pick(dark, 0xFF383838, 0xFFFFFFFF),
             hasFocus() ? theme().accentColor().normal : pick(dark, 0xFF505050, 0xFFE1DFDD), 1);
    AppTextStyles::fluentBody(theme(), pick(dark, 0xFFFFFFFF, 0xFF1A1A1A))
        .withWeight(500)
        .paint(painter, QRectF(8, 0, width() - 8 - 8 - 16 - 4, height()), caption_);
    paintGlyph(painter, QRectF(width() - 8 - 16, (height() - 16) / 2.0, 16, 16), glyph::kChevronDown,
               pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
}

// Opens on the press, as a drop-down does: opened on the release, its menu took the next click
// for its own.
void DropdownControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Takes the focus before the menu opens, so the accent border marks the control the menu
        // belongs to.
        setFocus(Qt::MouseFocusReason);
        openMenu();
        return;
    }
    Themed<QWidget>::mousePressEvent(event);
}

void DropdownControl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Down opens the menu alone or with Alt, but Up needs Alt. Other keys go to the base class so
    // that focus movement and shortcuts keep working.
    const bool opens = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F4 ||
                       ((key == Qt::Key_Down || key == Qt::Key_Up) && (event->modifiers() & Qt::AltModifier)) ||
                       (key == Qt::Key_Down && event->modifiers() == Qt::NoModifier);
    if (!opens) return Themed<QWidget>::keyPressEvent(event);
    openMenu();
}

void DropdownControl::focusInEvent(QFocusEvent* event) {
    // The border colour depends on the focus, so a change of focus needs a repaint.
    update();
    Themed<QWidget>::focusInEvent(event);
}

void DropdownControl::focusOutEvent(QFocusEvent* event) {
    update();
    Themed<QWidget>::focusOutEvent(event);
}

void DropdownControl::setCurrentIndex(int index) {
    // An index out of range is ignored. The same index still goes through if the shown caption
    // differs from the list's, which replaces a text that was not among the choices. No callback
    // is run.
    if (index < 0 || index >= captions_.size() || (index == current_ && caption_ == captions_[index])) return;
    current_ = index;
    caption_ = captions_[index];
    updateGeometry();
    update();
}

void DropdownControl::openMenu() {
    // popup() returns at once, so the menu cannot be a local object; the previous one is dropped
    // when the next is opened.
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setAttribute(Qt::WA_TranslucentBackground);
    const bool dark = isDarkTheme();
    // The border is written with its alpha part because it is partly transparent; the background
    // needs only the plain colour name.
    menu_->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 0.75px solid %2; border-radius: 8px; }")
                             .arg(pick(dark, 0xFF2D2D2D, 0xFFFFFFFF).name(),
                                  withOpacity(pick(dark, 0xFF505050, 0xFFE1DFDD), 0.8).name(QColor::HexArgb)));
    menu_->setMinimumWidth(kDropdownMenuMinWidth);
    menu_->setMaximumWidth(kDropdownMenuMaxWidth);
    // One flag shared by all entries of this opening. A choice can arrive both from the entry's
    // widget and from the action's triggered signal, and only the first counts.
    auto chosen = std::make_shared<bool>(false);
    for (int i = 0; i < captions_.size(); ++i) {
        auto* action = new QWidgetAction(menu_);
        QMenu* menu = menu_;
        // Chosen once, by the pointer, by Enter on the entry or by the menu's own Enter.
        const auto choose = [this, menu, chosen, i] {
            if (std::exchange(*chosen, true)) return;
            // The menu closes before the callback runs, so the owner can open something else from
            // it. The caption changes only when the owner calls setCurrentIndex().
            menu->close();
            if (onChanged_) onChanged_(i);
        };
        // The action takes ownership of the entry widget, and both go with the menu.
        action->setDefaultWidget(new DropdownEntry(captions_[i], i == current_, theme(), choose));
        connect(action, &QAction::triggered, this, choose);
        menu_->addAction(action);
    }
    // 32 is the control's fixed height, so the menu starts directly below it.
    menu_->popup(mapToGlobal(QPoint(0, 32)));
    // The keys start from the current entry.
    if (current_ >= 0 && current_ < menu_->actions().size()) menu_->setActiveAction(menu_->actions().at(current_));
}

// --- FileDropZone

const QStringList& FileDropZone::importExtensions() {
    // Built once and shared by later calls. The list filters the file chooser only; dropped files
    // are not compared with it.
    static const QStringList extensions{QStringLiteral("json"),      QStringLiteral("yaml"),
                                        QStringLiteral("yml"),       QStringLiteral("tolvo"),
                                        QStringLiteral("tolvo_env"), QStringLiteral("tolvo-workspace"),
                                        QStringLiteral("har"),       QStringLiteral("txt"),
                                        QStringLiteral("curl"),      QStringLiteral("sh")};
    return extensions;
}

std::vector<PickedFile> openFilesWithPlatformDialog(QWidget* parent, const QStringList& extensions) {
    QStringList patterns;
    // Turns "json" into "*.json"; the patterns are then joined with spaces inside the brackets of
    // the filter text.
    for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
    const QStringList paths = FileChoosers::openFiles(parent, QStringLiteral("importFilesChooser"), QString(),
                                                      QStringLiteral("Import files (%1)").arg(patterns.join(u' ')));
    std::vector<PickedFile> files;
    for (const QString& path : paths) files.push_back({path, QFileInfo(path).fileName()});
    return files;
}

// An empty dialog function is replaced by the platform one, so browse() can call dialog_ without a
// check.
FileDropZone::FileDropZone(std::function<void(const std::vector<PickedFile>&)> onFilesSelected, OpenFilesDialog dialog,
                           QWidget* parent)
    : PointerControl(parent),
      onFilesSelected_(std::move(onFilesSelected)),
      dialog_(dialog ? std::move(dialog) : OpenFilesDialog(openFilesWithPlatformDialog)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
}

bool FileDropZone::activated() {
    // A disabled zone reports the activation as not handled and opens nothing.
    if (!isEnabled()) return false;
    browse();
    return true;
}

void FileDropZone::focusInEvent(QFocusEvent* event) {
    update();
    PointerControl::focusInEvent(event);
}

void FileDropZone::focusOutEvent(QFocusEvent* event) {
    update();
    PointerControl::focusOutEvent(event);
}

// Accepts all or nothing: two files dropped together with a folder or a web address give an empty
// list, which callers treat as a refusal.
std::vector<PickedFile> FileDropZone::localFiles(const QList<QUrl>& urls) {
    std::vector<PickedFile> files;
    for (const QUrl& url : urls) {
        const QFileInfo info(url.toLocalFile());
        if (!url.isLocalFile() || !info.isFile()) return {};
        files.push_back({info.absoluteFilePath(), info.fileName()});
    }
    return files;
}

void FileDropZone::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // Refuses a drag while the chooser is open, while disabled, or when the content is not purely
    // local files.
    if (picking_ || !isEnabled() || !data || !data->hasUrls() || localFiles(data->urls()).empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Remembers the verdict for dragMoveEvent(), which need not look at the files again on every
    // movement.
    dropTarget_ = true;
    update();
}

void FileDropZone::dragMoveEvent(QDragMoveEvent* event) {
    if (dropTarget_)
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileDropZone::dragLeaveEvent(QDragLeaveEvent*) {
    dropTarget_ = false;
    update();
}

void FileDropZone::dropEvent(QDropEvent* event) {
    // Cleared before any check, so the highlight also goes away when the drop is refused.
    dropTarget_ = false;
    update();
    const QMimeData* data = event->mimeData();
    // The files are read again at the drop, since they may have changed since the drag entered.
    const std::vector<PickedFile> files = data && !picking_ ? localFiles(data->urls()) : std::vector<PickedFile>{};
    if (files.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (onFilesSelected_) onFilesSelected_(files);
}

QSize FileDropZone::sizeHint() const {
    const auto& t = theme();
    const double body = AppTextStyles::fluentBodyStrong(t).measure(QStringLiteral("Ag")).height();
    const double caption = AppTextStyles::fluentCaption(t).measure(QStringLiteral("Ag")).height();
    // Adds up the column that paintEvent() draws: margin, badge, gap, title, gap, caption, gap,
    // prompt and margin. With a title line of 20 and a caption line of 16 it comes to 264. The
    // prompt line is at least 16 high for its icon.
    return QSize(420, qCeil(64 + 56 + 12 + body + 4 + caption + 12 + std::max(caption, 16.0) + 64));
}

void FileDropZone::browse() {
    // A modal chooser runs its own event loop, so a second click or key could arrive while the
    // first call is still waiting; it is dropped here.
    if (picking_) return;
    picking_ = true;
    setCursor(Qt::ArrowCursor);
    update();
    // The zone can be destroyed while the chooser is open. The guarded pointer turns null then,
    // and no member is touched afterwards.
    QPointer<FileDropZone> self(this);
    auto done = [self] {
        if (!self) return;
        self->picking_ = false;
        self->setCursor(Qt::PointingHandCursor);
        self->update();
    };
    std::vector<PickedFile> files;
    try {
        files = dialog_(this, importExtensions());
    } catch (...) {
        // Without this, an exception would leave picking_ set and the zone would refuse clicks and
        // drops from then on.
        done();
        throw;
    }
    // An empty choice is not reported. The `self` test must come first, as it protects the read of
    // onFilesSelected_.
    if (self && !files.empty() && onFilesSelected_) onFilesSelected_(files);
    // Runs after the callback, so the zone counts as busy while the files are handled. It tests
    // the pointer again, because the callback may have destroyed the zone.
    done();
}

void FileDropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto& t = theme();
    const bool dark = t.isDark();
    const QColor accent = t.accentColor().normal;
    const bool lit = hovered_ || dropTarget_;
    // A drag over the zone is shown more strongly than hovering and wins if both apply.
    const QColor fill = lit ? withOpacity(accent, dropTarget_ ? 0.1 : 0.05) : pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
    const QColor border = lit ? withOpacity(accent, dropTarget_ ? 1.0 : 0.6) : pick(dark, 0xFF606060, 0xFFB3B0AD);
    paintBox(painter, QRectF(rect()), 8, fill, border, 0.75);
    if (hasFocus()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 7, 7);
        painter.restore();
    }

    // `y` walks down the column, and its steps must match the sum in sizeHint().
    double y = 64;
    const QRectF badge(width() / 2.0 - 28, y, 56, 56);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(accent, hovered_ ? 0.15 : 0.1));
    painter.drawEllipse(badge);
    paintGlyph(painter, badge.adjusted(12, 12, -12, -12), glyph::kOpenFolder, accent);
    y += 56 + 12;
    const TextStyle strong = AppTextStyles::fluentBodyStrong(t);
    const double lineStrong = strong.measure(QStringLiteral("Ag")).height();
    strong.paint(painter, QRectF(16, y, width() - 32, lineStrong), QStringLiteral("Select files to import"),
                 Qt::AlignCenter);
    y += lineStrong + 4;
    const TextStyle caption = AppTextStyles::fluentCaption(t, pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
    const double lineCaption = caption.measure(QStringLiteral("Ag")).height();
    caption.paint(
        painter, QRectF(16, y, width() - 32, lineCaption),
        QStringLiteral("Tolvo collections, environments, and workspaces · Postman · OpenAPI · Insomnia · HAR · cURL"),
        Qt::AlignCenter);
    y += lineCaption + 12;
    // While the chooser is open, a ring takes the place of the prompt line.
    if (picking_) {
        paintProgressRing(painter, QRectF(width() / 2.0 - 7, y, 14, 14), accent, 2, 0);
        return;
    }
    const TextStyle browse = AppTextStyles::fluentCaption(t, accent).withWeight(hovered_ ? 600 : 400);
    const QString label =
        dropTarget_ ? QStringLiteral("Drop to add the files") : QStringLiteral("Drop files here or click to browse");
    const double w = browse.measure(label).width();
    // Centres the icon, the gap and the text as one group: in a zone 420 wide with text 200 wide,
    // the icon starts at 100 and the text at 120.
    const double x = (width() - (16 + 4 + w)) / 2;
    paintGlyph(painter, QRectF(x, y, 16, 16), glyph::kAdd, accent);
    browse.paint(painter, QRectF(x + 20, y, w + 2, 16), label);
}

// --- SidebarNavigationItem

SidebarNavigationItem::SidebarNavigationItem(Props props, EnhancedThemeManager& themeManager, QWidget* parent)
    : QWidget(parent), props_(std::move(props)), manager_(themeManager) {
    // The class derives from plain QWidget, so it listens to the manager itself. The manager is
    // held by reference and must outlive the item.
    connect(&manager_, &EnhancedThemeManager::changed, this, [this] {
        updateGeometry();  // its text may have grown with the zoom
        update();
    });
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QColor SidebarNavigationItem::background() const {
    const bool dark = manager_.isDark();
    // Selection wins over hovering, so a selected row does not change under the pointer.
    if (props_.selected) return withOpacity(manager_.accentColor().normal, 0.1);
    if (props_.hovered) return pick(dark, 0xFF383838, 0xFFF3F2F1);
    return AppColors::getHoverColorTransparent(dark);
}

QColor SidebarNavigationItem::contentColor() const {
    if (props_.selected) return manager_.accentColor().normal;
    return pick(manager_.isDark(), 0xFFFFFFFF, 0xFF1A1A1A);
}

QSize SidebarNavigationItem::sizeHint() const {
    // Measured in the heavier weight of the selected state, so selecting a row does not change its
    // size.
    const QSizeF text = AppTextStyles::fluentBody(manager_).withWeight(600).measure(props_.label);
    // The first three numbers add up to 40, where paintEvent() starts the label; the last 12 is
    // the right margin.
    return QSize(qCeil(12 + 16 + 12 + text.width() + 12), qCeil(std::max(16.0, text.height()) + 16));
}

void SidebarNavigationItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = manager_.isDark();
    const QColor accent = manager_.accentColor().normal;
    paintBox(painter, QRectF(rect()), 4, background(),
             props_.selected ? withOpacity(accent, 0.3) : QColor(Qt::transparent), props_.selected ? 0.75 : 0);
    const QColor icon = props_.selected ? accent : pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
    paintGlyph(painter, QRectF(12, (height() - 16) / 2.0, 16, 16), props_.icon, icon);
    AppTextStyles::fluentBody(manager_, contentColor())
        .withWeight(props_.selected ? 600 : 400)
        .paint(painter, QRectF(40, 0, width() - 52, height()), props_.label);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

void SidebarNavigationItem::keyPressEvent(QKeyEvent* event) {
    // Leaves the keypad flag out of the test, so Enter on the numeric keypad counts as a plain
    // key.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // A held key triggers the action once; its repeats are swallowed by the return below.
        if (!event->isAutoRepeat() && props_.onTap) props_.onTap();
        return;
    }
    if (plain && (key == Qt::Key_Up || key == Qt::Key_Down) && parentWidget()) {
        // The neighbours are the sibling items in the parent's child order, so that order should
        // match the one on screen. At the first or last row the focus stays put and the key is
        // still consumed: with three rows, Down on index 2 gives 3 and is ignored.
        const auto rows = parentWidget()->findChildren<SidebarNavigationItem*>(Qt::FindDirectChildrenOnly);
        const auto at = rows.indexOf(this);
        const auto next = at + (key == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && next >= 0 && next < rows.size()) rows[next]->setFocus(Qt::TabFocusReason);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SidebarNavigationItem::enterEvent(QEnterEvent*) {
    // Only reports the pointer. The background follows props_.hovered, which is not changed here.
    if (props_.onHoverEnter) props_.onHoverEnter();
}

void SidebarNavigationItem::leaveEvent(QEvent*) {
    if (props_.onHoverExit) props_.onHoverExit();
}

void SidebarNavigationItem::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on the release and only inside the item, so a press can be taken back by moving away.
    if (rect().contains(event->position().toPoint()) && props_.onTap) props_.onTap();
}

// --- HollowDotSlider

HollowDotSlider::HollowDotSlider(Props props, QWidget* parent) : QWidget(parent), props_(std::move(props)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HollowDotSlider::setValue(double value) {
    // Setting the present value does nothing, and onChanged is not called at all, so an owner may
    // call this from its own change handler without a loop.
    if (value == props_.value) return;
    props_.value = value;
    update();
}

namespace {
// The room of the text under a slider's thumb: what it needs in the caption style (which grows with
// the zoom), and never less than `least`.
QSizeF thumbLabelRoom(const QWidget* slider, const QString& text, const QSizeF& least) {
    const QSizeF needed = AppTextStyles::fluentCaption(themeManagerOf(slider)).measure(text);
    // Two spare pixels are added to the rounded-up width, and the larger of need and minimum is
    // taken for each dimension.
    return {std::max(least.width(), std::ceil(needed.width()) + 2), std::max(least.height(), needed.height())};
}
constexpr double kThumbLabelWidth = 28;
}  // namespace

QSize HollowDotSlider::sizeHint() const {
    const double label =
        props_.labelBuilder
            ? thumbLabelRoom(this, props_.labelBuilder(props_.value), {kThumbLabelWidth, props_.labelHeight}).height()
            : props_.labelHeight;
    return QSize(200, qCeil(props_.sliderHeight + label));
}

// Maps the value onto the track, which is inset by the thumb's radius at both ends so that the
// thumb stays inside. With a range of 0 to 10, value 5, radius 10 and width 220 the result is 110.
// The maximum must differ from the minimum.
double HollowDotSlider::thumbX(double w) const {
    const double p = props_.thumbRadius;
    return (props_.value - props_.min) / (props_.max - props_.min) * (w - 2 * p) + p;
}

// The reverse of thumbX(), with snapping to the nearest division, which needs `divisions` above
// zero. In the same slider with 10 divisions, x 137 gives 0.635 of the track, a raw 6.35 and the
// value 6. Points beyond the track give the minimum or maximum.
double HollowDotSlider::valueAt(double x, double w) const {
    const double p = props_.thumbRadius;
    const double t = std::clamp((x - p) / (w - 2 * p), 0.0, 1.0);
    const double raw = props_.min + t * (props_.max - props_.min);
    const double step = (props_.max - props_.min) / props_.divisions;
    double v = std::round((raw - props_.min) / step) * step + props_.min;
    v = std::clamp(v, props_.min, props_.max);
    // Rounds to two decimals, which removes binary remainders such as 0.30000000000000004 but also
    // limits how fine a step can be.
    return std::round(v * 100) / 100;
}

// Leaves out a dot whose centre lies less than one pixel from the thumb's. The list has one entry
// more than there are divisions, and paintEvent() reads it by the same index.
std::vector<bool> HollowDotSlider::visibleDots(double w) const {
    const double p = props_.thumbRadius;
    const double thumb = thumbX(w);
    std::vector<bool> out;
    for (int i = 0; i <= props_.divisions; ++i) {
        const double x = static_cast<double>(i) / props_.divisions * (w - 2 * p) + p;
        out.push_back(std::abs(x - thumb) >= 1.0);
    }
    return out;
}

void HollowDotSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double p = props_.thumbRadius;
    const double cy = props_.sliderHeight / 2;
    const double thumb = thumbX(w);
    QPen track(props_.inactiveColor, props_.trackHeight, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(track);
    painter.drawLine(QPointF(p, cy), QPointF(w - p, cy));
    track.setColor(props_.activeColor);
    painter.setPen(track);
    // The active part is drawn over the full track, then come the dots and finally the thumb, so
    // each covers what lies beneath it.
    painter.drawLine(QPointF(p, cy), QPointF(thumb, cy));
    const auto visible = visibleDots(w);
    for (int i = 0; i <= props_.divisions; ++i) {
        if (!visible[i]) continue;
        const double x = static_cast<double>(i) / props_.divisions * (w - 2 * p) + p;
        painter.setPen(Qt::NoPen);
        painter.setBrush(props_.fillColor);
        painter.drawEllipse(QPointF(x, cy), props_.dotRadius, props_.dotRadius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(x < thumb ? props_.activeColor : props_.inactiveColor, props_.dotBorderWidth));
        painter.drawEllipse(QPointF(x, cy), props_.dotRadius, props_.dotRadius);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(props_.fillColor);
    painter.drawEllipse(QPointF(thumb, cy), props_.thumbRadius, props_.thumbRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(props_.activeColor, props_.thumbBorderWidth));
    painter.drawEllipse(QPointF(thumb, cy), props_.thumbRadius, props_.thumbRadius);
    if (hasFocus()) {
        // The kit's focus indicator: a ring around the thumb.
        const double ring = props_.thumbRadius + 3;
        painter.setPen(QPen(props_.activeColor, 2));
        painter.drawEllipse(QPointF(thumb, cy), ring, ring);
    }
    if (props_.labelBuilder) {
        const QString text = props_.labelBuilder(props_.value);
        const QSizeF room = thumbLabelRoom(this, text, {kThumbLabelWidth, props_.labelHeight});
        // Centred under the thumb, kept inside the slider at either end.
        const double left = std::clamp(thumb - room.width() / 2, 0.0, std::max(0.0, w - room.width()));
        TextStyle label = AppTextStyles::fluentCaption(themeManagerOf(this));
        label.paint(painter, QRectF(left, props_.sliderHeight, room.width(), room.height()), text, Qt::AlignCenter,
                    false);
    }
}

void HollowDotSlider::mousePressEvent(QMouseEvent* event) {
    // A press anywhere moves straight to that value. The slider only reports it; the thumb moves
    // when the owner calls setValue().
    if (props_.onChanged) props_.onChanged(valueAt(event->position().x(), width()));
}

void HollowDotSlider::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && props_.onChanged)
        props_.onChanged(valueAt(event->position().x(), width()));
}

void HollowDotSlider::keyPressEvent(QKeyEvent* event) {
    // The lower limit of one division avoids a division by zero. In a range of 0 to 1 with 10
    // divisions, Right takes 0.3 to 0.4.
    const double step = (props_.max - props_.min) / std::max(1, props_.divisions);
    double target = props_.value;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            target -= step;
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            target += step;
            break;
        case Qt::Key_Home:
            target = props_.min;
            break;
        case Qt::Key_End:
            target = props_.max;
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    target = std::round(std::clamp(target, props_.min, props_.max) * 100) / 100;
    // At either end the limited target equals the present value, so nothing is reported, but the
    // key is still accepted.
    if (target != props_.value && props_.onChanged) props_.onChanged(target);
    event->accept();
}

// --- FluentLoadingIndicator

FluentLoadingIndicator::FluentLoadingIndicator(double height, QWidget* parent) : Themed<QWidget>(parent) {
    setFixedHeight(qCeil(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(1400);
    // Repeats without end; showEvent() and hideEvent() start and stop it, so a hidden indicator
    // causes no repaints.
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void FluentLoadingIndicator::showEvent(QShowEvent* event) {
    Themed<QWidget>::showEvent(event);
    animation_.start();
}

void FluentLoadingIndicator::hideEvent(QHideEvent* event) {
    Themed<QWidget>::hideEvent(event);
    animation_.stop();
}

// Gives the moving segment, a quarter of the width, for a progress from 0 to 1. At width 400 it
// goes from -100..0 through 150..250 to 400..500. It starts and ends outside the widget, so the
// jump back at the end of a loop is not seen.
std::pair<double, double> FluentLoadingIndicator::segment(double a, double w) {
    const double left = -0.25 * w + a * 1.25 * w;
    return {left, left + 0.25 * w};
}

void FluentLoadingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor accent = theme().accentColor().normal;
    painter.fillRect(rect(), withOpacity(accent, isDarkTheme() ? 0.2 : 0.15));
    const auto [left, right] = segment(animation_.currentValue().toDouble(), width());
    QLinearGradient gradient(left, 0, right, 0);
    // Both ends fade to transparent, so the segment has no hard edges.
    gradient.setColorAt(0.0, withOpacity(accent, 0));
    gradient.setColorAt(0.3, accent);
    gradient.setColorAt(0.7, accent);
    gradient.setColorAt(1.0, withOpacity(accent, 0));
    painter.fillRect(QRectF(left, 0, right - left, height()), gradient);
}

// --- MaterialWidget

MaterialWidget::MaterialWidget(QWidget* child, QWidget* parent) : Themed<QWidget>(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    onThemeChanged();
}

QPalette MaterialWidget::materialPalette() const {
    const bool dark = isDarkTheme();
    // Starts from the present palette, so roles not set below keep their colours.
    QPalette p = palette();
    const QColor text = pick(dark, 0xFFFFFFFF, 0xFF1A1A1A);
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) p.setColor(role, text);
    p.setColor(QPalette::PlaceholderText, pick(dark, 0xFFA19F9D, 0xFF8A8886));
    p.setColor(QPalette::Window, pick(dark, 0xFF202020, 0xFFF6F6F6));
    p.setColor(QPalette::Highlight, pick(dark, 0xFF4FC3F7, 0xFF0078D4));
    return p;
}

void MaterialWidget::onThemeChanged() {
    // Child widgets inherit these colours unless they set their own, which is how the content gets
    // them.
    setPalette(materialPalette());
    update();
}

// --- DividerWidget

DividerWidget::DividerWidget(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DividerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A stroke of 0.75 centred in the fixed height of 1, so it starts at 0.125.
    painter.fillRect(QRectF(0, (height() - 0.75) / 2, width(), 0.75), color_);
}

// --- AnimatedFractionallySizedBox

AnimatedFractionallySizedBox::AnimatedFractionallySizedBox(QWidget* child, double widthFactor, QWidget* parent,
                                                           int durationMs)
    : QWidget(parent), child_(child), target_(widthFactor), current_(widthFactor) {
    // The child is required and becomes owned by this box; place() uses it without a check.
    child_->setParent(this);
    animation_.setDuration(durationMs);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        current_ = v.toDouble();
        place();
    });
    place();
}

void AnimatedFractionallySizedBox::setWidthFactor(double factor) {
    // Compares with the target, not with the present width, so repeating a call during the
    // animation does not restart it.
    if (factor == target_) return;
    target_ = factor;
    // Stopped before the jump below, or a running animation would overwrite the new width with its
    // next step.
    animation_.stop();
    if (!isVisible()) {
        current_ = factor;
        place();
        return;
    }
    // Starts from the width reached so far, so a change of direction midway is smooth.
    animation_.setStartValue(current_);
    animation_.setEndValue(factor);
    animation_.start();
}

void AnimatedFractionallySizedBox::resizeEvent(QResizeEvent*) {
    place();
}

void AnimatedFractionallySizedBox::place() {
    const int w = target_ == 0.0 && current_ == 0.0 ? 0 : qRound(current_ * width());
    child_->setGeometry(0, 0, w, height());
    // A child with no width is hidden, which also takes it out of keyboard focus. A factor of 0.5
    // in a box 301 wide gives 151.
    child_->setVisible(w > 0);
}

}  // namespace tolvo
