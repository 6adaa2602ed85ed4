/*
 * Draws one run of requests: a header with badge and status pill, a progress bar, figures, a
 * results table, the chosen row's outcome and summary cards. A caller hands a whole snapshot to
 * the render method, which stores it and then redraws from the stored copy, so theme changes,
 * timer ticks and row selections can repaint without a new snapshot. Table rows are reused when
 * their result and look are unchanged, while the pill and the cards are rebuilt on each redraw.
 * Row numbers in the table are indexes into the stored results, and the selection handler depends
 * on that. The helpers at the top turn results into the texts and colours that the table, the
 * details and the cards share.
 */
#include "presentation/runner/runner_progress_view.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/runner/runner_glyphs.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {

// Each role has a lighter shade for the dark theme and a deeper one for the light theme, so
// callers pass the current theme instead of keeping colours across a theme change.
QColor runnerColor(RunnerColorRole role, bool isDark) {
    switch (role) {
        case RunnerColorRole::success:
            return isDark ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F);
        case RunnerColorRole::information:
            return isDark ? QColor(0x4F, 0xC3, 0xF7) : QColor(0x00, 0x78, 0xD4);
        case RunnerColorRole::warning:
            return isDark ? QColor(0xE8, 0xA3, 0x17) : QColor(0xD4, 0x92, 0x0A);
        case RunnerColorRole::error:
            return isDark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38);
        case RunnerColorRole::inactive:
            return isDark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a newly added role here.
    return {};
}

// Picks the colour by hundreds: 204 gives success, 304 information and 404 warning. Whatever is
// left falls through to error, which covers 503, 1xx codes and the 0 that marks a request without
// a response.
QColor statusCodeColor(int code, bool isDark) {
    if (code >= 200 && code <= 299) return runnerColor(RunnerColorRole::success, isDark);
    if (code >= 300 && code <= 399) return runnerColor(RunnerColorRole::information, isDark);
    if (code >= 400 && code <= 499) return runnerColor(RunnerColorRole::warning, isDark);
    return runnerColor(RunnerColorRole::error, isDark);
}

namespace {

// The alpha comes first, as Qt's colour parser expects: black at alpha 15 becomes "#0f000000".
// Keeping it lets the translucent borders and backgrounds below survive the trip into a style
// sheet.
QString rgb(const QColor& c) {
    return c.name(QColor::HexArgb);
}

QString durationText(std::chrono::milliseconds d) {
    return QString::fromStdString(formatRunnerDuration(d));
}

// The Status column: the server's status, or for a request that got none, the failure's name.
QString statusText(const RunnerRequestResult& r) {
    // A status code of 0 means that no response came. The error name is preferred then, and the
    // two fixed phrases are used only when it is absent or empty.
    if (r.statusCode != 0) return QString::number(r.statusCode);
    if (r.errorName && !r.errorName->empty()) return QString::fromStdString(*r.errorName);
    return r.notSent ? QStringLiteral("Not sent") : QStringLiteral("No response");
}

// A failure without a response: its name and what tolvo-cli said of it.
QString failureLine(const RunnerRequestResult& r) {
    // An empty return means "no failure line", and the table relies on it: it decides the third
    // line of the name cell, the row height and the tooltips.
    if (r.statusCode != 0 || !r.error) return {};
    return statusText(r) + QStringLiteral(": ") + QString::fromStdString(*r.error);
}

// The accessible name is taken once, from the text the label has at this call; a label created
// empty gets its object name. Later text changes don't carry over, so the details and totals
// labels set theirs again when they are filled.
QLabel* named(QLabel* label, const QString& name) {
    label->setObjectName(name);
    label->setAccessibleName(label->text().isEmpty() ? name : label->text());
    return label;
}

}  // namespace

