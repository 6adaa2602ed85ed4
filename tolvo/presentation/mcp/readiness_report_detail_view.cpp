/*
 * Builds the scrolling page for one readiness report. The constructor decodes the stored texts and
 * adds the sections from top to bottom, leaving out the comparison, categories and endpoints when
 * they have no data. The free functions make one part each and hang it under the parent they are
 * given, or hand it over without one. Suggestion buttons, section headers and the rows of the
 * weakest endpoints react to the user; finding and endpoint rows keep copies of their data,
 * because the decoded lists end with the constructor. Copying to the clipboard ends in
 * confirmCopied, which first checks that the widget it started from is still there.
 */
#include "presentation/mcp/readiness_report_detail_view.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/mcp/readiness_charts.h"
#include "presentation/mcp/readiness_widgets.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/widgets/theme_settings_panel.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {
namespace {

using namespace readiness_ui;
using Utils = ReadinessScoreUtils;

// fromStdString reads the bytes as UTF-8, so the stored texts have to be in that encoding.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The accessible name repeats the visible text, so a screen reader gets the same score or
// severity. The object name tells apart the kinds of pill built here.
StatusPill* pill(const QString& text, StatusPillVariant variant, std::optional<char32_t> icon, QWidget* parent,
                 const QString& objectName) {
    auto* p = new StatusPill(text, variant, icon, false, parent);
    p->setObjectName(objectName);
    p->setAccessibleName(text);
    return p;
}

// Shows the raw score but takes its colour from the percentage: 8 of 10 reads "8/10" and is
// coloured for 80, band B. A maximum of 0 counts as 0 percent and gets the error variant.
StatusPill* scorePill(std::int64_t score, std::int64_t maximum, QWidget* parent) {
    return pill(readiness::formatScore(score, maximum), Utils::pillVariantForScore(Utils::percent(score, maximum)),
                std::nullopt, parent, QStringLiteral("readinessScorePill"));
}

// "info" and unknown words share the last glyph; severityColor does tell them apart.
char32_t severityGlyph(const std::string& severity) {
    const auto s = q(severity).toLower();
    if (s == QLatin1String("critical")) return glyph::kErrorBadge;
    if (s == QLatin1String("warning")) return glyph::kWarning;
    if (s == QLatin1String("success")) return glyph::kCompletedCircle;
    return glyph::kInfo;
}

// Hands over the colour functions, not finished colours, because each has a light and a dark shade
// and picks one from the flag it is called with. Unknown severities take the secondary text
// colour.
ColorFor severityColor(const std::string& severity) {
    const auto s = q(severity).toLower();
    if (s == QLatin1String("critical")) return fixedColor(Utils::red);
    if (s == QLatin1String("warning")) return fixedColor(Utils::amber);
    if (s == QLatin1String("info")) return fixedColor(Utils::blue);
    if (s == QLatin1String("success")) return fixedColor(Utils::green);
    return secondaryColor();
}

// The fixed width makes the names beside the labels start at the same place in each row, whether
// the method is short or long. endpointRow relies on this width for its indent.
QWidget* methodLabel(const std::string& method, bool dark, QWidget* parent) {
    auto* label = new MethodLabel(q(method), dark, 30, Qt::AlignRight | Qt::AlignVCenter, parent);
    label->setObjectName(QStringLiteral("readinessMethod"));
    label->setAccessibleName(q(method));
    label->setFixedWidth(30);
    return label;
}

// Shows a success bar over the window of `anchor` while it is still on screen.
void confirmCopied(const QPointer<QWidget>& anchor, const QString& title, std::optional<QString> content) {
    // A guarded pointer turns null when its widget is destroyed, so a dialog that outlasts its row
    // ends up here without harm. The callers fill the clipboard first, so leaving early skips just
    // the notice.
    if (!anchor || !anchor->isVisible()) return;
    displayInfoBar(anchor,
                   {.title = title,
                    .severity = InfoBarSeverity::success,
                    .content = std::move(content),
                    .closable = true,
                    .closeGlyph = glyph::kClose},
                   std::chrono::seconds(3));
}

// ---- score header ----

QWidget* severityStrip(const ReadinessSeverityCounts& counts, QWidget* parent) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("readinessSeverityStrip"));
    strip->setAccessibleName(QStringLiteral("Findings by severity"));
    auto* wrap = new WrapLayout(6, 6, strip);
    wrap->setContentsMargins(0, 0, 0, 0);
    // Adds a pill for a severity that occurs and nothing for a count of 0. The calls below set the
    // order, from critical to success.
    const auto add = [&](int n, QString text, StatusPillVariant variant, char32_t icon) {
        if (n <= 0) return;
        wrap->addWidget(pill(text, variant, icon, strip, QStringLiteral("readinessSeverityPill")));
    };
    add(counts.critical, QStringLiteral("%1 critical").arg(counts.critical), StatusPillVariant::error,
        glyph::kErrorBadge);
    // The one severity whose word changes with the count: "1 warning", "3 warnings".
    add(counts.warning,
        QStringLiteral("%1 %2")
            .arg(counts.warning)
            .arg(counts.warning == 1 ? QStringLiteral("warning") : QStringLiteral("warnings")),
        StatusPillVariant::warning, glyph::kWarning);
    add(counts.info, QStringLiteral("%1 info").arg(counts.info), StatusPillVariant::info, glyph::kInfo);
    add(counts.success, QStringLiteral("%1 success").arg(counts.success), StatusPillVariant::success,
        glyph::kCompletedCircle);
    // Without findings the strip would be an empty row; a hidden widget takes no room in the
    // column. This has to follow the calls to add, as it counts what they put in.
    strip->setVisible(wrap->count() > 0);
    return strip;
}

