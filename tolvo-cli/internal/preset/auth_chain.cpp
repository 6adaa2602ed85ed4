#include "internal/preset/auth_chain.h"

#include <set>

#include "internal/config/stored_auth.h"

namespace tolvo::cli::preset {

namespace {

// The first folder up the chain that decides the auth: one that defines an auth, or one set to
// "No auth"; cycles and missing folders end the walk.
const convert::FolderExport* walkFolderAuth(std::optional<std::int64_t> folderId, const ScannedDirectory& dir) {
    std::set<std::int64_t> seen;
    while (folderId) {
        if (!seen.insert(*folderId).second) return nullptr;
        const auto it = dir.Folders.find(*folderId);
        if (it == dir.Folders.end()) return nullptr;
        const auto& folder = it->second;
        if (definesAuth(folder.AuthType) || isNoAuthChoice(folder.AuthType, folder.IsAuthOverridden)) return &folder;
        folderId = folder.ParentFolderId;
    }
    return nullptr;
}

}  // namespace

bool isNoAuthChoice(const std::string& storedType, bool isAuthOverridden) {
    return isAuthOverridden && config::runAuthType(storedType) == "none";
}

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
            if (!definesAuth(folder->AuthType)) return std::nullopt;  // the folder's "No auth"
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
