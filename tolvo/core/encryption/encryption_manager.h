#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/logging/encryption_logger.h"

namespace tolvo {

// The key versions of every workspace, and the "ENC:v2:kv<version>:<iv>:<cipher>:<tag>"
// field values written and read with them (AES-256-GCM, base64 parts). Safe to use
// from several threads.
class EncryptionManager {
public:
    static constexpr std::size_t maxLoadedVersions = 10;
    // Reads a stored key version (the workspace database); none when it has none.
    using HistoricalKeyLoader = std::function<std::optional<Bytes>(std::int64_t workspaceId, std::int64_t version)>;

    explicit EncryptionManager(Clock& clock = Clock::system(), EncryptionLogger logger = EncryptionLogger());
    static EncryptionManager& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(EncryptionManager* object);

    // Throw EncryptionException for a key that is not 32 bytes.
    void setKey(std::int64_t workspaceId, const Bytes& key, std::int64_t version);
    void setKeyVersion(std::int64_t workspaceId, const Bytes& key, std::int64_t version);

    std::optional<std::int64_t> getKeyVersion(std::int64_t workspaceId) const;
    std::optional<Bytes> getKey(std::int64_t workspaceId) const;
    std::optional<Bytes> getKeyForVersion(std::int64_t workspaceId, std::int64_t version) const;
    bool hasKey(std::int64_t workspaceId) const;
    bool hasKeyVersion(std::int64_t workspaceId, std::int64_t version) const;
    std::vector<std::int64_t> getAvailableVersions(std::int64_t workspaceId) const;  // highest first
    std::vector<std::int64_t> loadedWorkspaceIds() const;
    static std::optional<std::int64_t> getPayloadKeyVersion(const std::string& value);

    bool isKeyStale(std::int64_t workspaceId) const;
    void markKeyNeedsRefresh(std::int64_t workspaceId);
    void removeKey(std::int64_t workspaceId);
    void clearAllKeys();

    // Throws KeyNotAvailableException without a usable key, EncryptionException otherwise.
    std::string encrypt(const std::string& plain, std::int64_t workspaceId) const;
    // Throws KeyNotAvailableException, AuthenticationFailedException (wrong key or
    // altered data) or EncryptionException (malformed value).
    std::string decryptWithVersion(const std::string& value, std::int64_t workspaceId, std::int64_t version) const;
    // Tries the value's own version, the current one, the other loaded ones and
    // then older stored ones from `loader`; only a wrong key moves on. Versions
    // the loader gives stay loaded. Blocks while the loader reads.
    std::string decryptWithFallback(const std::string& value, std::int64_t workspaceId,
                                    const HistoricalKeyLoader& loader);

private:
    std::optional<std::string> tryVersion(const std::string& value, std::int64_t workspaceId,
                                          std::int64_t version) const;
    std::optional<std::string> tryLoadedVersion(const std::string& value, std::int64_t workspaceId,
                                                std::int64_t version, const HistoricalKeyLoader& loader);
    void store(std::int64_t workspaceId, const Bytes& key, std::int64_t version);
    void pruneOldVersions(std::int64_t workspaceId);

    mutable std::recursive_mutex mutex_;
    Clock& clock_;
    EncryptionLogger logger_;
    std::map<std::int64_t, std::map<std::int64_t, Bytes>> keys_;
    std::map<std::int64_t, std::int64_t> currentVersions_;
    std::set<std::int64_t> refreshMarks_;
    std::map<std::int64_t, Clock::TimePoint> loadTimes_;
};

}  // namespace tolvo
