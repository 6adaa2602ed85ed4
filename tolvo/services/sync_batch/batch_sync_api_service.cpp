/*
 * Builds the sync protocol's requests and turns their answers into typed records or `Error`s. A
 * pull gets the client secret hash once; each attempt then fetches, unwraps the body, has
 * delivered keys installed, decrypts, and only then parses. A push works the other way round: it
 * encrypts first, posts what could be encrypted, and adds the held-back changes to the server's
 * results. The encryption flags are shared between calls: a preflight writes them and the
 * encryptor's callback reads them, both under the mutex. Continuations that use `this` are tied to
 * `alive_`, so they do not run once the service is gone.
 */
#include "services/sync_batch/batch_sync_api_service.h"

#include <QPointer>
#include <utility>

#include "common/json/bounded_json.h"
#include "core/encryption/encryption_events.h"
#include "core/required.h"
#include "network/backend/app_api_endpoints.h"
#include "network/backend_calls/backend_call.h"
#include "services/sync/retry_manager.h"
#include "services/sync_batch/sync_answer.h"

namespace tolvo {

namespace {

// Catches what `read` throws and answers it as an error, so a malformed body follows the same
// `Result` path as a failed request instead of throwing out of a continuation.
template <class T, class F>
Result<T> readRecord(const Json& body, F read) {
    try {
        return read(body);
    } catch (const std::exception& e) {
        return std::unexpected(invalidAnswer(e.what()));
    }
}

// Gives a change that could not be encrypted the shape of a server verdict, so the caller can walk
// one list of results. A change without an "id" is reported with id 0.
BatchPushEntityResult notSent(const RejectedChange& rejected) {
    BatchPushEntityResult r;
    r.id = rejected.change.value("id", std::int64_t{0});
    r.status = BatchSyncApiService::notSentStatus;
    r.reason = LogError(rejected.error).text;
    return r;
}

}  // namespace

// `timers_` is kept as a reference, so the factory must outlive this service.
BatchSyncApiService::BatchSyncApiService(std::shared_ptr<AppDioClient> client, BatchSyncApiSetup setup)
    : client_(std::move(client)),
      keys_(std::move(setup.keys)),
      timers_(required(setup.timers, "BatchSyncApiService: timers")),
      logger_(AppLogger::shared().scoped("sync", "BatchSyncApi")) {
    E2EFieldCrypto& crypto = required(setup.crypto, "BatchSyncApiService: field crypto");
    // The callback looks the flag up when it is called, so a preflight that completes after
    // construction still counts. The captured `this` stays valid because the service owns the
    // encryptor and, holding a mutex and a QObject, can be neither copied nor moved.
    encryptor_ = std::make_unique<E2ERequestTransformer>(
        crypto, [this](std::int64_t workspaceId) { return encryptionRequired(workspaceId); });
}

// An unreported workspace and one reported as encrypted both read as true here; a caller that must
// tell them apart needs `encryptionReported`.
bool BatchSyncApiService::encryptionRequired(std::int64_t workspaceId) const {
    return encryptionReported(workspaceId).value_or(true);
}

std::optional<bool> BatchSyncApiService::encryptionReported(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    // Uses `find` because `operator[]` would insert false for an unknown workspace, turning "not
    // reported yet" into "encryption off" for later pushes.
    const auto it = encryptionRequired_.find(workspaceId);
    if (it == encryptionRequired_.end()) return std::nullopt;
    return it->second;
}

void BatchSyncApiService::setEncryptionRequired(std::int64_t workspaceId, bool required) {
    std::lock_guard lock(mutex_);
    encryptionRequired_[workspaceId] = required;
}

Future<Result<SyncPreflightResponse>> BatchSyncApiService::preflight(const std::string& accessToken,
                                                                     std::int64_t workspaceId) {
    return client_->get(AppApiEndpoints::syncPreflight(workspaceId), bearerOptions(accessToken))
        .then(&alive_, [this, workspaceId](const BackendResult& outcome) -> Result<SyncPreflightResponse> {
            auto body = syncAnswerObject(outcome, /*refuseClientErrors=*/false);
            if (!body) return std::unexpected(body.error());
            auto answer = readRecord<SyncPreflightResponse>(*body, SyncPreflightResponse::fromJson);
            // Only an answer that grants access updates the flag. If one preflight reported true
            // and the next is refused, the stored value stays true whatever the refusal's body
            // holds.
            if (answer && answer->hasAccess) setEncryptionRequired(workspaceId, answer->encryptionEnabled);
            return answer;
        });
}

Future<Result<BatchPullResponse>> BatchSyncApiService::batchPull(const std::string& accessToken, std::int64_t since,
                                                                 std::int64_t workspaceId) {
    // Without a hook, a ready error stands in for the hash, so both cases go through the same
    // continuation.
    auto hash =
        keys_.clientSecretHash ? keys_.clientSecretHash() : makeReadyFuture(Result<std::string>(fail("none", "")));
    return hash.then(&alive_, [this, accessToken, since, workspaceId](const Result<std::string>& secretHash) {
        std::optional<std::string> hashValue;
        if (secretHash) {
            hashValue = *secretHash;
        } else if (keys_.clientSecretHash) {
            logger_.warning("Failed to get client secret hash for batch-pull",
                            {.function = "batchPull", .error = LogError(secretHash.error())});
        }
        // The hash is captured by value, so retries reuse it and do not ask the hook again. The
        // lambda may be called after a wait, which is why it checks the QPointer before it touches
        // `this`.
        return RetryManager::execute<BatchPullResponse>(
            pullAttempts,
            [this, alive = QPointer<QObject>(&alive_), accessToken, since, workspaceId,
             hashValue]() -> Future<Result<BatchPullResponse>> {
                // A retry whose wait outlived this service sends nothing.
                if (!alive) return makeReadyFuture(Result<BatchPullResponse>(fail("cancelled", "the service is gone")));
                return pullAttempt(accessToken, since, workspaceId, hashValue);
            },
            timers_);
    });
}

// One attempt covers the request and the opening of its payload, so a repeated attempt also hands
// any delivered key bundle over again.
Future<Result<BatchPullResponse>> BatchSyncApiService::pullAttempt(const std::string& accessToken, std::int64_t since,
                                                                   std::int64_t workspaceId,
                                                                   const std::optional<std::string>& hash) {
    RequestOptions options = bearerOptions(accessToken);
    if (hash) options.headers.set("X-Client-Secret-Hash", *hash);
    return client_->get(AppApiEndpoints::batchPull(workspaceId), options, {{"since", std::to_string(since)}})
        .then(&alive_,
              [this, accessToken, workspaceId](const BackendResult& outcome) -> Future<Result<BatchPullResponse>> {
                  auto body = syncAnswerObject(outcome);
                  if (!body) return makeReadyFuture(Result<BatchPullResponse>(std::unexpected(body.error())));
                  Json whole = std::move(*body);
                  // The body may carry its content under "data" or at the top level. For {"data":
                  // {"folders": []}} the payload is {"folders": []}, and `wrapped` records that it
                  // must go back under "data". A "data" that is not an object counts as unwrapped.
                  const bool wrapped = whole.contains("data") && whole["data"].is_object();
                  Json payload = wrapped ? whole["data"] : whole;
                  // This continuation works on its own copy of `whole` and uses nothing of the
                  // service, so it needs no tie to `alive_`; `mutable` lets it write the decrypted
                  // payload into that copy.
                  return openPayload(accessToken, std::move(payload), workspaceId)
                      .then([whole, wrapped](const Result<Json>& opened) mutable -> Result<BatchPullResponse> {
                          if (!opened) return std::unexpected(opened.error());
                          if (wrapped) {
                              whole["data"] = *opened;
                          } else {
                              whole = *opened;
                          }
                          // Parsing comes last so that the record is built from decrypted fields,
                          // in the same wrapping the server used.
                          return readRecord<BatchPullResponse>(whole, BatchPullResponse::fromJson);
                      });
              });
}

// Installs delivered keys first, then decrypts the pulled fields with them.
Future<Result<Json>> BatchSyncApiService::openPayload(const std::string& accessToken, Json payload,
                                                      std::int64_t workspaceId) {
    // Starts out completed, so a payload without a key bundle goes straight on to decryption.
    Future<Result<void>> keysInstalled = makeReadyFuture(Result<void>());
    // `data` points into `payload`, so it must not be used after `payload` is moved into the
    // continuation below.
    const Json* data = json_read::present(payload, "workspace_data");
    if (data != nullptr && data->is_string() && !data->get<std::string>().empty()) {
        const auto userId = keys_.currentUserId ? keys_.currentUserId() : std::nullopt;
        // A user id of 0 counts as no user. The bundle is then skipped, but the pull itself
        // continues.
        if (!userId || *userId == 0) {
            logger_.warning("Cannot process workspace_data from batch-pull: no current user",
                            {.function = "batchPull"});
        } else if (keys_.processWorkspaceData) {
            keysInstalled = keys_.processWorkspaceData(accessToken, data->get<std::string>(), *userId, workspaceId);
        }
    }
    return keysInstalled.then(
        &alive_, [this, payload = std::move(payload), workspaceId](const Result<void>& installed) mutable {
            // A failed installation does not fail the pull: decryption still runs, with whatever
            // keys are available without this bundle.
            if (!installed) {
                logger_.warning("Failed to process workspace_data from batch-pull",
                                {.function = "batchPull", .error = LogError(installed.error())});
            }
            if (!keys_.decryptBatchPull) return makeReadyFuture(Result<Json>(std::move(payload)));
            return keys_.decryptBatchPull(std::move(payload), workspaceId).then([](const Json& decrypted) {
                return Result<Json>(decrypted);
            });
        });
}

Future<Result<BatchPushResponse>> BatchSyncApiService::batchPush(const std::string& accessToken,
                                                                 const BatchPushRequest& request,
                                                                 std::int64_t workspaceId) {
    std::vector<Json> changes;
    for (const auto& change : request.changes) changes.push_back(change.toJson());
    // Encryption happens once, before any retry, so each attempt posts the same encrypted changes.
    EncryptedBatch encrypted = encryptor_->encryptBatchPush(changes, workspaceId);

    std::vector<BatchPushEntityResult> heldBack;
    for (const auto& rejected : encrypted.rejected) heldBack.push_back(notSent(rejected));
    // One event per push, however many changes were held back: three rejected changes still emit a
    // single event.
    if (!heldBack.empty()) EncryptionEventBus::instance().emitEvent(EncryptionKeyMissing{.workspaceId = workspaceId});

    // Also covers a request that had no changes to begin with, which succeeds with an empty result
    // list.
    if (encrypted.changes.empty()) {
        BatchPushResponse none;
        none.results = std::move(heldBack);
        return makeReadyFuture(Result<BatchPushResponse>(std::move(none)));
    }
    Json body{{"changes", Json(encrypted.changes)}};
    return postChanges(accessToken, std::move(body), workspaceId)
        .then([heldBack = std::move(heldBack)](const Result<BatchPushResponse>& sent) -> Result<BatchPushResponse> {
            // When the post fails, the error is the whole answer and the held-back results are not
            // reported.
            if (!sent) return sent;
            BatchPushResponse answer = *sent;
            // Held-back results go after the server's, so the list need not follow the order of
            // the request: with changes 1, 2 and 3 and 2 held back, 2 comes last. Match results by
            // id, not by position.
            answer.results.insert(answer.results.end(), heldBack.begin(), heldBack.end());
            return answer;
        });
}

Future<Result<BatchPushResponse>> BatchSyncApiService::postChanges(const std::string& accessToken, Json body,
                                                                   std::int64_t workspaceId) {
    // Goes through text to get from `Json` to the plain `nlohmann::json` that is posted. Doing it
    // outside the lambda lets the attempts share one converted body.
    const nlohmann::json wire = common::parseJson<nlohmann::json>(body.dump());
    return RetryManager::execute<BatchPushResponse>(
        pushAttempts,
        [this, alive = QPointer<QObject>(&alive_), accessToken, wire,
         workspaceId]() -> Future<Result<BatchPushResponse>> {
            if (!alive) return makeReadyFuture(Result<BatchPushResponse>(fail("cancelled", "the service is gone")));
            // The continuation captures nothing, so unlike those of the pull it is not tied to
            // `alive_`.
            return client_->post(AppApiEndpoints::batchPush(workspaceId), wire, bearerOptions(accessToken))
                .then([](const BackendResult& outcome) -> Result<BatchPushResponse> {
                    auto answer = syncAnswerObject(outcome);
                    if (!answer) return std::unexpected(answer.error());
                    return readRecord<BatchPushResponse>(*answer, BatchPushResponse::fromJson);
                });
        },
        timers_);
}

}  // namespace tolvo
