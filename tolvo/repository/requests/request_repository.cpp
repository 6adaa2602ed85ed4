#include "repository/requests/request_repository.h"

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "core/required.h"
#include "model/text_case.h"
#include "repository/common/sql_row.h"
#include "repository/requests/request_snapshot_comparison.h"

namespace tolvo {

namespace {

RequestData parseRequest(const std::optional<std::string>& text) {
    return RequestData::fromJson(text && !text->empty() ? *text : std::string("{}"));
}

struct SyncDecision {
    std::string status;
    std::string operation;
};

SyncDecision decide(const db::Node& row, const std::string& json) {
    if (!row.parentId) return {"local", "none"};
    const bool matches =
        row.lastSyncedSnapshot && RequestSnapshotComparison::matchesSnapshot(json, *row.lastSyncedSnapshot);
    if (row.syncStatus == "synced")
        return matches ? SyncDecision{"synced", "none"} : SyncDecision{"pending_push", "update"};
    if (row.syncStatus == "pending_push" && row.pendingSyncOperation == "update" && matches) return {"synced", "none"};
    return {row.syncStatus, row.pendingSyncOperation};
}

CollectionRepositoryOptions withClock(CollectionRepositoryOptions options, const Clock* clock) {
    if (!options.clock) options.clock = clock;
    return options;
}

}  // namespace

RequestRepository::RequestRepository(WorkspaceDatabaseGetter database, Options options)
    : database_(std::move(database)),
      dataSource_(std::move(options.dataSource)),
      clock_(&required(options.clock, "RequestRepository: clock")),
      settings_(options.settings ? options.settings
                                 : std::make_shared<RequestSettingsRepository>(database_.getter(), nullptr, clock_)),
      history_(database_.getter(), options.files, clock_),
      collections_(database_.getter(), withClock(std::move(options.collections), clock_)) {}

db::DateTime RequestRepository::now() const {
    return db::DateTime::fromTimePoint(clock_->now());
}

RequestData RequestRepository::getPersisted(std::int64_t nodeId) {
    const auto result = database_()->database().query("SELECT request_json FROM nodes WHERE id = ?", {nodeId});
    return parseRequest(result.empty() ? std::nullopt : sqlText(result.rows.front().front()));
}

RequestData RequestRepository::getHistoryRequestData(std::int64_t historyId) {
    const auto result =
        database_()->database().query("SELECT request_data FROM response_history WHERE id = ?", {historyId});
    return parseRequest(result.empty() ? std::nullopt : sqlText(result.rows.front().front()));
}

void RequestRepository::persistToNode(std::int64_t nodeId, const RequestData& request) {
    auto db = database_();
    const std::string json = request.toJson();
    const auto at = now();
    db->transaction([&] {
        const auto row = db->getNodeIncludingDeleted(nodeId);
        if (!row) return;
        const auto decision = decide(*row, json);
        db::NodesCompanion c;
        c.requestJson = std::optional<std::string>(json);
        c.syncStatus = decision.status;
        c.pendingSyncOperation = decision.operation;
        c.updatedAt = at;
        db->nodes().update(c, "id = ?", {nodeId});
        db->database().execute("UPDATE tab_entry SET method = ? WHERE source_id = ?",
                               {common::asciiUpper(request.method), nodeId});
    });
}

db::WatchSubscription RequestRepository::watchPersistedRequest(std::int64_t nodeId,
                                                               std::function<void(const RequestData&)> onRequest,
                                                               std::function<void(const std::exception&)> onError) {
    auto last = std::make_shared<std::optional<std::optional<std::string>>>();
    return database_()->database().watch(
        "SELECT request_json FROM nodes WHERE id = ?", {nodeId}, {"nodes"},
        [last, onRequest = std::move(onRequest), onError = std::move(onError)](const db::ResultSet& result) {
            if (result.empty()) return;
            auto text = sqlText(result.rows.front().front());
            if (*last && **last == text) return;
            *last = text;
            try {
                onRequest(parseRequest(text));
            } catch (const std::exception& e) {
                if (onError) onError(e);
            }
        });
}

std::filesystem::path RequestRepository::saveRequestResponse(const RecordedResponse& recorded) {
    if (!recorded.nodeId) return history_.saveResponseFileOnly(recorded.response, recorded.extras);
    const auto path = history_.saveResponseWithHistory(HistoryEntryInput{.collectionNodeId = *recorded.nodeId,
                                                                         .workspaceId = recorded.workspaceId,
                                                                         .request = recorded.request,
                                                                         .requestName = recorded.requestName,
                                                                         .breadcrumbPath = recorded.breadcrumbPath,
                                                                         .environmentId = recorded.environmentId,
                                                                         .sentUrl = recorded.sentUrl},
                                                       recorded.response, recorded.extras);
    updateResponseFilePath(*recorded.nodeId, path.string());
    updateNodeResponseFilePath(*recorded.nodeId, path.string());
    return path;
}

void RequestRepository::updateResponseFilePath(std::int64_t nodeId, const std::string& path) {
    database_()->database().execute("UPDATE tab_entry SET response_file_path = ? WHERE source_id = ?", {path, nodeId});
}

void RequestRepository::updateNodeResponseFilePath(std::int64_t nodeId, const std::optional<std::string>& path) {
    db::NodesCompanion c;
    c.lastResponseFilePath = path;
    c.updatedAt = now();
    database_()->nodes().update(c, "id = ?", {nodeId});
}

std::optional<std::string> RequestRepository::getLastResponseFilePath(std::int64_t nodeId) {
    const auto result =
        database_()->database().query("SELECT last_response_file_path FROM nodes WHERE id = ?", {nodeId});
    if (result.empty()) return std::nullopt;
    return sqlText(result.rows.front().front());
}

bool RequestRepository::isNodeIdExists(std::int64_t nodeId) {
    return database_()->nodes().count({.where = "id = ?", .params = {nodeId}}) > 0;
}

Result<ResponseWithMetrics> RequestRepository::execute(const RequestExecution& execution) {
    if (!dataSource_) return fail("no_data_source", "No HTTP data source is configured for sending requests.");
    return send(prepareExecution(execution));
}

ExecutionReads RequestRepository::readForExecution(const RequestExecution& execution) {
    ExecutionReads reads;
    if (execution.nodeId && execution.request.auth.type == AuthType::inheritFromParent)
        reads.inheritedAuth = collections_.resolveInheritedAuth(execution.request.auth, *execution.nodeId);
    reads.settings = effectiveSettingsFor(execution.nodeId, execution.workspaceId, execution.ephemeralSourceId);
    return reads;
}

PreparedExecution RequestRepository::prepared(RequestExecution execution, ExecutionReads reads) {
    PreparedExecution prepared{.request = std::move(execution.request),
                               .cancel = std::move(execution.cancel),
                               .extraVariables = std::move(execution.extraVariables),
                               .settings = std::move(reads.settings),
                               .context = {.workspaceId = execution.workspaceId}};
    if (execution.nodeId && prepared.request.auth.type == AuthType::inheritFromParent)
        prepared.request.auth = reads.inheritedAuth.value_or(Auth{});
    if (execution.activeEnvironmentId != -1) prepared.context.activeEnvironmentId = execution.activeEnvironmentId;
    if (dataSource_) prepared.environment = dataSource_->loadEnvResolver(prepared.context.activeEnvironmentId);
    return prepared;
}

PreparedExecution RequestRepository::prepareExecution(const RequestExecution& execution) {
    // A request outside the tree inherits nothing: with its settings resolved before, it needs no
    // visit to the database worker at all.
    if (!execution.nodeId)
        if (auto settings = settings_->cachedEffectiveSettings(
                {.workspaceId = execution.workspaceId, .ephemeralSourceId = execution.ephemeralSourceId}))
            return prepared(execution, ExecutionReads{.settings = std::move(*settings)});
    const auto read = [&] { return prepared(execution, readForExecution(execution)); };
    // Each read is a statement of its own; made from the worker they need no hand-over each. Without
    // an open workspace every read reports its own failure and falls back, as it does alone.
    std::shared_ptr<WorkspaceDatabase> db;
    try {
        db = database_();
    } catch (const std::exception&) {
        return read();
    }
    return db->database().run([&](db::Connection&) { return read(); });
}

Result<ResponseWithMetrics> RequestRepository::send(const PreparedExecution& prepared) {
    if (!dataSource_) return fail("no_data_source", "No HTTP data source is configured for sending requests.");
    return dataSource_->executeBlocking(prepared.request, prepared.cancel, prepared.extraVariables, prepared.settings,
                                        prepared.context, prepared.environment);
}

StoredResponse RequestRepository::storedResponseOf(const ResponseWithMetrics& response) {
    StoredResponse stored;
    stored.statusCode = response.statusCode;
    stored.statusMessage = response.statusMessage;
    for (const auto& [name, value] : response.response.headers.entries()) stored.headers[name].push_back(value);
    stored.durationMs = response.durationMs;
    stored.sizeKb = response.sizeKb;
    stored.bodyTruncated = response.response.bodyTruncated;
    stored.failure = response.failure;
    if (response.failure) return stored;
    if (response.bodyIsJson) {
        try {
            stored.body = common::parseJson<tolvo::common::OrderedJson>(response.response.body);
        } catch (const nlohmann::json::parse_error&) {
            stored.body = response.response.body;
        }
    } else if (!response.response.body.empty()) {
        stored.body = response.response.body;
    }
    return stored;
}

RequestSettingsModel RequestRepository::effectiveSettingsFor(std::optional<std::int64_t> nodeId,
                                                             std::int64_t workspaceId,
                                                             std::optional<std::int64_t> ephemeralSourceId) {
    return settings_->getEffectiveSettings(
        {.requestId = nodeId, .workspaceId = workspaceId, .ephemeralSourceId = ephemeralSourceId});
}

}  // namespace tolvo
