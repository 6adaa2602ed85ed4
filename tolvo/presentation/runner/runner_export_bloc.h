#pragma once

// One CI export of a runner preset: creates the output folder, loads the preset's requests,
// builds the export payload and hands it to `tolvo-cli export`; it ends once, in success (the
// tool's answer) or in failure (the text of what went wrong).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/clock.h"
#include "features/runner/data/models/runner_preset.h"
#include "presentation/bloc/bloc.h"
#include "services/runner/runner_cli_executor.h"
#include "services/runner/runner_export_service.h"

namespace tolvo {

enum class RunnerExportPhase { exporting, success, failure };

struct RunnerExportState {
    RunnerExportPhase phase = RunnerExportPhase::exporting;
    std::optional<CliExportResult> result{};
    std::string error{};
    bool operator==(const RunnerExportState&) const = default;
};

struct StartRunnerExport {};
using RunnerExportEvent = std::variant<StartRunnerExport>;

struct RunnerExportOptions {
    WorkspaceDatabaseGetter database;  // required
    TolvoCli* cli = nullptr;           // required
    const Clock* clock = nullptr;      // required
    RunnerPreset preset{};
    std::string collectionName{};
    std::int64_t workspaceId = 0;
    std::filesystem::path outputFolder{};
};

class RunnerExportBloc : public Bloc<RunnerExportBloc, RunnerExportEvent, RunnerExportState> {
public:
    explicit RunnerExportBloc(RunnerExportOptions options, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const StartRunnerExport&);
    void fail(std::string error);

    RunnerExportOptions options_;
    bool started_ = false;
};

// The folder an export of `presetName` writes below the chosen `parent`: the name with blanks and
// slashes as dashes, lower-cased, never a name that leaves `parent`.
std::filesystem::path runnerExportFolder(const std::filesystem::path& parent, const std::string& presetName);

// "TOLVO_VAR_<name>=" lines of the variables a CI job must set, each name as the requests write it
// (the tool reads TOLVO_VAR_baseUrl as {{baseUrl}}, never an upper-cased name).
std::string ciVariableLines(const std::vector<CliExportDependency>& dependencies);

}  // namespace tolvo
