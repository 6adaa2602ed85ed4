#include "presentation/runner/runner_tab_view.h"

#include <QVBoxLayout>

#include "core/event_loop.h"
#include "core/logging/app_logger.h"

namespace tolvo {

RunnerDialogPreset dialogPresetOf(const RunnerPreset& p) {
    return {.id = p.id,
            .name = QString::fromStdString(p.name),
            .config = p.toRunnerConfig(),
            .requestOrder = p.requestOrder,
            .parallelLimit = p.parallelLimit > 0 ? p.parallelLimit : 5,
            .isDefault = p.isDefault};
}

RunnerTabView::RunnerTabView(std::int64_t nodeId, bool isCollection, QString nodeName, std::int64_t workspaceId,
                             RunnerTabServices services, QWidget* parent)
    : QWidget(parent),
      nodeId_(nodeId),
      isCollection_(isCollection),
      nodeName_(std::move(nodeName)),
      workspaceId_(workspaceId),
      services_(std::move(services)),
      bloc_(std::make_unique<RunnerPresetsBloc>(services_.presets)) {
    setObjectName(QStringLiteral("runner_tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ =
        new RunnerPresetsView({.onCreate = [this] { openDialog(RunnerDialogMode::create, std::nullopt); },
                               .onRun = [this](const RunnerPreset& p) { openDialog(RunnerDialogMode::quickRun, p); },
                               .onEdit = [this](const RunnerPreset& p) { openDialog(RunnerDialogMode::edit, p); },
                               .onSchedule = {}},
                              {.presets = bloc_.get(),
                               .scheduler = services_.scheduler,
                               .clock = services_.dialog.clock,
                               .timers = services_.timers},
                              this);
    layout->addWidget(list_);
    bloc_->add(LoadPresets{.collectionId = isCollection_ ? std::optional(nodeId_) : std::nullopt,
                           .folderId = isCollection_ ? std::nullopt : std::optional(nodeId_),
                           .workspaceId = workspaceId_,
                           .sourceName = isCollection_ ? "Collection" : "Folder"});
}

RunnerTabView::~RunnerTabView() = default;

RunnerDialogArgs RunnerTabView::dialogArgs(RunnerDialogMode mode, const std::optional<RunnerPreset>& preset) {
    RunnerDialogArgs args{.nodeId = nodeId_,
                          .workspaceId = workspaceId_,
                          .nodeName = nodeName_,
                          .isCollection = isCollection_,
                          .mode = mode,
                          .preset = preset ? std::optional(dialogPresetOf(*preset)) : std::nullopt};
    QPointer<RunnerTabView> self(this);
    const auto presetId = preset ? preset->id : 0;
    if (preset) {
        args.onRunStarted = [self, presetId] {
            if (self) self->bloc_->add(PresetRunStarted{presetId});
        };
        args.onRunFinished = [self, presetId] {
            if (self) self->bloc_->add(PresetRunFinished{presetId});
        };
        // A preset run records its statistics when at least one request completed.
        args.onRunCompleted = [repository = services_.presets, presetId](const RunnerProgress& p) {
            if (p.completedRequests < 1) return;
            const double average = static_cast<double>(p.totalDuration.count()) / p.completedRequests;
            startOnThreadPool([repository, presetId, p, average] {
                try {
                    repository->updateRunStatistics(presetId, p.passedRequests, p.failedRequests, p.completedRequests,
                                                    average);
                } catch (const std::exception& e) {
                    AppLogger()
                        .scoped("data", "Runner")
                        .warning("Failed to store run statistics", {.error = LogError(e)});
                }
            });
        };
    }
    args.onSavePreset = [repository = services_.presets, preset, nodeId = nodeId_, isCollection = isCollection_,
                         workspaceId = workspaceId_](const RunnerDialogPreset& chosen) {
        const auto mode = chosen.config.mode == RunnerMode::parallel ? PresetExecutionMode::parallel
                                                                     : PresetExecutionMode::sequential;
        // Stored on a worker; the list shows it through its watch.
        startOnThreadPool([repository, preset, chosen, mode, nodeId, isCollection, workspaceId] {
            try {
                if (preset) {
                    repository->updatePreset(preset->copyWith({.name = chosen.name.toStdString(),
                                                               .description = preset->description,
                                                               .executionMode = mode,
                                                               .delayBetweenRequests = chosen.config.delaySeconds,
                                                               .parallelLimit = chosen.parallelLimit,
                                                               .selectedRequestIds = chosen.config.selectedRequestIds,
                                                               .requestOrder = chosen.requestOrder,
                                                               .isDefault = chosen.isDefault,
                                                               .updatedAt = db::DateTime::now()}));
                } else {
                    repository->createPreset({.workspaceId = workspaceId,
                                              .name = chosen.name.toStdString(),
                                              .collectionId = isCollection ? std::optional(nodeId) : std::nullopt,
                                              .folderId = isCollection ? std::nullopt : std::optional(nodeId),
                                              .executionMode = mode,
                                              .delayBetweenRequests = chosen.config.delaySeconds,
                                              .parallelLimit = chosen.parallelLimit,
                                              .selectedRequestIds = chosen.config.selectedRequestIds,
                                              .requestOrder = chosen.requestOrder,
                                              .isDefault = chosen.isDefault});
                }
            } catch (const std::exception& e) {
                AppLogger().scoped("data", "Runner").warning("Failed to save preset", {.error = LogError(e)});
            }
        });
        return true;
    };
    return args;
}

void RunnerTabView::openDialog(RunnerDialogMode mode, const std::optional<RunnerPreset>& preset) {
    RunnerDialog::show(this, dialogArgs(mode, preset), services_.dialog);
}

}  // namespace tolvo
