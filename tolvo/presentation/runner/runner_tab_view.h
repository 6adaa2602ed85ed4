#pragma once

// The Runner page of a collection or folder tab: the node's presets over their state holder,
// and the runner dialog for creating, editing and running them. Saved presets go through the
// preset repository; the list learns of them through its watch.

#include <QWidget>
#include <functional>
#include <memory>

#include "presentation/runner/runner_dialog.h"
#include "presentation/runner/runner_presets_view.h"
#include "presentation/runner/runner_tray.h"

namespace tolvo {

struct RunnerTabServices {
    RunnerDialogServices dialog;
    std::shared_ptr<RunnerPresetRepository> presets;
    RunnerSchedulerManager* scheduler = nullptr;
    TimerFactory* timers = nullptr;
    DesktopNotifier* notifier = nullptr;  // the schedule dialog's test notice
    // Offers a preset's CI export (when tolvo-cli is found too).
    bool debugFeatures = false;
};

class RunnerTabView : public QWidget {
public:
    RunnerTabView(std::int64_t nodeId, bool isCollection, QString nodeName, std::int64_t workspaceId,
                  RunnerTabServices services, QWidget* parent = nullptr);
    ~RunnerTabView() override;

    RunnerPresetsBloc& bloc() const { return *bloc_; }
    RunnerPresetsView* list() const { return list_; }
    // The arguments the dialog opens with for a preset (or for a new one).
    RunnerDialogArgs dialogArgs(RunnerDialogMode mode, const std::optional<RunnerPreset>& preset);

private:
    void openDialog(RunnerDialogMode mode, const std::optional<RunnerPreset>& preset);

    std::int64_t nodeId_;
    bool isCollection_;
    QString nodeName_;
    std::int64_t workspaceId_;
    RunnerTabServices services_;
    std::unique_ptr<RunnerPresetsBloc> bloc_;
    RunnerPresetsView* list_;
};

RunnerDialogPreset dialogPresetOf(const RunnerPreset& preset);

struct RunnerNode {
    std::int64_t id = 0;
    bool isCollection = true;
    QString name{};  // empty: "Collection" or "Folder"
    std::int64_t workspaceId = 0;
};

// The dialog's arguments for a node and (maybe) one of its presets: saving, and the statistics
// of a preset's runs.
RunnerDialogArgs presetDialogArgs(const RunnerNode& node, RunnerDialogMode mode,
                                  const std::optional<RunnerPreset>& preset,
                                  std::shared_ptr<RunnerPresetRepository> repository);

// "Run All" and the tree's "Run": the runner dialog on the node's default preset (a quick run),
// or, without one, a dialog that creates a preset. Returns at once; the dialog opens once the
// default preset has been read, unless `host` is gone by then.
void openNodeRunner(QWidget* host, const RunnerNode& node, RunnerDialogServices services,
                    std::shared_ptr<RunnerPresetRepository> repository, std::function<void()> onRunStarted = {});
// Saving from a runner dialog: updates `edited`, or creates a preset of the node (the node's
// first one becomes its default). Blocks on the database.
StoreRunnerPreset storePresetWith(std::shared_ptr<RunnerPresetRepository> repository,
                                  std::optional<RunnerPreset> edited, std::int64_t nodeId, bool isCollection,
                                  std::int64_t workspaceId);

}  // namespace tolvo