// Lays the ring on the left and a column on the right with the trend, score, bar, time and
// severity counts. The ring, score text and bar get the same score and maximum, so they can't
// disagree.
QWidget* scoreHeader(const db::AgentReadinessReport& report, const std::vector<ReadinessTrendPoint>& trend,
                     const ReadinessSeverityCounts& counts, const Clock& clock, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("readinessScoreHeader"));
    card->setAccessibleName(QStringLiteral("Score"));
    auto* row = rowOf(card, 20);
    row->setContentsMargins(16, 16, 16, 16);
    auto* ring = new ReadinessScoreRing(report.overallScore, report.maxScore, 140, 10, card);
    // Carries the report's id, so the rings of different reports can be told apart by name.
    ring->setObjectName(QStringLiteral("ring-%1").arg(report.id));
    row->addWidget(ring, 0, Qt::AlignTop);

    auto* side = new QWidget(card);
    auto* column = columnOf(side, 8);
    auto* trendRow = new QWidget(side);
    auto* trendLine = rowOf(trendRow, 8);
    trendLine->addWidget(new ReadinessTrendSparkline(trend, report.id, trendRow));
    // With a single report the sparkline shows a hint of its own, so a count beside it would add
    // nothing.
    if (trend.size() > 1)
        trendLine->addWidget(new Text(QStringLiteral("%1 reports").arg(trend.size()), secondaryCaption(), trendRow,
                                      QStringLiteral("readinessTrendCount")));
    trendLine->addStretch(1);
    column->addWidget(trendRow);

    // Kept unrounded for the colour, while the text below rounds it: 448 of 500 is 89.6, which
    // reads "90%" in the colour of band B.
    const double percent = Utils::percent(report.overallScore, report.maxScore);
    auto* scoreRow = new QWidget(side);
    auto* scoreLine = rowOf(scoreRow, 8);
    scoreLine->addWidget(
        new Text(
            QStringLiteral("%1 / %2").arg(report.overallScore).arg(report.maxScore),
            [](const EnhancedThemeManager& t, bool) { return AppTextStyles::fluentSubtitle(t).withWeight(600); },
            scoreRow, QStringLiteral("readinessScoreText")),
        0, Qt::AlignBottom);
    scoreLine->addWidget(new Text(
                             QStringLiteral("%1%").arg(std::lround(percent)),
                             [percent](const EnhancedThemeManager& t, bool dark) {
                                 // Picks the colour when the style is asked for, from the dark
                                 // flag passed in; percent is captured by value because this
                                 // function has returned by then.
                                 return AppTextStyles::fluentBodyStrong(t, Utils::colorForScore(dark, percent));
                             },
                             scoreRow, QStringLiteral("readinessPercentText")),
                         0, Qt::AlignBottom);
    scoreLine->addStretch(1);
    column->addWidget(scoreRow);
    column->addWidget(new ReadinessScoreBar(report.overallScore, report.maxScore, 6, side));

    auto* timeRow = new QWidget(side);
    auto* timeLine = rowOf(timeRow, 6);
    timeLine->addWidget(new Glyph(glyph::kHistory, 12, secondaryColor(), timeRow));
    // Worked out once, from the clock passed in, so the text tells the age of the report at the
    // moment the page was built.
    timeLine->addWidget(new Text(readiness::formatTimestamp(report.createdAt, clock.now()), secondaryCaption(), timeRow,
                                 QStringLiteral("readinessTimestamp")),
                        1);
    column->addWidget(timeRow);
    column->addWidget(severityStrip(counts, side));
    column->addStretch(1);
    // The stretch gives the right column the width the ring leaves over.
    row->addWidget(side, 1);
    return card;
}

