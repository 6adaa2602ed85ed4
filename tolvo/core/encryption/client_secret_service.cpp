#include "core/encryption/client_secret_service.h"

#include <chrono>

#include <openssl/rand.h>
#include <openssl/sha.h>

#include "core/event_loop.h"
#include "core/keychain_credential_store.h"

namespace tolvo {

namespace {

constexpr std::size_t kSecretLength = 32;

std::string bytesToHex(const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pairs of hex digits; a trailing odd digit is ignored. None on a non-hex pair.
std::optional<Bytes> hexPairsToBytes(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        int hi = hexDigit(text[i]);
        int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

Bytes randomSecret() {
    Bytes secret(kSecretLength);
    if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) throw std::runtime_error("No random bytes");
    return secret;
}

std::string sha256Hex(const Bytes& bytes) {
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    return bytesToHex(digest, sizeof digest);
}

}  // namespace

ClientSecretService::ClientSecretService(CredentialStore& store, TimerFactory& timers, EncryptionLogger logger)
    : store_(store), timers_(timers), logger_(std::move(logger)) {}

ClientSecretService& ClientSecretService::instance() {
    static KeychainCredentialStore store;
    static ClientSecretService service(store);
    return service;
}

Future<std::string> ClientSecretService::getSecretHash() {
    {
        std::lock_guard lock(hashMutex_);
        if (cachedHash_) return makeReadyFuture(*cachedHash_);
    }
    if (!onEventLoopThread()) {
        Promise<std::string> answer;
        postToEventLoop(
            [this, answer] { getSecretHash().then([answer](const std::string& hash) { answer.resolve(hash); }); });
        return answer.future();
    }
    return getOrCreateSecret().then([this](const Bytes& secret) {
        std::lock_guard lock(hashMutex_);
        if (!cachedHash_) {
            cachedHash_ = sha256Hex(secret);
            logger_.logEncryptionAction("client_secret_hash_computed");
        }
        return *cachedHash_;
    });
}

Future<Bytes> ClientSecretService::getOrCreateSecret() {
    if (pendingSecret_) return *pendingSecret_;
    auto secret = readOrCreate();
    pendingSecret_ = secret;
    return secret.then([this](const Bytes& bytes) {
        pendingSecret_.reset();
        return bytes;
    });
}

Future<Bytes> ClientSecretService::readOrCreate() {
    return store_.read(storageKey).then([this](const Result<std::optional<std::string>>& stored) -> Future<Bytes> {
        if (!stored) {
            logger_.logOperationError("client_secret_secure_storage", LogError(stored.error()));
            return makeReadyFuture(inMemorySecret());
        }
        if (!*stored || (*stored)->empty()) return generateAndStoreSecret();
        auto bytes = hexPairsToBytes(**stored);
        if (!bytes) {
            logger_.logOperationError("client_secret_secure_storage", LogError("Stored secret is not hexadecimal"));
            return makeReadyFuture(inMemorySecret());
        }
        if (bytes->size() == kSecretLength) {
            logger_.logEncryptionAction("client_secret_retrieved");
            return makeReadyFuture(*bytes);
        }
        logger_.logOperationError("client_secret_validation",
                                  LogError("Invalid secret length: " + std::to_string(bytes->size())));
        return regenerateSecret();
    });
}

Future<Bytes> ClientSecretService::generateAndStoreSecret() {
    auto secret = randomSecret();
    return store_.write(storageKey, bytesToHex(secret.data(), secret.size()))
        .then([this, secret](const Result<void>& written) -> Future<Bytes> {
            if (!written) {
                logger_.logOperationError("store_client_secret", LogError(written.error()));
                inMemory_ = secret;
                return makeReadyFuture(secret);
            }
            return pause().then([this, secret] {
                logger_.logEncryptionAction("client_secret_generated");
                return secret;
            });
        });
}

Future<Bytes> ClientSecretService::regenerateSecret() {
    return clearSecret().then([this] { return generateAndStoreSecret(); });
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
        std::lock_guard lock(hashMutex_);
        cachedHash_.reset();
    }
    inMemory_.reset();
    return store_.remove(storageKey).then([this](const Result<void>& removed) -> Future<void> {
        if (!removed) {
            logger_.logOperationError("clear_client_secret", LogError(removed.error()));
            return makeReadyFuture();
        }
        return pause().then([this] { logger_.logEncryptionAction("client_secret_cleared"); });
    });
}

Future<void> ClientSecretService::pause() {
    std::erase_if(pauses_, [](const auto& timer) { return !timer->isActive(); });
    Promise<void> done;
    pauses_.push_back(timers_.startSingleShot(std::chrono::milliseconds(100), [done] { done.resolve(); }));
    return done.future();
}

}  // namespace tolvo
