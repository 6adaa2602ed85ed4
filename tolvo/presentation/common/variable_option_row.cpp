/*
 * Builds and paints one suggestion row in either of two looks. The constructor fixes everything
 * the row shows: it picks the value text, lays out the labels and adds an eye only for a secret
 * option. paintEvent then draws the rounded backgrounds behind those child widgets, using the
 * positions the layout gave them. A click on the eye goes out through the callback and changes
 * nothing in the row itself.
 */
#include "presentation/common/variable_option_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"

namespace tolvo {

QString VariableOptionRow::valueText(const RequestUrlOptionModel& option, bool revealed) {
    // Masking comes before the checks for emptiness, so a hidden secret shows eight bullets
    // whatever its length, even when it has no value.
    if (option.isSecret && !revealed) return QString(8, QChar(0x2022));
    if (option.value && !option.value->isEmpty()) return *option.value;
    if (option.initialValue && !option.initialValue->isEmpty()) return *option.initialValue;
    return QStringLiteral("Empty value");
}

VariableOptionRow::VariableOptionRow(const RequestUrlOptionModel& option, bool highlighted, bool revealed, Look look,
                                     std::function<void()> onToggleReveal, QWidget* parent)
    : Themed<QWidget>(parent), option_(option), highlighted_(highlighted), look_(look) {
    setObjectName(QStringLiteral("variableOptionRow"));
    setAccessibleName(option.name);
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    // A leading "$" alone makes an option a function; this decides the glyph, the name's colour
    // and the badge.
    const bool function = option.name.startsWith(u'$');
    const QColor text = pick(dark, 0xFFFFFFFF, 0xFF1A1A1A);
    const QColor grey = pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(8);
    // The mark exists only in the code look; otherwise markBox_ stays null, which paintEvent
    // checks. For the glyph, function wins over secret.
    if (look == Look::code) {
        markBox_ = new QWidget(this);
        markBox_->setFixedSize(24, 24);
        auto* center = new QHBoxLayout(markBox_);
        center->setContentsMargins(4, 4, 4, 4);
        mark_ = new GlyphView(function          ? glyph::kCode
                              : option.isSecret ? glyph::kLock
                                                : glyph::kBracesVariable,
                              16, markBox_);
        mark_->setColor(accent);
        center->addWidget(mark_);
        row->addWidget(markBox_);
    }
    auto* middle = new QVBoxLayout;
    middle->setSpacing(1);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    if (look == Look::line && function) {
        auto* code = new GlyphView(glyph::kCode, 14, this);
        code->setColor(accent);
        first->addWidget(code);
    }
    name_ = new TextLabel(option.name, this);
    name_->setStyle(AppTextStyles::fluentBody(theme(), function ? accent : text).withWeight(600));
    first->addWidget(name_, 1);
    middle->addLayout(first);
    const QString shown = valueText(option, revealed);
    value_ = new TextLabel(shown, this);
    value_->setObjectName(QStringLiteral("variableOptionValue"));
    const bool empty = shown == QLatin1String("Empty value");
    value_->setStyle(AppTextStyles::fluentCaption(theme(), empty ? grey : text));
    middle->addWidget(value_);
    row->addLayout(middle, 1);

    if (option.isSecret) {
        eye_ = new GlyphButton(revealed ? glyph::kView : glyph::kHide, 16, 2, this);
        eye_->setObjectName(QStringLiteral("variableOptionEye"));
        eye_->setAccessibleName(revealed ? QStringLiteral("Hide value") : QStringLiteral("Show value"));
        eye_->setColor(grey);
        // The revealed flag is not stored, so showing the other state takes a new row built with
        // the flag flipped.
        connect(eye_, &QAbstractButton::clicked, this, [onToggleReveal] {
            // In the line look the eye and badge share the name's line, leaving the value the full
            // width below; in the code look they stand beside both lines.
            if (onToggleReveal) onToggleReveal();
        });
        (look == Look::line ? first : row)->addWidget(eye_);
    }
    QString badge;
    QColor badgeColor = accent;
    if (look == Look::code) {
        badge = function ? QStringLiteral("FN") : QStringLiteral("ENV");
    } else if (function) {
        badge = QStringLiteral("Function");
    } else {
        // Only the scope "Environment" is shortened; other scopes appear as they are. The code
        // look shows "ENV" for each option that is not a function, whatever its scope.
        badge = option.scope == QLatin1String("Environment") ? QStringLiteral("Env") : option.scope;
        badgeColor = grey;
    }
    badge_ = new TextLabel(badge, this);
    badge_->setObjectName(QStringLiteral("variableOptionBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setStyle(AppTextStyles::fluentMicro(theme(), badgeColor).withWeight(600));
    // Measured after the style is set, because the font decides the width. The centred text gets 5
    // pixels on either side: a 30 pixel label becomes 40 wide.
    badge_->setFixedWidth(badge_->sizeHint().width() + 10);
    (look == Look::line ? first : row)->addWidget(badge_);
}

void VariableOptionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = theme().accentColor().normal;
    if (highlighted_) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent, 0.15));
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
    }
    if (markBox_) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent, 0.15));
        // markBox_ and badge_ are direct children of the row, so their geometry is already in the
        // painter's coordinates.
        p.drawRoundedRect(QRectF(markBox_->geometry()), 6, 6);
    }
    // This condition has to match the constructor's choice of badgeColor: accent text lies on an
    // accent tint, grey scope text on a neutral one.
    const QColor badgeBack = look_ == Look::code || option_.name.startsWith(u'$')
                                 ? withOpacity(accent, 0.1)
                                 : pick(isDarkTheme(), 0x1FFFFFFF, 0x14000000);
    p.setPen(Qt::NoPen);
    p.setBrush(badgeBack);
    p.drawRoundedRect(QRectF(badge_->geometry()).adjusted(0, -1, 0, 1), 4, 4);
}

}  // namespace tolvo
