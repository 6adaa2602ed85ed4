#include "presentation/dialogs/workspace/dialog_blocks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

QString initialOf(const std::string& name, const std::string& email) {
    const auto n = q(name).trimmed();
    if (!n.isEmpty()) return n.left(1).toUpper();
    const auto e = q(email).trimmed();
    if (!e.isEmpty()) return e.left(1).toUpper();
    return QStringLiteral("?");
}

MemberAvatar::MemberAvatar(QString letter, QString role, int size, QWidget* parent)
    : Themed<QWidget>(parent), letter_(std::move(letter)), role_(std::move(role)) {
    setFixedSize(size, size);
    setAccessibleName(letter_);
}

void MemberAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = RoleColors::getRoleColor(role_, isDarkTheme());
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(color, 0.2));
    p.drawEllipse(QRectF(rect()));
    AppTextStyles::fluentBodyStrong(theme(), color).paint(p, QRectF(rect()), letter_, Qt::AlignCenter, false);
}

BadgeChip::BadgeChip(char32_t icon, QString text, QColor color, QWidget* parent)
    : Themed<QWidget>(parent), icon_(icon), text_(std::move(text)), color_(std::move(color)) {
    setAccessibleName(text_);
    setFixedHeight(22);
    setFixedWidth(static_cast<int>(style().measure(text_).width()) + 12 + 4 + 16 + 2);
}

TextStyle BadgeChip::style() const {
    return AppTextStyles::fluentCaption(theme(), color_).withWeight(500);
}

void BadgeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBox(p, QRectF(rect()), 4, withOpacity(color_, isDarkTheme() ? 0.15 : 0.10));
    paintGlyph(p, QRectF(8, 5, 12, 12), icon_, color_);
    style().paint(p, QRectF(24, 0, width() - 26, height()), text_);
}

// A bordered box of label-value rows, 44 high each.
QWidget* detailBox(QWidget* parent, const std::vector<std::tuple<char32_t, QString, QWidget*>>& rows) {
    auto& t = themeManagerOf(parent);
    const bool dark = t.isDark();
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("detailBox"));
    box->setStyleSheet(QStringLiteral("QFrame#detailBox { border: 1px solid %1; border-radius: 8px; background: %2; }")
                           .arg(pick(dark, 0xFF505050, 0xFFE1DFDD).name(), pick(dark, 0xFF2D2D2D, 0xFFFFFFFF).name()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [icon, label, value] = rows[i];
        auto* row = new QWidget(box);
        row->setFixedHeight(44);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* g = new GlyphView(icon, 16, row);
        g->setColor(t.accentColor().normal);
        g->setFixedSize(16, 16);
        line->addWidget(g);
        auto* l = styledLabel(label, AppTextStyles::fluentCaption(t), row);
        l->setFixedWidth(80);
        line->addWidget(l);
        value->setParent(row);
        line->addWidget(value, 1);
        row->setAccessibleName(label);
        column->addWidget(row);
        if (i + 1 < rows.size()) {
            auto* rule = new QFrame(box);
            rule->setFixedHeight(1);
            rule->setStyleSheet(
                QStringLiteral("background: %1; border: none;").arg(pick(dark, 0xFF505050, 0xFFE1DFDD).name()));
            column->addWidget(rule);
        }
    }
    return box;
}

QLabel* detailValueLabel(const QString& text, QWidget* parent, std::optional<QColor> color, int weight) {
    auto& t = themeManagerOf(parent);
    auto style = AppTextStyles::fluentBody(t).withWeight(weight);
    if (color) style = style.withColor(*color);
    auto* l = styledLabel(text, style, parent);
    l->setObjectName(QStringLiteral("detailValue"));
    return l;
}

QWidget* sectionHeadingRow(const QString& text, QWidget* parent, QWidget* trailing) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(styledLabel(text, AppTextStyles::fluentSubtitle(themeManagerOf(parent)).withSize(16), row));
    line->addStretch(1);
    if (trailing) line->addWidget(trailing);
    return row;
}

}  // namespace tolvo
