#pragma once

// What the runner dialog shows while a run goes on and after it has ended: a header with the
// run's state, a progress bar, the live figures, one row per result and the summary cards. It
// only displays a snapshot; it sends nothing.

#include <QColor>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "features/runner/data/models/runner_records.h"
#include "presentation/theme/themed.h"

namespace tolvo {

class StatusPill;

enum class RunnerColorRole { success, information, warning, error, inactive };
QColor runnerColor(RunnerColorRole role, bool isDark);
// 2xx success, 3xx information, 4xx warning, anything else error.
QColor statusCodeColor(int statusCode, bool isDark);

class RunnerProgressView : public Themed<QWidget> {
public:
    explicit RunnerProgressView(const Clock& clock, QWidget* parent = nullptr);

    void render(const RunnerProgress& progress, const RunnerConfig& config, bool isCompleted, bool isCancelled);

    // What the view shows, for tests and the gallery.
    QString title() const { return title_->text(); }
    QString subtitle() const { return subtitle_->text(); }
    QString pillText() const;
    QString percentText() const { return percent_->text(); }
    QTableWidget* results() const { return results_; }
    // Under the table: why the chosen row failed (its script's or the request's error, its failed
    // tests), or that it passed; hidden while no row is chosen.
    QLabel* details() const { return details_; }
    static QString outcomeText(const RunnerRequestResult& result);
    // The Time column: "\u2014" for a request that never left, "<1ms" for one answered within a
    // millisecond.
    static QString resultTimeText(const RunnerRequestResult& result);
    // The figure of the time the run has taken; it goes on while the run waits for a response.
    QString elapsedText() const { return elapsedFigure_->text(); }
    // Under the cards: how they add up to the requests of the run.
    QString totalsText() const { return totals_->text(); }
    // "Success", "Failed", "Not sent", "Avg Time", "Tests" to their value texts.
    QString summaryValue(const QString& label) const;
    QColor summaryColor(const QString& label) const;

protected:
    void onThemeChanged() override;

private:
    QWidget* summaryCard(const QString& label, const QString& value, QColor color, bool inactive);
    void rerender();
    void renderDetails();
    void fitStatusColumn();
    void renderElapsed();
    QString totalsLine(const RunnerProgress& p, int failedSent, int notSent) const;

    static constexpr int kRowHeight = 40;
    static constexpr std::chrono::milliseconds kElapsedTick{100};
    static constexpr int kFailureRowHeight = 58;  // a third line: why there was no response
    static constexpr int kStatusColumnWidth = 56;
    static constexpr int kStatusColumnMaxWidth = 180;

    const Clock& clock_;
    RunnerProgress progress_;
    RunnerConfig config_;
    bool completed_ = false;
    bool cancelled_ = false;
    bool endShown_ = false;  // the ended run's table was put back at its first row
    // What the table's rows show, and in which look.
    std::vector<RunnerRequestResult> shownResults_;
    std::optional<bool> shownDark_;
    qreal shownPixelRatio_ = 0;
    QLabel* badge_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* pillSlot_;
    StatusPill* pill_ = nullptr;
    QString pillText_;
    QProgressBar* bar_;
    QLabel* percent_;
    QLabel* requestsFigure_;
    QLabel* elapsedFigure_;
    QLabel* modeChip_;
    QLabel* executing_;
    QTableWidget* results_;
    QLabel* details_ = nullptr;
    QWidget* summary_;
    QLabel* totals_;
    // Ticks while the run goes on, so that its elapsed time runs between snapshots.
    QTimer elapsedTicks_;
};

}  // namespace tolvo
