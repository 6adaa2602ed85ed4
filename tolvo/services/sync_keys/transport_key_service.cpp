/*
 * Turns a sealed key bundle into installed workspace keys. processWorkspaceData derives the
 * transport key, then decodes, decrypts and parses the bundle, puts the keys into the
 * EncryptionManager and last hands them to WorkspaceKeyService for storage. Success is announced
 * only after all of that. Derived transport keys sit in a map under the mutex, which is held for
 * lookups and writes but not during a derivation or a call to another service.
 */
#include "services/sync_keys/transport_key_service.h"

#include "common/crypto/digest.h"
#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/hex.h"
#include "common/text/utf8.h"
#include "core/encryption/client_secret_service.h"
#include "core/encryption/encryption_events.h"
#include "core/installed_instance.h"
#include "core/security/aes_gcm.h"
#include "services/sync_keys/workspace_key_service.h"

namespace tolvo {

namespace {

// A sealed bundle is laid out as nonce, ciphertext, tag; decrypt() checks and cuts it by these
// lengths.
constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Only the first 8 bytes of the token's SHA-256 go into the map key, as 16 hex characters, so the
// token itself is not kept there. Workspace 7 and user 42 give "7:", the 16 characters, then
// ":42". A renewed token changes the map key and so leads to a new derivation.
std::string cacheKeyOf(const std::string& accessToken, std::int64_t userId, std::int64_t workspaceId) {
    const std::string prefix = common::hexLower(common::digest(common::Digest::sha256, accessToken).substr(0, 8));
    return std::to_string(workspaceId) + ":" + prefix + ":" + std::to_string(userId);
}

// Shifting an unsigned copy keeps negative ids well defined. 258 becomes six zero bytes followed
// by 1 and 2. The result is the HKDF salt, so its width and byte order are part of the derivation.
Bytes bigEndian(std::int64_t value) {
    Bytes out(8);
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
    return out;
}

std::optional<Bytes> decodePadded(std::string text) {
    // A text of 6 characters gets two "=", one of 8 gets none.
    if (text.size() % 4 != 0) text.append(4 - text.size() % 4, '=');
    auto bytes = base64Decode(text);
    if (!bytes) return std::nullopt;
    return *bytes;
}

// "v3", "3" and "vv3" all name version 3; anything else counts as version 1.
std::int64_t versionOfName(const std::string& name) {
    std::string digits;
    for (char c : name) {
        if (c != 'v') digits.push_back(c);
    }
    // The digit test comes before stoll, which would accept a sign and stop quietly at a trailing
    // letter: "v2b" would read as 2, but counts as 1 here.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 1;
    try {
        return std::stoll(digits);
    } catch (const std::exception&) {
        // Reached when the digits do not fit into 64 bits.
        return 1;
    }
}

}  // namespace

TransportKeyService::TransportKeyService(SecretHashSource secretHash, EncryptionManager& manager,
                                         WorkspaceKeyService& keyService, Clock& clock, EncryptionLogger logger)
    : secretHash_(std::move(secretHash)),
      manager_(manager),
      keyService_(keyService),
      clock_(clock),
      logger_(std::move(logger)) {}

TransportKeyService& TransportKeyService::instance() {
    // Looked up on each call, so an object installed later takes over from the own one.
    if (auto* installed = InstalledInstance<TransportKeyService>::installed()) return *installed;
    // The static initialiser runs the lambda once, even when several threads make the first call
    // together, so the two services are linked a single time.
    static TransportKeyService& own = []() -> TransportKeyService& {
        auto& keys = WorkspaceKeyService::instance();
        static TransportKeyService service([] { return ClientSecretService::instance().getSecretHash(); },
                                           EncryptionManager::instance(), keys);
        // The two own objects need each other; an installed key service gets its transport from the root.
        if (!InstalledInstance<WorkspaceKeyService>::installed()) keys.setTransportKeyService(&service);
        return service;
    }();
    return own;
}

void TransportKeyService::install(TransportKeyService* object) {
    InstalledInstance<TransportKeyService>::install(object);
}

Bytes TransportKeyService::hmacSha256(const Bytes& key, const Bytes& data) {
    return toBytes(common::hmacSha256(asText(key), asText(data)));
}

// Condenses the input into a pseudorandom key with the salt as HMAC key, then appends 32-byte
// blocks until there are enough and trims the rest. 32 bytes take one round; 40 would take two and
// drop 24 bytes. The counter is a single byte, so length must not exceed 255 rounds, or 8160
// bytes.
Bytes TransportKeyService::hkdfSha256(const Bytes& inputKey, const Bytes& salt, const Bytes& info, std::size_t length) {
    const Bytes prk = hmacSha256(salt, inputKey);
    Bytes out, block;
    for (std::uint8_t counter = 1; out.size() < length; ++counter) {
        // The previous block starts each input, which chains the rounds; it is empty in the first.
        Bytes input = block;
        input.insert(input.end(), info.begin(), info.end());
        input.push_back(counter);
        block = hmacSha256(prk, input);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(length);
    return out;
}

std::optional<Bytes> TransportKeyService::decodeDeliveredBase64(const std::string& text) {
    // The text is tried as it came; only when that fails are the two URL-safe characters mapped to
    // the standard ones for a second try.
    if (auto bytes = decodePadded(text)) return bytes;
    std::string standard = text;
    for (char& c : standard) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    return decodePadded(standard);
}

Bytes TransportKeyService::deriveTransportKey(const std::string& accessToken, const std::string& clientSecretHash,
                                              std::int64_t userId, std::int64_t workspaceId) {
    const auto cacheKey = cacheKeyOf(accessToken, userId, workspaceId);
    {
        std::lock_guard lock(mutex_);
        auto cached = cache_.find(cacheKey);
        // A key exactly one hour old is still used. An older one is derived again below and its
        // entry overwritten.
        if (cached != cache_.end() && clock_.now() - cached->second.derivedAt <= std::chrono::hours(1)) {
            return cached->second.key;
        }
    }
    // Token first, digest second, with no separator. The order is part of the derivation: swapped,
    // the result would be a different key that cannot open the bundle.
    Bytes inputKey = bytesOf(accessToken);
    const Bytes digest = bytesOf(clientSecretHash);
    inputKey.insert(inputKey.end(), digest.begin(), digest.end());
    const Bytes info = bytesOf(std::string(derivationInfoPrefix) + std::to_string(userId));
    Bytes key = hkdfSha256(inputKey, bigEndian(workspaceId), info, keyLength);
    {
        // The lock was free during the derivation, so two threads may both arrive here; the later
        // write replaces the earlier entry.
        std::lock_guard lock(mutex_);
        cache_[cacheKey] = CachedKey{key, clock_.now()};
    }
    logger_.logEncryptionAction("transport_key_derived", LogMetadata{{"workspace_id", workspaceId}});
    return key;
}

void TransportKeyService::clearCache() {
    {
        std::lock_guard lock(mutex_);
        cache_.clear();
    }
    logger_.logEncryptionAction("transport_key_cache_cleared");
}

Bytes TransportKeyService::decrypt(const Bytes& sealed, const Bytes& transportKey) const {
    // The shortest accepted bundle has 12 + 1 + 16 = 29 bytes, so one with an empty plaintext is
    // refused. The check also keeps the two slices below within range.
    if (sealed.size() < kNonceLength + 1 + kTagLength) throw TransportKeyException::invalidPayloadLength();
    const Bytes nonce(sealed.begin(), sealed.begin() + kNonceLength);
    const Bytes cipherAndTag(sealed.begin() + kNonceLength, sealed.end());
    auto plain = AesGcm::decrypt(transportKey, nonce, cipherAndTag);
    if (!plain) throw TransportKeyException::decryptionFailed(plain.error().message);
    // Malformed UTF-8 is repaired here instead of being refused; whether the text is usable is
    // left to parseKeysPayload.
    return bytesOf(common::toValidUtf8(asText(*plain), common::Utf8Repair::maximalSubpart));
}

// A missing or null "keys" gives an empty list, and a missing or null "current_version" leaves the
// default of 1. A wrong type in either place, even for one key among several, rejects the whole
// bundle.
WorkspaceKeysPayload TransportKeyService::parseKeysPayload(const std::string& plain) const {
    tolvo::common::OrderedJson document;
    try {
        document = common::parseJson<tolvo::common::OrderedJson>(plain);
    } catch (const std::exception&) {
        throw TransportKeyException::invalidKeysFormat();
    }
    if (!document.is_object()) throw TransportKeyException::invalidKeysFormat();
    WorkspaceKeysPayload payload;
    if (auto keys = document.find("keys"); keys != document.end() && !keys->is_null()) {
        if (!keys->is_object()) throw TransportKeyException::invalidKeysFormat();
        for (const auto& [name, value] : keys->items()) {
            if (!value.is_string()) throw TransportKeyException::invalidKeysFormat();
            payload.keys.emplace_back(name, value.get<std::string>());
        }
    }
    if (auto current = document.find("current_version"); current != document.end() && !current->is_null()) {
        if (!current->is_number_integer()) throw TransportKeyException::invalidKeysFormat();
        payload.currentVersion = current->get<std::int64_t>();
    }
    return payload;
}

void TransportKeyService::storeWorkspaceKeys(const WorkspaceKeysPayload& payload, std::int64_t workspaceId) {
    // Keys are collected first and installed after the loop, so a throw on bad Base64 leaves both
    // the manager and the storage as they were.
    std::vector<std::pair<std::int64_t, Bytes>> retained;
    for (const auto& [name, encoded] : payload.keys) {
        const auto version = versionOfName(name);
        auto key = base64Decode(encoded);
        if (!key) throw std::runtime_error("Key v" + std::to_string(version) + " is not valid base64");
        if (key->size() != keyLength) {
            logger_.logOperationError("store_workspace_key",
                                      LogError("Invalid key v" + std::to_string(version) +
                                               " length: " + std::to_string(key->size()) + " bytes"));
            // A wrong length costs only this key; the others in the bundle are still installed.
            continue;
        }
        // Names such as "v3" and "3" mean the same version. The later key wins but keeps the place
        // of the first, so each version is handed on once.
        auto same = std::find_if(retained.begin(), retained.end(), [&](const auto& r) { return r.first == version; });
        if (same != retained.end()) {
            same->second = *key;
        } else {
            retained.emplace_back(version, *key);
        }
    }
    if (retained.empty()) {
        logger_.logOperationError("store_workspace_keys",
                                  LogError("No valid keys to store for workspace " + std::to_string(workspaceId)));
        return;
    }
    for (const auto& [version, key] : retained) {
        // If the bundle's current version is not among the retained keys, all of them go in
        // through setKeyVersion and setKey is not called.
        if (version == payload.currentVersion) {
            manager_.setKey(workspaceId, key, version);
        } else {
            manager_.setKeyVersion(workspaceId, key, version);
        }
    }
    logger_.logEncryptionAction("workspace_keys_stored_in_memory",
                                LogMetadata{{"version_count", retained.size()},
                                            {"current_version", payload.currentVersion},
                                            {"workspace_id", workspaceId}});
    // Storage comes last and logs its failures instead of throwing them, so the keys put into the
    // manager above still count as delivered when the database write fails.
    keyService_.storeKeyVersions(workspaceId, retained, payload.currentVersion);
}

void TransportKeyService::announceDelivery(std::int64_t workspaceId) {
    // The keys are already installed at this point, so an exception from the version lookup or the
    // event is logged and must not turn the delivery into a failure.
    try {
        EncryptionEventBus::instance().emitEvent(
            EncryptionKeyFetchSucceeded{workspaceId, keyService_.getAvailableVersions(workspaceId)});
    } catch (const std::exception& e) {
        logger_.logOperationError("emit_key_fetch_succeeded", LogError(e));
    }
}

bool TransportKeyService::processWorkspaceData(const std::string& accessToken, const std::string& workspaceData,
                                               std::int64_t userId, std::int64_t workspaceId) {
    std::string hash;
    try {
        // The source may throw when called or while being waited for. Both happen inside the try,
        // which keeps TransportKeyException the type callers see.
        hash = secretHash_().wait();
    } catch (const std::exception& e) {
        logger_.logKeyFetchFailed("transport", workspaceId, LogError(e));
        throw TransportKeyException::processingFailed(e.what());
    }
    return processWorkspaceData(accessToken, workspaceData, userId, workspaceId, hash);
}

bool TransportKeyService::processWorkspaceData(const std::string& accessToken, const std::string& workspaceData,
                                               std::int64_t userId, std::int64_t workspaceId,
                                               const std::string& clientSecretHash) {
    logger_.logKeyFetchStarted("transport", workspaceId);
    try {
        const auto transportKey = deriveTransportKey(accessToken, clientSecretHash, userId, workspaceId);
        auto sealed = decodeDeliveredBase64(workspaceData);
        if (!sealed) throw TransportKeyException::invalidBase64();
        const auto plain = decrypt(*sealed, transportKey);
        const auto payload = parseKeysPayload(std::string(plain.begin(), plain.end()));
        storeWorkspaceKeys(payload, workspaceId);
        logger_.logEncryptionAction("workspace_data_processed", LogMetadata{{"key_count", payload.keys.size()},
                                                                            {"current_version", payload.currentVersion},
                                                                            {"workspace_id", workspaceId}});
    } catch (const TransportKeyException& e) {
        // This handler has to stand before the general one: the type derives from
        // std::runtime_error, and the other would wrap it again and hide the specific message
        // behind "Failed to process workspace_data".
        logger_.logKeyFetchFailed("transport", workspaceId, LogError(e));
        throw;
    } catch (const std::exception& e) {
        logger_.logKeyFetchFailed("transport", workspaceId, LogError(e));
        throw TransportKeyException::processingFailed(e.what());
    }
    announceDelivery(workspaceId);
    return true;
}

}  // namespace tolvo
