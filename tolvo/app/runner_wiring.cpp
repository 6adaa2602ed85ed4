/*
 * Ties the run queue, the scheduler and the tray together for the application's lifetime, and
 * restarts the last two for each loaded workspace. The constructor installs the queue and
 * scheduler behind their process-wide accessors, and the destructor stops them before taking them
 * out. Loading a workspace configures scheduler and tray over the same two repositories and starts
 * the scheduler, whose completions go to the tray and its notifier. Runner pages and dialogs get
 * their services from the same members, so manual and scheduled runs share one queue.
 */
#include "app/runner_wiring.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include "app/debug_features.h"
#include "core/cli/tolvo_cli.h"
#include "core/logging/app_logger.h"
#include "core/timer.h"
#include "repository/common/entity_ids.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("lifecycle", "RunnerScheduler");
    return logger;
}

// While the tray icon is shown, closing the window leaves the application running.
class AppTrayWindow : public TrayWindow {
public:
    explicit AppTrayWindow(std::function<QWidget*()> window) : window_(std::move(window)) {}
    // Inverted on purpose: preventing the close means that Qt must not quit when the last window
    // goes away.
    void setPreventClose(bool prevent) override { QApplication::setQuitOnLastWindowClosed(!prevent); }
    void show() override {
        // Both an unset getter and one that returns null end here without doing anything. The
        // window is asked for at each call, so it may be created after this object.
        if (auto* w = window_ ? window_() : nullptr) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    }
    void quit() override {
        // Undoes a setPreventClose(true) still in force before quitting.
        QApplication::setQuitOnLastWindowClosed(true);
        QApplication::quit();
    }

private:
    std::function<QWidget*()> window_;
};

// Completion notices through the tray's balloon where the desktop has a tray; the log otherwise.
class TrayBalloonNotifier : public DesktopNotifier {
public:
    void show(const QString& id, const QString& title, const QString& body) override {
        AppLogger()
            .scoped("scheduler", "RunnerNotification")
            .info("Toast shown for " + id.toStdString() + ": " + title.toStdString() + " — " + body.toStdString(),
                  {.function = "notifyCompletion"});
        // The log entry above is already written, so a desktop without a tray still leaves a
        // record of the completion.
        if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) return;
        // The icon is made at the first notice and kept as a member, because destroying it would
        // take its balloon away too.
        if (!icon_) icon_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        icon_->show();
        icon_->showMessage(title, body);
    }

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace

// The tray manager gets a raw pointer to the tray window, so the window is made before it. Members
// are destroyed in reverse order of declaration, which lets the manager go first as well.
RunnerWiring::RunnerWiring(WorkspaceDatabaseGetter database, std::function<QWidget*()> window,
                           const RunScriptVariables* scriptVariables)
    : database_(std::move(database)), window_(std::move(window)), scriptVariables_(scriptVariables) {
    RunnerExecutionQueue::install(&queue_);
    RunnerSchedulerManager::install(&scheduler_);
    trayWindow_ = std::make_unique<AppTrayWindow>(window_);
    notifier_ = std::make_unique<TrayBalloonNotifier>();
    tray_ = std::make_unique<RunnerTrayManager>(systemTrayPlatform(), trayWindow_.get(), Clock::system());
}

RunnerWiring::~RunnerWiring() {
    // Scheduler and tray are stopped while the queue, the notifier and the accessors are still in
    // place, since a completion callback uses this object's members.
    workspaceCleared();
    RunnerSchedulerManager::install(nullptr);
    RunnerExecutionQueue::install(nullptr);
}

std::shared_ptr<RunnerPresetRepository> RunnerWiring::presetRepository() const {
    return std::make_shared<RunnerPresetRepository>(
        RunnerPresetRepositoryOptions{.database = database_, .newId = &newEntityId, .clock = &Clock::system()});
}

