#pragma once

// The modal dialog in which a user runs the requests of one collection or folder: picks and
// orders them, chooses sequential (with a delay) or parallel (with a concurrency) execution,
// starts the run and follows it live. It owns one RunnerBloc over its own execution service and
// closes it when it closes, which cancels a run still in progress.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "presentation/runner/preset_save_bloc.h"
#include "presentation/runner/runner_bloc.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "services/runner/runner_cli_executor.h"

namespace tolvo {

class RunnerProgressView;
class RunScriptVariables;
class RunnerRequestModel;

enum class RunnerDialogMode { create, edit, quickRun };

struct RunnerDialogArgs {
    std::int64_t nodeId = 0;
    std::int64_t workspaceId = 0;
    QString nodeName{};
    bool isCollection = true;
    RunnerDialogMode mode = RunnerDialogMode::create;
    std::optional<RunnerDialogPreset> preset{};
    std::function<void()> onRunStarted{};
    std::function<void()> onRunFinished{};
    // The finished run of a dialog opened on a preset (its statistics are recorded there).
    std::function<void(const RunnerProgress&)> onRunCompleted{};
    // Save/Update stores the dialog's choices through this (none: no saving).
    StoreRunnerPreset onSavePreset{};
    std::function<void(const RunnerPreset&)> onPresetSaved{};
};

struct RunnerDialogServices {
    WorkspaceDatabaseGetter database;
    TolvoCli* cli = nullptr;
    RunnerExecutionQueue* queue = nullptr;
    const Clock* clock = nullptr;
    TimerFactory* timers = nullptr;  // the "Saved" mark
    // Paces the run's progress (see RunnerExecutorOptions); none: a snapshot per turn of the loop.
    TimerFactory* snapshotTimers = nullptr;
    // Where what the run's scripts set goes (see RunnerExecutorOptions).
    const RunScriptVariables* scriptVariables = nullptr;
};

class RunnerDialog : public ContentDialog {
public:
    RunnerDialog(RunnerDialogArgs args, RunnerDialogServices services, QWidget* parent);
    ~RunnerDialog() override;

    static void show(QWidget* context, RunnerDialogArgs args, RunnerDialogServices services);
    using ContentDialog::show;

    static QString titleFor(const RunnerDialogArgs& args);

    RunnerBloc& bloc() const { return *bloc_; }
    // "loading", "configuring", "progress", "error".
    QString view() const;
    RunnerProgressView* progressView() const { return progress_; }
    QTableView* requestTable() const { return table_; }
    // The action buttons now shown, by their caption.
    ButtonWidget* action(const QString& caption) const;
    QStringList actionCaptions() const;
    PresetSaveBloc* saveBloc() const { return save_.get(); }
    QLabel* savedMark() const { return saved_; }
    QLineEdit* delayField() const { return delay_; }
    QLineEdit* concurrencyField() const { return concurrency_; }
    QLabel* problemLabel() const { return problem_; }
    // Shown while Parallel is chosen: what such a run leaves out.
    QLabel* parallelScriptsNote() const { return parallelScripts_; }
    static constexpr const char* kParallelScriptsNote =
        "A parallel run runs no collection or folder script: each request runs only its own pre-request and "
        "post-response scripts. Choose Sequential when a collection or folder script logs in or sets variables "
        "for its requests.";
    QLabel* footer() const { return footer_; }
    QCheckBox* selectAll() const { return selectAll_; }
    QPushButton* modeCard(RunnerMode mode) const { return mode == RunnerMode::parallel ? parallel_ : sequential_; }

    // Asks to close: during a run, after a confirmation.
    void requestClose();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void renderConfiguring(const RunnerConfiguring& s);
    void renderActions();
    void startRun();
    void runAgain();
    void goBack();
    void confirmCancel();
    void savePreset();
    void renderSave();
    void afterStateChange(const RunnerState& previous);
    LoadRunnerRequests loadEvent(const std::optional<RunnerConfig>& config) const;
    int parallelLimit() const;

    RunnerDialogArgs args_;
    RunnerDialogServices services_;
    std::unique_ptr<RunnerBloc> bloc_;
    std::unique_ptr<PresetSaveBloc> save_;
    PresetSaveState shownSave_;
    // The name the save dialog offers: "Runner 1", then what was last typed there.
    QString presetName_;
    RunnerState shown_;
    bool closing_ = false;
    QStackedWidget* pages_;
    QLabel* error_;
    QPushButton* sequential_;
    QPushButton* parallel_;
    QWidget* delayRow_;
    QWidget* concurrencyRow_;
    QLineEdit* delay_;
    QLineEdit* concurrency_;
    QLabel* problem_;
    QLabel* parallelScripts_;
    QCheckBox* selectAll_;
    QTableView* table_;
    RunnerRequestModel* model_;
    QLabel* empty_;
    QLabel* footer_;
    QLabel* saved_;
    RunnerProgressView* progress_;
    QWidget* actions_;
    Subscription subscription_;
};

}  // namespace tolvo
