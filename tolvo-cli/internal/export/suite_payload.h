#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/config/run_payload.h"
#include "internal/convert/export_payload.h"
#include "internal/convert/parse_result.h"

// What the desktop application sends to export a runner preset as a
// runnable test-suite directory.
namespace tolvo::cli::exporter {

struct PresetMetadata {
    std::string name, executionMode;
    double delayBetweenRequests = 0;
    std::int64_t parallelLimit = 0;
};

struct ExportPayload {
    config::InputPayload run;  // requests, scripts and run settings
    PresetMetadata preset;
    std::string collectionName;
    std::int64_t collectionId = 0;                   // 0: none
    std::map<std::string, std::string> folderNames;  // folder id -> display name
    std::optional<convert::RunnerPresetExport> runnerPreset;
    // The workspace's environments ("environments", each {"name", "variables": [{"key", "value",
    // "type", "enabled"}]}) and the name of the one the app's runs use ("activeEnvironment").
    std::vector<convert::EnvironmentExport> environments;
    std::string activeEnvironment;
    // The rows of the collection's variables ("collectionVariables", a list of {"id", "key",
    // "value", "enabled", "order", "isSecret"}), written into collection.yaml. Without it the run
    // payload's "variables" stand for the collection's.
    std::optional<std::vector<convert::VariableExport>> collectionVariables;
    // The keys of the folders' and requests' variables that are secret, by folder and request id
    // ("secretVariables": {"folders": {id: [key...]}, "requests": {id: [key...]}}): the suite keeps
    // their values in .env, where each keeps its scope.
    std::map<std::string, std::set<std::string>> folderSecretVariables, requestSecretVariables;
};

inline constexpr std::size_t kMaxExportPayload = 52'428'800;  // 50 MiB

// Reads one JSON document (at most kMaxExportPayload bytes) and applies the request defaults.
convert::Result<ExportPayload> ParseExportPayload(std::istream& in);

}  // namespace tolvo::cli::exporter
