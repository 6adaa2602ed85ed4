/*
 * Carries one export through two stages. A job passed to work() makes the folder, reads and
 * filters the preset's requests and builds the payload; its continuation then sends that payload
 * to the CLI and turns the answer into the success state. What the job throws and what the CLI
 * call reports as failed both end in fail(), so the state leaves its exporting phase with a single
 * outcome. The two free functions stand apart from this and only shape text: a folder name and the
 * lines for a CI job.
 */
#include "presentation/runner/runner_export_bloc.h"

#include <QString>
#include <algorithm>
#include <set>

#include "services/runner/runner_execution_service.h"

namespace tolvo {

// "CI/Smoke Tests" becomes "ci-smoke-tests" below parent.
std::filesystem::path runnerExportFolder(const std::filesystem::path& parent, const std::string& presetName) {
    QString slug = QString::fromStdString(presetName);
    slug.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-'));
    // A backslash separates folders on Windows; the export overwrites what it finds (--force), so
    // the name must stay one folder inside the chosen one.
    slug.replace(QLatin1Char('\\'), QLatin1Char('-'));
    slug = slug.toLower();
    // An empty name or "." would give parent itself and ".." the folder above it, so all three
    // fall back to "preset".
    if (slug.isEmpty() || slug == QStringLiteral(".") || slug == QStringLiteral("..")) slug = QStringLiteral("preset");
    return parent / slug.toStdString();
}

std::string ciVariableLines(const std::vector<CliExportDependency>& dependencies) {
    // tolvo-cli takes the name after the prefix as written: upper-cased, {{apiKey}} would stay unset.
    std::string out;
    for (const auto& d : dependencies) out += "TOLVO_VAR_" + d.key + "=\n";
    return out;
}

RunnerExportBloc::RunnerExportBloc(RunnerExportOptions options, QObject* parent)
    : Bloc(RunnerExportState{}, parent), options_(std::move(options)) {}

void RunnerExportBloc::fail(std::string error) {
    emitState(RunnerExportState{.phase = RunnerExportPhase::failure, .error = std::move(error)});
}

void RunnerExportBloc::on(const StartRunnerExport&) {
    // A second start event is dropped, even after a failure; another attempt needs a new bloc.
    if (started_) return;
    started_ = true;
    // The job works on its own copy of the options, so it reads no member of the bloc.
    work(
        [o = options_] {
            std::error_code ec;
            std::filesystem::create_directories(o.outputFolder, ec);
            // An existing folder is no error for create_directories(), so ec and the kind of the
            // path decide, not its return value.
            if (ec || !std::filesystem::is_directory(o.outputFolder))
                throw std::runtime_error("Failed to create output folder \"" + o.outputFolder.string() +
                                         "\": " + (ec ? ec.message() : std::string("not a folder")));
            auto db = o.database();
            if (!db) throw std::runtime_error("No workspace is currently loaded.");
            // With both ids set, the collection wins.
            const auto node = o.preset.collectionId ? o.preset.collectionId : o.preset.folderId;
            if (!node) throw std::runtime_error("Preset has neither collectionId nor folderId");
            auto requests = RunnerExecutionService({.database = o.database, .cli = o.cli, .clock = o.clock})
                                .loadRequestsForNode(*node);
            // An empty selection means every request of the node. The check for chosen requests
            // comes before the filter, while the full list is still there.
            if (!o.preset.selectedRequestIds.empty()) {
                requireChosenRequests(requests, o.preset.selectedRequestIds);
                const std::set<std::int64_t> chosen(o.preset.selectedRequestIds.begin(),
                                                    o.preset.selectedRequestIds.end());
                std::erase_if(requests, [&](const LoadedRequest& r) { return !chosen.contains(r.id); });
            }
            if (requests.empty()) throw std::runtime_error("No requests selected for this preset");
            auto payload =
                RunnerExportService(*db, *o.cli).buildPayload(o.collectionName, o.preset, requests, o.workspaceId);
            // The database travels with the payload, so the second stage uses the one the payload
            // was built from.
            return std::make_pair(std::move(db), std::move(payload));
        },
        [this](std::pair<std::shared_ptr<WorkspaceDatabase>, std::string> built) {
            RunnerExportService(*built.first, *options_.cli)
                .exportPayload(options_.outputFolder.string(), std::move(built.second))
                .then(this,
                      [this](const CliExportResult& result) {
                          emitState(RunnerExportState{.phase = RunnerExportPhase::success, .result = result});
                      })
                .onError(this, [this](std::exception_ptr failure) { fail(errorDetail(failure)); });
        },
        [this](std::exception_ptr failure) { fail(errorDetail(failure)); });
}

}  // namespace tolvo
