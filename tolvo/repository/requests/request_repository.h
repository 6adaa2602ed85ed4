#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/responses/response_file_manager.h"
#include "data/database.h"
#include "model/request_data.h"
#include "network/dio_request_data_source.h"
#include "repository/collections/collection_repository.h"
#include "repository/common/workspace_database_getter.h"
#include "repository/history/response_history_repository.h"
#include "repository/settings/request_settings_repository.h"

namespace tolvo {

// What a recorded response is saved with.
struct RecordedResponse {
    std::int64_t workspaceId = 0;
    std::optional<std::int64_t> nodeId{};  // none for a request not stored in the tree
    std::optional<std::int64_t> environmentId{};
    RequestData request{};
    std::string requestName{};
    StoredResponse response{};
    std::optional<std::string> breadcrumbPath{};
    ResponseExtras extras{};
    std::string sentUrl{};  // the URL the request went to; empty: the request's URL and params
    // Values scripts kept for the session that the send read over the stored ones.
    ExtraVariables sessionValues{};
};

// One send of a request without scripts.
struct RequestExecution {
    RequestData request{};
    CancelTokenPtr cancel{};
    std::int64_t activeEnvironmentId = -1;  // -1: none
    std::int64_t workspaceId = 0;
    std::optional<std::int64_t> nodeId{};  // a stored request: its auth may be inherited
    std::optional<std::int64_t> ephemeralSourceId{};
    ExtraVariables extraVariables{};
};

// A send without scripts with what it reads from the workspace already read: the inherited
// auth in the request, the effective settings and the active environment's variables.
struct PreparedExecution {
    RequestData request{};
    CancelTokenPtr cancel{};
    ExtraVariables extraVariables{};
    RequestSettingsModel settings{};
    ExecuteContext context{};
    EnvironmentVariableResolver environment{};
};

// What a send without scripts reads of the workspace besides the request itself and the active
// environment's variables (those come from the environments' variable cache when it holds them,
// which shows edits before they are written).
struct ExecutionReads {
    // The auth a stored request that inherits its auth gets from the nodes above it; read only for
    // such a request.
    std::optional<Auth> inheritedAuth{};
    RequestSettingsModel settings{};
};

struct RequestRepositoryOptions {
    std::shared_ptr<DioRequestDataSource> dataSource{};     // needed by `execute` only
    std::shared_ptr<RequestSettingsRepository> settings{};  // default: one of its own
    ResponseFileManager* files = nullptr;                   // required
    CollectionRepositoryOptions collections{};              // its clock defaults to `clock`
    const Clock* clock = nullptr;                           // required
};

// The saved request of a request node: reading and writing its request JSON with the sync
// decision against the last synchronised snapshot, watching it, and recording responses as a
// response file plus a history row. Operations block until their statements ran (call them
// from a worker).
class RequestRepository {
public:
    using Options = RequestRepositoryOptions;

    // Throws std::invalid_argument when the getter, file manager, clock or a collaborator of the
    // collection repository is missing.
    RequestRepository(WorkspaceDatabaseGetter database, Options options);

    // The node's request; a missing node or an empty text gives the default request.
    RequestData getPersisted(std::int64_t nodeId);
    RequestData getHistoryRequestData(std::int64_t historyId);
    // Writes the request into the node (one transaction), decides its sync state and sets the
    // method of its tabs. A missing node is left alone.
    void persistToNode(std::int64_t nodeId, const RequestData& request);
    // Calls `onRequest` (on the database worker) with the node's request now and whenever its
    // request text changes; rows that disappear are skipped. Cancel by dropping the subscription.
    [[nodiscard]] db::WatchSubscription watchPersistedRequest(std::int64_t nodeId,
                                                              std::function<void(const RequestData&)> onRequest,
                                                              std::function<void(const std::exception&)> onError = {});
    // Writes the response file, and for a stored request its history row, the path on its tabs
    // and on the node. Returns the file's path. The row's URL shows no secret of the send (see
    // runSecrets).
    std::filesystem::path saveRequestResponse(const RecordedResponse& recorded);
    // The secrets a send of `request` held: the values of the environment's secret variables
    // (each shown as its "{{name}}"), and the credentials of its auth (its own, or the one a
    // stored request inherits) with their variables resolved. Blocks (call it from a worker);
    // what cannot be read is left out.
    std::vector<RunSecret> runSecrets(const RequestData& request, std::optional<std::int64_t> nodeId,
                                      std::optional<std::int64_t> environmentId,
                                      const ExtraVariables& sessionValues = {});
    // Stores an OAuth 2 token renewed while sending in every node whose stored auth still holds
    // the refresh token it replaced (the request's own auth, or the folder's or collection's it
    // inherits): the editor shows the new token and the next send carries it, and a server that
    // takes each refresh token once is not asked with a spent one. Returns the nodes changed, by
    // id and type ("request", "folder", "collection").
    std::vector<std::pair<std::int64_t, std::string>> storeRenewedOAuth2Token(const std::string& replacedRefreshToken,
                                                                              const Auth& renewed);
    void updateResponseFilePath(std::int64_t nodeId, const std::string& path);
    void updateNodeResponseFilePath(std::int64_t nodeId, const std::optional<std::string>& path);
    std::optional<std::string> getLastResponseFilePath(std::int64_t nodeId);
    bool isNodeIdExists(std::int64_t nodeId);

    // Sends with the inherited auth of a stored request and the effective settings; transport
    // failures come back as error records inside the result. Blocks (call it from a worker).
    Result<ResponseWithMetrics> execute(const RequestExecution& execution);
    // The two halves of `execute`: the reads, made in one visit to the database worker (blocks;
    // call it from a worker or from inside a statement of the same database), and the send.
    PreparedExecution prepareExecution(const RequestExecution& execution);
    Result<ResponseWithMetrics> send(const PreparedExecution& prepared);
    // The reads of `prepareExecution`, each a statement of its own (call it from a worker, best
    // from inside a statement of the same database), and the send they prepare, with the active
    // environment's variables: `reads` must come from an execution of the same node, workspace
    // and ephemeral source, and hold the inherited auth when `execution`'s request inherits its
    // auth.
    ExecutionReads readForExecution(const RequestExecution& execution);
    PreparedExecution prepared(RequestExecution execution, ExecutionReads reads);
    // The stored form of a received response (what response files and history keep).
    static StoredResponse storedResponseOf(const ResponseWithMetrics& response);

    // The settings a send of this request uses (request, its collection, the system).
    RequestSettingsModel effectiveSettingsFor(std::optional<std::int64_t> nodeId, std::int64_t workspaceId,
                                              std::optional<std::int64_t> ephemeralSourceId = {});

    ResponseHistoryRepository& history() { return history_; }
    CollectionRepository& collections() { return collections_; }
    RequestSettingsRepository& settings() { return *settings_; }

private:
    db::DateTime now() const;

    WorkspaceDatabaseAccess database_;
    std::shared_ptr<DioRequestDataSource> dataSource_;
    const Clock* clock_;
    std::shared_ptr<RequestSettingsRepository> settings_;
    ResponseHistoryRepository history_;
    CollectionRepository collections_;
};

}  // namespace tolvo
