#pragma once

// The four bare-minimum checks of the application's tolvo-cli, run one after another on request:
// the binary is found, answers --version, converts a request to cURL and writes a git export.

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/future.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

class TolvoCli;

struct SmokeResult {
    bool passed = false;
    std::string name;
    std::string detail;  // what the check returned, or the text of its failure

    bool operator==(const SmokeResult&) const = default;
};

struct CliSmokeTestState {
    std::vector<SmokeResult> results;  // in the order the checks finished
    bool running = false;

    bool operator==(const CliSmokeTestState&) const = default;
    int passedCount() const;
    int failedCount() const;
};

struct RunAllSmokeTests {};
using CliSmokeTestEvent = std::variant<RunAllSmokeTests>;

struct CliSmokeTestDependencies {
    TolvoCli* cli = nullptr;  // required
    // A new folder for the git-export check (left in place for a look afterwards).
    std::function<std::filesystem::path()> newExportFolder{};  // required
};

class CliSmokeTestBloc : public Bloc<CliSmokeTestBloc, CliSmokeTestEvent, CliSmokeTestState> {
public:
    explicit CliSmokeTestBloc(CliSmokeTestDependencies deps);

    // The git-export payload of the fourth check: a workspace and nothing in it.
    static std::string minimalExportPayload();

private:
    friend Bloc;
    void on(const RunAllSmokeTests&);
    void runFrom(std::size_t index);

    CliSmokeTestDependencies deps_;
};

// A folder "tolvo_export_…" in the system's temporary folder.
std::filesystem::path newSmokeTestExportFolder();

}  // namespace tolvo
