/*
 * Paints the loading screen in a single pass and turns its ring with a widget timer, and supplies
 * the caption buttons of a custom title bar. The kind given at construction decides sizes, status
 * text and where colours come from; a tick advances the angle and asks for a repaint, and the
 * timer runs only between a show and a hide event. WindowButtons filters its window's events: a
 * click only requests a new state, and the middle button's glyph follows once the window reports
 * the change.
 */
#include "presentation/home/loading_screens.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QWindow>

#include "core/theme/platform_brightness.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"

namespace tolvo {

namespace {

constexpr quint32 kWindowsBlue = 0xFF0078D4;

// Pixel measures for one kind of screen: the circle behind the mark is drawn at twice `glyph`, and
// `name`, `label` and `status` are font sizes.
struct Sizes {
    int glyph, name, label, ring, status;
};

Sizes sizesOf(LoadingScreen::Kind kind) {
    return kind == LoadingScreen::Kind::plain ? Sizes{64, 36, 12, 28, 14} : Sizes{48, 28, 10, 24, 13};
}

}  // namespace

QLinearGradient buildGradient(bool dark, const QColor& accent, const QRectF& area) {
    QLinearGradient g(area.topLeft(), area.bottomRight());
    g.setColorAt(0.0, dark ? QColor(Qt::black) : argb(0xFFE3F2FD));
    g.setColorAt(0.3, dark ? argb(0xFF0A0A0A) : argb(0xFFF3E5F5));
    g.setColorAt(0.7, dark ? argb(0xFF1A1A1A) : argb(0xFFE8F5E9));
    g.setColorAt(1.0, lerpColor(accent, dark ? QColor(Qt::black) : QColor(Qt::white), 0.7));
    return g;
}

LoadingScreen::LoadingScreen(Kind kind, QWidget* parent) : Themed<QWidget>(parent), kind_(kind) {
    setObjectName(kind == Kind::plain ? QStringLiteral("plainLoadingScreen") : QStringLiteral("themedLoadingScreen"));
    setAccessibleName(statusText());
}

QString LoadingScreen::statusText() const {
    return kind_ == Kind::plain ? QStringLiteral("Initializing...") : QStringLiteral("Loading workspace...");
}

bool LoadingScreen::darkLook() const {
    if (kind_ == Kind::plain) return currentPlatformBrightness() == PlatformBrightness::dark;
    return theme().isDark();
}

QColor LoadingScreen::accent() const {
    return kind_ == Kind::plain ? argb(kWindowsBlue) : theme().accentColor().normal;
}

void LoadingScreen::showEvent(QShowEvent*) {
    // A second show event without a hide in between must not start another timer: its id would
    // replace the first, which hideEvent could then no longer kill.
    if (spinTimer_ == 0) spinTimer_ = startTimer(16);
}

void LoadingScreen::hideEvent(QHideEvent*) {
    if (spinTimer_ != 0) killTimer(spinTimer_);
    spinTimer_ = 0;
}

void LoadingScreen::timerEvent(QTimerEvent* event) {
    if (event->timerId() != spinTimer_) return;
    // 6 degrees every 16 ms makes 60 ticks a turn, a little under a second (960 ms); the modulo
    // keeps the angle between 0 and 354.
    angle_ = (angle_ + 6) % 360;
    update();
}

void LoadingScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = darkLook();
    const QColor tint = accent();
    p.fillRect(rect(), buildGradient(dark, tint, QRectF(rect())));

    const Sizes sz = sizesOf(kind_);
    const int badge = sz.glyph * 2;
    const int gapAfterBadge = 24, gapAfterName = 10, gapBeforeRing = 40, gapAfterRing = 16;
    QFont nameFont = font();
    nameFont.setPixelSize(sz.name);
    nameFont.setWeight(QFont::DemiBold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, sz.name * 0.12);
    QFont labelFont = font();
    labelFont.setPixelSize(sz.label);
    labelFont.setWeight(QFont::DemiBold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, sz.label * 0.15);
    QFont statusFont = font();
    statusFont.setPixelSize(sz.status);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int labelHeight = QFontMetrics(labelFont).height() + 8;
    const int statusHeight = QFontMetrics(statusFont).height();
    // The column is measured before anything is drawn, so that it can be centred. Each block below
    // then advances y by its own height and gap, so a changed gap must appear both here and there.
    // In a window shorter than the total, y starts negative and both ends are cut equally.
    const int total = badge + gapAfterBadge + nameHeight + gapAfterName + labelHeight + gapBeforeRing + sz.ring +
                      gapAfterRing + statusHeight;
    int y = (height() - total) / 2;
    const int cx = width() / 2;

    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(tint, 0.10));
    p.drawEllipse(QRect(cx - badge / 2, y, badge, badge));
    // An inset of half the glyph size centres it: in the plain form a 64 px glyph starts 32 px
    // into the 128 px circle.
    paintGlyph(p, QRectF(cx - sz.glyph / 2.0, y + sz.glyph / 2.0, sz.glyph, sz.glyph), glyph::kCode, tint);
    y += badge + gapAfterBadge;

    p.setFont(nameFont);
    p.setPen(dark ? QColor(Qt::white) : argb(0xFF1B1B1B));
    p.drawText(QRect(0, y, width(), nameHeight), Qt::AlignCenter, QStringLiteral("Tolvo"));
    y += nameHeight + gapAfterName;

    const QString label = QStringLiteral("API CLIENT");
    // The 20 px here and the 8 px in labelHeight are padding around the centred text: 10 at each
    // side, 4 above and below.
    const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(label) + 20;
    const QRect pill(cx - labelWidth / 2, y, labelWidth, labelHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(tint, 0.15));
    p.drawRoundedRect(pill, labelHeight / 2.0, labelHeight / 2.0);
    p.setFont(labelFont);
    p.setPen(tint);
    p.drawText(pill, Qt::AlignCenter, label);
    y += labelHeight + gapBeforeRing;

    QPen ring(tint, 3.0);
    ring.setCapStyle(Qt::RoundCap);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // drawArc counts sixteenths of a degree, counter-clockwise from three o'clock: the negated
    // start turns the ring clockwise, and a span of 270 * 16 = 4320 leaves a quarter open.
    p.drawArc(QRectF(cx - sz.ring / 2.0, y, sz.ring, sz.ring), -angle_ * 16, 270 * 16);
    y += sz.ring + gapAfterRing;

    p.setFont(statusFont);
    p.setPen(argb(0xFF8A8A8A));
    p.drawText(QRect(0, y, width(), statusHeight), Qt::AlignCenter, statusText());
}