RunnerProgressView::RunnerProgressView(const Clock& clock, QWidget* parent) : Themed(parent), clock_(clock) {
    setObjectName(QStringLiteral("runner_progress_view"));
    setMinimumHeight(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout();
    badge_ = named(new QLabel(this), QStringLiteral("runner_progress_badge"));
    badge_->setFixedSize(36, 36);
    badge_->setAlignment(Qt::AlignCenter);
    auto* titles = new QVBoxLayout();
    title_ = named(new QLabel(this), QStringLiteral("runner_progress_title"));
    subtitle_ = named(new QLabel(this), QStringLiteral("runner_progress_subtitle"));
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    // A lasting place in the header for the pill, which is deleted and created anew on redraws.
    // The layout made next installs itself on this widget and is owned by it.
    pillSlot_ = new QWidget(this);
    pillSlot_->setObjectName(QStringLiteral("runner_progress_pill_slot"));
    new QHBoxLayout(pillSlot_);
    pillSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    header->addWidget(badge_);
    header->addLayout(titles, 1);
    header->addWidget(pillSlot_);
    layout->addLayout(header);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("runner_progress_bar"));
    bar_->setAccessibleName(QStringLiteral("Run progress"));
    bar_->setFixedHeight(28);
    // A thousand steps rather than a hundred, so the bar moves in tenths of a percent and long
    // runs advance more smoothly.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    // The label is a child of the bar and lies over it through the bar's own layout, replacing the
    // built-in text turned off above. That way its colour can be set apart from the bar's style.
    percent_ = named(new QLabel(bar_), QStringLiteral("runner_progress_percent"));
    percent_->setAlignment(Qt::AlignCenter);
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(percent_);
    layout->addWidget(bar_);

    auto* figures = new QHBoxLayout();
    requestsFigure_ = named(new QLabel(this), QStringLiteral("runner_progress_requests"));
    elapsedFigure_ = named(new QLabel(this), QStringLiteral("runner_progress_elapsed"));
    modeChip_ = named(new QLabel(this), QStringLiteral("runner_progress_mode"));
    figures->addWidget(requestsFigure_);
    figures->addSpacing(24);
    figures->addWidget(elapsedFigure_);
    figures->addStretch(1);
    figures->addWidget(modeChip_);
    layout->addLayout(figures);

    executing_ = named(new QLabel(this), QStringLiteral("runner_progress_executing"));
    executing_->setAlignment(Qt::AlignCenter);
    layout->addWidget(executing_);

    results_ = new QTableWidget(0, 5, this);
    results_->setObjectName(QStringLiteral("runner_results_table"));
    results_->setAccessibleName(QStringLiteral("Results"));
    // The first column has no heading because it holds the pass or fail mark. The order here must
    // match the column indexes used when rows are filled and when the Status column is fitted.
    results_->setHorizontalHeaderLabels({QString(), QStringLiteral("Method"), QStringLiteral("Name"),
                                         QStringLiteral("Status"), QStringLiteral("Time")});
    results_->verticalHeader()->hide();
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_->setShowGrid(false);
    results_->setWordWrap(false);
    results_->setTextElideMode(Qt::ElideRight);
    // One stop in the Tab order: the arrows move between the rows.
    results_->setTabKeyNavigation(false);
    FocusRing::attach(results_);
    auto* h = results_->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Fixed);
    h->setSectionResizeMode(1, QHeaderView::Fixed);
    h->setSectionResizeMode(2, QHeaderView::Stretch);
    h->setSectionResizeMode(3, QHeaderView::Fixed);
    h->setSectionResizeMode(4, QHeaderView::Fixed);
    results_->setColumnWidth(0, 28);
    // The method in bold, the longest one included.
    QFont boldMethod = results_->font();
    boldMethod.setBold(true);
    // At least 64 pixels, more where the font needs it: a bold text 70 wide gives 86, one 40 wide
    // stays at 64.
    results_->setColumnWidth(1,
                             std::max(64, QFontMetrics(boldMethod).horizontalAdvance(QStringLiteral("OPTIONS")) + 16));
    results_->setColumnWidth(3, kStatusColumnWidth);
    results_->setColumnWidth(4, 72);
    results_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    layout->addWidget(results_, 1);
    // The chosen row's outcome in words: what failed it, or that it passed.
    details_ = named(new QLabel(this), QStringLiteral("runner_result_details"));
    details_->setWordWrap(true);
    // Request names, script errors and failure messages end up in this label. As plain text, any
    // markup in them is shown literally instead of being rendered.
    details_->setTextFormat(Qt::PlainText);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details_->setMaximumHeight(160);
    details_->hide();
    layout->addWidget(details_);
    // Removing rows can change the selection too, so this may run in the middle of a redraw. It
    // works there because the new snapshot is stored before the table is resized.
    connect(results_, &QTableWidget::itemSelectionChanged, this, [this] { renderDetails(); });

    summary_ = new QWidget(this);
    summary_->setObjectName(QStringLiteral("runner_summary"));
    new QHBoxLayout(summary_);
    summary_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(summary_);
    totals_ = named(new QLabel(this), QStringLiteral("runner_summary_totals"));
    totals_->setTextFormat(Qt::PlainText);
    layout->addWidget(totals_);

    // The timer is only set up here; the redraw starts and stops it. A tick refreshes the elapsed
    // figure alone and leaves the table and cards untouched.
    elapsedTicks_.setInterval(kElapsedTick);
    connect(&elapsedTicks_, &QTimer::timeout, this, [this] { renderElapsed(); });
}

