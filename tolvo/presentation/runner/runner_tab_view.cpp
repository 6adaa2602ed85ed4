/*
 * Puts a node's preset list in a tab and turns its row actions into dialogs that create, edit,
 * run, schedule or export a preset. The tab owns the presets bloc, lends it to the list and feeds
 * it events; dialog callbacks send further events when a run starts or ends or a preset is saved.
 * The free functions build the dialog arguments from a node and a repository alone, so
 * openNodeRunner can open the same dialog with no tab. Saving and run statistics go straight to
 * the repository through closures that share its ownership.
 */
#include "presentation/runner/runner_tab_view.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/event_loop.h"
#include "core/future.h"
#include "core/logging/app_logger.h"
#include "presentation/runner/runner_export_sheet.h"
#include "presentation/runner/runner_schedule_dialog.h"

namespace tolvo {

// Fills the gaps the dialog cannot show: a missing description becomes an empty string, and a
// parallel limit of zero or less becomes 5. A stored limit of 0 thus opens as 5, and is saved as 5
// if the user leaves it alone.
RunnerDialogPreset dialogPresetOf(const RunnerPreset& p) {
    return {.id = p.id,
            .name = QString::fromStdString(p.name),
            .description = QString::fromStdString(p.description.value_or("")),
            .config = p.toRunnerConfig(),
            .requestOrder = p.requestOrder,
            .parallelLimit = p.parallelLimit > 0 ? p.parallelLimit : 5,
            .isDefault = p.isDefault};
}

// The returned closure holds its own copies of the repository pointer, the edited preset and the
// ids, so it stays usable after the tab that asked for it is gone. Whether it updates or creates
// is settled here by `edited`, not by anything the dialog passes later.
StoreRunnerPreset storePresetWith(std::shared_ptr<RunnerPresetRepository> repository,
                                  std::optional<RunnerPreset> edited, std::int64_t nodeId, bool isCollection,
                                  std::int64_t workspaceId) {
    return [repository = std::move(repository), edited = std::move(edited), nodeId, isCollection,
            workspaceId](const RunnerDialogPreset& chosen) -> RunnerPreset {
        // Every mode other than parallel is stored as sequential.
        const auto mode = chosen.config.mode == RunnerMode::parallel ? PresetExecutionMode::parallel
                                                                     : PresetExecutionMode::sequential;
        const auto description = chosen.description.isEmpty() ? std::optional<std::string>()
                                                              : std::optional(chosen.description.toStdString());
        if (edited) {
            // The update starts from the preset as it was when the closure was made; the id is not
            // among the replaced fields, so it comes from there.
            auto stored =
                repository->updatePreset(edited->copyWith({.name = chosen.name.toStdString(),
                                                           .description = description,
                                                           .executionMode = mode,
                                                           .delayBetweenRequests = chosen.config.delaySeconds,
                                                           .parallelLimit = chosen.parallelLimit,
                                                           .selectedRequestIds = chosen.config.selectedRequestIds,
                                                           .requestOrder = chosen.requestOrder,
                                                           .isDefault = chosen.isDefault,
                                                           .updatedAt = db::DateTime::now()}));
            // An empty result means there was no row to update. It is raised as an exception
            // because the closure must return a stored preset, so the caller has to be ready to
            // catch.
            if (!stored) throw std::runtime_error("The preset no longer exists.");
            return *stored;
        }
        // Exactly one of the two ids is set, and the lookup below and the new preset use the same
        // pair. Collection 7 gives collectionId 7 and no folderId; folder 7 gives the reverse.
        const auto collectionId = isCollection ? std::optional(nodeId) : std::nullopt;
        const auto folderId = isCollection ? std::nullopt : std::optional(nodeId);
        // The first preset of a collection or folder becomes its default.
        const bool isDefault = chosen.isDefault || repository->getPresetsForNode(collectionId, folderId).empty();
        return repository->createPreset({.workspaceId = workspaceId,
                                         .name = chosen.name.toStdString(),
                                         .description = description,
                                         .collectionId = collectionId,
                                         .folderId = folderId,
                                         .executionMode = mode,
                                         .delayBetweenRequests = chosen.config.delaySeconds,
                                         .parallelLimit = chosen.parallelLimit,
                                         .selectedRequestIds = chosen.config.selectedRequestIds,
                                         .requestOrder = chosen.requestOrder,
                                         .isDefault = isDefault});
    };
}

// services_ is declared before bloc_ and so is initialized first; bloc_ reads the repository from
// the member because the parameter has already been moved from. Keep that declaration order.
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
    RunnerPresetsViewActions actions{
        .onCreate = [this] { openDialog(RunnerDialogMode::create, std::nullopt); },
        .onRun = [this](const RunnerPreset& p) { openDialog(RunnerDialogMode::quickRun, p); },
        .onEdit = [this](const RunnerPreset& p) { openDialog(RunnerDialogMode::edit, p); },
        .onSchedule =
            [this](const RunnerPreset& p) {
                RunnerScheduleDialog::show(
                    this, {.presetId = p.id, .presetName = QString::fromStdString(p.name), .workspaceId = workspaceId_},
                    {.scheduler = services_.scheduler,
                     .notifier = services_.notifier,
                     .clock = services_.dialog.clock});
            },
        .onExport = {}};
    // The export action stays empty unless debug features are on, a cli is given and the export is
    // available. The null test must come before the call, which dereferences the pointer.
    if (services_.debugFeatures && services_.dialog.cli && isRunnerExportAvailable(*services_.dialog.cli))
        actions.onExport = [this](const RunnerPreset& p) {
            RunnerExportSheet::show(this,
                                    nodeName_.isEmpty()
                                        ? (isCollection_ ? QStringLiteral("Collection") : QStringLiteral("Folder"))
                                        : nodeName_,
                                    p, workspaceId_,
                                    {.database = services_.dialog.database,
                                     .cli = services_.dialog.cli,
                                     .clock = services_.dialog.clock,
                                     .timers = services_.timers});
        };
    list_ = new RunnerPresetsView(std::move(actions),
                                  {.presets = bloc_.get(),
                                   .scheduler = services_.scheduler,
                                   .clock = services_.dialog.clock,
                                   .timers = services_.timers},
                                  this);
    layout->addWidget(list_);
    // The same one-id rule as when saving: the query names either the collection or the folder.
    // The source name is the kind of node, not the node's own name.
    bloc_->add(LoadPresets{.collectionId = isCollection_ ? std::optional(nodeId_) : std::nullopt,
                           .folderId = isCollection_ ? std::nullopt : std::optional(nodeId_),
                           .workspaceId = workspaceId_,
                           .sourceName = isCollection_ ? "Collection" : "Folder"});
}

