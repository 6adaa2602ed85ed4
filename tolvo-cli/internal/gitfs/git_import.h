#pragma once

#include <functional>
#include <optional>
#include <string>

#include "internal/convert/imported_entity.h"
#include "internal/convert/parse_result.h"
#include "internal/gitfs/hash_map.h"

// Reading a git sync directory back as the entity stream.
namespace tolvo::cli::gitfs {

using EmitFunction = std::function<void(const convert::ImportedEntity&)>;

// Emits every entity, warning and error found, then the walk's diagnostics,
// files gone since `previous`, the new hash map and a summary. Files whose
// hash is unchanged since `previous` are not read. `envName` (empty: all)
// selects the environments that receive the ".env" secrets.
convert::Result<void> RunGitImportIncremental(const std::string& dir, const std::string& envName,
                                              const std::optional<HashMapData>& previous, const EmitFunction& emit);

// The kind of a file that is no longer there, from its path.
std::string inferEntityTypeFromPath(const std::string& relPath);

}  // namespace tolvo::cli::gitfs