void RunnerWiring::workspaceLoaded(std::int64_t workspaceId) {
    try {
        auto presets = presetRepository();
        auto schedules = std::make_shared<RunnerScheduleRepository>(
            RunnerScheduleRepositoryOptions{.database = database_, .newId = &newEntityId, .clock = &Clock::system()});
        // The scheduler must be configured before start(). It shares the preset and schedule
        // repositories with the tray, so both work on the same objects.
        scheduler_.configure({.database = database_,
                              .schedules = schedules,
                              .presets = presets,
                              .cli = &TolvoCli::instance(),
                              .queue = &queue_,
                              .clock = &Clock::system(),
                              .timers = &TimerFactory::system(),
                              .scriptVariables = scriptVariables_,
                              .onCompletion = [this](const ScheduleCompletionEvent& e) {
                                  tray_->reportCompletion(e, notifier_.get());
                              }});
        tray_->configure(presets, schedules, workspaceId);
        scheduler_.start();
        log().info("RunnerScheduler started for workspace " + std::to_string(workspaceId));
    } catch (const std::exception& e) {
        // A failure is logged and goes no further, so the workspace stays open without scheduled
        // runs.
        log().warning("Failed to start runner scheduler", {.error = LogError(e)});
    }
}

void RunnerWiring::workspaceCleared() {
    scheduler_.clear();
    tray_->dispose();
    log().info("RunnerScheduler + tray torn down on workspace clear");
}

RunnerDialogServices RunnerWiring::dialogServices() {
    return {.database = database_,
            .cli = &TolvoCli::instance(),
            .queue = &queue_,
            .clock = &Clock::system(),
            .timers = &TimerFactory::system(),
            .snapshotTimers = &TimerFactory::system(),
            .scriptVariables = scriptVariables_};
}

QWidget* RunnerWiring::runnerPage(std::int64_t nodeId, bool isCollection, const QString& name, std::int64_t workspaceId,
                                  QWidget* host) {
    return new RunnerTabView(nodeId, isCollection, name, workspaceId,
                             {.dialog = dialogServices(),
                              .presets = presetRepository(),
                              .scheduler = &scheduler_,
                              .timers = &TimerFactory::system(),
                              .notifier = notifier_.get(),
                              .debugFeatures = kDebugFeatures},
                             host);
}

std::shared_ptr<void> RunnerWiring::watchPresets(std::int64_t nodeId, bool isCollection, std::int64_t workspaceId,
                                                 std::function<void(bool)> onChange) {
    // The subscription is declared after the bloc and is therefore destroyed before it, so it ends
    // while its source still exists.
    struct Watch {
        RunnerPresetsBloc bloc;
        Subscription listening;
        explicit Watch(std::shared_ptr<RunnerPresetRepository> presets) : bloc(std::move(presets)) {}
    };
    auto watch = std::make_shared<Watch>(presetRepository());
    // Subscribed before the load is requested, so that the first result is not missed.
    watch->listening = watch->bloc.listen([onChange = std::move(onChange)](const RunnerPresetsState& s) {
        // Loading and failed states are passed over, and the caller keeps the last answer it was
        // given.
        if (!s.isLoading && !s.error) onChange(!s.presets.empty());
    });
    // Exactly one of the two ids is set. For folder 7, collectionId stays empty and folderId is 7.
    watch->bloc.add(LoadPresets{.collectionId = isCollection ? std::optional(nodeId) : std::nullopt,
                                .folderId = isCollection ? std::nullopt : std::optional(nodeId),
                                .workspaceId = workspaceId,
                                .sourceName = isCollection ? "Collection" : "Folder"});
    // The shared pointer to void still destroys the Watch as its real type, so releasing the last
    // copy ends the watching.
    return watch;
}

void RunnerWiring::runNode(std::int64_t nodeId, bool isCollection, const QString& name, std::int64_t workspaceId,
                           QWidget* host, std::function<void()> onRunStarted) {
    openNodeRunner(host, {.id = nodeId, .isCollection = isCollection, .name = name, .workspaceId = workspaceId},
                   dialogServices(), presetRepository(), std::move(onRunStarted));
}

}  // namespace tolvo
