/*
 * Builds a panel that runs the smoke checks of the bundled tolvo-cli on request and lists their
 * outcomes. The constructor lays out the lasting widgets and creates the bloc that holds the state
 * of a run; pressing the run button only adds an event to that bloc. Its change signal leads back
 * to render(), which reads the whole state again and refreshes the summary, the result list and
 * both buttons. The widgets keep no results of their own, so what is shown follows from the bloc's
 * state alone.
 */
#include "presentation/widgets/settings/cli_smoke_test_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/tinted_box.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/clear_layout.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {
namespace {

QColor successColor(bool dark) {
    return pick(dark, 0xFF6CCB5F, 0xFF0F7B0F);
}
QColor errorColor(bool dark) {
    return pick(dark, 0xFFFF99A4, 0xFFC42B1C);
}

}  // namespace

TolvoCliSmokeTestDialog::TolvoCliSmokeTestDialog(CliSmokeTestDependencies deps, QWidget* parent)
    : ContentDialog(QStringLiteral("tolvo-cli Smoke Tests"), parent) {
    setObjectName(QStringLiteral("cliSmokeTestDialog"));
    setBarrierDismissible(true);
    setPanelSize(QSize(800, 600));
    // The dialog becomes the bloc's Qt parent and deletes it, which is why a raw pointer is enough
    // here.
    bloc_ = new CliSmokeTestBloc(std::move(deps));
    bloc_->setParent(this);

    auto* body = new QWidget(this);
    auto* column = columnOf(body, 12);
    auto* caption = styledLabel(
        QStringLiteral("Runs the four bare-minimum integration checks against the bundled tolvo-cli binary. Use "
                       "this after binary upgrades or when diagnosing a \"CLI not working\" report."),
        AppTextStyles::fluentCaption(theme(), pick(isDarkTheme(), 0xFF9D9D9D, 0xFF5C5C5C)), body, true);
    caption->setObjectName(QStringLiteral("smokeCaption"));
    column->addWidget(caption);

    summary_ = new TintedBox(body, 4, 1, 0.1);
    summary_->setObjectName(QStringLiteral("smokeSummary"));
    auto* summaryRow = rowOf(summary_, 8);
    summaryRow->setContentsMargins(10, 6, 10, 6);
    summaryLabel_ = styledLabel(QString(), AppTextStyles::fluentBodyStrong(theme()), summary_);
    summaryLabel_->setObjectName(QStringLiteral("smokeSummaryText"));
    summaryRow->addWidget(summaryLabel_, 1);
    column->addWidget(summary_);

    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("smokeResults"));
    scroll->setAccessibleName(QStringLiteral("Results"));
    // Text alone: a stop of its own, whose arrows scroll it.
    FocusRing::attach(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    results_ = columnOf(list, 8);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    setContent(body);

    // Neither button has an action yet: render() supplies it, because it depends on whether a run
    // is going on.
    close_ = new ButtonWidget({.text = QStringLiteral("Close"), .variant = ButtonVariant::secondary}, this);
    close_->setObjectName(QStringLiteral("smokeClose"));
    close_->setAccessibleName(QStringLiteral("Close"));
    addAction(close_);
    run_ = new ButtonWidget({.text = QStringLiteral("Run all tests")}, this);
    run_->setObjectName(QStringLiteral("smokeRunAll"));
    addAction(run_);

    // render() uses the summary, the list and both buttons, so the connection and the first call
    // come after all of them exist. The direct call draws the state from before any run.
    connect(bloc_, &BlocBase::changed, this, [this] { render(); });
    render();
}

QString TolvoCliSmokeTestDialog::summaryText() const {
    const auto& s = bloc_->state();
    // Tested first, because an empty list has no failures either and would otherwise be reported
    // as a pass.
    if (s.results.empty()) return {};
    if (s.failedCount() == 0) return QStringLiteral("All %1 tests passed").arg(s.passedCount());
    return QStringLiteral("%1 passed \u00B7 %2 failed").arg(s.passedCount()).arg(s.failedCount());
}

