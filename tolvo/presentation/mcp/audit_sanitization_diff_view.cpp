/*
 * Shows the original and the sanitized body of an audit row in two panels, under a heading with
 * the number of replaced fields. If either body is absent the widget hides itself and builds
 * nothing, and shown_ keeps the resize and theme handlers away from the widgets that were not
 * made. Otherwise the constructor prepares the texts, builds the panels, places them, and finally
 * fills and colours them, each step relying on the one before. Later resizes switch between side
 * by side and stacked, and the toggles expand or shorten a long body.
 */
#include "presentation/mcp/audit_sanitization_diff_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

namespace {

void styleLabel(QLabel* label, const TextStyle& style) {
    QFont font = label->font();
    // An empty family keeps the font the label already has.
    if (!style.family.isEmpty()) font.setFamily(style.family);
    // Pixel sizes are whole numbers, so a fraction is cut off: 13.5 becomes 13.
    font.setPixelSize(static_cast<int>(style.size));
    font.setWeight(static_cast<QFont::Weight>(style.weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
}

QLabel* namedLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(text);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Indents bodies that are JSON objects or arrays and returns anything else unchanged, outer
// whitespace included. For example {"a":1} becomes three lines with the member indented by two
// spaces, while 42 stays as it is.
QString AuditSanitizationDiffView::displayText(const std::string& body) {
    const QString text = QString::fromStdString(body);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !(trimmed.startsWith(u'{') || trimmed.startsWith(u'['))) return text;
    const auto json = common::parseJson<tolvo::common::OrderedJson>(body, false);
    // Text that merely starts like JSON, such as "[note] done", fails to parse and is shown as it
    // came.
    if (json.is_discarded()) return text;
    return QString::fromStdString(json.dump(2));
}

QString AuditSanitizationDiffView::replacedText(std::optional<std::int64_t> count) {
    const auto n = count.value_or(0);
    // A missing count reads the same as zero, and so does a negative one. From there 1 gives "1
    // field replaced" and 3 gives "3 fields replaced".
    if (n <= 0) return QStringLiteral("No fields replaced");
    return QStringLiteral("%1 field%2 replaced").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

AuditSanitizationDiffView::AuditSanitizationDiffView(const db::McpAuditLog& row, QWidget* parent)
    : Themed<QWidget>(parent), count_(row.fieldsReplaced) {
    setObjectName(QStringLiteral("auditSanitizationDiff"));
    setAccessibleName(QStringLiteral("Data sanitization diff"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);
    if (!row.originalBody || !row.sanitizedBody) {
        // An explicit hide() also keeps the widget hidden when its parent is shown.
        hide();
        return;
    }
    shown_ = true;
    // Indexed by Panel, with the original first. It has to be filled before buildPanel(), which
    // compares the text length to decide whether a toggle is needed.
    texts_ = {displayText(*row.originalBody), displayText(*row.sanitizedBody)};

    auto* header = new QHBoxLayout;
    shield_ = new GlyphView(glyph::kShield, 14, this);
    shield_->setObjectName(QStringLiteral("auditDiffShield"));
    shield_->setAccessibleName(QStringLiteral("Sanitized"));
    header->addWidget(shield_);
    heading_ = namedLabel(QStringLiteral("Data sanitization diff"), QStringLiteral("auditDiffTitle"), this);
    header->addWidget(heading_, 1);
    const auto pillText = replacedText(count_);
    pill_ = new StatusPill(pillText, count_.value_or(0) > 0 ? StatusPillVariant::info : StatusPillVariant::neutral,
                           glyph::kShield, false, this);
    pill_->setObjectName(QStringLiteral("auditDiffReplaced"));
    pill_->setAccessibleName(pillText);
    header->addWidget(pill_);
    column->addLayout(header);

    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(8);
    panels_[original] = buildPanel(original, QStringLiteral("Original body (local-only)"),
                                   QStringLiteral("Stays on this device. Never sent over MCP or to any AI."));
    panels_[sanitized] =
        buildPanel(sanitized, QStringLiteral("Sanitized body (sent to AI)"),
                   QStringLiteral("Exactly what the AI saw — synthetic values replacing any redacted fields."));
    divider_ = new QWidget(this);
    divider_->setObjectName(QStringLiteral("auditDiffDivider"));
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    column->addLayout(grid_);
    // Needs both panels and the divider to exist. Side by side is only the starting arrangement;
    // resizeEvent() corrects it once the real width is known.
    place(true);

    legend_ = namedLabel(QStringLiteral("The \"Original\" panel is what the request actually returned. The "
                                        "\"Sanitized\" panel is what Claude Code (or any MCP client) received — "
                                        "field-level redaction runs before anything leaves this machine."),
                         QStringLiteral("auditDiffLegend"), this);
    column->addWidget(legend_);
    for (auto panel : {original, sanitized}) renderPanel(panel);
    // Runs last because it styles every part built above.
    onThemeChanged();
}

QWidget* AuditSanitizationDiffView::buildPanel(Panel panel, const QString& title, const QString& subtitle) {
    // Becomes the end of the object names, which keeps them distinct for the two panels. The style
    // sheets set in onThemeChanged() select by these names.
    const QString key = panel == original ? QStringLiteral("Original") : QStringLiteral("Sanitized");
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("auditDiffPanel") + key);
    box->setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(box);
    // Leaves room for the one pixel border, which the strip and the text would otherwise cover.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* strip = new QWidget(box);
    strip->setObjectName(QStringLiteral("auditDiffStrip") + key);
    strip->setAttribute(Qt::WA_StyledBackground, true);
    auto* stripColumn = new QVBoxLayout(strip);
    stripColumn->setContentsMargins(10, 8, 10, 8);
    stripColumn->setSpacing(2);
    titles_[panel] = namedLabel(title, QStringLiteral("auditDiffTitle") + key, strip);
    stripColumn->addWidget(titles_[panel]);
    auto* sub = namedLabel(subtitle, QStringLiteral("auditDiffSubtitle") + key, strip);
    // Marks the subtitle for onThemeChanged(), which has to tell it from the title label in the
    // same strip.
    sub->setProperty("secondary", true);
    stripColumn->addWidget(sub);
    strips_[panel] = strip;
    column->addWidget(strip);

    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("auditDiffScroll") + key);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(320);
    // With the bar always present, the width for wrapping does not depend on whether the text
    // overflows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Created without a parent; setWidget() below gives ownership to the scroll area.
    bodies_[panel] = new QLabel;
    bodies_[panel]->setObjectName(QStringLiteral("auditDiffBody") + key);
    bodies_[panel]->setAccessibleName(title);
    bodies_[panel]->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without this QLabel would guess the format and could render a body containing HTML as rich
    // text instead of showing its source.
    bodies_[panel]->setTextFormat(Qt::PlainText);
    bodies_[panel]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bodies_[panel]->setWordWrap(true);
    bodies_[panel]->setContentsMargins(10, 8, 10, 8);
    scroll->setWidget(bodies_[panel]);
    column->addWidget(scroll, 1);

    // The length is that of the display text, so indentation counts. A shorter body gets no
    // toggle, which is why toggles_ is tested for null wherever it is used.
    if (texts_[panel].size() > kTruncateAt) {
        auto* link = new QPushButton(box);
        link->setObjectName(QStringLiteral("auditDiffToggle") + key);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &QPushButton::clicked, this, [this, panel] {
            expanded_[panel] = !expanded_[panel];
            renderPanel(panel);
        });
        toggles_[panel] = link;
        column->addWidget(link, 0, Qt::AlignRight);
    }
    return box;
}

void AuditSanitizationDiffView::renderPanel(Panel panel) {
    const QString& text = texts_[panel];
    // A text of exactly kTruncateAt characters is shown whole; one more and it is cut, with an
    // ellipsis on a line of its own.
    const bool truncated = text.size() > kTruncateAt && !expanded_[panel];
    bodies_[panel]->setText(truncated ? text.left(kTruncateAt) + QStringLiteral("\n…") : text);
    if (auto* link = toggles_[panel]) {
        link->setText(expanded_[panel] ? QStringLiteral("Show less") : QStringLiteral("Show full"));
        link->setAccessibleName(link->text());
    }
}

void AuditSanitizationDiffView::place(bool sideBySide) {
    sideBySide_ = sideBySide;
    // Takes the widgets out of the grid without deleting them, so they can be added at new
    // positions. On the first call there is nothing to take out.
    for (auto* w : {panels_[original], panels_[sanitized], divider_}) grid_->removeWidget(w);
    if (sideBySide) {
        grid_->addWidget(panels_[original], 0, 0);
        grid_->addWidget(panels_[sanitized], 0, 1);
        grid_->setColumnStretch(0, 1);
        grid_->setColumnStretch(1, 1);
        divider_->hide();
    } else {
        grid_->addWidget(panels_[original], 0, 0);
        grid_->addWidget(divider_, 1, 0);
        grid_->addWidget(panels_[sanitized], 2, 0);
        // The second column is empty when stacked; its stretch from the other arrangement would
        // still claim half the width.
        grid_->setColumnStretch(1, 0);
        divider_->show();
    }
}

void AuditSanitizationDiffView::resizeEvent(QResizeEvent* event) {
    Themed<QWidget>::resizeEvent(event);
    // Without both bodies there are no panels for place() to move.
    if (!shown_) return;
    const bool wide = event->size().width() >= kSideBySideWidth;
    // Rearranges only when the width crosses the limit, not on every resize. A width equal to
    // kSideBySideWidth counts as wide.
    if (wide != sideBySide_) place(wide);
}

QString AuditSanitizationDiffView::replacedLabel() const {
    // The pill's accessible name is the same text it displays; the result is empty when the diff
    // is not shown.
    return pill_ ? pill_->accessibleName() : QString();
}

// Amber stands for the original and green for the sanitized body, each in a lighter shade on the
// dark theme.
QColor AuditSanitizationDiffView::accent(Panel panel) const {
    const bool dark = isDarkTheme();
    if (panel == original) return dark ? QColor(0xFF, 0xC8, 0x3D) : QColor(0xB5, 0x6A, 0x00);
    return dark ? QColor(0x6C, 0xCB, 0x5F) : QColor(0x10, 0x7C, 0x10);
}

void AuditSanitizationDiffView::onThemeChanged() {
    if (!shown_) return;
    auto& t = theme();
    const auto secondary = AppTextStyles::secondaryText(t);
    styleLabel(heading_, AppTextStyles::fluentBodyStrong(t));
    styleLabel(legend_, AppTextStyles::fluentCaption(t, secondary.color));
    shield_->setColor(accent(sanitized));
    const QColor border = isDarkTheme() ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40);
    for (auto panel : {original, sanitized}) {
        const QColor colour = accent(panel);
        QColor tint = colour;
        tint.setAlphaF(0.08);
        // Selecting by object name limits the border to the panel itself; a bare rule would pass
        // to its children too. HexArgb keeps the transparency: white with alpha 40 becomes
        // #28ffffff, whereas plain name() would drop the alpha.
        panels_[panel]->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 6px; }")
                                          .arg(panels_[panel]->objectName(), border.name(QColor::HexArgb)));
        strips_[panel]->setStyleSheet(
            QStringLiteral("#%1 { background: %2; }").arg(strips_[panel]->objectName(), tint.name(QColor::HexArgb)));
        styleLabel(titles_[panel], AppTextStyles::fluentBodyStrong(t, colour));
        for (auto* sub : strips_[panel]->findChildren<QLabel*>())
            if (sub->property("secondary").toBool()) styleLabel(sub, AppTextStyles::fluentCaption(t, secondary.color));
        styleLabel(bodies_[panel], AppTextStyles::codeBlock(t));
        if (auto* link = toggles_[panel])
            link->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 10px; }").arg(colour.name()));
    }
    // The divider fills itself with its palette's Window colour, so it takes the border colour
    // here rather than through a style sheet.
    QPalette dividerPalette = divider_->palette();
    dividerPalette.setColor(QPalette::Window, border);
    divider_->setPalette(dividerPalette);
}

}  // namespace tolvo
