/*
 * Builds the frame round the sign-in forms. AuthScaffold sets an animated branding panel beside a
 * card handed in by the caller, with a title bar floating over both; AuthFormCard is a scrolling
 * card that wraps the caller's form. HeroIcon and AnimatedParticles share one pattern: showEvent
 * queues a start, the clock's valueChanged stores progress_ and asks for a repaint, and paintEvent
 * draws from progress_ alone. When the scaffold becomes narrow it hides the panel, which also
 * stops the clocks inside it. The password rules are worked out in one function that both the
 * checklist and the validity test read.
 */
#include "presentation/auth/auth_frame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <numbers>
#include <random>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/home/loading_screens.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

QColor successGreen(bool dark) {
    return pick(dark, 0xFF54B054, 0xFF0F7B0F);
}

// The lambda holds the clock by reference, which is sound because owner is the timer's context
// object: if the widget is destroyed first, Qt drops the call, and the clocks passed here belong
// to that same widget.
void startAfterFirstFrame(QWidget* owner, QVariantAnimation& clock) {
    // Started once the widget has been drawn, and only when it is still shown then.
    QTimer::singleShot(0, owner, [owner, &clock] {
        // Several show events can queue several calls before the event loop runs. The state check
        // lets the first one start the clock and turns the rest into no-ops.
        if (owner->isVisible() && clock.state() != QAbstractAnimation::Running) clock.start();
    });
}

}  // namespace

// ---- AuthLink

AuthLink::AuthLink(QString text, std::function<void()> onTap, QWidget* parent)
    : PointerControl(parent), text_(std::move(text)) {
    setAccessibleName(text_);
    setAction(std::move(onTap));
}

// Also replaces the accessible name, so a caller that gave the link a different one, as
// AuthFormCard does for its back link, has to set it again afterwards. updateGeometry() is needed
// because sizeHint() is measured from the text.
void AuthLink::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// An empty function is a valid argument and makes the link inert. The cursor, focus policy and
// enabled state are all set again here, after onTap_ is stored, so they follow the new action and
// not the old one.
void AuthLink::setAction(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    setCursor(isLinkEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(isLinkEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    setEnabled(isLinkEnabled());
    // A link can lose its action while the pointer is over it. paintEvent ignores hover on an
    // inert link, but a leftover hover state would bring back the faded colour once a new action
    // is set.
    if (!isLinkEnabled()) clearHover();
    update();
}

// Returns whether an action was run; false means the link is inert and nothing happened.
bool AuthLink::activated() {
    if (!isLinkEnabled()) return false;
    auto action = onTap_;  // the action may replace this link's action
    action();
    return true;
}

// Room round the text for the focus ring, which is drawn along the link's edge: without it the
// ring ran through the arrow of "← Back" and the ends of the words.
constexpr int kLinkPadX = 3;
constexpr int kLinkPadY = 3;

// Each dimension grows by 2 + 2 * 3 = 8 pixels, so text measuring 40 x 18 asks for 48 x 26. The
// extra 2 covers what toSize() may round away; the rest is the room for the focus ring.
QSize AuthLink::sizeHint() const {
    return AppTextStyles::fluentBody(theme()).withWeight(500).measure(text_).toSize() +
           QSize(2 + 2 * kLinkPadX, 2 + 2 * kLinkPadY);
}

void AuthLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = isDarkTheme();
    QColor color = isLinkEnabled() ? theme().accentColor().normal : pick(dark, 0xFF8A8886, 0xFFA19F9D);
    if (isHovered() && isLinkEnabled()) color = withOpacity(color, 0.8);
    AppTextStyles::fluentBody(theme(), color).withWeight(500).paint(painter, QRectF(rect()), text_, Qt::AlignCenter);
    if (hasFocus()) paintFocusFrame(painter, QRectF(rect()));
}

// ---- HeroIcon

HeroIcon::HeroIcon(int size, QWidget* parent) : Themed<QWidget>(parent), size_(size) {
    setObjectName(QStringLiteral("heroIcon"));
    setAccessibleName(QStringLiteral("Tolvo"));
    setFixedSize(sizeHint());
    orbit_.setStartValue(0.0);
    orbit_.setEndValue(1.0);
    orbit_.setDuration(12000);
    // A loop count of -1 repeats until stop(), so hideEvent is what ends it.
    orbit_.setLoopCount(-1);
    connect(&orbit_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
}

// The factor 1.4 must keep the half side beyond everything painted. For size 20 the side is 28,
// half of it 14, while the dots reach 0.54 * 20 + 2.5 = 13.3. A larger ring or larger dots would
// need a larger factor, or they are cut off at the widget's edge.
QSize HeroIcon::sizeHint() const {
    const int side = static_cast<int>(std::round(size_ * 1.4));
    return {side, side};
}

void HeroIcon::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    startAfterFirstFrame(this, orbit_);
}

// Stopping here keeps a hidden icon from asking for repaints. The next start() begins the loop
// again from 0, so the dots do not resume where they were.
void HeroIcon::hideEvent(QHideEvent* e) {
    orbit_.stop();
    QWidget::hideEvent(e);
}

void HeroIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = theme().accentColor().normal;
    const QPointF c = QRectF(rect()).center();
    const double s = size_;
    // Glow.
    QRadialGradient glow(c, s * 1.25 / 2);
    glow.setColorAt(0, withOpacity(color, 0.35));
    glow.setColorAt(0.5, withOpacity(color, 0.12));
    glow.setColorAt(1, withOpacity(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, s * 1.25 / 2, s * 1.25 / 2);
    // Orbit ring with three dots; the ring's square turns too, so the dots go round twice.
    const double ringRadius = 0.9 * (s * 1.2) / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(color, 0.18), 1.0));
    p.drawEllipse(c, ringRadius, ringRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(color, 0.55));
    for (int i = 0; i < 3; ++i) {
        // The dots sit a third of a turn apart. Progress is multiplied by two whole turns, so over
        // 12 seconds each dot circles once every 6 seconds, and the jump from 1 back to 0 does not
        // show. A factor that is not a whole number of turns would make the dots leap at each
        // loop.
        const double angle = kTau * i / 3 + 2 * kTau * progress_;
        p.drawEllipse(QPointF(c.x() + ringRadius * std::cos(angle), c.y() + ringRadius * std::sin(angle)), 2.5, 2.5);
    }
    // The icon: a rounded square with the code mark.
    const QRectF box(c.x() - s / 2, c.y() - s / 2, s, s);
    paintBox(p, box, 0.22 * s, color, Qt::transparent, 0, BoxShadow{withOpacity(Qt::black, 0.2), {0, 2}, 6});
    // The inset of 0.18 on each side leaves the glyph 64% of the square's side, about 33 pixels
    // for an icon of 52.
    paintGlyph(p, box.adjusted(s * 0.18, s * 0.18, -s * 0.18, -s * 0.18), glyph::kCode, Qt::white);
}