// Computes the figure from the stored snapshot and the current clock time, so it can advance
// between two snapshots. It is called by each tick and by each redraw, which also gives a stopped
// run its last figure.
void RunnerProgressView::renderElapsed() {
    const QString figure = QStringLiteral("<b style='font-size:14px'>%1</b> <span style='color:%2'>%3</span>");
    elapsedFigure_->setText(figure.arg(durationText(progress_.elapsedTime(clock_.now())),
                                       rgb(runnerColor(RunnerColorRole::inactive, isDarkTheme())),
                                       QStringLiteral("elapsed")));
}

QString RunnerProgressView::resultTimeText(const RunnerRequestResult& r) {
    // Tested before the duration, since an unsent request with a zero duration would otherwise
    // read as one answered in under a millisecond.
    if (r.notSent) return QStringLiteral("\u2014");
    // The times are whole milliseconds, cut down: 0 is a request answered within one.
    if (r.duration.count() == 0) return QStringLiteral("<1ms");
    return durationText(r.duration);
}

// Builds the details text line by line: a heading with the verdict, the main cause or the status
// code, one line for each failed test, and a count when tests ran and none failed.
QString RunnerProgressView::outcomeText(const RunnerRequestResult& r) {
    QStringList lines;
    lines << QString::fromStdString(r.requestName) + QStringLiteral(": ") +
                 (r.success   ? QStringLiteral("passed")
                  : r.notSent ? QStringLiteral("not sent")
                              : QStringLiteral("failed"));
    // True for a request without a response whose error is not merely the script error repeated.
    // With the name "Timeout" and the error "no answer" the line reads "Timeout: no answer". When
    // both errors are equal, the text appears once, as the script error.
    const bool transportFailed = r.statusCode == 0 && r.error && r.error != r.scriptError;
    if (transportFailed) lines << failureLine(r);
    // At most one of these lines is added. A script error comes before another error, and the
    // status code appears only when neither is set, so a 500 with an error shows the error here
    // and not the code.
    if (r.scriptError)
        lines << QStringLiteral("Script error: ") + QString::fromStdString(*r.scriptError);
    else if (r.error && !transportFailed)
        lines << QStringLiteral("Error: ") + QString::fromStdString(*r.error);
    else if (r.statusCode != 0)
        lines << QStringLiteral("Status ") + QString::number(r.statusCode);
    for (const auto& t : r.testResults) {
        if (t.passed) continue;
        lines << QStringLiteral("Test failed: ") + QString::fromStdString(t.name) +
                     (t.error ? QStringLiteral(" \u2014 ") + QString::fromStdString(*t.error) : QString());
    }
    // Since no test failed, both numbers normally agree, as in "3 of 3 tests passed". With a
    // failed test the line is left out and the lines above name the failures.
    if (r.hasTests() && r.failedTestCount() == 0)
        lines << QString::number(r.passedTestCount()) + QStringLiteral(" of ") + QString::number(r.testResults.size()) +
                     QStringLiteral(" tests passed");
    return lines.join(u'\n');
}

// Shows the outcome of the selected row, or hides the label when there is none. The row number is
// used directly as an index into the results, so sorting the table would break the link between
// the two.
void RunnerProgressView::renderDetails() {
    const auto selected = results_->selectionModel() ? results_->selectionModel()->selectedRows() : QModelIndexList{};
    const int row = selected.isEmpty() ? -1 : selected.front().row();
    // Covers no selection as well as a selected row that the current snapshot doesn't have, for
    // example after a new run with fewer results.
    if (row < 0 || row >= static_cast<int>(progress_.results.size())) {
        details_->hide();
        return;
    }
    const auto& r = progress_.results[static_cast<std::size_t>(row)];
    const QString text = outcomeText(r);
    details_->setText(text);
    details_->setAccessibleName(text);
    const QColor mark = runnerColor(r.success ? RunnerColorRole::success : RunnerColorRole::error, isDarkTheme());
    details_->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; padding: 8px; }")
                                .arg(rgb(withOpacity(mark, 0.5))));
    details_->show();
}

