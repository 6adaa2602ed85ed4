#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/credential_store.h"
#include "core/future.h"
#include "core/lifetime.h"
#include "core/logging/encryption_logger.h"
#include "core/timer.h"

namespace tolvo {

// The installation's random client secret. Only its SHA-256 digest leaves the
// machine ("X-Client-Secret-Hash"); the backend wraps workspace keys for it.
class ClientSecretService {
public:
    static constexpr const char* storageKey = "app.lumo_api.workspace_client_secret";

    explicit ClientSecretService(CredentialStore& store, TimerFactory& timers = TimerFactory::system(),
                                 EncryptionLogger logger = EncryptionLogger());
    static ClientSecretService& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(ClientSecretService* object);

    // 64 lowercase hex digits of SHA-256 over the 32 secret bytes; never fails
    // on account of the credential store. Callable from any thread: once known the
    // hash is answered at once; before that the credential store's jobs and timers
    // are started on the UI loop (they need it), whichever thread asked.
    Future<std::string> getSecretHash();
    Future<Bytes> getOrCreateSecret();
    Future<void> clearSecret();

private:
    Future<Bytes> readOrCreate();
    Future<Bytes> generateAndStoreSecret();
    Future<Bytes> regenerateSecret();
    Bytes inMemorySecret();
    Future<void> pause();

    CredentialStore& store_;
    TimerFactory& timers_;
    EncryptionLogger logger_;
    std::optional<Bytes> inMemory_;
    mutable std::mutex hashMutex_;  // cachedHash_ is read from workers
    std::optional<std::string> cachedHash_;
    std::optional<Future<Bytes>> pendingSecret_;  // one secret for overlapping first calls
    std::vector<std::unique_ptr<Timer>> pauses_;
    // The store's answers and the pauses come on the event loop, perhaps after the service has
    // gone with its application: its continuations run only while it lives.
    Lifetime lifetime_;
};

}  // namespace tolvo
