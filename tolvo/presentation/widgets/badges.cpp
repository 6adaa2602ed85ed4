/*
 * Draws the small notices and labels of the interface: an empty-state panel, pills, badges, an
 * error banner and a theme indicator. The panel is built from child widgets, while the others
 * paint themselves. A painted badge measures its text in sizeHint, adds fixed paddings and has a
 * fixed size policy, and its paintEvent places things by the same numbers. The two methods must
 * therefore be changed together, or text is cut off or sits off centre.
 */
#include "presentation/widgets/badges.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include "model/method_type.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {
namespace {

// Rounds the measured size up to whole pixels, so that a fraction does not cut the text: 30.2 by
// 14.5 becomes 31 by 15.
QSize textSize(const TextStyle& style, const QString& text) {
    const QSizeF s = style.measure(text);
    return QSize(qCeil(s.width()), qCeil(s.height()));
}

}  // namespace

// --- EmptyStateView

EmptyStateView::EmptyStateView(char32_t icon, QString title, std::optional<QString> subtitle, QWidget* parent)
    : Themed<QScrollArea>(parent), column_(new QWidget), subtitle_(std::move(subtitle)) {
    // A notice shows; Tab passes it by (it scrolls only to fit a small window).
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    column_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(0, 32, 0, 32);
    layout->setSpacing(0);
    // This stretch and the one after the last label share the spare height and so centre the
    // content vertically.
    layout->addStretch(1);
    auto* glyph = new GlyphView(icon, 40, column_);
    // The object names are more than labels: onThemeChanged finds the children by them, so a
    // renamed child would no longer be styled.
    glyph->setObjectName(QStringLiteral("icon"));
    layout->addWidget(glyph, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    auto* titleLabel = new QLabel(title, column_);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    if (subtitle_) {
        layout->addSpacing(4);
        auto* sub = new QLabel(*subtitle_, column_);
        sub->setObjectName(QStringLiteral("subtitle"));
        sub->setAlignment(Qt::AlignCenter);
        sub->setWordWrap(true);
        layout->addWidget(sub);
    }
    layout->addStretch(1);
    setWidget(column_);
    // Called once the children are in place, because it looks them up to give them their first
    // fonts and colours.
    onThemeChanged();
}

void EmptyStateView::onThemeChanged() {
    const auto& t = theme();
    if (auto* glyph = column_->findChild<QWidget*>(QStringLiteral("icon"))) {
        // The lookup asks for a plain QWidget, so this cast relies on the name "icon" being given
        // to the GlyphView made in the constructor.
        static_cast<GlyphView*>(glyph)->setColor(t.accentColor().normal);
    }
    auto style = [](QLabel* label, const TextStyle& s) {
        // Null when the panel was made without a subtitle.
        if (!label) return;
        label->setFont(s.font());
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, s.color);
        label->setPalette(p);
    };
    style(column_->findChild<QLabel*>(QStringLiteral("title")), AppTextStyles::fluentBodyStrong(t));
    style(column_->findChild<QLabel*>(QStringLiteral("subtitle")),
          AppTextStyles::fluentCaption(t, pick(t.isDark(), 0xFF9D9D9D, 0xFF5C5C5C)));
    // New fonts can change the column's size hint, so the surrounding layout is told to ask again.
    updateGeometry();
}

QSize EmptyStateView::sizeHint() const {
    // Reports the content's size in place of the scroll area's own hint, so the panel asks for
    // enough room to show without scrolling.
    return column_->sizeHint();
}

// --- StatusPill

StatusPillColors statusPillColors(StatusPillVariant variant, bool d) {
    // The first two colours of each case depend on the theme; the third is the same in both.
    switch (variant) {
        case StatusPillVariant::success:
            return {pick(d, 0xFF1A3D1A, 0xFFE8F5E9), pick(d, 0xFF81C784, 0xFF2E7D32), argb(0xFF4CAF50)};
        case StatusPillVariant::info:
            return {pick(d, 0xFF1A2D4A, 0xFFE3F2FD), pick(d, 0xFF64B5F6, 0xFF1976D2), argb(0xFF2196F3)};
        case StatusPillVariant::warning:
            return {pick(d, 0xFF4A3D1A, 0xFFFFF8E1), pick(d, 0xFFFFD54F, 0xFFF57C00), argb(0xFFFFC107)};
        case StatusPillVariant::error:
            return {pick(d, 0xFF4A1A1A, 0xFFFFEBEE), pick(d, 0xFFEF9A9A, 0xFFD32F2F), argb(0xFFF44336)};
        case StatusPillVariant::neutral:
            return {pick(d, 0xFF2A2A3A, 0xFFF5F5F5), pick(d, 0xFFB0B0B0, 0xFF757575), argb(0xFF9E9E9E)};
    }
    // Reached only by a value outside the listed variants.
    return {};
}