// Empty while the run is neither completed nor cancelled, which is also when no pill exists.
QString RunnerProgressView::pillText() const {
    return pillText_;
}

// Everything is stored before drawing because the redraw and the methods it calls read these
// members rather than the arguments.
void RunnerProgressView::render(const RunnerProgress& progress, const RunnerConfig& config, bool isCompleted,
                                bool isCancelled) {
    progress_ = progress;
    config_ = config;
    completed_ = isCompleted;
    cancelled_ = isCancelled;
    rerender();
}

void RunnerProgressView::onThemeChanged() {
    // Switching between dark and light makes each table row differ from its remembered look, so
    // all are rebuilt. A change of accent alone keeps the rows, whose colours don't use it.
    rerender();
    Themed::onThemeChanged();
}

void RunnerProgressView::rerender() {
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    const QColor grey = runnerColor(RunnerColorRole::inactive, dark);
    const auto& p = progress_;

    QColor badgeColor = accent;
    char32_t badgeGlyph = runner_glyph::kPlay;
    pillText_.clear();
    StatusPillVariant variant = StatusPillVariant::neutral;
    // Cancellation is tested first, so a run flagged as both cancelled and completed is shown as
    // cancelled.
    if (cancelled_) {
        title_->setText(QStringLiteral("Run Cancelled"));
        badgeColor = runnerColor(RunnerColorRole::error, dark);
        badgeGlyph = glyph::kClose;
        pillText_ = QStringLiteral("Cancelled");
        variant = StatusPillVariant::error;
    } else if (completed_) {
        title_->setText(QStringLiteral("Run Complete"));
        badgeColor = runnerColor(RunnerColorRole::success, dark);
        badgeGlyph = glyph::kCheckMark;
        // Failed requests change the pill to a warning, while the title and the badge still say
        // that the run reached its end.
        pillText_ = p.failedRequests == 0 ? QStringLiteral("Completed") : QStringLiteral("Completed with errors");
        variant = p.failedRequests == 0 ? StatusPillVariant::success : StatusPillVariant::warning;
    } else {
        title_->setText(QStringLiteral("Running Requests"));
    }
    title_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    badge_->setPixmap(glyphPixmap(badgeGlyph, 18, badgeColor, devicePixelRatioF()));
    badge_->setStyleSheet(QStringLiteral("border-radius: 18px; background: %1; color: %2; font-size: 16px;")
                              .arg(rgb(withOpacity(badgeColor, 0.15)), rgb(badgeColor)));
    subtitle_->setText(QStringLiteral("%1 of %2 completed").arg(p.completedRequests).arg(p.totalRequests));
    subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(grey)));
    // Deleting the widget also takes it out of the slot's layout. The pointer is cleared because a
    // run still going creates no new pill, and the next redraw would otherwise delete the old one
    // twice.
    if (pill_) {
        delete pill_;
        pill_ = nullptr;
    }
    if (!pillText_.isEmpty()) {
        pill_ = new StatusPill(pillText_, variant, std::nullopt, true, pillSlot_);
        pill_->setObjectName(QStringLiteral("runner_progress_pill"));
        pill_->setAccessibleName(pillText_);
        pillSlot_->layout()->addWidget(pill_);
    }

    // A run without requests counts as 0 rather than dividing by zero. Otherwise 1 of 8 gives
    // 0.125: the bar stands at 125 of 1000 and the label, rounded half up, says 13%.
    const double fraction = p.totalRequests == 0 ? 0.0 : static_cast<double>(p.completedRequests) / p.totalRequests;
    bar_->setValue(static_cast<int>(std::lround(fraction * 1000)));
    percent_->setText(QStringLiteral("%1%").arg(static_cast<int>(std::floor(fraction * 100 + 0.5))));
    const QColor track = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15);
    bar_->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; border-radius: 6px; background: %1; }"
                       "QProgressBar::chunk { border-radius: 6px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 %2, stop:1 %3); }")
            .arg(rgb(track), rgb(accent), rgb(withOpacity(accent, 0.85))));
    // The text sits in the middle of the bar, so past one half the filled part lies behind it and
    // white reads better. In the light theme, dark text is used up to that point.
    const QColor percentColor = fraction > 0.5 || dark ? QColor(Qt::white) : QColor(0x1B, 0x1B, 0x1B);
    percent_->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600; background: transparent;").arg(rgb(percentColor)));

    const QString figure = QStringLiteral("<b style='font-size:14px'>%1</b> <span style='color:%2'>%3</span>");
    requestsFigure_->setText(figure.arg(QStringLiteral("%1/%2").arg(p.completedRequests).arg(p.totalRequests),
                                        rgb(grey), QStringLiteral("requests")));
    renderElapsed();
    const bool goingOn = !completed_ && !cancelled_ && p.status == RunnerStatus::running && p.startedAt;
    // A running timer is not started again, because starting restarts its interval: snapshots
    // arriving faster than the interval would keep putting the tick off.
    if (!goingOn)
        elapsedTicks_.stop();
    else if (!elapsedTicks_.isActive())
        elapsedTicks_.start();
    modeChip_->setText(QString::fromUtf8(runnerModeLabel(config_.mode).data()));
    modeChip_->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 10px; padding: 2px 10px; color: %2;")
                                 .arg(rgb(withOpacity(accent, 0.45)), rgb(accent)));

    // The notice is for the time before the first result; from then on the table shows the
    // progress.
    const bool waiting = p.results.empty() && p.status == RunnerStatus::running;
    executing_->setVisible(waiting);
    executing_->setText(
        QStringLiteral("Executing requests...") +
        (p.currentRequestName ? QStringLiteral("\n") + QString::fromStdString(*p.currentRequestName) : QString()));
    // Read before the resize, as the scrolling further down compares it with the new count to tell
    // whether rows were added.
    const int shownBefore = results_->rowCount();
    results_->setRowCount(static_cast<int>(p.results.size()));
    // A run's snapshots repeat every result so far: a row whose result and look are as shown
    // stays, so that each snapshot builds only the rows of its new results.
    const bool sameLook = shownDark_ == dark && shownPixelRatio_ == devicePixelRatioF();
    for (int row = 0; row < static_cast<int>(p.results.size()); ++row) {
        const auto& r = p.results[static_cast<std::size_t>(row)];
        // Remembered results and table rows share their indexes, so a row is kept only if it was
        // filled before with an equal result. The pixel ratio is part of the look because the
        // clock icon is drawn for it.
        if (sameLook && static_cast<std::size_t>(row) < shownResults_.size() &&
            shownResults_[static_cast<std::size_t>(row)] == r)
            continue;
        const QColor mark = runnerColor(r.success ? RunnerColorRole::success : RunnerColorRole::error, dark);
        auto* status = new QTableWidgetItem(r.success ? QStringLiteral("\u2713") : QStringLiteral("\u2715"));
        status->setForeground(mark);
        status->setTextAlignment(Qt::AlignCenter);
        // Gives assistive tools a word in place of the check mark or cross.
        status->setData(Qt::AccessibleTextRole, r.success ? QStringLiteral("Passed") : QStringLiteral("Failed"));
        // The table takes ownership of the item and deletes the one it replaces, so rebuilding a
        // row leaks nothing.
        results_->setItem(row, 0, status);
        auto* method = new QTableWidgetItem(QString::fromStdString(r.method));
        method->setForeground(AppColors::getHttpMethodColor(method->text(), dark));
        QFont bold = method->font();
        bold.setBold(true);
        method->setFont(bold);
        results_->setItem(row, 1, method);
        // A request that got no response says why on a line of its own.
        const QString failure = failureLine(r);
        auto* name = new QTableWidgetItem(QString::fromStdString(r.requestName) + QStringLiteral("\n") +
                                          QString::fromStdString(r.url) +
                                          (failure.isEmpty() ? QString() : QStringLiteral("\n") + failure));
        name->setToolTip(QString::fromStdString(r.url) +
                         (failure.isEmpty() ? QString() : QStringLiteral("\n") + failure));
        results_->setItem(row, 2, name);
        // Set in both cases, since a row that held a failure may now hold a result without one and
        // has to shrink back.
        results_->setRowHeight(row, failure.isEmpty() ? kRowHeight : kFailureRowHeight);
        auto* code = new QTableWidgetItem(statusText(r));
        code->setForeground(statusCodeColor(r.statusCode, dark));
        code->setBackground(withOpacity(statusCodeColor(r.statusCode, dark), 0.15));
        code->setTextAlignment(Qt::AlignCenter);
        if (!failure.isEmpty()) code->setToolTip(failure);
        results_->setItem(row, 3, code);
        auto* time =
            new QTableWidgetItem(QIcon(glyphPixmap(glyph::kClock, 12, grey, devicePixelRatioF())), resultTimeText(r));
        time->setForeground(grey);
        results_->setItem(row, 4, time);
    }
    // Updated only after the loop, which compares against the previous results. Doing it earlier
    // would make each row look unchanged, and new rows would stay empty.
    shownResults_ = p.results;
    fitStatusColumn();
    // The selected row may now hold another result without any selection signal, so the details
    // are refreshed here as well.
    renderDetails();
    shownDark_ = dark;
    shownPixelRatio_ = devicePixelRatioF();
    // While the run goes on its newest result stays in sight; once it has ended the table shows
    // its results from the first.
    const bool ended = completed_ || cancelled_;
    // Scrolls down only when rows were added: going from 3 to 4 does, a repeated snapshot doesn't,
    // so a reader's position is kept. After the end it goes to the top once, and again only if the
    // row count changes; a later theme change leaves the position alone.
    if (!ended) {
        endShown_ = false;
        if (results_->rowCount() > shownBefore) results_->scrollToBottom();
    } else if (!endShown_ || results_->rowCount() != shownBefore) {
        endShown_ = true;
        results_->scrollToTop();
    }

    // The cast holds because the constructor gives this widget a horizontal layout.
    auto* cards = static_cast<QHBoxLayout*>(summary_->layout());
    while (auto* item = cards->takeAt(0)) {
        // Taking an item out of a layout leaves its widget alive, so both are deleted. Deleting at
        // once also keeps the lookups by label from finding cards of the previous redraw.
        delete item->widget();
        delete item;
    }
    cards->addWidget(summaryCard(QStringLiteral("Success"), QString::number(p.passedRequests),
                                 runnerColor(RunnerColorRole::success, dark), false));
    // Each request is in one card: those that never left are counted apart from those that left
    // and failed (the run's failed count, like tolvo-cli's, holds both).
    const int notSent = p.notSentRequests();
    // With 6 failed requests, 1 of them not sent, the card shows 5. The lower bound keeps a
    // negative count off the card should the two figures disagree.
    const int failedSent = std::max(0, p.failedRequests - notSent);
    cards->addWidget(summaryCard(QStringLiteral("Failed"), QString::number(failedSent),
                                 runnerColor(RunnerColorRole::error, dark), failedSent == 0));
    if (notSent > 0)
        cards->addWidget(summaryCard(QStringLiteral("Not sent"), QString::number(notSent),
                                     runnerColor(RunnerColorRole::error, dark), false));
    // Requests that left and were answered within a millisecond each average below one too.
    const bool anyLeft =
        std::any_of(p.results.begin(), p.results.end(), [](const RunnerRequestResult& r) { return !r.notSent; });
    // If nothing was sent, a zero average is formatted as a plain duration, because "<1ms" would
    // suggest that something had been answered.
    const QString average =
        p.averageDuration().count() == 0 && anyLeft ? QStringLiteral("<1ms") : durationText(p.averageDuration());
    cards->addWidget(summaryCard(QStringLiteral("Avg Time"), average, accent, false));
    // Runs without tests get no such card, and asking for its value then yields an empty string.
    if (p.totalTests() > 0) {
        cards->addWidget(summaryCard(
            QStringLiteral("Tests"), QStringLiteral("%1/%2").arg(p.totalPassedTests()).arg(p.totalTests()),
            runnerColor(p.totalFailedTests() == 0 ? RunnerColorRole::success : RunnerColorRole::warning, dark), false));
    }
    totals_->setText(totalsLine(p, failedSent, notSent));
    totals_->setAccessibleName(totals_->text().isEmpty() ? totals_->objectName() : totals_->text());
    totals_->setStyleSheet(QStringLiteral("color: %1;").arg(rgb(grey)));
    // Hidden until there is a result, so that a run just started doesn't show a line of zeros.
    totals_->setVisible(!p.results.empty());
}

