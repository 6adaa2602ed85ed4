#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/cli_error.h"
#include "internal/config/run_payload.h"
#include "internal/preset/scan.h"

namespace tolvo::cli::preset {

// Findings of a check, each list in the order the findings were made.
struct Findings {
    std::vector<CLIError> errors;
    std::vector<CLIError> warnings;
    void add(CLIError e) { (e.isWarning() ? warnings : errors).push_back(std::move(e)); }
};

// Takes a script; the error text when it does not parse.
using ScriptChecker = std::function<std::optional<std::string>(const std::string&)>;

// The preset against the directory: collection, environment, selected
// requests, folder references, inherited auth and the requests' own auth.
Findings ValidateStructureAndAuth(const convert::RunnerPresetExport& preset, const ScannedDirectory& dir,
                                  const std::string& envName);

// The built payload: unresolved variable references, and scripts that do not
// parse when a checker is given.
Findings ValidatePayloadPhase2(const config::InputPayload& payload, const ScriptChecker& checker = {});

// The collection a preset runs in: the named one, or else the first scanned.
const convert::CollectionExport* presetCollection(const convert::RunnerPresetExport& preset,
                                                  const ScannedDirectory& dir);

// "a, b" of the scanned environments' names.
std::string environmentNames(const ScannedDirectory& dir);

}  // namespace tolvo::cli::preset