// ---- AnimatedParticles

AnimatedParticles::AnimatedParticles(QColor color, int count, QWidget* parent)
    : QWidget(parent), color_(std::move(color)) {
    setObjectName(QStringLiteral("authParticles"));
    // The widget is laid over the whole area of its parent, so without this it could take clicks
    // meant for what is beside or beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The fixed seed gives the same pattern each time the widget is built. The values are drawn in
    // sequence, so adding, removing or moving one r(random) call changes all the later fields and
    // particles as well.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> r(0.0, 1.0);
    for (int i = 0; i < count; ++i) {
        AuthParticle p{};
        p.x = r(random);
        p.y = r(random);
        // Sizes fall between 4 and 10 pixels, opacities between 0.05 and 0.12. Positions and
        // amplitudes are fractions of the widget's size, so the pattern spreads out with the panel
        // while the shapes keep their pixel size.
        p.size = 4 + 6 * r(random);
        p.opacity = 0.05 + 0.07 * r(random);
        p.amplitudeX = 0.015 + 0.03 * r(random);
        p.amplitudeY = 0.015 + 0.03 * r(random);
        p.phase = r(random);
        p.isCircle = r(random) < 0.5;
        particles_.push_back(p);
    }
    clock_.setStartValue(0.0);
    clock_.setEndValue(1.0);
    clock_.setDuration(45000);
    clock_.setLoopCount(-1);
    connect(&clock_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
}

void AnimatedParticles::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    startAfterFirstFrame(this, clock_);
}

// As in HeroIcon, a hidden widget must not keep asking for repaints, and the drift begins again
// from its start when shown.
void AnimatedParticles::hideEvent(QHideEvent* e) {
    clock_.stop();
    QWidget::hideEvent(e);
}

void AnimatedParticles::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double w = width(), h = height();
    for (const auto& particle : particles_) {
        // Phase and progress are added and wrapped to one turn, so each particle runs the same
        // loop from its own starting point. Phase 0.8 with progress 0.5 gives 1.3, wrapped to 0.3,
        // an angle of 108 degrees. Progress 0 and 1 give the same angle, which hides the loop's
        // seam.
        const double angle = std::fmod(particle.phase + progress_, 1.0) * kTau;
        // Sine across and cosine down trace an ellipse round the particle's base point. At a width
        // of 500 the amplitude of 0.015 to 0.045 is a swing of 7.5 to 22.5 pixels to either side.
        const QPointF centre((particle.x + std::sin(angle) * particle.amplitudeX) * w,
                             (particle.y + std::cos(angle) * particle.amplitudeY) * h);
        p.setBrush(withOpacity(color_, particle.opacity));
        if (particle.isCircle) {
            p.drawEllipse(centre, particle.size / 2, particle.size / 2);
        } else {
            // The shape that is not a circle is a flat bar, wider than tall: size 10 gives 10 x 6
            // with corners of radius 2, centred on the same point as a circle would be.
            const QRectF bar(centre.x() - particle.size / 2, centre.y() - 0.3 * particle.size, particle.size,
                             0.6 * particle.size);
            p.drawRoundedRect(bar, 0.2 * particle.size, 0.2 * particle.size);
        }
    }
}