// "7 requests: 1 succeeded, 5 failed, 1 not sent", and of a run stopped early, how many of its
// requests it did not reach.
QString RunnerProgressView::totalsLine(const RunnerProgress& p, int failedSent, int notSent) const {
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    QString text = count(p.results.size(), "request", "requests") + QStringLiteral(": ") +
                   QString::number(p.passedRequests) + QStringLiteral(" succeeded, ") + QString::number(failedSent) +
                   QStringLiteral(" failed");
    if (notSent > 0) text += QStringLiteral(", ") + QString::number(notSent) + QStringLiteral(" not sent");
    const auto shown = static_cast<int>(p.results.size());
    // With 10 requests planned and 7 results, a finished run ends in "; 3 not run". While it is
    // still going, the remaining ones may yet run, so nothing is said of them.
    if (p.totalRequests > shown && (completed_ || cancelled_))
        text += QStringLiteral("; ") + QString::number(p.totalRequests - shown) + QStringLiteral(" not run");
    return text;
}

// The Status column is as wide as its longest text: a number, or the name of a failure.
void RunnerProgressView::fitStatusColumn() {
    // Measures the heading and each status text in the table's font, then adds 16 pixels of room.
    // The result stays between the two limits, so a very long failure name is elided instead of
    // squeezing the Name column.
    const QFontMetrics metrics(results_->font());
    int widest = metrics.horizontalAdvance(QStringLiteral("Status"));
    for (const auto& r : progress_.results) widest = std::max(widest, metrics.horizontalAdvance(statusText(r)));
    results_->setColumnWidth(3, std::clamp(widest + 16, kStatusColumnWidth, kStatusColumnMaxWidth));
}

