#pragma once

#include <string>
#include <vector>

#include "internal/gitfs/entity_reader.h"

// Checks on entities read back from a git sync directory: they flag what
// looks wrong without refusing anything.
namespace tolvo::cli::gitfs {

struct ImportWarning {
    std::string FilePath, EntityType, EntityName, Message, Severity, Category;
};

std::vector<ImportWarning> validateCollection(const CollectionExport& c, const std::string& relPath);
std::vector<ImportWarning> validateFolder(const FolderExport& f, const std::string& relPath);
std::vector<ImportWarning> validateRequest(const RequestExport& r, const std::string& relPath);
std::vector<ImportWarning> validateEnvironment(const EnvironmentExport& e, const std::string& relPath);
std::vector<ImportWarning> validateRunnerPreset(const RunnerPresetExport& p, const std::string& relPath);

}  // namespace tolvo::cli::gitfs