// ---- AuthBrandingPanel

namespace {

// A fixed-height tile for the branding panel, with an icon badge at the top left and wrapped text
// under it. It is drawn in translucent white, so it relies on the coloured panel behind it.
class FeatureCard : public Themed<QWidget> {
public:
    FeatureCard(char32_t code, QString text, QWidget* parent) : Themed<QWidget>(parent), code_(code), text_(text) {
        setAccessibleName(text);
        setFixedHeight(96);
        setMinimumWidth(150);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto accent = theme().accentColor();
        // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it sharp
        // and inside the widget.
        paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, withOpacity(Qt::white, 0.05),
                 withOpacity(Qt::white, 0.1), 1);
        const QRectF badge(12, 12, 28, 28);
        paintBox(p, badge, 6, AppColors::getAuthFeatureIconBackground(true, accent));
        paintGlyph(p, badge.adjusted(6, 6, -6, -6), code_, accent.lighter);
        const auto style = AppTextStyles::authFeatureTitle(theme(), withOpacity(Qt::white, 0.9)).withSize(13);
        // The text starts 6 pixels below the badge, which ends at 40, and stops 6 pixels above the
        // bottom edge: 96 - 52 = 44 pixels of height. Text that wraps beyond that is clipped, so
        // longer wording needs a taller card.
        QRectF textArea(12, 46, width() - 24, height() - 52);
        p.setFont(style.font(font()));
        p.setPen(style.color);
        p.drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
    }

private:
    char32_t code_;
    QString text_;
};

// A rounded strip listing four fixed badges. They are painted, not built from child widgets, so
// the accessible name carries the same four words and has to change along with the table in
// paintEvent.
class BadgesPill : public Themed<QWidget> {
public:
    explicit BadgesPill(QWidget* parent) : Themed<QWidget>(parent) {
        setFixedHeight(44);
        setAccessibleName(QStringLiteral("Secure, Fast, Offline, Sync"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, withOpacity(Qt::white, 0.06),
                 withOpacity(Qt::white, 0.12), 1);
        struct Badge {
            char32_t code;
            quint32 color;
            const char* text;
        };
        static constexpr Badge badges[] = {{glyph::kShield, 0xFF4CAF50, "Secure"},
                                           {glyph::kLightning, 0xFFF44336, "Fast"},
                                           {glyph::kCloudOffline, 0xFFFF9800, "Offline"},
                                           {glyph::kSync, 0xFF2196F3, "Sync"}};
        // The strip is cut into four equal slots and each badge is centred in its own, whatever
        // its text length. The 4 here and in the loop has to match the number of rows in badges.
        const double slot = width() / 4.0;
        const auto style = AppTextStyles::authDescription(theme()).withSize(13);
        for (int i = 0; i < 4; ++i) {
            const QString text = QString::fromLatin1(badges[i].text);
            const double textWidth = style.measure(text).width();
            // Icon 16, gap 6 and the text form one group. With a slot of 100 and text 40 wide the
            // group is 62, so the icon starts 19 pixels into the slot and the text 22 pixels after
            // that.
            const double start = slot * i + (slot - (16 + 6 + textWidth)) / 2;
            paintGlyph(p, QRectF(start, height() / 2.0 - 8, 16, 16), badges[i].code, argb(badges[i].color));
            style.paint(p, QRectF(start + 22, 0, textWidth + 2, height()), text);
        }
    }
};

}  // namespace

