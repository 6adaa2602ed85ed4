#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "internal/convert/parse_result.h"
#include "internal/gitfs/hash_map.h"

// Writing a workspace as a git sync directory of YAML files.
namespace tolvo::cli::gitfs {

struct ExportWarning {
    std::string message, severity, category, entityName, entityType;
};

struct ExportedIds {
    std::vector<std::int64_t> collections, folders, requests, environments, runnerPresets;
};

struct GitExportResult {
    std::string outputDir;
    std::int64_t collectionsExported = 0, foldersExported = 0, requestsExported = 0, environmentsExported = 0;
    std::int64_t runnerPresetsExported = 0, filesSkipped = 0, filesDeleted = 0;
    std::vector<ExportWarning> warnings;
    std::optional<HashMapData> hashMap;  // absent only when there was nothing to export
    ExportedIds exportedIds;
};

// Reads the payload from `input` and writes the directory. With `previous`
// the export is incremental: unchanged files are left alone and files of the
// previous export that are no longer produced are removed.
convert::Result<GitExportResult> RunGitExportIncremental(std::istream& input, const std::string& outputDir, bool force,
                                                         const std::optional<HashMapData>& previous);

tolvo::common::OrderedJson gitExportResultJson(const GitExportResult& result);

// A "security" suggestion when an auth config holds a plain-text credential.
std::optional<ExportWarning> checkAuthWarning(const std::string& entityType, const std::string& entityName,
                                              const std::string& authType, const std::string& authConfig);

// True when the directory holds a ".yaml" or ".yml" file at any depth.
bool hasYAMLContent(const std::string& dir);

inline constexpr const char* kExportMarker = ".tolvo-export-in-progress";

}  // namespace tolvo::cli::gitfs