// ---- comparison ----

QWidget* deltaChip(std::int64_t previous, std::int64_t current, QWidget* parent) {
    // 80 to 86 gives "+7.5%" with the success variant and the up glyph; 80 to 83 is under the 5
    // percent limit and gives "unchanged" with the info variant.
    const auto delta = readiness::computeDelta(previous, current);
    const auto variant = delta.direction == ReadinessDeltaDirection::up     ? StatusPillVariant::success
                         : delta.direction == ReadinessDeltaDirection::down ? StatusPillVariant::error
                                                                            : StatusPillVariant::info;
    const auto icon = delta.direction == ReadinessDeltaDirection::up     ? glyph::kUp
                      : delta.direction == ReadinessDeltaDirection::down ? glyph::kDown
                                                                         : glyph::kChevronRight;
    return pill(readiness::deltaText(delta), variant, icon, parent, QStringLiteral("readinessDeltaChip"));
}

// Each row has a layout of its own, so the columns line up through shared measures: label,
// previous and current value stretch 4 to 2 to 2, and the parts between and after them have the
// same fixed sizes in each row.
QWidget* comparisonRow(const ReadinessComparisonRow& r, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("readinessComparisonRow"));
    row->setAccessibleName(r.label);
    auto* line = rowOf(row, 6);
    line->setContentsMargins(12, 8, 12, 8);
    line->addWidget(new Text(r.label, r.emphasised ? bodyStrong() : body(), row), 4);
    // A dash stands for a category the previous report didn't have. A previous score of 0 is a
    // real value and is printed.
    auto* previous = new Text(
        r.previousScore ? readiness::formatScore(*r.previousScore, r.previousMax) : QStringLiteral("\u2014"),
        [](const EnhancedThemeManager& t, bool) {
            return AppTextStyles::fluentBody(t, AppTextStyles::secondaryText(t).color);
        },
        row, QStringLiteral("readinessPreviousValue"));
    previous->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(previous, 2);
    line->addWidget(new Glyph(glyph::kChevronRight, 10, secondaryColor(), row));
    auto* current = new Text(readiness::formatScore(r.currentScore, r.currentMax), bodyStrong(), row,
                             QStringLiteral("readinessCurrentValue"));
    current->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(current, 2);
    line->addSpacing(12);
    auto* slot = new QWidget(row);
    // Chips vary in width with their text. The fixed slot keeps that from shifting the value
    // columns, and the stretch inside it pushes the chip to the right edge.
    slot->setFixedWidth(120);
    auto* slotLine = rowOf(slot, 0);
    slotLine->addStretch(1);
    // Guards the access to the optional and separates two cases: a category without a namesake
    // reads "new", while one that went from 0 to 5 has a chip with "+100%".
    if (r.previousScore) {
        slotLine->addWidget(deltaChip(*r.previousScore, r.currentScore, slot));
    } else {
        slotLine->addWidget(new Text(QStringLiteral("new"), secondaryCaption(), slot, QStringLiteral("readinessNew")));
    }
    line->addWidget(slot);
    return row;
}

QWidget* comparisonList(const QString& title, char32_t icon, std::function<QColor(bool)> color,
                        const std::vector<std::string>& items, QWidget* parent) {
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("readinessComparisonList"));
    list->setAccessibleName(title);
    auto* column = columnOf(list, 4);
    // The style function captures the colour function by value, as it can be called after this
    // function has returned.
    column->addWidget(new Text(
        title,
        [color](const EnhancedThemeManager& t, bool dark) { return AppTextStyles::fluentBodyStrong(t, color(dark)); },
        list));
    for (const auto& item : items) {
        auto* line = new QWidget(list);
        auto* row = rowOf(line, 6);
        // Aligned to the top so the glyph stays beside the first line when the text wraps.
        row->addWidget(new Glyph(icon, 12, fixedColor(color), line), 0, Qt::AlignTop);
        row->addWidget(new Paragraph(q(item), inputText(), line, QStringLiteral("readinessComparisonItem")), 1);
        column->addWidget(line);
    }
    return list;
}