AuthBrandingPanel::AuthBrandingPanel(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("authBrandingPanel"));
    setAccessibleName(QStringLiteral("Tolvo"));
    setFixedWidth(kWidth);
    // The particles stay out of the column layout, so resizeEvent has to give them their size. All
    // children are owned by the panel through their parent.
    particles_ = new AnimatedParticles(Qt::white, 6, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 48, 40, 24);
    column->setSpacing(10);
    // This stretch and the equal one after the grid share the spare height, which centres the
    // block between them and pushes the badges strip to the bottom.
    column->addStretch(1);
    auto* mark = new HeroIcon(52, this);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto* name = styledLabel(QStringLiteral("Tolvo"), AppTextStyles::authAppName(theme()).withColor(Qt::white), this);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto* sub = styledLabel(QStringLiteral("API CLIENT"),
                            AppTextStyles::authAppSubtitle(theme()).withColor(theme().accentColor().lightest), this);
    sub->setAlignment(Qt::AlignCenter);
    column->addWidget(sub);
    column->addSpacing(12);
    auto* tagline = new QLabel(this);
    tagline->setObjectName(QStringLiteral("authTagline"));
    tagline->setAlignment(Qt::AlignCenter);
    const auto tag = AppTextStyles::authTagline(theme());
    tagline->setFont(tag.font(font()));
    // Rich text lets a single label carry two colours. QColor::name() yields the #rrggbb form,
    // which drops any alpha.
    tagline->setText(QStringLiteral("<span style='color:white'>Build. Test. </span><span style='color:%1'>Ship.</span>")
                         .arg(theme().accentColor().lightest.name()));
    column->addWidget(tagline);
    auto* description = styledLabel(QStringLiteral("The modern API client for developers who ship fast"),
                                    AppTextStyles::authDescription(theme()), this, true);
    description->setAlignment(Qt::AlignCenter);
    column->addWidget(description);
    column->addWidget(
        new StatusPill(QStringLiteral("Ready to make requests"), StatusPillVariant::success, std::nullopt, true, this),
        0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* grid = new QWidget(this);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(10);
    gridLayout->addWidget(new FeatureCard(glyph::kLightning, QStringLiteral("Blazing fast request execution"), grid), 0,
                          0);
    gridLayout->addWidget(new FeatureCard(glyph::kFolder, QStringLiteral("Organize with collections & folders"), grid),
                          0, 1);
    gridLayout->addWidget(new FeatureCard(glyph::kPeople, QStringLiteral("Collaborate with your team"), grid), 1, 0);
    gridLayout->addWidget(new FeatureCard(glyph::kCloud, QStringLiteral("Seamless sync across devices"), grid), 1, 1);
    column->addWidget(grid);
    column->addStretch(1);
    column->addWidget(new BadgesPill(this));
}

// lower() keeps the particles beneath the labels and cards, whatever order the children were
// created in.
void AuthBrandingPanel::resizeEvent(QResizeEvent* e) {
    particles_->setGeometry(rect());
    particles_->lower();
    QWidget::resizeEvent(e);
}

void AuthBrandingPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool dark = isDarkTheme();
    const auto accent = theme().accentColor();
    const QColor base = AppColors::getAuthPanelBackground(dark, accent);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, base);
    g.setColorAt(1, lerpColor(base, accent.normal, 0.25));
    p.fillRect(rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    // The glow is centred a fifth of the way across and 15% down. A gradient repeats its last stop
    // beyond its radius, and that stop has alpha 0, so filling the whole panel leaves the area
    // outside the glow as it was.
    QRadialGradient glow(QPointF(width() * 0.2, height() * 0.15), width() * 0.5);
    glow.setColorAt(0, withOpacity(accent.normal, 0.25));
    glow.setColorAt(1, withOpacity(accent.normal, 0));
    p.fillRect(rect(), glow);
    auto code = AppTextStyles::authTagline(theme()).withSize(120).withColor(withOpacity(Qt::white, 0.04));
    // The faint watermark starts 260 pixels from the right edge in a box 300 wide, so the box
    // reaches 40 pixels past the panel, where painting is cut off.
    code.paint(p, QRectF(width() - 260, height() * 0.35, 300, 160), QStringLiteral("</>"), Qt::AlignLeft, false);
}

// ---- AuthFormCard

namespace {

// The card's thin progress track, filled from the left in the accent colour.
class ProgressTrack : public Themed<QWidget> {
public:
    ProgressTrack(double fraction, QWidget* parent) : Themed<QWidget>(parent), fraction_(fraction) {
        setFixedHeight(3);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pick(isDarkTheme(), 0x33FFFFFF, 0x1A000000));
        p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
        p.setBrush(theme().accentColor().normal);
        p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 1.5, 1.5);
    }

private:
    double fraction_;
};

// The round badge behind the card's glyph: the accent colour at one tenth.
class RoundBadge : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(theme().accentColor().normal, 0.1));
        p.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

