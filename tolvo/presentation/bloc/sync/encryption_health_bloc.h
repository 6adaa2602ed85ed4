#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/encryption/encryption_events.h"
#include "core/timer.h"
#include "data/workspace_database.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

class WorkspaceKeyService;
class FieldEncryptor;

enum class EncryptionHealthStatus { keyFetchFailed, keyMissing };

struct EncryptionHealthInitial {
    bool operator==(const EncryptionHealthInitial&) const = default;
};
struct EncryptionHealthy {
    std::optional<std::int64_t> workspaceId;
    bool operator==(const EncryptionHealthy&) const = default;
};
struct EncryptionDegraded {
    EncryptionHealthStatus status = EncryptionHealthStatus::keyFetchFailed;
    std::optional<std::int64_t> workspaceId;
    std::string message;
    bool operator==(const EncryptionDegraded&) const = default;
};
struct EncryptionRecovering {
    std::optional<std::int64_t> workspaceId;
    bool operator==(const EncryptionRecovering&) const = default;
};
struct EncryptionRecovered {
    std::optional<std::int64_t> workspaceId;
    std::int64_t recoveredCount = 0;
    bool operator==(const EncryptionRecovered&) const = default;
};
using EncryptionHealthState = std::variant<EncryptionHealthInitial, EncryptionHealthy, EncryptionDegraded,
                                           EncryptionRecovering, EncryptionRecovered>;

struct EncryptionHealthInitialized {
    std::int64_t workspaceId = 0;
};
struct EncryptionHealthWorkspaceChanged {
    std::int64_t workspaceId = 0;
};
struct EncryptionHealthRetryRequested {};
struct EncryptionHealthAppForegrounded {};
struct EncryptionBusEventReceived {
    EncryptionEvent event;
};
struct AutoReDecryptionRequested {
    std::int64_t workspaceId = 0;
};
struct AutoHideRecovered {};
struct EncryptionHealthDismissed {};
struct EncryptionHealthReset {};
using EncryptionHealthEvent =
    std::variant<EncryptionHealthInitialized, EncryptionHealthWorkspaceChanged, EncryptionHealthRetryRequested,
                 EncryptionHealthAppForegrounded, EncryptionBusEventReceived, AutoReDecryptionRequested,
                 AutoHideRecovered, EncryptionHealthDismissed, EncryptionHealthReset>;

// What the health state needs of the key service; each call may block (run on a worker).
struct EncryptionKeyOperations {
    std::function<bool()> isConfigured;  // it has its API service, a token and a user id
    std::function<int(const std::vector<std::int64_t>&)> prefetchKeys;
    std::function<void(std::int64_t)> resetCooldown;
    std::function<bool(std::int64_t)> fetchAllKeyVersions;
    // Opens the values still encrypted in the database; the number of fields decrypted.
    std::function<std::int64_t(std::shared_ptr<WorkspaceDatabase>, std::int64_t)> reDecrypt;
};
EncryptionKeyOperations encryptionKeyOperations(WorkspaceKeyService& keys, FieldEncryptor& fields);

struct EncryptionHealthBlocDependencies {
    std::function<std::shared_ptr<WorkspaceDatabase>()> database;
    EncryptionKeyOperations keys;
    EncryptionEventBus* bus = nullptr;
    TimerFactory* timers = nullptr;
};

// Whether the current workspace's encryption keys are usable: healthy, degraded, recovering or
// recovered. Starts the re-decryption of stored values once keys arrive, retries a failed fetch on
// request, and hides the "recovered" notice again after 3 seconds.
class EncryptionHealthBloc : public Bloc<EncryptionHealthBloc, EncryptionHealthEvent, EncryptionHealthState> {
public:
    static constexpr std::chrono::seconds kAutoHide{3};

    explicit EncryptionHealthBloc(EncryptionHealthBlocDependencies deps, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const EncryptionHealthInitialized& e);
    void on(const EncryptionHealthWorkspaceChanged& e);
    void on(const EncryptionHealthRetryRequested&);
    void on(const EncryptionHealthAppForegrounded&);
    void on(const EncryptionBusEventReceived& e);
    void on(const AutoReDecryptionRequested& e);
    void on(const AutoHideRecovered&);
    void on(const EncryptionHealthDismissed&);
    void on(const EncryptionHealthReset&);

    void reDecrypt(std::int64_t workspaceId, const char* failedOperation);
    void startAutoHideTimer();

    EncryptionHealthBlocDependencies deps_;
    std::optional<std::int64_t> workspaceId_;
    std::unique_ptr<Timer> autoHide_;
    Subscription busEvents_;
};

}  // namespace tolvo
