#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QObject>

#include "core/encryption/e2e_request_transformer.h"
#include "core/error.h"
#include "core/future.h"
#include "core/logging/app_logger.h"
#include "core/timer.h"
#include "model/json_read.h"
#include "network/backend/app_dio_client.h"
#include "services/sync/batch_pull_response.h"
#include "services/sync_batch/batch_push_records.h"
#include "services/sync_batch/sync_preflight_response.h"

namespace tolvo {

// How a pull reaches the key side of end-to-end encryption. Empty hooks are
// skipped: without `decryptBatchPull` pulled values are kept as they came.
struct BatchPullKeyHooks {
    // The lower-case hex digest of the client secret ("X-Client-Secret-Hash").
    std::function<Future<Result<std::string>>()> clientSecretHash;
    std::function<std::optional<std::int64_t>()> currentUserId;
    // Opens a key bundle delivered with a pull and installs its key versions.
    std::function<Future<Result<void>>(const std::string& accessToken, const std::string& workspaceData,
                                       std::int64_t userId, std::int64_t workspaceId)>
        processWorkspaceData;
    // Decrypts the encrypted fields of "collections", "folders" and "requests"
    // of a pull payload; answers the decrypted payload.
    std::function<Future<Json>(Json payload, std::int64_t workspaceId)> decryptBatchPull;
};

struct BatchSyncApiSetup {
    BatchPullKeyHooks keys;            // wired by the composition root to its key services
    E2EFieldCrypto* crypto = nullptr;  // required
    TimerFactory* timers = nullptr;    // waits between retries; required
};

// The client side of the collection-tree sync protocol: preflight, batch pull
// and batch push, each over the backend client with the caller's token.
//
// Failures are `Error`s whose message starts with a marker the sync run
// understands: "status code: N" for an answer of status 400 and above,
// "SocketException"/"TimeoutException" for transport failures.
class BatchSyncApiService {
public:
    static constexpr int pullAttempts = 3;
    static constexpr int pushAttempts = 2;
    // Status of a change that never left the device (a secret could not be encrypted).
    static constexpr const char* notSentStatus = "not_sent";

    // Throws std::invalid_argument when the field crypto or timers are missing.
    BatchSyncApiService(std::shared_ptr<AppDioClient> client, BatchSyncApiSetup setup);

    // One attempt. An answer below 500 is read as it is (a refusal reads as no access).
    // Remembers the workspace's encryption flag for later pushes.
    Future<Result<SyncPreflightResponse>> preflight(const std::string& accessToken, std::int64_t workspaceId);
    Future<Result<BatchPullResponse>> batchPull(const std::string& accessToken, std::int64_t since,
                                                std::int64_t workspaceId);
    // Changes whose secrets cannot be encrypted are not sent: they come back as
    // results with status `notSentStatus` and the reason. When nothing is left
    // to send, no request is made.
    Future<Result<BatchPushResponse>> batchPush(const std::string& accessToken, const BatchPushRequest& request,
                                                std::int64_t workspaceId);

    // Whether pushes of the workspace must encrypt their secrets: the last
    // preflight's "encryption.enabled"; true until a preflight has told.
    bool encryptionRequired(std::int64_t workspaceId) const;
    // The last preflight's "encryption.enabled"; none before a preflight has told.
    std::optional<bool> encryptionReported(std::int64_t workspaceId) const;
    void setEncryptionRequired(std::int64_t workspaceId, bool required);

private:
    Future<Result<BatchPullResponse>> pullAttempt(const std::string& accessToken, std::int64_t since,
                                                  std::int64_t workspaceId, const std::optional<std::string>& hash);
    Future<Result<Json>> openPayload(const std::string& accessToken, Json payload, std::int64_t workspaceId);
    Future<Result<BatchPushResponse>> postChanges(const std::string& accessToken, Json body, std::int64_t workspaceId);

    std::shared_ptr<AppDioClient> client_;
    BatchPullKeyHooks keys_;
    TimerFactory& timers_;
    AppLogger logger_;
    std::unique_ptr<E2ERequestTransformer> encryptor_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, bool> encryptionRequired_;
    // Declared last, so gone first: a step that comes back after the service went (a pull waiting
    // on the keychain when the user signs out or the app closes) finds it gone and is not run.
    QObject alive_;
};

}  // namespace tolvo
