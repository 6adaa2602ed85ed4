/*
 * Keeps each workspace's AES keys by version and turns field text into versioned "ENC:" values and
 * back. setKey and setKeyVersion both go through store and pruneOldVersions, but only setKey can
 * move the current version, which encrypt prefers. decryptWithVersion checks a value's parts and
 * opens it with one given version; decryptWithFallback repeats that over several versions, with
 * stored ones from the loader, until one authenticates. One recursive mutex guards the maps, so
 * methods that hold it can call each other.
 */
#include "core/encryption/encryption_manager.h"

#include <openssl/rand.h>

#include "common/text/utf8.h"
#include "core/encryption/encryption_errors.h"
#include "core/installed_instance.h"
#include "core/security/aes_gcm.h"

namespace tolvo {

namespace {

constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kIvLength = 12;
constexpr std::size_t kTagLength = 16;

// Gives at least one part and keeps empty ones: "a::b" gives "a", "" and "b". Empty text encrypts
// to an empty cipher part, and such a value must still count six parts. Base64 has no colon, so no
// part is cut in two.
std::vector<std::string> splitFields(const std::string& value) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto at = value.find(':'); at != std::string::npos; at = value.find(':', start)) {
        parts.push_back(value.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(value.substr(start));
    return parts;
}

Bytes decodePart(const std::string& part) {
    auto bytes = base64Decode(part);
    if (!bytes) throw std::runtime_error("Invalid base64: " + bytes.error().message);
    return *bytes;
}

}  // namespace

EncryptionManager::EncryptionManager(Clock& clock, EncryptionLogger logger)
    : clock_(clock), logger_(std::move(logger)) {}

EncryptionManager& EncryptionManager::instance() {
    if (auto* installed = InstalledInstance<EncryptionManager>::installed()) return *installed;
    static EncryptionManager manager;
    return manager;
}

void EncryptionManager::install(EncryptionManager* object) {
    InstalledInstance<EncryptionManager>::install(object);
}

// Must run with mutex_ held. The length is tested before keys_ is touched, so a rejected key
// leaves no empty entry behind; a version stored twice keeps the later key.
void EncryptionManager::store(std::int64_t workspaceId, const Bytes& key, std::int64_t version) {
    if (key.size() != kKeyLength) {
        throw EncryptionException("Invalid key length for workspace " + std::to_string(workspaceId),
                                  "Expected 32 bytes, got " + std::to_string(key.size()));
    }
    keys_[workspaceId][version] = key;
}

void EncryptionManager::setKey(std::int64_t workspaceId, const Bytes& key, std::int64_t version) {
    std::lock_guard lock(mutex_);
    store(workspaceId, key, version);
    auto current = currentVersions_.find(workspaceId);
    // The current version does not move back here: with 5 current, setKey for 3 stores version 3
    // and leaves 5 current, while 6 becomes current.
    if (current == currentVersions_.end() || version >= current->second) currentVersions_[workspaceId] = version;
    // Storing an older version counts as a load too: it restarts the one-hour age and clears the
    // mark that isKeyStale reads.
    loadTimes_[workspaceId] = clock_.now();
    refreshMarks_.erase(workspaceId);
    pruneOldVersions(workspaceId);
    logger_.logEncryptionAction("key_stored", LogMetadata{{"version", version},
                                                          {"workspace_id", workspaceId},
                                                          {"current_version", currentVersions_[workspaceId]}});
}

// Leaves the current version, the load time and the refresh mark alone, so a historical key does
// not replace the current one or make a stale workspace look fresh.
void EncryptionManager::setKeyVersion(std::int64_t workspaceId, const Bytes& key, std::int64_t version) {
    std::lock_guard lock(mutex_);
    store(workspaceId, key, version);
    pruneOldVersions(workspaceId);
    logger_.logEncryptionAction("key_version_stored", LogMetadata{{"version", version}, {"workspace_id", workspaceId}});
}

void EncryptionManager::pruneOldVersions(std::int64_t workspaceId) {
    auto& versions = keys_[workspaceId];
    // Returning here also keeps the unsigned subtraction below from wrapping round.
    if (versions.size() <= maxLoadedVersions) return;
    auto current = getKeyVersion(workspaceId);
    std::vector<std::int64_t> oldest;
    // The map runs from the lowest version up, so with versions 1 to 12 loaded this picks 1 and 2.
    // They are gathered first because erasing inside this loop would invalidate its iterator.
    for (const auto& [version, key] : versions) {
        if (oldest.size() == versions.size() - maxLoadedVersions) break;
        oldest.push_back(version);
    }
    for (auto version : oldest) {
        // The current version stays even when it is among the oldest, because getKey looks it up
        // by number.
        if (current && version == *current) continue;
        versions.erase(version);
        logger_.logEncryptionAction("key_version_pruned",
                                    LogMetadata{{"version", version}, {"workspace_id", workspaceId}});
    }
}

std::optional<std::int64_t> EncryptionManager::getKeyVersion(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    auto it = currentVersions_.find(workspaceId);
    return it == currentVersions_.end() ? std::nullopt : std::optional(it->second);
}

std::optional<Bytes> EncryptionManager::getKeyForVersion(std::int64_t workspaceId, std::int64_t version) const {
    std::lock_guard lock(mutex_);
    auto ws = keys_.find(workspaceId);
    if (ws == keys_.end()) return std::nullopt;
    auto key = ws->second.find(version);
    return key == ws->second.end() ? std::nullopt : std::optional(key->second);
}

std::optional<Bytes> EncryptionManager::getKey(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    if (auto current = getKeyVersion(workspaceId)) return getKeyForVersion(workspaceId, *current);
    auto ws = keys_.find(workspaceId);
    if (ws == keys_.end() || ws->second.empty()) return std::nullopt;
    // Reached when keys came through setKeyVersion alone; the last entry of the ordered map is the
    // highest version.
    return ws->second.rbegin()->second;
}

bool EncryptionManager::hasKey(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    auto ws = keys_.find(workspaceId);
    return ws != keys_.end() && !ws->second.empty();
}

bool EncryptionManager::hasKeyVersion(std::int64_t workspaceId, std::int64_t version) const {
    return getKeyForVersion(workspaceId, version).has_value();
}

std::vector<std::int64_t> EncryptionManager::getAvailableVersions(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> out;
    if (auto ws = keys_.find(workspaceId); ws != keys_.end()) {
        for (auto it = ws->second.rbegin(); it != ws->second.rend(); ++it) out.push_back(it->first);
    }
    return out;
}

std::vector<std::int64_t> EncryptionManager::loadedWorkspaceIds() const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> out;
    for (const auto& [id, versions] : keys_) {
        if (!versions.empty()) out.push_back(id);
    }
    return out;
}

