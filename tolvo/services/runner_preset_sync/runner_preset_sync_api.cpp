/*
 * Sends the push and pull requests and turns whatever comes back into either typed data or an
 * Error. Each attempt runs the same path: transport failures and answers of 500 and above become
 * errors first, then the body must be a JSON object, then the record's fromJson reads it.
 * RetryManager wraps that whole path, so an unreadable body is a failed attempt just as a lost
 * connection is.
 */
#include "services/runner_preset_sync/runner_preset_sync_api.h"

#include "common/json/bounded_json.h"
#include "core/required.h"
#include "network/backend/app_api_endpoints.h"
#include "network/backend_calls/backend_call.h"
#include "services/sync/retry_manager.h"

namespace tolvo {
namespace {

// An error that still carries a response is reported with its status code; without one it is a
// network failure, marked as timeout or socket trouble.
Error transportError(const BackendError& error) {
    if (error.response) {
        return Error{"server_error",
                     "status code: " + std::to_string(error.response->statusCode) + " " + error.message};
    }
    return Error{"network_error",
                 std::string(error.isTimeout() ? "TimeoutException: " : "SocketException: ") + error.message};
}

// The answer's body as a JSON object, or the failure of this attempt.
Result<Json> answerObject(const BackendResult& outcome) {
    if (!outcome) return std::unexpected(transportError(outcome.error()));
    // A 503 becomes "status code: 503" and its body is not parsed, whereas a 404 goes on to the
    // parsing below.
    if (outcome->statusCode >= 500) {
        return fail("server_error", "status code: " + std::to_string(outcome->statusCode));
    }
    auto body = common::parseJson<Json>(outcome->body, false);
    // Valid JSON of another kind, such as an array or a number, is refused here too.
    if (!body.is_object()) return fail("invalid_response", "Invalid response: the body is not a JSON object");
    return body;
}

// Exceptions thrown by the reader become an "invalid_response" error, so callers see a failed
// Result and not a throw. A body that already failed passes its error through untouched.
template <typename T, typename Read>
Result<T> readAnswer(const Result<Json>& body, Read read) {
    if (!body) return std::unexpected(body.error());
    try {
        return read(*body);
    } catch (const std::exception& e) {
        return fail("invalid_response", std::string("Invalid response: ") + e.what());
    }
}

}  // namespace

// Timers and clock are held as references, so both must outlive this object and the calls it has
// started.
RunnerPresetSyncApi::RunnerPresetSyncApi(std::shared_ptr<AppDioClient> client, RunnerPresetSyncApiSetup setup)
    : client_(std::move(client)),
      timers_(required(setup.timers, "RunnerPresetSyncApi: timers")),
      clock_(required(setup.clock, "RunnerPresetSyncApi: clock")) {}

Future<Result<RunnerPresetPushResponseData>> RunnerPresetSyncApi::runnerPresetBatchSync(
    const std::string& accessToken, const RunnerPresetBatchSyncRequest& request, std::int64_t workspaceId) {
    // The attempt captures its own shared pointer instead of `this`, so the client stays alive for
    // later attempts.
    auto client = client_;
    // Built once before the first attempt, so a repeat sends the same changes.
    const nlohmann::json body = request.toJson();
    return RetryManager::execute<RunnerPresetPushResponseData>(
        pushAttempts,
        [client, accessToken, body, workspaceId] {
            return client->post(AppApiEndpoints::runnerPresetBatchSync(workspaceId), body, bearerOptions(accessToken))
                .then([](const BackendResult& outcome) {
                    return readAnswer<RunnerPresetPushResponseData>(answerObject(outcome),
                                                                    RunnerPresetPushResponseData::fromJson);
                });
        },
        timers_);
}

Future<Result<RunnerPresetPullResponseData>> RunnerPresetSyncApi::runnerPresetBatchPull(const std::string& accessToken,
                                                                                        std::int64_t since,
                                                                                        std::int64_t workspaceId) {
    auto client = client_;
    // Captured as a pointer for the same reason: the attempt does not reach back into this object.
    const Clock* clock = &clock_;
    return RetryManager::execute<RunnerPresetPullResponseData>(
        pullAttempts,
        [client, clock, accessToken, since, workspaceId] {
            return client
                ->get(AppApiEndpoints::runnerPresetBatchPull(workspaceId), bearerOptions(accessToken),
                      {{"since", std::to_string(since)}})
                .then([clock](const BackendResult& outcome) -> Result<RunnerPresetPullResponseData> {
                    // Tested before the general reading, because 410 is below 500 and would
                    // otherwise be parsed like a normal answer. The code set here is what
                    // isExpiredCursor looks for, and it triggers the full pull.
                    if (outcome && outcome->statusCode == 410) {
                        return fail(expiredCursorCode, "status code: 410 Gone (the pull cursor expired)");
                    }
                    // Taken when the answer arrives, so each attempt has its own reading time.
                    const auto now = db::DateTime::fromTimePoint(clock->now());
                    // Capturing `now` by reference is fine because readAnswer runs the reader
                    // before it returns.
                    return readAnswer<RunnerPresetPullResponseData>(answerObject(outcome), [&now](const Json& body) {
                        return RunnerPresetPullResponseData::fromJson(body, now);
                    });
                });
        },
        timers_);
}

}  // namespace tolvo