// content may be null, which gives a card without a form; otherwise the layout moves it under the
// inner widget, which then owns it. The body reads props_ throughout because props has already
// been moved from. The progress track, badge and footer are created only if asked for, so they
// cannot be switched on later, whereas the back link always exists and is merely hidden.
AuthFormCard::AuthFormCard(AuthFormCardProps props, QWidget* content, QWidget* parent)
    : Themed<QWidget>(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("authFormCard"));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent: scroll->setWidget() below takes ownership. That call comes after
    // the layout is in place, as QScrollArea expects.
    auto* inner = new QWidget;
    inner_ = inner;
    inner->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(32, 24, 32, 28);
    column->setSpacing(8);
    back_ = new AuthLink(QStringLiteral("\u2190 Back"), props_.onBack, inner);
    back_->setObjectName(QStringLiteral("authBackLink"));
    // The visible text begins with an arrow, so a plain name is set for screen readers. It must
    // follow the constructor, which uses the whole text as the name.
    back_->setAccessibleName(QStringLiteral("Back"));
    back_->setVisible(props_.showBack);
    column->addWidget(back_, 0, Qt::AlignLeft);
    if (props_.showProgress) {
        progressBar_ = new ProgressTrack(progressFraction(), inner);
        progressBar_->setObjectName(QStringLiteral("authProgressBar"));
        column->addWidget(progressBar_);
        column->addSpacing(8);
    }
    if (props_.icon) {
        auto* badge = new RoundBadge(inner);
        badge->setFixedSize(56, 56);
        auto* glyphView = new GlyphView(*props_.icon, 24, badge);
        // The badge has no layout, so the glyph is centred by hand: (56 - 24) / 2 = 16. A change
        // to either size means a change to this offset.
        glyphView->setGeometry(16, 16, 24, 24);
        glyphView->setColor(theme().accentColor().normal);
        badge->setObjectName(QStringLiteral("authCardBadge"));
        column->addWidget(badge, 0, Qt::AlignHCenter);
    }
    title_ = new QLabel(props_.title, inner);
    title_->setObjectName(QStringLiteral("authCardTitle"));
    title_->setWordWrap(true);
    column->addWidget(title_);
    subtitle_ = new QLabel(props_.subtitle, inner);
    subtitle_->setObjectName(QStringLiteral("authCardSubtitle"));
    subtitle_->setWordWrap(true);
    column->addWidget(subtitle_);
    column->addSpacing(12);
    if (content) column->addWidget(content);
    if (props_.footer) {
        column->addSpacing(8);
        column->addWidget(makeAuthFormFooter(inner));
    }
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    // Installed so that eventFilter sees the inner widget's layout requests. restyle() comes last
    // because it needs both labels to exist.
    inner->installEventFilter(this);
    restyle();
}

// A scroll area does not pass its content's size changes on to the layout outside it. When the
// form grows, say by an error line, the inner widget gets a LayoutRequest, and updateGeometry()
// then makes the outer layout ask for sizeHint() again. The event itself is not consumed.
bool AuthFormCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inner_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    return Themed<QWidget>::eventFilter(watched, event);
}

// Writes to the labels and leaves props_ as it was, so title() and subtitle() read the labels;
// props_ holds only the initial wording. The accessible name follows the title here and in
// restyle().
void AuthFormCard::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    setAccessibleName(title);
}

void AuthFormCard::setShowBack(bool show) {
    back_->setVisible(show);
}

QString AuthFormCard::title() const {
    return title_->text();
}

QString AuthFormCard::subtitle() const {
    return subtitle_->text();
}

// QScrollArea limits its own size hint, so the height is taken from the content instead. The card
// then asks for as much as the form needs and scrolls only when the window gives it less.
QSize AuthFormCard::sizeHint() const {
    return {kMaxWidth, inner_->sizeHint().height() + 4};
}

// Out-of-range progress is brought to the nearest end: 1.3 becomes 1 and -0.2 becomes 0.
double AuthFormCard::progressFraction() const {
    return std::clamp(props_.progress, 0.0, 1.0);
}

// Run at the end of the constructor and on each theme change. Fonts and colours are set on the
// labels themselves, so they do not follow the theme unless they are set again here.
void AuthFormCard::restyle() {
    const auto& t = theme();
    const auto head = AppTextStyles::authHeadline(t).withSize(24);
    title_->setFont(head.font(font()));
    title_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(head.color.name()));
    const auto sub = AppTextStyles::authSubheadline(t).withSize(14);
    subtitle_->setFont(sub.font(font()));
    subtitle_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(sub.color.name()));
    setAccessibleName(title_->text());
}

void AuthFormCard::onThemeChanged() {
    restyle();
    update();
}

void AuthFormCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    paintBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12, AppColors::getAuthFormCardBackground(dark),
             pick(dark, 0x33FFFFFF, 0x1A000000), 1);
}

// ---- AuthScaffold