StatusPill::StatusPill(QString label, StatusPillVariant variant, std::optional<char32_t> icon, bool showDot,
                       QWidget* parent)
    : Themed<QWidget>(parent), label_(std::move(label)), variant_(variant), icon_(icon), showDot_(showDot) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusPill::sizeHint() const {
    // Black is just a filler here: the style needs a colour, but the measured size does not depend
    // on it.
    const QSize text = textSize(AppTextStyles::authStatusPill(theme(), Qt::black), label_);
    int lead = 0;
    // An icon takes precedence over the dot, as in paintEvent. The lead is the mark plus the gap
    // after it.
    if (icon_)
        lead = 16 + 6;
    else if (showDot_)
        lead = 8 + 8;
    // The 24 is 12 on each side. A text of 50 by 16 with an icon gives 50 + 22 + 24 = 96 by 28;
    // with the dot the width is 90.
    return QSize(text.width() + lead + 24, std::max(text.height(), icon_ ? 16 : 8) + 12);
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto colors = statusPillColors(variant_, isDarkTheme());
    // The radius is capped at half the height, so a pill up to 32 high gets fully round ends; one
    // 28 high uses 14.
    paintBox(painter, QRectF(rect()), std::min(16.0, height() / 2.0), colors.background);
    double x = 12;
    const double cy = height() / 2.0;
    if (icon_) {
        paintGlyph(painter, QRectF(x, cy - 8, 16, 16), *icon_, colors.foreground);
        x += 16 + 6;
    } else if (showDot_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.dot);
        painter.drawEllipse(QRectF(x, cy - 4, 8, 8));
        x += 8 + 8;
    }
    // The text takes what is left after the mark. In the 96 wide pill with an icon x is 34 by now,
    // which leaves 62: the 50 of the text and the right padding of 12.
    AppTextStyles::authStatusPill(theme(), colors.foreground)
        .paint(painter, QRectF(x, 0, width() - x, height()), label_);
}

// --- RoleBadge

RoleBadge::RoleBadge(QString role, bool isDark, QWidget* parent)
    : QWidget(parent), role_(std::move(role)), isDark_(isDark) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor RoleBadge::color() const {
    // Uses the brightness given to the constructor; unlike the Themed badges, this one does not
    // read it from the theme.
    return RoleColors::getRoleColor(role_, isDark_);
}

QSize RoleBadge::sizeHint() const {
    // The weight has to match the one in paintEvent, since bolder text is usually wider.
    const QSize text = textSize(AppTextStyles::fluentMicro(themeManagerOf(this)).withWeight(600), role_);
    return QSize(text.width() + 12, text.height() + 4);
}

void RoleBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 4, withOpacity(color(), 0.15));
    // The insets of 6 and 2 undo the 12 and 4 added in sizeHint, which leaves exactly the measured
    // text area.
    AppTextStyles::fluentMicro(themeManagerOf(this), color())
        .withWeight(600)
        .paint(painter, QRectF(rect()).adjusted(6, 2, -6, -2), role_, Qt::AlignCenter);
}

// --- ViewOnlyBadge

ViewOnlyBadge::ViewOnlyBadge(std::optional<QString> label, QWidget* parent)
    : Themed<QWidget>(parent), label_(std::move(label)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor ViewOnlyBadge::amber() const {
    return pick(isDarkTheme(), 0xFFE8A317, 0xFFD4920A);
}

QSize ViewOnlyBadge::sizeHint() const {
    const QSize text = textSize(AppTextStyles::fluentCaption(theme()).withWeight(500), label());
    // Left to right: 8 of padding, the 16 icon, a gap of 4, the text and 8 of padding. A text 60
    // wide gives 96.
    return QSize(16 + 4 + text.width() + 16, std::max(16, text.height()) + 8);
}

void ViewOnlyBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor a = amber();
    paintBox(painter, QRectF(rect()), 4, withOpacity(a, 0.1), withOpacity(a, 0.3), 1);
    paintGlyph(painter, QRectF(8, height() / 2.0 - 8, 16, 16), glyph::kView, a);
    // The text starts at 28 = 8 + 16 + 4, and 36 is that plus the right padding, so a badge 96
    // wide leaves it 60.
    AppTextStyles::fluentCaption(theme(), a)
        .withWeight(500)
        .paint(painter, QRectF(28, 0, width() - 36, height()), label());
}

// --- MethodLabel