RunnerTabView::~RunnerTabView() = default;

// Leaves onRunStarted, onRunFinished and onPresetSaved unset; a caller that wants them adds them
// to the result, as dialogArgs and openNodeRunner do.
RunnerDialogArgs presetDialogArgs(const RunnerNode& node, RunnerDialogMode mode,
                                  const std::optional<RunnerPreset>& preset,
                                  std::shared_ptr<RunnerPresetRepository> repository) {
    RunnerDialogArgs args{
        .nodeId = node.id,
        .workspaceId = node.workspaceId,
        .nodeName = node.name.isEmpty() ? (node.isCollection ? QStringLiteral("Collection") : QStringLiteral("Folder"))
                                        : node.name,
        .isCollection = node.isCollection,
        .mode = mode,
        .preset = preset ? std::optional(dialogPresetOf(*preset)) : std::nullopt};
    // Without a preset there is no row to hold statistics, so the callback stays unset. With one,
    // it captures only the repository and the id and does not depend on a widget being alive.
    if (preset) {
        // A preset run records its statistics when at least one request completed.
        args.onRunCompleted = [repository, presetId = preset->id](const RunnerProgress& p) {
            // Also keeps the division below from dividing by zero.
            if (p.completedRequests < 1) return;
            // The cast comes before the division so that fractions survive: a total count of 1000
            // over 3 completed requests gives about 333.3, not 333.
            const double average = static_cast<double>(p.totalDuration.count()) / p.completedRequests;
            // The write runs on a worker so the database does not hold up the caller. Its
            // exception is caught there and only logged, so a failed write leaves the finished run
            // as it is.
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
    // Only edit mode passes the preset on for updating. Saving from a quick run of an existing
    // preset therefore creates a second preset and leaves the first unchanged.
    args.onSavePreset = storePresetWith(repository, mode == RunnerDialogMode::edit ? preset : std::nullopt, node.id,
                                        node.isCollection, node.workspaceId);
    return args;
}

void openNodeRunner(QWidget* host, const RunnerNode& node, RunnerDialogServices services,
                    std::shared_ptr<RunnerPresetRepository> repository, std::function<void()> onRunStarted) {
    // The default preset is read in the background, and the host may be destroyed meanwhile. The
    // guard then turns null and the continuation returns before a dialog is opened on it.
    QPointer<QWidget> guard(host);
    const auto collectionId = node.isCollection ? std::optional(node.id) : std::nullopt;
    const auto folderId = node.isCollection ? std::nullopt : std::optional(node.id);
    runInBackground([repository, collectionId, folderId]() -> std::optional<RunnerPreset> {
        // A default that cannot be read counts as none.
        try {
            return repository->getDefaultPresetForNode(collectionId, folderId);
        } catch (const std::exception& e) {
            AppLogger().scoped("data", "Runner").warning("Failed to read the default preset", {.error = LogError(e)});
            return std::nullopt;
        }
    }).then(host, [guard, node, services, repository, onRunStarted](const std::optional<RunnerPreset>& preset) {
        if (!guard) return;
        // A default preset opens as a quick run with its settings filled in; no default, or a
        // failed read, opens the create dialog with no preset.
        auto args =
            presetDialogArgs(node, preset ? RunnerDialogMode::quickRun : RunnerDialogMode::create, preset, repository);
        args.onRunStarted = onRunStarted;
        RunnerDialog::show(guard, std::move(args), services);
    });
}

// Adds to the shared arguments the callbacks that keep this tab's bloc informed. They hold a
// QPointer rather than `this`, so one that fires after the tab is destroyed does nothing.
RunnerDialogArgs RunnerTabView::dialogArgs(RunnerDialogMode mode, const std::optional<RunnerPreset>& preset) {
    auto args =
        presetDialogArgs({.id = nodeId_, .isCollection = isCollection_, .name = nodeName_, .workspaceId = workspaceId_},
                         mode, preset, services_.presets);
    QPointer<RunnerTabView> self(this);
    // Run events are tied to a preset id, so a dialog for a new preset sends none. Started and
    // finished carry the same id, copied here.
    if (preset) {
        args.onRunStarted = [self, presetId = preset->id] {
            if (self) self->bloc_->add(PresetRunStarted{presetId});
        };
        args.onRunFinished = [self, presetId = preset->id] {
            if (self) self->bloc_->add(PresetRunFinished{presetId});
        };
    }
    // The saved preset itself is ignored; the bloc is asked to refresh instead.
    args.onPresetSaved = [self](const RunnerPreset&) {
        if (self) self->bloc_->add(RefreshPresets{});
    };
    return args;
}

void RunnerTabView::openDialog(RunnerDialogMode mode, const std::optional<RunnerPreset>& preset) {
    RunnerDialog::show(this, dialogArgs(mode, preset), services_.dialog);
}

}  // namespace tolvo
