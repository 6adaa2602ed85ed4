#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/convert/export_payload.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::preset {

// The index of a git sync YAML directory: entities by id, environments by
// lower-cased name, and one warning per file that could not be read.
struct ScannedDirectory {
    std::map<std::int64_t, convert::CollectionExport> Collections;
    std::map<std::int64_t, convert::FolderExport> Folders;
    std::map<std::int64_t, convert::RequestExport> Requests;
    std::map<std::string, convert::EnvironmentExport> Environments;
    std::vector<std::string> Warnings;
};

// Walks the directory tree depth first in name order. Fails only when the
// walk itself fails; unreadable files become warnings.
convert::Result<ScannedDirectory> ScanDirectory(const std::string& dir);

// A request file's base name begins with a method and "_" (any letter case).
bool isRequestFile(const std::string& baseName);

}  // namespace tolvo::cli::preset