MethodLabel::MethodLabel(const QString& method, bool isDark, double width, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), color_(AppColors::getHttpMethodColor(method, isDark)), width_(width), alignment_(alignment) {
    // The short name is looked up in upper case, so "get" and "GET" give the same text.
    const std::string_view shortName = MethodTypeEnum::getShortNameByValue(method.toUpper().toStdString());
    text_ = QString::fromUtf8(shortName.data(), static_cast<qsizetype>(shortName.size()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {
// One style for both measuring and painting, so the two cannot drift apart.
TextStyle methodLabelStyle(const QColor& color) {
    TextStyle s;
    s.size = 10;
    s.weight = 700;
    s.letterSpacing = 0.2;
    s.height = 1.1;
    s.color = color;
    return s;
}
}  // namespace

QSize MethodLabel::sizeHint() const {
    const QSize text = textSize(methodLabelStyle(color_), text_);
    // A positive width replaces the measured one, rounded up (31.5 gives 32), so labels of
    // different methods can line up in a column. Zero or less means as wide as the text.
    return QSize(width_ > 0 ? qCeil(width_) : text.width(), text.height());
}

void MethodLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The chosen alignment matters only with a set width; otherwise the label is as wide as its
    // text and is centred. Eliding is off, so text wider than a set width is not shortened with
    // dots.
    const Qt::Alignment align = width_ > 0 ? alignment_ : Qt::AlignCenter;
    methodLabelStyle(color_).paint(painter, QRectF(rect()), text_, static_cast<int>(align), /*elide=*/false);
}

// --- AuthErrorBanner

QString authErrorTitle(AuthOperation operation) {
    // There is no case for AuthOperation::other, which falls through to the general title after
    // the switch.
    switch (operation) {
        case AuthOperation::login:
            return QStringLiteral("Login failed");
        case AuthOperation::signup:
            return QStringLiteral("Signup failed");
        case AuthOperation::forgotPassword:
            return QStringLiteral("Account not found");
        case AuthOperation::resetPassword:
            return QStringLiteral("Reset failed");
        case AuthOperation::verifyCode:
            return QStringLiteral("Invalid code");
        case AuthOperation::emailVerification:
            return QStringLiteral("Verification failed");
        case AuthOperation::joinOrganization:
            return QStringLiteral("Join failed");
        case AuthOperation::tokenRefresh:
            return QStringLiteral("Session expired");
    }
    return QStringLiteral("Error");
}

AuthErrorBanner::AuthErrorBanner(AuthOperation operation, QWidget* parent)
    : Themed<QWidget>(parent), operation_(operation) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AuthErrorBanner::sizeHint() const {
    const QSize text = textSize(AppTextStyles::errorText(theme()), title());
    // The first three numbers add up to 38, where paintEvent starts the text. A title of 100 by 18
    // gives 150 by 38, and painting takes off 50 (38 and the right padding of 12) to get the 100
    // back.
    return QSize(12 + 16 + 10 + text.width() + 12, std::max(16, text.height()) + 20);
}

void AuthErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor red = pick(isDarkTheme(), 0xFFFF6B6B, 0xFFD13438);
    paintBox(painter, QRectF(rect()), 6, withOpacity(red, 0.08), withOpacity(red, 0.2), 1);
    paintGlyph(painter, QRectF(12, height() / 2.0 - 8, 16, 16), glyph::kStatusError, red);
    AppTextStyles::errorText(theme()).paint(painter, QRectF(38, 0, width() - 50, height()), title());
}

// --- ThemeIndicator

ThemeIndicator::ThemeIndicator(QWidget* parent) : Themed<QWidget>(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sets the first size and tooltip; later changes come through onThemeChanged.
    refresh();
}

char32_t ThemeIndicator::glyph() const {
    switch (theme().config().themeMode) {
        case AppThemeMode::light:
            return glyph::kSun;
        case AppThemeMode::dark:
            return glyph::kMoon;
        case AppThemeMode::system:
            // In system mode the glyph follows the platform's last known brightness, and anything
            // but dark shows the sun.
            return theme().lastPlatformBrightness() == PlatformBrightness::dark ? glyph::kMoon : glyph::kSun;
    }
    return glyph::kSun;
}

QColor ThemeIndicator::glyphColor() const {
    switch (theme().config().themeMode) {
        case AppThemeMode::light:
            return argb(0xFFFFB800);
        case AppThemeMode::dark:
            return argb(0xFF4A90E2);
        case AppThemeMode::system:
            // System mode has one grey for both glyphs, so the shape tells the current look and
            // the colour tells that the mode is not a fixed choice.
            return argb(0xFF8A8A8A);
    }
    return argb(0xFF8A8A8A);
}

void ThemeIndicator::refresh() {
    const bool ready = theme().isInitialized();
    // Until the theme is initialized the indicator shrinks to nothing and has no tooltip, so it
    // takes no room and shows no mode that may still change.
    setFixedSize(ready ? QSize(12, 12) : QSize(0, 0));
    const std::string_view label = displayLabel(theme().config().themeMode);
    setToolTip(ready ? QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())) : QString());
}

void ThemeIndicator::onThemeChanged() {
    refresh();
    // Going from light to dark changes the glyph but not the size, so a repaint has to be asked
    // for.
    update();
}

QSize ThemeIndicator::sizeHint() const {
    // Must give the same sizes as refresh, which fixes the widget's size.
    return theme().isInitialized() ? QSize(12, 12) : QSize(0, 0);
}

void ThemeIndicator::paintEvent(QPaintEvent*) {
    if (!theme().isInitialized()) return;
    QPainter painter(this);
    paintGlyph(painter, QRectF(rect()), glyph(), glyphColor());
}

}  // namespace tolvo