void TolvoCliSmokeTestDialog::render() {
    const auto& s = bloc_->state();
    const bool dark = isDarkTheme();
    summary_->setVisible(!s.results.empty());
    summaryLabel_->setText(summaryText());
    // Without results this picks the success colour, which nobody sees since the summary is hidden
    // then.
    const QColor tone = s.failedCount() == 0 ? successColor(dark) : errorColor(dark);
    // The member is declared as a plain QWidget. The cast holds because the constructor puts a
    // TintedBox there; another widget type would still compile and break here.
    static_cast<TintedBox*>(summary_)->setColor(tone);
    restyleLabel(summaryLabel_, AppTextStyles::fluentBodyStrong(theme(), tone));

    // The list is rebuilt from nothing on each change; without clearing it, every change would
    // append another set of cards and another stretch.
    clearLayout(results_);
    auto* list = results_->parentWidget();
    if (s.results.empty()) {
        auto* empty = styledLabel(QStringLiteral("No tests run yet. Click \"Run all tests\" to begin."),
                                  AppTextStyles::fluentBody(theme(), pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)), list);
        empty->setObjectName(QStringLiteral("smokeEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        results_->addWidget(empty, 1);
    }
    for (const auto& result : s.results) {
        auto* card = new TintedBox(list, 6, 1, 0.05);
        card->setObjectName(QStringLiteral("smokeCard ") + QString::fromStdString(result.name));
        card->setColor(result.passed ? successColor(dark) : errorColor(dark));
        auto* v = columnOf(card, 6);
        v->setContentsMargins(12, 10, 12, 10);
        auto* head = new QWidget(card);
        auto* row = rowOf(head, 8);
        auto* icon = new GlyphView(result.passed ? glyph::kCheckMark : glyph::kErrorBadge, 14, head);
        icon->setColor(result.passed ? successColor(dark) : errorColor(dark));
        row->addWidget(icon);
        row->addWidget(styledLabel(QString::fromStdString(result.name), AppTextStyles::fluentBodyStrong(theme()), head),
                       1);
        v->addWidget(head);
        auto* detail = new QLabel(QString::fromStdString(result.detail), card);
        detail->setObjectName(QStringLiteral("smokeDetail"));
        detail->setWordWrap(true);
        // Makes the output of a check selectable, so it can be copied into a report.
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        detail->setFont(mono);
        // The background is translucent, so its name must include the alpha: 0x14FFFFFF becomes
        // "#14ffffff", while a plain name() would give an opaque "#ffffff". The text colour is
        // opaque and needs no alpha.
        detail->setStyleSheet(QStringLiteral("QLabel { padding: 6px; border-radius: 4px; background: %1; color: %2; }")
                                  .arg(pick(dark, 0x14FFFFFF, 0x0A000000).name(QColor::HexArgb),
                                       pick(dark, 0xFFFFFFFF, 0xFF1A1A1A).name()));
        v->addWidget(detail);
        results_->addWidget(card);
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    results_->addStretch(1);

    // An empty function while checks run means that a press cannot add a second run. The props are
    // built afresh each time, and a member left out takes its default.
    run_->setProps({.text = s.running ? QStringLiteral("Running\u2026") : QStringLiteral("Run all tests"),
                    .onPressed = s.running ? std::function<void()>() : [this] { bloc_->add(RunAllSmokeTests{}); },
                    .isLoading = s.running});
    run_->setAccessibleName(run_->props().text);
    close_->setProps({.text = QStringLiteral("Close"),
                      .onPressed = s.running ? std::function<void()>() : [this] { closeWith(false); },
                      .variant = ButtonVariant::secondary});
}

// The dialog is a local object, gone once exec() has returned, so each call starts with no earlier
// results.
void TolvoCliSmokeTestDialog::show(QWidget* context, CliSmokeTestDependencies deps) {
    ModalDialog<TolvoCliSmokeTestDialog> dialog(std::move(deps), context);
    dialog.exec();
}

}  // namespace tolvo
