#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/convert/export_payload.h"
#include "internal/convert/parse_result.h"
#include "internal/preset/references.h"

namespace tolvo::cli::preset {

// A request as the index keeps it: what choosing, ordering and checking a run and resolving its
// auth take. A run reads the rest from the file again when it reaches the request, so a long
// run holds this much of each request and no more.
struct ScannedRequest {
    std::int64_t ID = 0;
    std::optional<std::int64_t> FolderId;
    double SortOrder = 0;
    bool IsAuthOverridden = false;
    std::string Name, AuthType, AuthConfigData;
    std::string File;               // its path in the scanned directory
    std::vector<VariableUse> Uses;  // as the run request holds them
    std::string Problem;            // what keeps the run request from running; empty when nothing
};

// What a scan keeps of each request besides its index entry.
enum class RequestDetail {
    index,  // the entry only
    full,   // the whole record too, in Records
};

// The index of a git sync YAML directory: entities by id, environments by
// lower-cased name, and one warning per file that could not be read.
struct ScannedDirectory {
    std::map<std::int64_t, convert::CollectionExport> Collections;
    std::map<std::int64_t, convert::FolderExport> Folders;
    std::map<std::int64_t, ScannedRequest> Requests;
    std::map<std::int64_t, convert::RequestExport> Records;  // with RequestDetail::full only
    std::map<std::string, convert::EnvironmentExport> Environments;
    std::vector<std::string> Warnings;
};

// Walks the directory tree depth first in name order, reading its files several at a time;
// where two files hold the same id, the later one in that order counts. Fails only when the walk
// itself fails; unreadable files become warnings.
convert::Result<ScannedDirectory> ScanDirectory(const std::string& dir, RequestDetail detail = RequestDetail::full);

// The index entry of a request read from `file` (its path in the scanned directory).
ScannedRequest scannedRequest(const convert::RequestExport& request, std::string file);
// Its fields only: no file, references or problem.
ScannedRequest requestFields(const convert::RequestExport& request);

// A request file's base name begins with a method and "_" (any letter case).
bool isRequestFile(const std::string& baseName);

}  // namespace tolvo::cli::preset