// Expects categories and previous as decoded lists; an empty previous list is fine and makes the
// category rows read "new".
QWidget* comparisonSection(const ReadinessComparison& comparison, const std::vector<ReadinessCategory>& categories,
                           const std::vector<ReadinessCategory>& previous, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("readinessComparison"));
    section->setAccessibleName(QStringLiteral("vs previous report"));
    auto* column = columnOf(section, 8);
    auto* head = new QWidget(section);
    auto* headLine = rowOf(head, 8);
    headLine->addWidget(sectionLabel(QStringLiteral("vs previous report"), head));
    // Built from the same two scores as the "Overall" row below, so the two chips agree.
    headLine->addWidget(deltaChip(comparison.previousScore, comparison.currentScore, head));
    headLine->addStretch(1);
    column->addWidget(head);
    auto* grid = new Card(section);
    grid->setObjectName(QStringLiteral("readinessComparisonGrid"));
    auto* rows = columnOf(grid, 0);
    const auto lines = readiness::comparisonRows(comparison, categories, previous);
    // There is at least one line, since comparisonRows starts with "Overall".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line goes before each row but the first, so three rows get two lines and none at the
        // edges.
        if (i) rows->addWidget(new Hairline(grid));
        rows->addWidget(comparisonRow(lines[i], grid));
    }
    column->addWidget(grid);
    // An empty list would leave a heading with nothing under it, so it is left out; the same goes
    // for the regressions.
    if (!comparison.improvementAreas.empty())
        column->addWidget(comparisonList(QStringLiteral("Improvements"), glyph::kUp, Utils::green,
                                         comparison.improvementAreas, section));
    if (!comparison.regressionAreas.empty())
        column->addWidget(comparisonList(QStringLiteral("Regressions"), glyph::kDown, Utils::red,
                                         comparison.regressionAreas, section));
    return section;
}

// ---- categories ----

class FindingRow : public QWidget {
public:
    // Shows a finding as glyph, severity pill, message and, where there is one, the suggestion.
    // The suggestion is copied into the row because the button needs it long after the decoded
    // finding is gone.
    FindingRow(const ReadinessFinding& finding, QWidget* parent) : QWidget(parent), suggestion_(finding.suggestion) {
        setObjectName(QStringLiteral("readinessFindingRow"));
        setAccessibleName(q(finding.message));
        auto* row = rowOf(this, 10);
        row->addWidget(new Glyph(severityGlyph(finding.severity), 16, severityColor(finding.severity), this), 0,
                       Qt::AlignTop);
        auto* texts = new QWidget(this);
        auto* column = columnOf(texts, 4);
        column->addWidget(
            pill(readiness::severityLabel(finding.severity), Utils::pillVariantForSeverity(finding.severity),
                 std::nullopt, texts, QStringLiteral("readinessSeverityLabel")),
            0, Qt::AlignLeft);
        column->addWidget(new Paragraph(q(finding.message), body(), texts, QStringLiteral("readinessFindingMessage")));
        // A suggestion of blanks alone counts as none, so it leaves no empty paragraph. The
        // optional is tested before it is read.
        const bool hasSuggestion =
            finding.suggestion && finding.suggestion->find_first_not_of(" \t\r\n") != std::string::npos;
        if (hasSuggestion) {
            column->addWidget(
                new Paragraph(q(*finding.suggestion), caption(), texts, QStringLiteral("readinessFindingSuggestion")));
            // The suggestion's text is shown either way; the button is added when the parser
            // recognises an action in it.
            if (const auto action = ReadinessSuggestionParser::parse(finding.suggestion)) {
                const auto label = ReadinessSuggestionParser::label(*action);
                // The handler can hold `this` because the button is a descendant of the row and is
                // destroyed with it. The label is captured by value.
                auto* button = makeButton(
                    label, ButtonVariant::secondary, ButtonSize::small, [this, label] { openActionDialog(label); },
                    ReadinessSuggestionParser::glyph(*action), texts);
                button->setObjectName(QStringLiteral("readinessSuggestionAction"));
                button->setAccessibleName(label);
                column->addWidget(button, 0, Qt::AlignLeft);
            }
        }
        row->addWidget(texts, 1);
    }

private:
    // Shows the whole suggestion and offers to copy it; nothing is carried out here. The copied
    // text is the suggestion as stored, not just the command found in it.
    void openActionDialog(const QString& label) {
        const auto text = q(suggestion_.value_or(std::string()));
        // Made without a parent and handed to the dialog as its content.
        auto* content = new Paragraph(text, body(), nullptr, QStringLiteral("readinessActionText"));
        // The dialog is opened on the window, not on this row, so the row may be gone when the
        // button is pressed. The handler therefore holds the text by value and the row by a
        // guarded pointer: copying works without the row, and confirmCopied checks for it.
        QPointer<QWidget> self(this);
        CommonActionDialog::show(window(), {.title = label,
                                            .message = {},
                                            .positiveButtonText = QStringLiteral("Copy as MCP command"),
                                            .onPositivePressed =
                                                [self, text] {
                                                    QApplication::clipboard()->setText(text);
                                                    confirmCopied(self, QStringLiteral("Copied to clipboard"),
                                                                  QStringLiteral("Paste into Claude Code to run the "
                                                                                 "suggested MCP command."));
                                                },
                                            .negativeButtonText = QStringLiteral("Close"),
                                            .customContent = content,
                                            .barrierDismissible = true});
    }