AuthScaffold::AuthScaffold(QWidget* card, QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("authScaffold"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    panel_ = new AuthBrandingPanel(this);
    row->addWidget(panel_);
    area_ = new QWidget(this);
    auto* column = new QVBoxLayout(area_);
    // The title bar lies over this area, so the top margin is its 48 pixels plus 48 more of clear
    // space. If the bar's height changes in layoutForWidth(), the first 48 has to change too.
    column->setContentsMargins(24, 48 + 48, 24, 24);
    column->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    row->addWidget(area_, 1);

    // Left out of the row on purpose: the bar spans the panel and the form area alike, so
    // layoutForWidth() places it by hand.
    titleBar_ = new QWidget(this);
    titleBar_->setObjectName(QStringLiteral("authTitleBar"));
    titleBar_->installEventFilter(this);
    auto* bar = new QHBoxLayout(titleBar_);
    bar->setContentsMargins(12, 0, 0, 0);
    bar->setSpacing(6);
    mark_ = new QWidget(titleBar_);
    auto* markRow = new QHBoxLayout(mark_);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(6);
    markRow->addWidget(new HeroIcon(20, mark_));
    markRow->addWidget(styledLabel(QStringLiteral("Tolvo"), AppTextStyles::fluentBodyStrong(theme()), mark_));
    bar->addWidget(mark_);
    bar->addStretch(1);
    bar->addWidget(new WindowButtons(titleBar_), 0, Qt::AlignTop);
    // Gives the bar a geometry and settles the visibility of panel and mark before the first
    // resize. It uses panel_, mark_ and titleBar_, so it has to stay after their creation.
    layoutForWidth();
}

// The panel and the small mark are alternatives: exactly one is set visible, so the product name
// is shown at every width. raise() keeps the bar above the panel and form, so its window buttons
// stay reachable.
void AuthScaffold::layoutForWidth() {
    panel_->setVisible(isWide());
    mark_->setVisible(!isWide());
    titleBar_->setGeometry(0, 0, width(), 48);
    titleBar_->raise();
}

void AuthScaffold::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutForWidth();
}

bool AuthScaffold::eventFilter(QObject* watched, QEvent* event) {
    // The helper gets the bar's events to move the window; afterwards they continue on their
    // normal way, since its result does not stop them here.
    if (watched == titleBar_) moveWindowByTitleBar(titleBar_, event);
    return QWidget::eventFilter(watched, event);
}

void AuthScaffold::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool dark = isDarkTheme();
    const auto accent = theme().accentColor();
    // The glows are placed relative to the form area, not the whole widget, so they shift with it
    // when the panel is hidden. With the area's left edge at 480 and its top at 0, the first is
    // centred at (560, 80). The base gradient covers the full widget.
    const QRectF area(area_->geometry());
    p.fillRect(rect(), buildGradient(dark, accent.normal, QRectF(rect())));
    p.setRenderHint(QPainter::Antialiasing);
    const struct {
        QPointF centre;
        double radius, opacity;
    } glows[] = {{area.topLeft() + QPointF(80, 80), 260, 0.18},
                 {area.bottomRight() - QPointF(60, 60), 320, 0.14},
                 {QPointF(area.right(), area.center().y()), 200, 0.10}};
    for (const auto& g : glows) {
        QRadialGradient glow(g.centre, g.radius);
        glow.setColorAt(0, withOpacity(accent.normal, g.opacity));
        glow.setColorAt(1, withOpacity(accent.normal, 0));
        p.fillRect(area, glow);
    }
}

// ---- AuthDivider, footer

AuthDivider::AuthDivider(QString text, QWidget* parent) : Themed<QWidget>(parent), text_(std::move(text)) {
    setAccessibleName(text_);
}

QSize AuthDivider::sizeHint() const {
    return {200, 24};
}

void AuthDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto style = AppTextStyles::fluentCaption(theme(), AppTextStyles::secondaryText(theme()).color);
    // The added 24 leaves a gap of 12 pixels on each side of the words. In a width of 200, text 76
    // wide takes 100, so the lines run from 0 to 50 and from 150 to 200.
    const double textWidth = style.measure(text_).width() + 24;
    const double mid = height() / 2.0;
    const QColor line = pick(isDarkTheme(), 0x33FFFFFF, 0x22000000);
    p.setPen(QPen(line, 1));
    const double left = (width() - textWidth) / 2;
    p.drawLine(QPointF(0, mid), QPointF(left, mid));
    p.drawLine(QPointF(left + textWidth, mid), QPointF(width(), mid));
    style.paint(p, QRectF(left, 0, textWidth, height()), text_, Qt::AlignCenter);
}

// The returned label belongs to parent, which is also where the theme is looked up, so parent has
// to be a widget from which the theme can be found. The accent and text colours are written into
// the markup once, when the label is made.
QWidget* makeAuthFormFooter(QWidget* parent) {
    auto* footer = new QLabel(parent);
    footer->setObjectName(QStringLiteral("authFormFooter"));
    footer->setWordWrap(true);
    footer->setAlignment(Qt::AlignCenter);
    auto& t = themeManagerOf(parent);
    const auto style = AppTextStyles::authLegalText(t).withSize(12);
    footer->setFont(style.font(footer->font()));
    const QString accent = t.accentColor().normal.name();
    footer->setText(QStringLiteral("<span style='color:%1'>By clicking Sign In, you agree to our </span>"
                                   "<span style='color:%2'>Terms</span><span style='color:%1'> and </span>"
                                   "<span style='color:%2'>Privacy Policy</span>")
                        .arg(style.color.name(), accent));
    // The plain sentence repeats the marked-up text without its tags, so the two must be edited
    // together.
    footer->setAccessibleName(QStringLiteral("By clicking Sign In, you agree to our Terms and Privacy Policy"));
    return footer;
}

// ---- PasswordRequirementsIndicator

