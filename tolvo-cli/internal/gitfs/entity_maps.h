#pragma once

#include <nlohmann/json.hpp>

#include "internal/gitfs/entity_reader.h"

// The entity records as the `data` objects of entity-stream lines.
namespace tolvo::cli::gitfs {

nlohmann::json collectionToMap(const CollectionExport& c);
nlohmann::json folderToMap(const FolderExport& f);
nlohmann::json requestToMap(const RequestExport& r);
nlohmann::json environmentToMap(const EnvironmentExport& e);
nlohmann::json runnerPresetToMap(const RunnerPresetExport& p);

}  // namespace tolvo::cli::gitfs
