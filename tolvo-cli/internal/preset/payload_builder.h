#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "internal/config/cli_error.h"
#include "internal/config/run_payload.h"
#include "internal/convert/export_payload.h"
#include "internal/convert/parse_result.h"
#include "internal/preset/scan.h"

namespace tolvo::cli::preset {

// Why a payload could not be built: a structured error, or the payload
// check's text.
struct BuildFailure {
    std::optional<CLIError> error;
    std::string text;
    std::string shown() const { return error ? error->text() : text; }
};

// The requests (each once) in the order a run of the preset sends them: the collection tree's
// order, then the preset's own order first.
std::vector<const ScannedRequest*> inRunOrder(const ScannedDirectory& index,
                                              std::vector<const ScannedRequest*> requests,
                                              const std::vector<std::int64_t>& requestOrder);

// A stored request as a run request without auth: id, name, method, URL,
// headers and parameters (disabled ones kept, marked), body, scripts, 30 s
// time-out, redirects followed.
config::Request convertStoredRequest(const convert::RequestExport& request);
// The ids of the folders a request of `folder` lies in, outermost first, as far as the index has
// them.
std::vector<std::string> folderChain(std::optional<std::int64_t> folder, const ScannedDirectory& index);

// The run payload of a runner preset of the YAML directory `dir`: the
// selected requests in the preset's order with inherited auth, the
// collection's, environment's and override variables, and the scripts.
// Warnings go to `err` as "  ⚠ " lines while the payload is built.
std::variant<config::InputPayload, BuildFailure> BuildPayloadFromPreset(
    const std::string& presetPath, const std::string& dir, const std::string& envName,
    const std::map<std::string, std::string>& overrides, std::ostream& err);

}  // namespace tolvo::cli::preset