PasswordRequirementsIndicator::PasswordRequirementsIndicator(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("passwordRequirements"));
    setAccessibleName(QStringLiteral("Password requirements:"));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    rebuild();
}

// Returns the rules in display order, each with its result, so a rule added here appears in the
// checklist and counts in isPasswordValid() without further work. The letter and digit tests
// accept ASCII only: "É" does not count as an uppercase letter. An empty password meets none of
// them.
std::vector<PasswordRequirement> PasswordRequirementsIndicator::requirements(const QString& password) {
    const auto has = [&](auto test) { return std::any_of(password.begin(), password.end(), test); };
    static const QString special = QStringLiteral("!@#$%^&*(),.?\":{}|<>");
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two of the ten.
    return {
        {QStringLiteral("At least 10 characters"), password.size() >= 10},
        {QStringLiteral("One uppercase letter"), has([](QChar c) { return c >= u'A' && c <= u'Z'; })},
        {QStringLiteral("One lowercase letter"), has([](QChar c) { return c >= u'a' && c <= u'z'; })},
        {QStringLiteral("One number"), has([](QChar c) { return c >= u'0' && c <= u'9'; })},
        {QStringLiteral("One special character"), has([](QChar c) { return special.contains(c); })},
    };
}

// True only if all rules are met: "Abcdefgh1!" has exactly ten characters and passes, while
// "abcdefgh1!" fails on the uppercase rule alone.
bool PasswordRequirementsIndicator::isPasswordValid(const QString& password) {
    const auto rules = requirements(password);
    return std::all_of(rules.begin(), rules.end(), [](const auto& r) { return r.met; });
}

// An unchanged password returns early, which avoids tearing down and rebuilding all the rows for
// nothing.
void PasswordRequirementsIndicator::setPassword(const QString& password) {
    if (password == password_ && !shown_.empty()) return;
    password_ = password;
    rebuild();
}

void PasswordRequirementsIndicator::onThemeChanged() {
    rebuild();
}

// Replaces the whole list instead of updating rows, so a password change and a theme change take
// the same path. No pointer to a row may be kept across a call.
void PasswordRequirementsIndicator::rebuild() {
    while (auto* item = rows_->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both are released. The spacing
        // item has no widget, hence the check. deleteLater() puts the widget's destruction off
        // until control is back in the event loop.
        if (auto* w = item->widget()) w->deleteLater();
        delete item;
    }
    shown_ = requirements(password_);
    const bool dark = isDarkTheme();
    rows_->addWidget(styledLabel(QStringLiteral("Password requirements:"),
                                 AppTextStyles::fluentCaption(theme()).withWeight(500), this));
    rows_->addSpacing(2);
    for (const auto& rule : shown_) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        const QColor color = rule.met ? QColor(argb(0xFF0F7B0F)) : pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
        auto* icon = new GlyphView(rule.met ? glyph::kCheckMark : glyph::kClose, 12, row);
        icon->setFixedSize(16, 16);
        icon->setColor(color);
        line->addWidget(icon);
        line->addWidget(styledLabel(rule.text, AppTextStyles::fluentCaption(theme(), color), row), 1);
        // The icon shows the result by shape and colour only, so the row's name spells it out for
        // screen readers.
        row->setAccessibleName(rule.text + (rule.met ? QStringLiteral(": met") : QStringLiteral(": not met")));
        rows_->addWidget(row);
    }
}

// ---- SocialLoginButton

SocialLoginButton::SocialLoginButton(OAuthProvider provider, QWidget* parent)
    : Themed<QAbstractButton>(parent), provider_(provider) {
    setObjectName(provider == OAuthProvider::google ? QStringLiteral("googleSignIn") : QStringLiteral("githubSignIn"));
    setAccessibleName(label());
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    // It paints itself whole: the kit's ring shows where the keys are.
    FocusRing::attach(this, 6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_.setStartValue(0);
    spinner_.setEndValue(360);
    spinner_.setDuration(1000);
    spinner_.setLoopCount(-1);
    connect(&spinner_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // onPressed_ is looked up at the moment of the click, so setState() can swap the handler
    // without connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_ && !loading_) onPressed_();
    });
    // The button starts disabled and stays so until setState() supplies a handler.
    setState({}, false);
}

// The same text is painted, measured for centring and used as the accessible name, so a change
// here reaches all three.
QString SocialLoginButton::label() const {
    return provider_ == OAuthProvider::google ? QStringLiteral("Continue with Google")
                                              : QStringLiteral("Continue with GitHub");
}

// Handler and loading flag are set together on each call, so passing an empty handler with loading
// false disables the button. It can be pressed only with a handler and while not loading.
void SocialLoginButton::setState(std::function<void()> onPressed, bool loading) {
    onPressed_ = std::move(onPressed);
    loading_ = loading;
    setEnabled(onPressed_ && !loading_);
    if (loading_ && isVisible())
        spinner_.start();
    else if (!loading_)
        spinner_.stop();
    update();
}