    std::optional<std::string> suggestion_;
};

// The pill and the bar get the same score and maximum, so they show the same band. Findings keep
// the order in which they were stored, and a category without findings is just its head and bar.
QWidget* categoryCard(const ReadinessCategory& category, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("readinessCategoryCard"));
    card->setAccessibleName(q(category.name));
    auto* column = columnOf(card, 8);
    column->setContentsMargins(14, 12, 14, 12);
    auto* head = new QWidget(card);
    auto* headLine = rowOf(head, 8);
    headLine->addWidget(new Text(q(category.name), bodyStrong(), head, QStringLiteral("readinessCategoryName")), 1);
    headLine->addWidget(scorePill(category.score, category.maxScore, head));
    column->addWidget(head);
    column->addWidget(new ReadinessScoreBar(category.score, category.maxScore, 4, card));
    for (const auto& finding : category.findings) column->addWidget(new FindingRow(finding, card));
    return card;
}

// ---- endpoints ----

// A section header that opens and closes its body on a click, Space or Enter.
class SectionToggle : public PointerControl {
public:
    // onToggle must not be empty, because activated calls it without a check and an empty
    // std::function throws.
    SectionToggle(const QString& label, bool expanded, std::function<void(bool)> onToggle, QWidget* parent)
        : PointerControl(parent), expanded_(expanded), onToggle_(std::move(onToggle)) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        auto* row = rowOf(this, 6);
        // Reads the member, which the initialiser list has already set, so the first glyph matches
        // the state the caller asked for.
        chevron_ = new Glyph(expanded_ ? glyph::kChevronDown : glyph::kChevronRight, 12, secondaryColor(), this);
        row->addWidget(chevron_);
        row->addWidget(sectionLabel(label, this));
        row->addStretch(1);
    }
    bool isExpanded() const { return expanded_; }

protected:
    // A click takes the same path as the keyboard, so both flip the state in one place.
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override {
        // The state flips first, so that the chevron and the callback both see the new value.
        // Swapping the order would leave the section showing the opposite of its header.
        expanded_ = !expanded_;
        chevron_->setGlyph(expanded_ ? glyph::kChevronDown : glyph::kChevronRight);
        onToggle_(expanded_);
        return true;
    }
    void paintEvent(QPaintEvent*) override {
        // The header's glyph and label are child widgets that paint themselves, which leaves just
        // the focus frame to draw here.
        if (!hasFocus()) return;
        QPainter p(this);
        paintFocusFrame(p, rect());
    }

private:
    bool expanded_;
    std::function<void(bool)> onToggle_;
    // Owned by Qt as a child of this widget, so it isn't deleted here.
    Glyph* chevron_;
};

// Puts a header over a body it can hide, and takes the body over into the new section. The body
// must not be null. The toggle's object name is the section's with "Toggle" added.
QWidget* collapsible(const QString& objectName, const QString& label, bool expanded, QWidget* body, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(objectName);
    section->setAccessibleName(label);
    auto* column = columnOf(section, 8);
    // The header's handler keeps this guarded pointer, so a click after the body has been
    // destroyed does nothing.
    QPointer<QWidget> shown(body);
    auto* toggle = new SectionToggle(
        label, expanded,
        [shown](bool open) {
            if (shown) shown->setVisible(open);
        },
        section);
    toggle->setObjectName(objectName + QStringLiteral("Toggle"));
    column->addWidget(toggle);
    body->setParent(section);
    column->addWidget(body);
    // Has to come after setParent, which hides a widget when it moves to another parent. An
    // explicit false also keeps a closed body hidden when the page is shown.
    body->setVisible(expanded);
    // The body was made before its header: Tab would reach the body's controls first. They follow
    // the header, as on the screen.
    QWidget* previous = toggle;
    // Searches all levels, as the controls can sit deep in the body. The tab order needs both
    // widgets in one window, which is why this runs after the body has moved into the section.
    for (auto* control : body->findChildren<QWidget*>()) {
        // Plain texts and containers don't take Tab and would break the chain. With five rows in
        // the body the order becomes header, row 1, and so on to row 5.
        if (control->focusPolicy() & Qt::TabFocus) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    return section;
}

// The static form of an endpoint, with all its issues written out below it; it opens nothing.
// BottomEndpointRow is the one that can be pressed.
QWidget* endpointRow(const ReadinessEndpoint& e, bool dark, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("readinessEndpointRow"));
    row->setAccessibleName(q(e.requestName));
    auto* column = columnOf(row, 4);
    column->setContentsMargins(12, 8, 12, 8);
    auto* top = new QWidget(row);
    auto* line = rowOf(top, 10);
    line->addWidget(methodLabel(e.method, dark, top));
    auto* names = new QWidget(top);
    auto* nameColumn = columnOf(names, 2);
    nameColumn->addWidget(new Text(q(e.requestName), body(), names, QStringLiteral("readinessEndpointName")));
    nameColumn->addWidget(new Text(q(e.url), caption(), names, QStringLiteral("readinessEndpointUrl")));
    line->addWidget(names, 1);
    // Endpoint scores carry no maximum of their own and are out of 100, so 100 is both printed and
    // used for the band.
    line->addWidget(pill(QStringLiteral("%1/100").arg(e.score),
                         Utils::pillVariantForScore(Utils::percent(e.score, 100)), std::nullopt, top,
                         QStringLiteral("readinessScorePill")));
    column->addWidget(top);
    for (const auto& issue : e.issues) {
        auto* issueLine = new QWidget(row);
        auto* issueRow = rowOf(issueLine, 6);
        // 30 for the method label and 10 for the gap after it, so the issues start under the
        // endpoint's name. Change it together with either of those.
        issueRow->setContentsMargins(40, 0, 0, 0);
        issueRow->addWidget(new Glyph(glyph::kWarning, 12, fixedColor(Utils::amber), issueLine), 0, Qt::AlignTop);
        issueRow->addWidget(new Paragraph(q(issue), caption(), issueLine, QStringLiteral("readinessEndpointIssue")), 1);
        column->addWidget(issueLine);
    }
    return row;
}

