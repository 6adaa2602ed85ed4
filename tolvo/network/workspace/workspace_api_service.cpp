/*
 * Turns workspace operations into HTTP calls to the backend and their answers into typed results.
 * The plain endpoints share one shape: client_ sends the request with a bearer token, and
 * runBackendCall gets the answer, a workspaceCall spec with the expected status, and a parser.
 * Answers that carry wrapped keys pass them to the processWorkspaceData hook on the way, where a
 * failure is logged and does not fail the call. Hierarchy answers go through process-wide tables
 * instead, a short-lived cache and a map of pending fetches under one mutex. Parsers that hand on
 * keys capture this, so the service must outlive those calls.
 */
#include "network/workspace/workspace_api_service.h"

#include <map>
#include <mutex>

#include "common/json/bounded_json.h"
#include "core/logging/app_logger.h"
#include "core/required.h"
#include "network/backend/app_api_endpoints.h"
#include "network/backend_calls/backend_call.h"

namespace tolvo {

namespace {

const AppLogger& logger() {
    static const AppLogger scoped = AppLogger::shared().scoped("data", "Workspace");
    return scoped;
}

// fetchedAt is taken when the answer arrives, not when the request leaves, so a slow fetch does
// not use up part of its own fresh time.
struct HierarchyCacheEntry {
    api::Json answer;
    std::chrono::steady_clock::time_point fetchedAt;
};

// One mutex guards the cache, the pending fetches and the clock. Call now() with the mutex held,
// because setClock may replace the function it reads.
struct HierarchyTables {
    std::mutex mutex;
    std::map<std::int64_t, HierarchyCacheEntry> cache;
    std::map<std::int64_t, Future<BackendOutcome<api::Json>>> inFlight;
    WorkspaceApiService::Clock clock;

