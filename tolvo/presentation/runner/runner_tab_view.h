#pragma once

// The Runner page of a collection or folder tab: the node's presets over their state holder,
// and the runner dialog for creating, editing and running them. Saved presets go through the
// preset repository; the list learns of them through its watch.

#include <QWidget>
#include <functional>
#include <memory>

#include "presentation/runner/runner_dialog.h"
#include "presentation/runner/runner_presets_view.h"

namespace tolvo {

struct RunnerTabServices {
    RunnerDialogServices dialog;
    std::shared_ptr<RunnerPresetRepository> presets;
    RunnerSchedulerManager* scheduler = nullptr;
    TimerFactory* timers = nullptr;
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

}  // namespace tolvo