// The endpoint's details: its score, URL, request id and issues.
QWidget* endpointDetails(const ReadinessEndpoint& e) {
    // Has no parent yet; the caller passes the box to its dialog as the content.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("readinessEndpointDetails"));
    auto* column = columnOf(box, 8);
    auto* head = new QWidget(box);
    auto* headLine = rowOf(head, 8);
    headLine->addWidget(pill(QStringLiteral("%1/100").arg(e.score),
                             Utils::pillVariantForScore(Utils::percent(e.score, 100)), std::nullopt, head,
                             QStringLiteral("readinessScorePill")));
    headLine->addWidget(new Text(q(e.url), secondaryCaption(), head, QStringLiteral("readinessDetailsUrl")), 1);
    column->addWidget(head);
    column->addWidget(new Text(QStringLiteral("Request ID"), caption(), box));
    // Decoding leaves the id empty when the stored entry had none, so a placeholder is shown
    // instead of a blank line.
    column->addWidget(new Text(e.requestId.empty() ? QStringLiteral("(unknown)") : q(e.requestId), body(), box,
                               QStringLiteral("readinessDetailsRequestId")));
    column->addWidget(new Text(QStringLiteral("Issues"), bodyStrong(), box));
    // Ends early with a sentence, so the scroll area below is made when there is something to
    // list.
    if (e.issues.empty()) {
        column->addWidget(new Text(
            QStringLiteral("No issues reported."),
            [](const EnhancedThemeManager& t, bool) {
                return AppTextStyles::fluentBody(t, AppTextStyles::secondaryText(t).color);
            },
            box, QStringLiteral("readinessDetailsNoIssues")));
        return box;
    }
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("readinessDetailsIssues"));
    scroll->setAccessibleName(QStringLiteral("Issues"));
    // Text alone: a stop of its own, whose arrows scroll it.
    FocusRing::attach(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list take the width of the area, so long issues wrap instead of running off to the
    // side.
    scroll->setWidgetResizable(true);
    // Caps the list so that many issues scroll inside the dialog instead of stretching it.
    scroll->setMaximumHeight(220);
    auto* list = new QWidget(scroll);
    auto* listColumn = columnOf(list, 6);
    for (const auto& issue : e.issues) {
        auto* line = new QWidget(list);
        auto* row = rowOf(line, 6);
        row->addWidget(new Glyph(glyph::kWarning, 14, fixedColor(Utils::amber), line), 0, Qt::AlignTop);
        row->addWidget(new Paragraph(q(issue), inputText(), line, QStringLiteral("readinessDetailsIssue")), 1);
        listColumn->addWidget(line);
    }
    // Takes up the spare height, so a few short issues stay together at the top.
    listColumn->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll);
    return box;
}

