#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/json/ordered_json.h"
#include "internal/convert/parse_result.h"

// Content hashes of entity files and the map of them that git-export and
// git-import hand to their next run.
namespace tolvo::cli::gitfs {

struct EntityIdRef {
    std::int64_t ID = 0;
    std::string Type;
};

struct HashMapData {
    std::int64_t Version = 1;
    std::map<std::string, std::string> Files;      // relative path -> "sha256:..."
    std::map<std::string, EntityIdRef> EntityIds;  // relative path -> entity
};

// "sha256:" and 64 lower-case hex digits of the bytes' digest.
std::string ComputeContentHash(std::string_view bytes);
// The same of a file's content, streamed; notes the result on standard error.
convert::Result<std::string> ComputeFileHash(const std::string& path);

// The map stored at `path`; every failure gives the empty map (an unreadable
// file with a warning on standard error).
HashMapData ReadHashMap(const std::string& path);

// The map as JSON: "version", "files", and "entityIds" unless it is empty;
// members in byte order of their keys.
tolvo::common::OrderedJson hashMapJson(const HashMapData& map);

// The error text without a leading "<path>: ".
std::string userFriendlyParseError(const std::string& error, const std::string& path);

}  // namespace tolvo::cli::gitfs
