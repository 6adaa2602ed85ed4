#include "services/environment_sync/environment_api_service.h"

#include <stdexcept>

#include "common/json/bounded_json.h"
#include "core/logging/app_logger.h"
#include "core/required.h"
#include "network/backend/app_api_endpoints.h"
#include "network/backend_calls/backend_call.h"

namespace tolvo {

namespace {

const AppLogger& logger() {
    static const AppLogger scoped = AppLogger::shared().scoped("config", "Environment");
    return scoped;
}

bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

// The payload of an answer body: its "data" when the body has that key, else the body.
const api::Json& payloadOf(const api::Json& body) {
    api::requireObject(body, "environment sync answer");
    auto it = body.find("data");
    if (it == body.end()) return body;
    return api::requireObject(*it, "\"data\"");
}

}  // namespace

EnvironmentApiService::EnvironmentApiService(std::shared_ptr<AppDioClient> client, WorkspaceKeyHooks hooks)
    : client_(std::move(client)), hooks_(std::move(hooks)) {
    requiredHook(hooks_.clientSecretHash, "EnvironmentApiService: client secret hook");
    requiredHook(hooks_.currentUserId, "EnvironmentApiService: current user hook");
}

BackendOutcome<api::Json> EnvironmentApiService::sendForPayload(BackendRequest request, const std::string& fallback) {
    BackendResult result = client_->send(std::move(request));
    if (!result) return std::unexpected(exceptionFromFailure(result.error(), fallback));
    if (!isSuccessStatus(result->statusCode)) {
        BackendError refused{BackendErrorKind::badResponse, "status " + std::to_string(result->statusCode),
                             result->request, *result, ""};
        return std::unexpected(exceptionFromFailure(refused, fallback));
    }
    const api::Json body = common::parseJson<api::Json>(result->body, false);
    if (body.is_discarded() || !body.is_object()) {
        throw api::ApiRecordError("environment sync answer is not a JSON object");
    }
    return payloadOf(body);
}

BackendOutcome<EnvironmentBatchSyncResponse> EnvironmentApiService::batchSync(
    const std::string& accessToken, std::int64_t workspaceId, const EnvironmentBatchSyncRequest& request) {
    auto body = common::parseJson<nlohmann::json>(request.toJson().dump());
    auto payload = sendForPayload(client_->makeRequest("POST", AppApiEndpoints::environmentBatchPushV1(workspaceId),
                                                       std::move(body), bearerOptions(accessToken)),
                                  "Failed to batch push environments");
    if (!payload) return std::unexpected(payload.error());
    return EnvironmentBatchSyncResponse::fromJson(*payload);
}

BackendOutcome<EnvironmentBatchPullResponse> EnvironmentApiService::batchPull(const std::string& accessToken,
                                                                              std::int64_t workspaceId,
                                                                              std::optional<std::int64_t> since) {
    QueryParameters query;
    if (since && *since > 0) query.emplace_back("since", std::to_string(*since));
    RequestOptions options = bearerOptions(accessToken);
    if (auto hash = clientSecretHash()) options.headers.set("X-Client-Secret-Hash", *hash);
    auto payload = sendForPayload(
        client_->makeRequest("GET", AppApiEndpoints::environmentBatchPullV1(workspaceId), std::nullopt, options, query),
        "Failed to batch pull environments");
    if (!payload) return std::unexpected(payload.error());
    processWorkspaceData(accessToken, *payload, workspaceId);
    return EnvironmentBatchPullResponse::fromJson(*payload);
}

std::optional<std::string> EnvironmentApiService::clientSecretHash() const {
    try {
        return hooks_.clientSecretHash();
    } catch (const std::exception& e) {
        logger().warning("Failed to get client secret hash for env batch-pull, continuing without it",
                         {.function = "batchPull", .error = LogError(e)});
        return std::nullopt;
    }
}

void EnvironmentApiService::processWorkspaceData(const std::string& accessToken, const api::Json& payload,
                                                 std::int64_t workspaceId) const {
    auto it = payload.find("workspace_data");
    if (it == payload.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return;
    const auto userId = hooks_.currentUserId();
    if (!userId || *userId == 0) {
        logger().warning("Cannot process workspace_data from env batch-pull: no current user",
                         {.function = "batchPull"});
        return;
    }
    try {
        if (!hooks_.processWorkspaceData) throw std::runtime_error("no transport key service");
        hooks_.processWorkspaceData(accessToken, it->get<std::string>(), *userId, workspaceId);
    } catch (const std::exception& e) {
        logger().warning("Failed to process workspace_data from env batch-pull (preflight will retry)",
                         {.function = "batchPull", .error = LogError(e)});
    }
}

}  // namespace tolvo
