#pragma once

// The Runner page of a collection or folder tab: the presets of the node, one row each, with run,
// edit, duplicate, default, schedule, export and delete, and each preset's schedule line. It
// renders the presets state holder and the schedule state holders of its rows and sends them
// events; what opens a dialog goes to the host's callbacks.

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/timer.h"
#include "presentation/runner/preset_schedule_bloc.h"
#include "presentation/runner/runner_presets_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/buttons.h"

namespace tolvo {

class RunnerSchedulerManager;

struct RunnerPresetsViewActions {
    std::function<void()> onCreate{};
    std::function<void(const RunnerPreset&)> onRun{};
    std::function<void(const RunnerPreset&)> onEdit{};
    std::function<void(const RunnerPreset&)> onSchedule{};
    // Absent: no "Export to YAML" entry.
    std::function<void(const RunnerPreset&)> onExport{};
};

struct RunnerPresetsViewServices {
    RunnerPresetsBloc* presets = nullptr;
    RunnerSchedulerManager* scheduler = nullptr;
    const Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
};

// One preset's schedule line.
class PresetScheduleRowView : public Themed<QWidget> {
public:
    PresetScheduleRowView(const RunnerPreset& preset, RunnerPresetsViewServices services, QWidget* parent = nullptr);
    ~PresetScheduleRowView() override;

    PresetScheduleBloc& bloc() const { return *bloc_; }
    QAbstractButton* createChip() const { return create_; }
    QAbstractButton* enabledToggle() const { return toggle_; }
    QToolButton* intervalPill() const { return interval_; }
    QLabel* status() const { return status_; }
    QAbstractButton* runNow() const { return runNow_; }

protected:
    void onThemeChanged() override;

private:
    // What the frequency menu shows: it is built again only when this changes.
    struct MenuContent {
        std::string interval;
        bool notify = false;
        bool offered = false;
        bool dark = false;
        bool operator==(const MenuContent&) const = default;
    };
    void render();
    void renderMenu(const RunnerSchedule& schedule, bool offered);
    void renderStatus(const RunnerSchedule& schedule);

    std::int64_t presetId_;
    RunnerPresetsViewServices services_;
    std::unique_ptr<PresetScheduleBloc> bloc_;
    QLabel* loading_;
    QToolButton* create_;
    QToolButton* toggle_;
    QToolButton* interval_;
    QPointer<QMenu> menu_;
    std::optional<MenuContent> menuContent_;
    QLabel* status_;
    QToolButton* runNow_;
    std::unique_ptr<Timer> ticker_;
    std::vector<Subscription> subscriptions_;
};

class RunnerPresetsView : public Themed<QWidget> {
public:
    RunnerPresetsView(RunnerPresetsViewActions actions, RunnerPresetsViewServices services, QWidget* parent = nullptr);
    ~RunnerPresetsView() override;

    // What the body shows: "loading", "empty", "list".
    QString view() const;
    int rowCount() const;
    QWidget* row(int index) const;
    ButtonWidget* runButton(int index) const;
    QToolButton* moreButton(int index) const;
    PresetScheduleRowView* scheduleRow(int index) const;

    // "Just now", "5m ago", "3h ago", "2d ago", "Jan 5".
    static QString lastRunText(const db::DateTime& lastRunAt, Clock::TimePoint now);

protected:
    void onThemeChanged() override;

private:
    void render();
    QWidget* buildRow(const RunnerPreset& preset, bool running);
    void confirmDelete(const RunnerPreset& preset);

    RunnerPresetsViewActions actions_;
    RunnerPresetsViewServices services_;
    QVBoxLayout* body_;
    QLabel* loading_;
    QWidget* empty_;
    QWidget* list_;
    QVBoxLayout* rows_;
    std::vector<QWidget*> rowWidgets_;
    RunnerPresetsState shown_;
    bool rendered_ = false;
    Subscription subscription_;
};

}  // namespace tolvo