// A row of the weakest endpoints that can be pressed: it tints under the pointer, takes focus and
// opens the endpoint's details by mouse or keyboard.
class BottomEndpointRow : public PointerControl {
public:
    // The argument is moved into endpoint_, so the body below has to read the member; the
    // parameter no longer holds the texts.
    BottomEndpointRow(ReadinessEndpoint endpoint, bool dark, QWidget* parent)
        : PointerControl(parent), endpoint_(std::move(endpoint)), tint_(this) {
        setObjectName(QStringLiteral("readinessBottomEndpointRow"));
        setAccessibleName(q(endpoint_.requestName));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Starts the tint from transparent, the colour hoverChanged returns to when the pointer
        // leaves.
        tint_.setTarget(Qt::transparent);
        auto* line = rowOf(this, 10);
        line->setContentsMargins(12, 8, 12, 8);
        line->addWidget(methodLabel(endpoint_.method, dark, this));
        auto* names = new QWidget(this);
        auto* column = columnOf(names, 2);
        column->addWidget(new Text(q(endpoint_.requestName), body(), names, QStringLiteral("readinessEndpointName")));
        // Shows the first issue as a taste, as the full list is in the dialog. front() needs a
        // list that isn't empty.
        if (!endpoint_.issues.empty())
            column->addWidget(new Text(q(endpoint_.issues.front()), secondaryCaption(), names,
                                       QStringLiteral("readinessFirstIssue")));
        line->addWidget(names, 1);
        line->addWidget(pill(QStringLiteral("%1/100").arg(endpoint_.score),
                             Utils::pillVariantForScore(Utils::percent(endpoint_.score, 100)), std::nullopt, this,
                             QStringLiteral("readinessScorePill")));
    }

    // Opens the details in a modal dialog and, if the user chose to, copies the request id.
    // Everything after exec runs once the dialog has closed, and by then this row may no longer
    // exist.
    void openDetails() {
        // The report's window is a dialog of its own, which its collection's removal can close.
        const QPointer<QWidget> self(this);
        ModalDialog<ContentDialog> dialog(q(endpoint_.method) + QStringLiteral(" ") + q(endpoint_.requestName),
                                          window());
        // The button handlers hold this plain pointer, which is enough because they act on the
        // dialog while it is open.
        auto* d = dialog.get();
        d->setObjectName(QStringLiteral("readinessEndpointDialog"));
        d->setAccessibleName(d->windowTitle());
        d->setBarrierDismissible(true);
        d->setContent(endpointDetails(endpoint_));
        // The two buttons differ in the answer they close with: false does nothing further and
        // true asks for the copy made after exec.
        auto* close = makeButton(QStringLiteral("Close"), ButtonVariant::secondary, ButtonSize::medium,
                                 [d] { d->closeWith(false); });
        close->setObjectName(QStringLiteral("readinessEndpointClose"));
        auto* copy = makeButton(QStringLiteral("Copy request ID"), ButtonVariant::primary, ButtonSize::medium,
                                [d] { d->closeWith(true); });
        copy->setObjectName(QStringLiteral("readinessEndpointCopy"));
        d->addAction(close);
        d->addAction(copy);
        dialog.exec();
        // The order counts: the dialog is tested before its answer is read, and the row before
        // endpoint_ is touched. A dialog dismissed by a click outside has no answer of true and
        // ends here as well.
        if (!dialog || !self || dialog->answer() != true) return;
        QApplication::clipboard()->setText(q(endpoint_.requestId));
        // Comes after the clipboard is set, so the notice reports something already done.
        confirmCopied(QPointer<QWidget>(this), QStringLiteral("Request ID copied"), std::nullopt);
    }

protected:
    void hoverChanged() override {
        // A faint veil over the card: white on dark, black on light. The theme is read at each
        // change of hover.
        QColor tint = isDarkTheme() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10);
        tint_.setTarget(isHovered() ? tint : QColor(Qt::transparent));
    }
    void tapped(QMouseEvent*) override { activated(); }
    // Returns after the dialog has closed, since openDetails waits for it.
    bool activated() override {
        openDetails();
        return true;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Painted by the row itself, so it lies under the child widgets. Without hover the
        // animator settles on transparent and the card shows through.
        p.fillRect(rect(), tint_.current());
        if (hasFocus()) paintFocusFrame(p, rect());
    }

private:
    ReadinessEndpoint endpoint_;
    // Holds the tint between the changes of hover; paintEvent draws whatever value it has at that
    // moment.
    ColorAnimator tint_;
};

// Lists the endpoints in stored order, open at first, with their number in the heading. The
// constructor calls this when there is at least one endpoint.
QWidget* endpointScores(const std::vector<ReadinessEndpoint>& endpoints, bool dark, QWidget* parent) {
    auto* card = new Card(parent);
    auto* rows = columnOf(card, 0);
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        if (i) rows->addWidget(new Hairline(card));
        rows->addWidget(endpointRow(endpoints[i], dark, card));
    }
    return collapsible(QStringLiteral("readinessEndpointScores"),
                       QStringLiteral("Endpoint scores (%1)").arg(endpoints.size()), true, card, parent);
}

