/*
 * Provides a 32-byte random secret, kept as hex text in a credential store, and a cached SHA-256
 * hash of it. A hash request is answered from the cache or goes to the event loop thread, where
 * overlapping requests share one read of the store. That read leads to the stored secret, to a new
 * one when there is none or its length is wrong, or to one held in memory when the store fails or
 * the text is not hex. hashMutex_ guards only the cached hash; the other state has no lock and
 * relies on the event loop thread.
 */
#include "core/encryption/client_secret_service.h"

#include <chrono>

#include "common/crypto/digest.h"
#include "common/text/hex.h"
#include "core/event_loop.h"
#include "core/installed_instance.h"
#include "core/keychain_credential_store.h"

namespace tolvo {

namespace {

constexpr std::size_t kSecretLength = 32;

// Pairs of hex digits; a trailing odd digit is ignored. None on a non-hex pair.
std::optional<Bytes> hexPairsToBytes(const std::string& text) {
    // 65 digits are cut to 64 and give 32 bytes, which passes the later length check; 63 are cut
    // to 62 and give 31, which does not.
    const auto bytes = common::hexDecode(std::string_view(text).substr(0, text.size() / 2 * 2));
    if (!bytes) return std::nullopt;
    return toBytes(*bytes);
}

Bytes randomSecret() {
    return toBytes(common::randomBytes(kSecretLength));
}

std::string sha256Hex(const Bytes& bytes) {
    return common::sha256Hex(asText(bytes));
}

}  // namespace

ClientSecretService::ClientSecretService(CredentialStore& store, TimerFactory& timers, EncryptionLogger logger)
    : store_(store), timers_(timers), logger_(std::move(logger)) {}

ClientSecretService& ClientSecretService::instance() {
    if (auto* installed = InstalledInstance<ClientSecretService>::installed()) return *installed;
    static KeychainCredentialStore store;
    static ClientSecretService service(store);
    return service;
}

void ClientSecretService::install(ClientSecretService* object) {
    InstalledInstance<ClientSecretService>::install(object);
}

Future<std::string> ClientSecretService::getSecretHash() {
    {
        // The lock ends with this block, because the continuation at the end of the method locks
        // the same mutex.
        std::lock_guard lock(hashMutex_);
        if (cachedHash_) return makeReadyFuture(*cachedHash_);
    }
    if (!onEventLoopThread()) {
        Promise<std::string> answer;
        postToEventLoop([this, alive = lifetime_.watch(), answer] {
            // Gone first: the answer's promise goes unsettled, so its future ends as cancelled.
            if (alive.expired()) return;
            getSecretHash().then([answer](const std::string& hash) { answer.resolve(hash); });
        });
        return answer.future();
    }
    return getOrCreateSecret().then(lifetime_.guard([this](const Bytes& secret) {
        std::lock_guard lock(hashMutex_);
        if (!cachedHash_) {
            cachedHash_ = sha256Hex(secret);
            logger_.logEncryptionAction("client_secret_hash_computed");
        }
        return *cachedHash_;
    }));
}

Future<Bytes> ClientSecretService::getOrCreateSecret() {
    if (pendingSecret_) return *pendingSecret_;
    auto secret = readOrCreate();
    // Stored before the continuation is attached, so the reset there comes after it even if the
    // secret is ready at once. In the other order a finished future could stay behind and answer
    // later calls.
    pendingSecret_ = secret;
    return secret.then(lifetime_.guard([this](const Bytes& bytes) {
        pendingSecret_.reset();
        return bytes;
    }));
}

Future<Bytes> ClientSecretService::readOrCreate() {
    return store_.read(storageKey)
        .then(lifetime_.guard([this](const Result<std::optional<std::string>>& stored) -> Future<Bytes> {
            if (!stored) {
                logger_.logOperationError("client_secret_secure_storage", LogError(stored.error()));
                return makeReadyFuture(inMemorySecret());
            }
            if (!*stored || (*stored)->empty()) return generateAndStoreSecret();
            auto bytes = hexPairsToBytes(**stored);
            if (!bytes) {
                logger_.logOperationError("client_secret_secure_storage", LogError("Stored secret is not hexadecimal"));
                // Text that is not hex stays in the store untouched, unlike a secret of the wrong
                // length, which is replaced.
                return makeReadyFuture(inMemorySecret());
            }
            if (bytes->size() == kSecretLength) {
                logger_.logEncryptionAction("client_secret_retrieved");
                return makeReadyFuture(*bytes);
            }
            logger_.logOperationError("client_secret_validation",
                                      LogError("Invalid secret length: " + std::to_string(bytes->size())));
            return regenerateSecret();
        }));
}

Future<Bytes> ClientSecretService::generateAndStoreSecret() {
    auto secret = randomSecret();
    return store_.write(storageKey, common::hexLower(asText(secret)))
        .then(lifetime_.guard([this, secret](const Result<void>& written) -> Future<Bytes> {
            if (!written) {
                logger_.logOperationError("store_client_secret", LogError(written.error()));
                // Kept for inMemorySecret, so a later failed read gives this same secret and not
                // another random one.
                inMemory_ = secret;
                return makeReadyFuture(secret);
            }
            return pause().then(lifetime_.guard([this, secret] {
                logger_.logEncryptionAction("client_secret_generated");
                return secret;
            }));
        }));
}

// Goes on even if the removal fails: clearSecret logs that and completes normally, and the write
// then sets the same key.
Future<Bytes> ClientSecretService::regenerateSecret() {
    return clearSecret().then(lifetime_.guard([this] { return generateAndStoreSecret(); }));
}

Bytes ClientSecretService::inMemorySecret() {
    if (!inMemory_) {
        inMemory_ = randomSecret();
        logger_.logEncryptionAction("client_secret_in_memory_fallback");
    }
    return *inMemory_;
}

Future<void> ClientSecretService::clearSecret() {
    logger_.logEncryptionAction("client_secret_clearing");
    {
        // The cached hash and the copy in memory are dropped before the store is asked, so they
        // are gone even if the removal fails.
        std::lock_guard lock(hashMutex_);
        cachedHash_.reset();
    }
    inMemory_.reset();
    return store_.remove(storageKey).then(lifetime_.guard([this](const Result<void>& removed) -> Future<void> {
        if (!removed) {
            logger_.logOperationError("clear_client_secret", LogError(removed.error()));
            return makeReadyFuture();
        }
        return pause().then(lifetime_.guard([this] { logger_.logEncryptionAction("client_secret_cleared"); }));
    }));
}

Future<void> ClientSecretService::pause() {
    // pauses_ owns the timers while they run. Those that have fired are dropped at a later pause,
    // so the list does not grow with every call.
    std::erase_if(pauses_, [](const auto& timer) { return !timer->isActive(); });
    Promise<void> done;
    pauses_.push_back(timers_.startSingleShot(std::chrono::milliseconds(100), [done] { done.resolve(); }));
    return done.future();
}

}  // namespace tolvo