// Creates a card under the summary widget; the caller adds it to the layout, and the next redraw
// deletes it. An inactive card, such as "Failed" at zero, is drawn in grey instead of its own
// colour.
QWidget* RunnerProgressView::summaryCard(const QString& label, const QString& value, QColor color, bool inactive) {
    const bool dark = isDarkTheme();
    const QColor shown = inactive ? runnerColor(RunnerColorRole::inactive, dark) : color;
    auto* card = new QFrame(summary_);
    // Spaces are removed because the name serves as an id in the style sheet, where a space would
    // end it: "Not sent" becomes "runner_summary_notsent".
    card->setObjectName(QStringLiteral("runner_summary_") + QString(label).remove(QLatin1Char(' ')).toLower());
    card->setAccessibleName(label);
    card->setProperty("summaryValue", value);
    card->setProperty("summaryColor", shown);
    // The id limits the border to the card itself. A bare QFrame rule would also match the labels
    // inside, as QLabel derives from QFrame.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; }")
                            .arg(card->objectName(), rgb(dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 24))));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* valueLabel = new QLabel(value, card);
    valueLabel->setObjectName(card->objectName() + QStringLiteral("_value"));
    valueLabel->setAccessibleName(label);
    valueLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(rgb(shown)));
    auto* caption = new QLabel(label, card);
    caption->setObjectName(card->objectName() + QStringLiteral("_label"));
    caption->setAccessibleName(label);
    caption->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1;").arg(rgb(runnerColor(RunnerColorRole::inactive, dark))));
    layout->addWidget(valueLabel);
    layout->addWidget(caption);
    return card;
}

// Finds the card by its accessible name, which is the exact label it was created with, so renaming
// a card changes what callers must ask for. The answer is empty when the last redraw made no such
// card.
QString RunnerProgressView::summaryValue(const QString& label) const {
    for (auto* card : summary_->findChildren<QFrame*>())
        if (card->accessibleName() == label) return card->property("summaryValue").toString();
    return {};
}

// Returns the colour actually drawn, so "Failed" with a count of zero gives the inactive grey.
// Without a matching card the colour is invalid.
QColor RunnerProgressView::summaryColor(const QString& label) const {
    for (auto* card : summary_->findChildren<QFrame*>())
        if (card->accessibleName() == label) return card->property("summaryColor").value<QColor>();
    return {};
}

}  // namespace tolvo