// One caption button: a glyph on a hover fill; close turns red under the pointer.
class CaptionButton : public QAbstractButton {
public:
    CaptionButton(char32_t code, bool danger, QWidget* parent) : QAbstractButton(parent), code_(code), danger_(danger) {
        // Three buttons of 46 px fill the 138 px of WindowButtons exactly, so these sizes change
        // together.
        setFixedSize(46, 50);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }
    void setGlyph(char32_t code) {
        code_ = code;
        update();
    }
    void setDark(bool dark) {
        dark_ = dark;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse();
        QColor fill = Qt::transparent;
        QColor glyphColor = dark_ ? QColor(Qt::white) : argb(0xFF1B1B1B);
        if (hot && danger_) {
            fill = argb(0xFFC42B1C);
            glyphColor = Qt::white;
        } else if (hot) {
            // A pressed button gets the fainter fill, 0.06 against 0.09 on hover. Close keeps the
            // same red in both cases, as its branch does not ask isDown().
            fill =
                dark_ ? withOpacity(Qt::white, isDown() ? 0.06 : 0.09) : withOpacity(Qt::black, isDown() ? 0.06 : 0.09);
        }
        p.fillRect(rect(), fill);
        paintGlyph(p, QRectF(width() / 2.0 - 5, height() / 2.0 - 5, 10, 10), code_, glyphColor);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    char32_t code_;
    bool danger_;
    bool dark_ = false;
};

void moveWindowByTitleBar(QWidget* bar, QEvent* event) {
    auto* w = bar->window();
    if (event->type() == QEvent::MouseButtonPress) {
        // windowHandle() is null until the window has a native counterpart, and the system can
        // only move one that exists.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && w->windowHandle())
            w->windowHandle()->startSystemMove();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        w->isMaximized() ? w->showNormal() : w->showMaximized();
    }
}

WindowButtons::WindowButtons(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("windowButtons"));
    setFixedSize(138, 50);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    minimize_ = new CaptionButton(glyph::kDash, false, this);
    maximize_ = new CaptionButton(glyph::kMaximize, false, this);
    close_ = new CaptionButton(glyph::kClose, true, this);
    const std::pair<CaptionButton*, const char*> names[] = {
        {minimize_, "Minimize"}, {maximize_, "Maximize"}, {close_, "Close"}};
    for (auto [button, name] : names) {
        button->setObjectName(QStringLiteral("windowButton%1").arg(QString::fromLatin1(name)));
        button->setAccessibleName(QString::fromLatin1(name));
        button->setToolTip(QString::fromLatin1(name));
        row->addWidget(button);
    }
    connect(minimize_, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(maximize_, &QAbstractButton::clicked, this, [this] {
        // No refresh() here: the window's state change comes back through eventFilter.
        if (window()->isMaximized())
            window()->showNormal();
        else
            window()->showMaximized();
    });
    connect(close_, &QAbstractButton::clicked, this, [this] { window()->close(); });
    refresh();
}

bool WindowButtons::eventFilter(QObject* watched, QEvent* event) {
    // The event arrives after the state has changed, so refresh() reads the new one, also when a
    // double click on the title bar caused it. Returning false leaves the event to the window.
    if (watched == window() && event->type() == QEvent::WindowStateChange) refresh();
    return false;
}

void WindowButtons::onThemeChanged() {
    refresh();
}

void WindowButtons::refresh() {
    // Installing the filter again only moves it to the front of the window's list, so repeated
    // calls do not stack up. Without a parent, window() is this widget itself and nothing is
    // installed.
    if (window() != this) window()->installEventFilter(this);
    const bool maximized = window()->isMaximized();
    maximize_->setGlyph(maximized ? glyph::kRestore : glyph::kMaximize);
    maximize_->setAccessibleName(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
    maximize_->setToolTip(maximize_->accessibleName());
    for (auto* b : {minimize_, maximize_, close_}) b->setDark(isDarkTheme());
}

}  // namespace tolvo
