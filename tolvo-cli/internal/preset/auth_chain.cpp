#include "internal/preset/auth_chain.h"

#include <set>

#include "internal/config/stored_auth.h"

namespace tolvo::cli::preset {

namespace {

// The first folder up the chain that defines an auth; cycles and missing
// folders end the walk.
const convert::FolderExport* walkFolderAuth(std::optional<std::int64_t> folderId, const ScannedDirectory& dir) {
    std::set<std::int64_t> seen;
    while (folderId) {
        if (!seen.insert(*folderId).second) return nullptr;
        const auto it = dir.Folders.find(*folderId);
        if (it == dir.Folders.end()) return nullptr;
        if (definesAuth(it->second.AuthType)) return &it->second;
        folderId = it->second.ParentFolderId;
    }
    return nullptr;
}

}  // namespace

bool definesAuth(const std::string& storedType) {
    const std::string t = config::runAuthType(storedType);
    return !t.empty() && t != "none" && t != "inherit";
}

config::AuthConfig parseAuthConfig(const std::string& storedType, const std::string& data) {
    return config::authFromSettings(config::runAuthType(storedType), data);
}

std::optional<config::AuthConfig> resolveAuth(const std::string& storedType, const std::string& data,
                                              std::optional<std::int64_t> folderId, const ScannedDirectory& dir,
                                              const convert::CollectionExport* collection) {
    const std::string own = config::runAuthType(storedType);
    if (own == "none") return std::nullopt;
    if (!own.empty() && own != "inherit") return parseAuthConfig(storedType, data);
    if (folderId) {
        if (const auto* folder = walkFolderAuth(folderId, dir)) {
            return parseAuthConfig(folder->AuthType, folder->AuthConfigData);
        }
    }
    if (collection && definesAuth(collection->AuthType)) {
        return parseAuthConfig(collection->AuthType, collection->AuthConfigData);
    }
    return std::nullopt;
}

bool hasAuthInChain(std::optional<std::int64_t> folderId, const ScannedDirectory& dir,
                    const convert::CollectionExport* collection) {
    if (folderId && walkFolderAuth(folderId, dir)) return true;
    return collection && definesAuth(collection->AuthType);
}

}  // namespace tolvo::cli::preset