QSize SocialLoginButton::sizeHint() const {
    return {320, 44};
}

void SocialLoginButton::enterEvent(QEnterEvent* e) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void SocialLoginButton::leaveEvent(QEvent* e) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void SocialLoginButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const bool google = provider_ == OAuthProvider::google;
    QColor base = google ? pick(dark, 0xFF303030, 0xFFFFFFFF) : argb(0xFF24292E);
    const QColor text = google ? pick(dark, 0xFFFFFFFF, 0xFF3C4043) : QColor(Qt::white);
    const QColor border = google ? pick(dark, 0xFF505050, 0xFFDADCE0) : QColor(Qt::transparent);
    // The order sets the priority: disabled wins over pressed, and pressed over hovered. Only the
    // fill fades; the text and border keep their full colour.
    if (!isEnabled())
        base = withOpacity(base, 0.6);
    else if (isDown())
        base = withOpacity(base, 0.8);
    else if (hovered_)
        base = withOpacity(base, 0.9);
    paintBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, base, border, border.alpha() ? 1 : 0);
    // While loading, the ring takes the place of both icon and label. The animated value from 0 to
    // 360 goes to it as the turn in degrees, and 360 matches 0, so the loop runs smoothly.
    if (loading_) {
        const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
        paintProgressRing(p, ring, text, 2, spinner_.currentValue().toInt());
        return;
    }
    const auto style = AppTextStyles::fluentBody(theme(), text).withWeight(500);
    const double textWidth = style.measure(label()).width();
    // Icon 20, gap 8 and the label are centred as one group. In a width of 320 with a label of 140
    // the group is 168, so the icon starts at 76 and the text at 104, the start + 28 used below.
    const double start = (width() - (20 + 8 + textWidth)) / 2;
    const QRectF icon(start, height() / 2.0 - 10, 20, 20);
    if (google) {
        // The four-colour mark: sectors, a white hub and the blue bar.
        const double r = icon.width() / 2;
        const QPointF c = icon.center();
        // Angles are in radians, counted clockwise from three o'clock. The blue sector runs from
        // -0.5 to 1, where the green one begins and goes on to 2.
        const struct {
            double from, sweep;
            quint32 color;
        } sectors[] = {{-0.5, 1.5, 0xFF4285F4}, {-2, 1, 0xFFEA4335}, {-3, 1, 0xFFFBBC05}, {1, 1, 0xFF34A853}};
        p.setPen(Qt::NoPen);
        for (const auto& s : sectors) {
            // The minus signs below turn clockwise angles into Qt's counter-clockwise ones. The
            // green sector's start of 1 radian is 57.3 degrees, or 916.7 sixteenths, and is passed
            // as -916 once the cast drops the fraction.
            p.setBrush(argb(s.color));
            // Qt measures angles counter-clockwise in 1/16 degrees.
            p.drawPie(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r),
                      static_cast<int>(-s.from * 180 / std::numbers::pi * 16),
                      static_cast<int>(-s.sweep * 180 / std::numbers::pi * 16));
        }
        // The hub covers the middle of the sectors to leave a ring. It takes the button's own fill
        // only when that is opaque, since a translucent fill would let the sectors show through;
        // in the faded states it is white instead.
        p.setBrush(base.alpha() == 255 ? base : QColor(Qt::white));
        p.drawEllipse(c, r / 2, r / 2);
        p.setBrush(argb(0xFF4285F4));
        // With a radius of 10 the bar starts one pixel left of the centre, is 7 wide and 4 high,
        // and is centred vertically, so it joins the hub to the ring on the right. It has to be
        // drawn after the hub, which would otherwise cover its left part.
        p.drawRect(QRectF(icon.left() + 0.9 * r, c.y() - 0.2 * r, 0.7 * r, 0.4 * r));
    } else {
        paintGlyph(p, icon, glyph::kCode, Qt::white);
    }
    style.paint(p, QRectF(start + 28, 0, textWidth + 2, height()), label());
}

// The class is local because callers need no more than a QWidget. The badge belongs to parent, and
// its fixed 64 x 64 size goes with the painted check mark: a 32-pixel square at offset 16 is
// exactly centred.
QWidget* makeSuccessBadge(QWidget* parent) {
    class Badge : public Themed<QWidget> {
    public:
        explicit Badge(QWidget* parent) : Themed<QWidget>(parent) {
            setFixedSize(64, 64);
            setObjectName(QStringLiteral("successBadge"));
            setAccessibleName(QStringLiteral("Done"));
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QColor green = successGreen(isDarkTheme());
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(green, 0.1));
            p.drawEllipse(QRectF(rect()));
            paintGlyph(p, QRectF(16, 16, 32, 32), glyph::kCheckMark, green);
        }
    };
    return new Badge(parent);
}

}  // namespace tolvo