// Shows the same endpoints in two other ways, as a histogram and as the five weakest. It starts
// closed, so the rows inside become reachable when the user opens it.
QWidget* distribution(const std::vector<ReadinessEndpoint>& endpoints, bool dark, QWidget* parent) {
    auto* card = new Card(parent);
    auto* column = columnOf(card, 8);
    column->setContentsMargins(12, 12, 12, 8);
    // Counts in steps of 20 points, which are not the grade bands: 65 and 75 share a bar here but
    // have the grades D and C.
    column->addWidget(new ReadinessScoreHistogram(readiness::scoreBins(endpoints), 120, card));
    column->addWidget(sectionLabel(QStringLiteral("Bottom 5 endpoints"), card));
    // With fewer than five endpoints the list holds them all, lowest score first. Each row takes a
    // copy, because this list ends with the function.
    const auto weakest = readiness::weakestEndpoints(endpoints);
    for (std::size_t i = 0; i < weakest.size(); ++i) {
        if (i) column->addWidget(new Hairline(card));
        column->addWidget(new BottomEndpointRow(weakest[i], dark, card));
    }
    return collapsible(QStringLiteral("readinessDistribution"),
                       QStringLiteral("Score distribution (%1 endpoints)").arg(endpoints.size()), false, card, parent);
}

}  // namespace

// Builds the whole page once from the data passed in. The order of the calls is the order on the
// screen, as each section is added below the last.
ReadinessReportDetailView::ReadinessReportDetailView(const db::AgentReadinessReport& report,
                                                     std::vector<ReadinessTrendPoint> trend,
                                                     std::optional<db::AgentReadinessReport> previous,
                                                     const Clock& clock, QWidget* parent)
    : Themed<QScrollArea>(parent), reportId_(report.id) {
    setObjectName(QStringLiteral("readinessDetail"));
    setAccessibleName(QStringLiteral("Readiness report"));
    setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls, which the area scrolls into view
    setFrameShape(QFrame::NoFrame);
    // The page takes the width of the area, so its texts wrap; together with the horizontal bar
    // switched off, it moves up and down alone.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read once and handed down to the method labels, which get the flag as it is now.
    const bool dark = isDarkTheme();
    // Decoded once and shared: the categories feed the severity counts, the comparison and the
    // cards. A damaged text gives an empty list, so its section is left out while the header and
    // summary still appear.
    const auto categories = readiness::decodeCategories(report.categoriesData);
    const auto endpoints = readiness::decodeEndpoints(report.endpointScoresData);
    const auto comparison = readiness::decodeComparison(report.comparisonNotesData);

    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("readinessDetailPage"));
    auto* column = columnOf(page, 12);
    column->setContentsMargins(20, 16, 20, 20);
    column->addWidget(scoreHeader(report, trend, readiness::countSeverities(categories), clock, page));

    column->addWidget(sectionLabel(QStringLiteral("Summary"), page));
    auto* summary = new Card(page, true);
    summary->setObjectName(QStringLiteral("readinessSummary"));
    auto* summaryColumn = columnOf(summary, 0);
    summaryColumn->setContentsMargins(16, 12, 14, 12);
    summaryColumn->addWidget(new Paragraph(q(report.summary), body(), summary, QStringLiteral("readinessSummaryText")));
    column->addWidget(summary);

    if (comparison) {
        // A comparison can be stored without a previous report being passed in. The overall row
        // still has both scores then, but the category rows have nothing to match and read "new".
        const auto previousCategories =
            previous ? readiness::decodeCategories(previous->categoriesData) : std::vector<ReadinessCategory>{};
        column->addWidget(comparisonSection(*comparison, categories, previousCategories, page));
    }
    if (!categories.empty()) {
        column->addWidget(sectionLabel(QStringLiteral("Categories"), page));
        for (const auto& category : categories) column->addWidget(categoryCard(category, page));
    }
    // Both sections draw on the endpoints, so without them neither appears, which also avoids an
    // empty histogram.
    if (!endpoints.empty()) {
        column->addWidget(endpointScores(endpoints, dark, page));
        column->addWidget(distribution(endpoints, dark, page));
    }
    // Keeps the sections at the top when the page is shorter than the area.
    column->addStretch(1);
    // Done last because a scroll area expects its widget to have a layout before it is set. From
    // here on the area owns the page.
    setWidget(page);
}

}  // namespace tolvo