// Reads 3 from "ENC:v2:kv3:iv:cipher:tag". A five-part value has no version field and gives none,
// as does "kv3x", where stoll stops after one of two characters. The catch covers a missing or
// out-of-range number.
std::optional<std::int64_t> EncryptionManager::getPayloadKeyVersion(const std::string& value) {
    if (!value.starts_with("ENC:")) return std::nullopt;
    auto parts = splitFields(value);
    if (parts.size() != 6 || !parts[2].starts_with("kv")) return std::nullopt;
    try {
        std::size_t used = 0;
        auto digits = parts[2].substr(2);
        auto version = std::stoll(digits, &used);
        return used == digits.size() ? std::optional(version) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A refresh mark, a missing load time or an age of one hour or more makes the key stale. A
// workspace with keys from setKeyVersion alone has no load time, so it counts as stale.
bool EncryptionManager::isKeyStale(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    if (refreshMarks_.contains(workspaceId)) return true;
    auto loaded = loadTimes_.find(workspaceId);
    return loaded == loadTimes_.end() || clock_.now() - loaded->second >= std::chrono::hours(1);
}

void EncryptionManager::markKeyNeedsRefresh(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    refreshMarks_.insert(workspaceId);
    loadTimes_[workspaceId] = Clock::TimePoint{};
    logger_.logEncryptionAction("key_marked_for_refresh", LogMetadata{{"workspace_id", workspaceId}});
}

// All four containers are cleared together: a current version left behind would make getKey look
// up a key that is gone and skip its fallback to the highest loaded version.
void EncryptionManager::removeKey(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    keys_.erase(workspaceId);
    currentVersions_.erase(workspaceId);
    refreshMarks_.erase(workspaceId);
    loadTimes_.erase(workspaceId);
    logger_.logEncryptionAction("keys_removed", LogMetadata{{"workspace_id", workspaceId}});
}

void EncryptionManager::clearAllKeys() {
    std::lock_guard lock(mutex_);
    keys_.clear();
    currentVersions_.clear();
    refreshMarks_.clear();
    loadTimes_.clear();
    logger_.logEncryptionAction("all_keys_cleared");
}

// The lock spans the whole call, so the key and the version written beside it come from the same
// state. The text is encrypted as given; one that already starts with "ENC:" is wrapped a second
// time.
std::string EncryptionManager::encrypt(const std::string& plain, std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    auto key = getKey(workspaceId);
    if (!key)
        throw KeyNotAvailableException("Encryption key not available for workspace " + std::to_string(workspaceId));
    // front() is evaluated even when there is a current version; the key found above guarantees
    // that the list is not empty.
    auto version = getKeyVersion(workspaceId).value_or(getAvailableVersions(workspaceId).front());
    // Each value gets a new random IV, because GCM loses its protection when one key and IV pair
    // is used twice.
    Bytes iv(kIvLength);
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
        throw EncryptionException("Failed to encrypt for workspace " + std::to_string(workspaceId), "No random bytes");
    }
    auto sealed = AesGcm::encrypt(*key, iv, Bytes(plain.begin(), plain.end()));
    // The sealed buffer holds the cipher followed by the tag. The size test must precede the
    // split, which steps back 16 bytes from the end: 5 bytes of text give 21 sealed bytes, cut
    // into 5 and 16.
    if (!sealed || sealed->size() < kTagLength) {
        throw EncryptionException("Failed to encrypt for workspace " + std::to_string(workspaceId),
                                  sealed ? "No tag" : sealed.error().message);
    }
    Bytes tag(sealed->end() - kTagLength, sealed->end());
    Bytes cipher(sealed->begin(), sealed->end() - kTagLength);
    return "ENC:v2:kv" + std::to_string(version) + ":" + base64Encode(iv) + ":" + base64Encode(cipher) + ":" +
           base64Encode(tag);
}

// The version argument alone picks the key; a different kv number inside the value is not compared
// with it, which lets the fallback try other keys. The key is looked up before the format is
// checked, so a missing key is reported even for a malformed value.
std::string EncryptionManager::decryptWithVersion(const std::string& value, std::int64_t workspaceId,
                                                  std::int64_t version) const {
    std::lock_guard lock(mutex_);
    auto key = getKeyForVersion(workspaceId, version);
    if (!key)
        throw KeyNotAvailableException("Encryption key not available for workspace " + std::to_string(workspaceId));
    if (!value.starts_with("ENC:"))
        throw EncryptionException("Invalid encrypted format", "Value does not start with ENC:");
    auto parts = splitFields(value);
    bool versioned = parts.size() == 6 && parts[2].starts_with("kv");
    if (!versioned && parts.size() != 5) {
        throw EncryptionException("Invalid encrypted format",
                                  "Expected 5 or 6 components, got " + std::to_string(parts.size()));
    }
    if (parts[1] != "v2") throw EncryptionException("Unsupported encryption version", "Expected v2, got " + parts[1]);
    // Six parts put the IV at index 3; the five-part form has no kv field, so its IV is at 2.
    const std::size_t first = versioned ? 3 : 2;
    const auto where = std::to_string(workspaceId) + " (v" + std::to_string(version) + ")";
    Bytes iv, cipher, tag;
    try {
        iv = decodePart(parts[first]);
        cipher = decodePart(parts[first + 1]);
        tag = decodePart(parts[first + 2]);
    } catch (const std::exception& e) {
        throw EncryptionException("Failed to decrypt for workspace " + where, e.what());
    }
    if (iv.size() != kIvLength)
        throw EncryptionException("Invalid IV size", "Expected 12 bytes, got " + std::to_string(iv.size()));
    if (tag.size() != kTagLength)
        throw EncryptionException("Invalid tag size", "Expected 16 bytes, got " + std::to_string(tag.size()));
    cipher.insert(cipher.end(), tag.begin(), tag.end());
    auto plain = AesGcm::decrypt(*key, iv, cipher);
    if (!plain) {
        throw AuthenticationFailedException("Decryption authentication failed for workspace " + where,
                                            "Wrong key or corrupted ciphertext: " + plain.error().message);
    }
    // Authenticated bytes need not be UTF-8, so malformed sequences are repaired before the text
    // is returned.
    return common::toValidUtf8(asText(*plain), common::Utf8Repair::maximalSubpart);
}

// Only a failed authentication becomes none. A malformed value still throws and so ends a fallback
// search at once, since no other version could open it.
std::optional<std::string> EncryptionManager::tryVersion(const std::string& value, std::int64_t workspaceId,
                                                         std::int64_t version) const {
    try {
        return decryptWithVersion(value, workspaceId, version);
    } catch (const AuthenticationFailedException&) {
        return std::nullopt;
    }
}

// A version that is not loaded is asked of the loader first; none when neither has it
// or when it does not open the value.
std::optional<std::string> EncryptionManager::tryLoadedVersion(const std::string& value, std::int64_t workspaceId,
                                                               std::int64_t version,
                                                               const HistoricalKeyLoader& loader) {
    if (!hasKeyVersion(workspaceId, version)) {
        auto key = loader ? loader(workspaceId, version) : std::nullopt;
        if (!key) return std::nullopt;
        setKeyVersion(workspaceId, *key, version);
    }
    return tryVersion(value, workspaceId, version);
}

namespace {

std::string versionText(const std::optional<std::int64_t>& version) {
    return version ? std::to_string(*version) : "null";
}

std::string listText(const std::vector<std::int64_t>& versions) {
    std::string text = "[";
    for (std::size_t i = 0; i < versions.size(); ++i) text += (i ? ", " : "") + std::to_string(versions[i]);
    return text + "]";
}

}  // namespace

// The mutex is not held across the loader calls, so other threads can use their keys while a read
// blocks.
std::string EncryptionManager::decryptWithFallback(const std::string& value, std::int64_t workspaceId,
                                                   const HistoricalKeyLoader& loader) {
    const auto embedded = getPayloadKeyVersion(value);
    if (embedded) {
        const bool inMemory = hasKeyVersion(workspaceId, *embedded);
        // The loader is asked only when the version is not in memory; inMemory keeps that first
        // answer so the log can tell where the failing key came from.
        const bool available = inMemory || [&] {
            auto key = loader ? loader(workspaceId, *embedded) : std::nullopt;
            if (key) setKeyVersion(workspaceId, *key, *embedded);
            return key.has_value();
        }();
        if (available) {
            if (auto plain = tryVersion(value, workspaceId, *embedded)) return *plain;
            logger_.logDecryptionFailure(
                LogError("Embedded kv" + std::to_string(*embedded) + (inMemory ? " failed (memory)" : " failed (DB)")),
                "fallback");
        }
    }
    const auto current = getKeyVersion(workspaceId);
    // A value without a version leaves embedded empty, which differs from any present current
    // version, so the current one gets its turn.
    if (current && current != embedded) {
        if (auto plain = tryVersion(value, workspaceId, *current)) return *plain;
        logger_.logDecryptionFailure(LogError("Current v" + std::to_string(*current) + " failed"), "fallback");
    }
    const auto available = getAvailableVersions(workspaceId);
    for (auto version : available) {
        if (version == embedded || version == current) continue;
        // The list is a snapshot. Another thread may have removed a version since, and tryVersion
        // would then throw and end the search.
        if (!hasKeyVersion(workspaceId, version)) continue;
        if (auto plain = tryVersion(value, workspaceId, version)) return *plain;
    }
    // Stored versions are walked down from just below the current one: with 5 current, the loader
    // is asked for those of 4, 3, 2 and 1 that are not in memory. With neither a current nor a
    // loaded version, start is 0 and the loop does not run.
    const std::int64_t start = current ? *current : (available.empty() ? 0 : available.front());
    for (auto version = start - 1; version >= 1; --version) {
        if (hasKeyVersion(workspaceId, version)) continue;
        if (auto plain = tryLoadedVersion(value, workspaceId, version, loader)) return *plain;
    }
    throw AuthenticationFailedException("All key versions failed for workspace " + std::to_string(workspaceId),
                                        "Tried embedded=" + versionText(embedded) +
                                            ", current=" + versionText(current) + ", available=" + listText(available));
}

}  // namespace tolvo
