#pragma once

#include <string>
#include <vector>

#include "internal/convert/export_payload.h"
#include "internal/convert/parse_result.h"

// Reading the entity files of a git sync directory back into records. Each
// reader takes the file's full path; errors name it, and errors of the YAML
// itself carry the line (and column) where reading stopped.
namespace tolvo::cli::gitfs {

using convert::CollectionExport;
using convert::EnvironmentExport;
using convert::EnvVarExport;
using convert::FolderExport;
using convert::HeaderExport;
using convert::RequestExport;
using convert::Result;
using convert::RunnerPresetExport;
using convert::VariableExport;
using ParameterExport = convert::HeaderExport;  // IsSecret unused

struct RequestRead {
    RequestExport request;
    std::vector<std::string> warnings;  // repairs made while reading, in order
};

Result<CollectionExport> ReadCollection(const std::string& path);
Result<FolderExport> ReadFolder(const std::string& path);
Result<RequestRead> ReadRequest(const std::string& path);
Result<EnvironmentExport> ReadEnvironment(const std::string& path);
Result<RunnerPresetExport> ReadRunnerPreset(const std::string& path);

}  // namespace tolvo::cli::gitfs
