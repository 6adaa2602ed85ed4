#pragma once

// The full editor of one preset's recurring schedule: frequency, enabled, completion notice,
// delete, run now and a test notice. It renders its ScheduleDialogBloc and sends it events;
// it closes when the state holder says the dialog is done.

#include <QLabel>
#include <QPointer>
#include <memory>

#include "presentation/runner/schedule_dialog_bloc.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/selection_controls.h"

class QStackedWidget;
class QVBoxLayout;

namespace tolvo {

class DropdownControl;

struct RunnerScheduleDialogArgs {
    std::int64_t presetId = 0;
    QString presetName{};
    std::int64_t workspaceId = 0;
};

struct RunnerScheduleDialogServices {
    RunnerSchedulerManager* scheduler = nullptr;  // required
    DesktopNotifier* notifier = nullptr;          // none: the test notice fails
    const Clock* clock = nullptr;                 // required
};

class RunnerScheduleDialog : public ContentDialog {
public:
    RunnerScheduleDialog(RunnerScheduleDialogArgs args, RunnerScheduleDialogServices services,
                         std::shared_ptr<RunnerScheduleRepository> schedules, QWidget* parent);
    ~RunnerScheduleDialog() override;

    // The editor, or "Scheduler unavailable" while the scheduler of the workspace is not configured.
    static void show(QWidget* context, RunnerScheduleDialogArgs args, RunnerScheduleDialogServices services);
    using ContentDialog::show;

    ScheduleDialogBloc& bloc() const { return *bloc_; }
    QString title() const { return title_; }
    bool isLoading() const;
    QWidget* statusSection() const { return status_; }
    DropdownControl* frequency() const { return frequency_; }
    CheckboxWidget* enabledBox() const { return enabled_; }
    CheckboxWidget* notifyBox() const { return notify_; }
    ButtonWidget* testButton() const { return test_; }
    QLabel* testHint() const { return hint_; }
    QLabel* errorBox() const { return error_; }
    // The footer's buttons now shown, by caption.
    QStringList footerCaptions() const;
    QAbstractButton* footerButton(const QString& caption) const;

private:
    void render();
    void renderTitle();
    void renderFrequency();
    QWidget* buildStatus(const RunnerSchedule& schedule);

    RunnerScheduleDialogArgs args_;
    RunnerScheduleDialogServices services_;
    std::unique_ptr<ScheduleDialogBloc> bloc_;
    QString title_;
    QVBoxLayout* titleHost_;
    QStackedWidget* pages_;
    QVBoxLayout* statusHost_;
    QPointer<QWidget> status_;
    QVBoxLayout* frequencyHost_;
    DropdownControl* frequency_ = nullptr;
    std::string shownInterval_;
    CheckboxWidget* enabled_;
    CheckboxWidget* notify_;
    QWidget* testRow_;
    ButtonWidget* test_;
    QLabel* hint_;
    QLabel* error_;
    QWidget* footer_;
    QAbstractButton* delete_;
    ButtonWidget* cancel_;
    ButtonWidget* save_;
};

// "partial — 8/10 passed in 3.2s", or "Never run".
QString scheduleLastRunText(const RunnerSchedule& schedule);

}  // namespace tolvo
