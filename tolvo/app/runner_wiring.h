#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "presentation/runner/runner_tab_view.h"
#include "presentation/runner/runner_tray.h"
#include "repository/common/workspace_database_getter.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_scheduler.h"

namespace tolvo {

// The collection runner of the application: the app-wide run queue, the scheduler of the loaded
// workspace with its tray icon and completion notices, and the Runner page of node tabs.
class RunnerWiring {
public:
    RunnerWiring(WorkspaceDatabaseGetter database, std::function<QWidget*()> window,
                 const RunScriptVariables* scriptVariables = nullptr);
    ~RunnerWiring();

    void workspaceLoaded(std::int64_t workspaceId);
    void workspaceCleared();

    // The Runner page of a collection or folder tab.
    QWidget* runnerPage(std::int64_t nodeId, bool isCollection, const QString& name, std::int64_t workspaceId,
                        QWidget* host);
    // Whether a collection or folder has presets, told once known and after every change while
    // the returned handle lives (the dot of a node tab's Runner label).
    std::shared_ptr<void> watchPresets(std::int64_t nodeId, bool isCollection, std::int64_t workspaceId,
                                       std::function<void(bool hasPresets)> onChange);
    // "Run All" of a node tab and "Run" of the tree.
    void runNode(std::int64_t nodeId, bool isCollection, const QString& name, std::int64_t workspaceId, QWidget* host,
                 std::function<void()> onRunStarted);

    RunnerTrayManager& tray() { return *tray_; }

private:
    std::shared_ptr<RunnerPresetRepository> presetRepository() const;
    RunnerDialogServices dialogServices();

    WorkspaceDatabaseGetter database_;
    std::function<QWidget*()> window_;
    const RunScriptVariables* scriptVariables_;
    RunnerExecutionQueue queue_;
    RunnerSchedulerManager scheduler_;
    std::unique_ptr<TrayWindow> trayWindow_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<RunnerTrayManager> tray_;
};

}  // namespace tolvo
