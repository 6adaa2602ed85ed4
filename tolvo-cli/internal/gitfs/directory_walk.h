#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/convert/imported_entity.h"
#include "internal/convert/parse_result.h"

// Finding the entity files of a git sync directory.
namespace tolvo::cli::gitfs {

struct EntityFile {
    std::string Type;     // "collection", "folder", "request", "environment", "runner_preset"
    std::string Path;     // full path
    std::string RelPath;  // below the walked root, "/"-separated
};

struct WalkResult {
    // Collections, then folders (shallowest first), requests, runner presets, environments.
    std::vector<EntityFile> files;
    // Files set aside: type "error" or "conflict", with FilePath and Message.
    std::vector<convert::ImportedEntity> diagnostics;
};

convert::Result<WalkResult> WalkDirectory(const std::string& root);

// The id of an entity file, read without the rest of the entity.
convert::Result<std::int64_t> extractID(const std::string& bytes);

// The kind of an entity file from where it lies, or "" for a YAML file that
// holds no entity (such as a top-level runners/ file of a test-suite export).
std::string classifyEntityPath(const std::string& relPath);

}  // namespace tolvo::cli::gitfs
