/*
 * Hashes file content, and converts the map of such hashes from and to JSON. ComputeContentHash
 * works on bytes in memory and ComputeFileHash streams a file, and both build the same "sha256:"
 * text, so their results can be compared directly. ReadHashMap and hashMapJson are a pair: the
 * member names one reads are those the other writes, and a change to either has to be made in
 * both.
 */
#include "internal/gitfs/hash_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/crypto/digest.h"
#include "common/json/ordered_json.h"
#include "common/text/hex.h"
#include "internal/convert/json_input.h"
#include "internal/gitfs/file_io.h"

namespace tolvo::cli::gitfs {

std::string ComputeContentHash(std::string_view bytes) {
    return "sha256:" + common::sha256Hex(bytes);
}

convert::Result<std::string> ComputeFileHash(const std::string& path) {
    common::Hasher hasher(common::Digest::sha256);
    // The digest is fed piece by piece, so this function does not gather the whole content in
    // memory.
    auto read = readFileChunks(path, [&](std::string_view piece) { hasher.update(piece); });
    if (!read) return std::unexpected(read.error());
    const std::string hash = "sha256:" + common::hexLower(hasher.finish());
    // The 19 characters shown are the 7 of "sha256:" and the first 12 hex digits.
    std::fprintf(stderr, "[DEBUG] ComputeFileHash: %s -> %s...\n", path.c_str(), hash.substr(0, 19).c_str());
    return hash;
}

HashMapData ReadHashMap(const std::string& path) {
    HashMapData empty;
    // A file that does not exist gives the empty map without a word. Other access errors go on to
    // the read, which prints the warning.
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return empty;
    auto bytes = readWholeFile(path);
    if (!bytes) {
        std::fprintf(stderr, "Warning: failed to read hash map %s: %s\n", path.c_str(), bytes.error().c_str());
        return empty;
    }
    HashMapData map;
    try {
        const convert::Json doc = convert::parseJsonOrThrow(*bytes);
        convert::requireObject(doc, "hash map");
        map.Version = convert::intOf(doc, "version");
        if (const auto* files = convert::objectOf(doc, "files")) {
            // A null hash keeps its key with an empty text, whereas a null entity id below is
            // dropped.
            for (const auto& [key, value] : files->items())
                map.Files[key] = value.is_null() ? "" : convert::requireText(value, "hash");
        }
        if (const auto* ids = convert::objectOf(doc, "entityIds")) {
            for (const auto& [key, value] : ids->items()) {
                if (value.is_null()) continue;
                convert::requireObject(value, "entity id");
                map.EntityIds[key] = EntityIdRef{convert::intOf(value, "id"), convert::textOf(value, "type")};
            }
        }
    } catch (const std::exception&) {
        // Returns the untouched `empty`, not the half-filled `map`: one bad member discards the
        // whole document, and Version is then 1.
        return empty;
    }
    std::fprintf(stderr, "[DEBUG] Read hash map: %zu files from %s\n", map.Files.size(), path.c_str());
    return map;
}

namespace {

// An object from members already in byte order.
template <typename Map, typename Value>
tolvo::common::OrderedJson sortedObject(const Map& members, Value value) {
    tolvo::common::OrderedJson object = tolvo::common::OrderedJson::object();
    auto& entries = object.get_ref<tolvo::common::OrderedJson::object_t&>();
    entries.reserve(members.size());
    // The order comes from std::map, which iterates by key bytes; the entries are appended as they
    // come.
    for (const auto& [key, member] : members) entries.emplace(key, value(member));
    return object;
}

}  // namespace

tolvo::common::OrderedJson hashMapJson(const HashMapData& map) {
    tolvo::common::OrderedJson out;
    out["version"] = map.Version;
    out["files"] = sortedObject(map.Files, [](const std::string& hash) { return tolvo::common::OrderedJson(hash); });
    if (!map.EntityIds.empty()) {
        out["entityIds"] = sortedObject(map.EntityIds, [](const EntityIdRef& ref) {
            return tolvo::common::OrderedJson{{"id", ref.ID}, {"type", ref.Type}};
        });
    }
    return out;
}

std::string userFriendlyParseError(const std::string& error, const std::string& path) {
    const std::string prefix = path + ": ";
    // With path "a.yaml", "a.yaml: bad indent" becomes "bad indent".
    if (error.size() >= prefix.size() && error.starts_with(prefix)) return error.substr(prefix.size());
    return error;
}

}  // namespace tolvo::cli::gitfs