    std::chrono::steady_clock::time_point now() { return clock ? clock() : std::chrono::steady_clock::now(); }
};

// The tables are a function-local static, so they are built on first use and shared by all service
// instances in the process.
HierarchyTables& hierarchy() {
    static HierarchyTables tables;
    return tables;
}

// The age is compared with "less than": an answer fetched at second 100 is still served at 114.9,
// and at 115 it is fetched anew.
constexpr auto kHierarchyFreshFor = std::chrono::seconds(15);

BackendCallSpec workspaceCall(std::string fallback, int status = 200, bool checkSuccess = true) {
    return {status, checkSuccess, std::move(fallback), /*notFoundAsServer=*/false};
}

// Converts between the two JSON types by writing text and parsing it back; the result is the type
// given to the client's post and patch.
nlohmann::json wire(const api::Json& body) {
    return common::parseJson<nlohmann::json>(body.dump());
}

// The payload object of an answer: its "data" when that is an object, else the body.
const api::Json& payloadOf(const api::Json& body) {
    // {"data": {"id": 7}} yields the inner object, while {"data": [1]} or a body without "data"
    // yields the body itself. The result is a reference into the argument, so it must not be kept
    // longer than the body.
    if (body.is_object()) {
        auto it = body.find("data");
        if (it != body.end() && it->is_object()) return *it;
    }
    return body;
}

}  // namespace

WorkspaceApiService::WorkspaceApiService(std::shared_ptr<AppDioClient> client, WorkspaceKeyHooks hooks)
    : client_(std::move(client)), hooks_(std::move(hooks)) {
    // Only the user hook is checked up front. The other two may be empty; that is found when they
    // are needed, and is turned into an exception there.
    requiredHook(hooks_.currentUserId, "WorkspaceApiService: current user hook");
}

// A missing hook and a throwing hook end the same way: a warning in the log and no value. Callers
// can then go on without the hash.
std::optional<std::string> WorkspaceApiService::clientSecretHash() const {
    try {
        if (!hooks_.clientSecretHash) throw std::runtime_error("no client secret service");
        return hooks_.clientSecretHash();
    } catch (const std::exception& e) {
        logger().warning("Failed to get client secret hash",
                         {.function = "_getClientSecretHash", .error = LogError(e)});
        return std::nullopt;
    }
}

// The hash is optional here: when it cannot be had, the request goes out with the bearer token
// alone. fetchHierarchyInternal is stricter and refuses to send without it.
RequestOptions WorkspaceApiService::headersWithSecretHash(const std::string& token) const {
    RequestOptions options = bearerOptions(token);
    if (auto hash = clientSecretHash()) options.headers.set("X-Client-Secret-Hash", *hash);
    return options;
}

std::int64_t WorkspaceApiService::currentUserId() const {
    auto id = hooks_.currentUserId();
    // 0 stands for "nobody is signed in", and the key methods below stop on it, so a real user
    // must not have the id 0.
    return id.value_or(0);
}

// Walks the "workspace_keys" object, whose member names are workspace ids and whose values are key
// texts. The outer try keeps any trouble with the map away from the caller; the inner one confines
// a failing hook to its own workspace, so the next keys are still handled.
void WorkspaceApiService::processWorkspaceKeys(const std::string& token, const api::Json& body) const {
    try {
        const api::Json& source = payloadOf(body);
        if (!source.is_object()) return;
        auto keys = source.find("workspace_keys");
        if (keys == source.end() || keys->is_null()) return;
        if (!keys->is_object()) throw std::runtime_error("workspace_keys is not an object");
        if (keys->empty()) return;
        const std::int64_t userId = currentUserId();
        if (userId == 0) {
            logger().warning("Cannot process workspace_keys: no current user", {.function = "_processWorkspaceKeys"});
            return;
        }
        for (const auto& [key, value] : keys->items()) {
            std::int64_t workspaceId = 0;
            try {
                std::size_t used = 0;
                workspaceId = std::stoll(key, &used);
                // stoll stops at the first character that is not a digit, so the length read is
                // compared with the whole key: "12" is taken as workspace 12, "12abc" reads two of
                // five characters and is skipped.
                if (used != key.size()) continue;
            } catch (const std::exception&) {
                continue;
            }
            if (value.is_null()) continue;
            // Unlike a null or an empty text, which is passed over, a value of another type leaves
            // the loop through the outer catch, and the keys after it are not handled.
            if (!value.is_string()) throw std::runtime_error("workspace key data is not text");
            const std::string data = value.get<std::string>();
            if (data.empty()) continue;
            try {
                if (!hooks_.processWorkspaceData) throw std::runtime_error("no transport key service");
                hooks_.processWorkspaceData(token, data, userId, workspaceId);
            } catch (const std::exception& e) {
                logger().warning("Failed to process workspace_data for workspace " + std::to_string(workspaceId),
                                 {.function = "_processWorkspaceKeys", .error = LogError(e)});
            }
        }
    } catch (const std::exception& e) {
        logger().warning("Failed to process workspace_keys",
                         {.function = "_processWorkspaceKeys", .error = LogError(e)});
    }
}

// The single-workspace form of the answer holds one bare "workspace_data" text with no id beside
// it, so the caller has to supply the workspace it belongs to.
void WorkspaceApiService::processWorkspaceData(const std::string& token, const api::Json& body,
                                               std::int64_t workspaceId) const {
    try {
        const api::Json& source = payloadOf(body);
        auto data = api::optionalText(source, "workspace_data");
        if (!data || data->empty()) return;
        const std::int64_t userId = currentUserId();
        if (userId == 0) {
            logger().warning("Cannot process workspace_data: no current user", {.function = "_processWorkspaceData"});
            return;
        }
        if (!hooks_.processWorkspaceData) throw std::runtime_error("no transport key service");
        hooks_.processWorkspaceData(token, *data, userId, workspaceId);
    } catch (const std::exception& e) {
        logger().warning("Failed to process workspace_data",
                         {.function = "_processWorkspaceData", .error = LogError(e)});
    }
}

Future<BackendOutcome<ListWorkspacesResponse>> WorkspaceApiService::listWorkspaces(const std::string& token,
                                                                                   std::optional<std::int64_t> orgId) {
    const std::string path = orgId ? AppApiEndpoints::getWorkspacesOfOrg(*orgId) : AppApiEndpoints::workspaces;
    return runBackendCall<ListWorkspacesResponse>(client_->get(path, headersWithSecretHash(token)),
                                                  workspaceCall("Failed to list workspaces"),
                                                  [this, token](const api::Json& body) {
                                                      // The keys are handed on before the list is parsed,
                                                      // so they reach the hook even when fromJson then
                                                      // throws.
                                                      processWorkspaceKeys(token, body);
                                                      return ListWorkspacesResponse::fromJson(body);
                                                  });
}

Future<BackendOutcome<CreateWorkspaceResponse>> WorkspaceApiService::createWorkspace(
    const std::string& token, const CreateWorkspaceRequest& request) {
    return runBackendCall<CreateWorkspaceResponse>(
        client_->post(AppApiEndpoints::workspaces, wire(request.toJson()), headersWithSecretHash(token)),
        workspaceCall("Failed to create workspace", 201), [this, token](const api::Json& body) {
            // Here parsing comes first, because the id of the new workspace is known only from the
            // answer and the key data has to be filed under it.
            auto response = CreateWorkspaceResponse::fromJson(body);
            processWorkspaceData(token, body, response.data.id);
            return response;
        });
}

// Success is status 204, which has no body; the success check on the body is therefore off and the
// parser ignores its argument.
Future<BackendOutcome<bool>> WorkspaceApiService::deleteWorkspace(const std::string& token, std::int64_t workspaceId) {
    return runBackendCall<bool>(client_->delete_(AppApiEndpoints::getWorkspace(workspaceId), bearerOptions(token)),
                                workspaceCall("Failed to delete workspace", 204, false),
                                [](const api::Json&) { return true; });
}

Future<BackendOutcome<GetWorkspaceResponse>> WorkspaceApiService::getWorkspace(const std::string& token,
                                                                               std::int64_t workspaceId) {
    return runBackendCall<GetWorkspaceResponse>(
        client_->get(AppApiEndpoints::getWorkspace(workspaceId), headersWithSecretHash(token)),
        workspaceCall("Failed to get workspace details"), [this, token, workspaceId](const api::Json& body) {
            // The id asked for is already known, so the key data can be handed on before the
            // answer is parsed.
            processWorkspaceData(token, body, workspaceId);
            return GetWorkspaceResponse::fromJson(body);
        });
}

Future<BackendOutcome<UpdateWorkspaceResponse>> WorkspaceApiService::updateWorkspace(
    const std::string& token, std::int64_t workspaceId, const UpdateWorkspaceRequest& request) {
    // No key data is taken from this answer, so it goes out without the secret hash and fromJson
    // serves directly as the parser.
    return runBackendCall<UpdateWorkspaceResponse>(
        client_->patch(AppApiEndpoints::getWorkspace(workspaceId), wire(request.toJson()), bearerOptions(token)),
        workspaceCall("Failed to update workspace"), &UpdateWorkspaceResponse::fromJson);
}

Future<BackendOutcome<GetWorkspaceMembersResponse>> WorkspaceApiService::getWorkspaceMembers(const std::string& token,
                                                                                             std::int64_t workspaceId) {
    return runBackendCall<GetWorkspaceMembersResponse>(
        client_->get(AppApiEndpoints::workspaceMembers(workspaceId), bearerOptions(token)),
        workspaceCall("Failed to get workspace members"), &GetWorkspaceMembersResponse::fromJson);
}

Future<BackendOutcome<bool>> WorkspaceApiService::addWorkspaceMember(const std::string& token, std::int64_t workspaceId,
                                                                     const AddWorkspaceMemberRequest& request) {
    BackendCallSpec spec = workspaceCall("Failed to add workspace member", 201, false);
    // Both 201 and 204 count as done, and since the latter has no body, the result is simply true.
    spec.alsoSuccessStatus = 204;
    return runBackendCall<bool>(
        client_->post(AppApiEndpoints::workspaceMembers(workspaceId), wire(request.toJson()), bearerOptions(token)),
        spec, [](const api::Json&) { return true; });
}

Future<BackendOutcome<bool>> WorkspaceApiService::removeWorkspaceMember(const std::string& token,
                                                                        std::int64_t workspaceId, std::int64_t userId) {
    // Removing a member uses the same address as changing the role; DELETE instead of PATCH makes
    // the difference.
    return runBackendCall<bool>(
        client_->delete_(AppApiEndpoints::updateWorkspaceMemberRole(workspaceId, userId), bearerOptions(token)),
        workspaceCall("Failed to remove workspace member", 204, false), [](const api::Json&) { return true; });
}

Future<BackendOutcome<bool>> WorkspaceApiService::updateWorkspaceMemberRole(
    const std::string& token, std::int64_t workspaceId, std::int64_t userId,
    const UpdateWorkspaceMemberRoleRequest& request) {
    return runBackendCall<bool>(client_->patch(AppApiEndpoints::updateWorkspaceMemberRole(workspaceId, userId),
                                               wire(request.toJson()), bearerOptions(token)),
                                workspaceCall("Failed to update workspace member role", 204, false),
                                [](const api::Json&) { return true; });
}

Future<std::optional<EncryptionStatusResponse>> WorkspaceApiService::getEncryptionStatus(const std::string& token,
                                                                                         std::int64_t workspaceId) {
    return client_->get(AppApiEndpoints::encryptionStatus(workspaceId), bearerOptions(token))
        .then([](const BackendResult& result) -> std::optional<EncryptionStatusResponse> {
            try {
                if (!result) throw std::runtime_error(result.error().message);
                // A status other than 200 or an empty body gives no value without a log entry; the
                // failures caught below are logged.
                if (result->statusCode != 200 || result->body.empty()) return std::nullopt;
                const api::Json body = answerBody(*result);
                api::requireObject(body, "encryption status answer");
                auto data = body.find("data");
                // Accepts the status fields either inside "data" or directly in the body. A
                // missing or null "data" selects the body, while a "data" of another type makes
                // requireObject fail and ends as no value.
                if (data == body.end() || data->is_null()) return EncryptionStatusResponse::fromJson(body);
                return EncryptionStatusResponse::fromJson(api::requireObject(*data, "\"data\""));
            } catch (const std::exception& e) {
                logger().warning("Failed to get encryption status",
                                 {.function = "getEncryptionStatus", .error = LogError(e)});
                return std::nullopt;
            }
        });
}

Future<BackendOutcome<api::Json>> WorkspaceApiService::fetchHierarchyInternal(const std::string& token,
                                                                              std::int64_t workspaceId) {
    RequestOptions options = bearerOptions(token);
    // The hash is mandatory for this endpoint. Without it no request is sent, and the caller gets
    // a future that already holds a ServerException with the reason.
    try {
        if (!hooks_.clientSecretHash) throw std::runtime_error("Client secret is not available");
        options.headers.set("X-Client-Secret-Hash", hooks_.clientSecretHash());
    } catch (const std::exception& e) {
        return makeReadyFuture(BackendOutcome<api::Json>(std::unexpected(ServerException(e.what()))));
    }
    return client_->get(AppApiEndpoints::collectionsHierarchy, options, {{"workspace_id", std::to_string(workspaceId)}})
        .then([](const BackendResult& result) -> BackendOutcome<api::Json> {
            if (!result)
                return std::unexpected(exceptionFromFailure(result.error(), "Failed to fetch workspace hierarchy"));
            // The status code is not tested at this point: an answer that arrived counts as a
            // result as long as its body is a JSON object.
            api::Json body = answerBody(*result);
            if (!body.is_object()) return std::unexpected(ServerException("Hierarchy answer is not a JSON object"));
            return body;
        });
}

Future<BackendOutcome<api::Json>> WorkspaceApiService::fetchHierarchyResponse(const std::string& token,
                                                                              std::int64_t workspaceId) {
    auto& tables = hierarchy();
    std::lock_guard lock(tables.mutex);
    // Looks first for a fresh answer, then for a pending fetch to join, and starts a request only
    // when both are missing. The lookups and the entry in inFlight happen under one lock, so two
    // callers cannot both find nothing and each send a request.
    if (auto hit = tables.cache.find(workspaceId);
        hit != tables.cache.end() && tables.now() - hit->second.fetchedAt < kHierarchyFreshFor) {
        return makeReadyFuture(BackendOutcome<api::Json>(hit->second.answer));
    }
    if (auto pending = tables.inFlight.find(workspaceId); pending != tables.inFlight.end()) return pending->second;
    auto fetch =
        fetchHierarchyInternal(token, workspaceId).then([workspaceId](const BackendOutcome<api::Json>& outcome) {
            auto& t = hierarchy();
            std::lock_guard inner(t.mutex);
            // Only a good answer is stored. The pending entry goes in either case, so after a
            // failure the next call sends a new request instead of meeting the old error again.
            if (outcome) t.cache[workspaceId] = {*outcome, t.now()};
            t.inFlight.erase(workspaceId);
            return outcome;
        });
    tables.inFlight[workspaceId] = fetch;
    return fetch;
}

Future<std::optional<std::string>> WorkspaceApiService::fetchWorkspaceData(const std::string& token,
                                                                           std::int64_t workspaceId) {
    return fetchHierarchyResponse(token, workspaceId)
        .then([](const BackendOutcome<api::Json>& outcome) -> std::optional<std::string> {
            try {
                // The error is thrown on purpose so that a failed fetch and a malformed field
                // share the one catch that logs and returns no value.
                if (!outcome) throw std::runtime_error(outcome.error().toString());
                return api::optionalText(*outcome, "workspace_data");
            } catch (const std::exception& e) {
                logger().warning("Failed to fetch workspace_data",
                                 {.function = "fetchWorkspaceData", .error = LogError(e)});
                return std::nullopt;
            }
        });
}

void WorkspaceApiService::clearHierarchyCache() {
    auto& tables = hierarchy();
    std::lock_guard lock(tables.mutex);
    tables.cache.clear();
    tables.inFlight.clear();
}

void WorkspaceApiService::setClock(Clock clock) {
    auto& tables = hierarchy();
    std::lock_guard lock(tables.mutex);
    tables.clock = std::move(clock);
}

}  // namespace tolvo
