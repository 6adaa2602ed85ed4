/*
 * Stores request nodes, settling their sync state on each write, and takes a send from its reads
 * to its recorded response. prepareExecution gathers inherited auth, effective settings and the
 * environment's variables into one PreparedExecution, and send hands that to the data source
 * without reading auth or settings again. When a response is recorded, the secrets the send held
 * are collected first and go to the history with the request; the tabs and the node get the file
 * path afterwards. The history and collection repositories work on the same database getter as
 * this class, and so do the settings unless the caller passes its own.
 */
#include "repository/requests/request_repository.h"

#include <algorithm>
#include <set>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "core/mcp/security/sensitive_data_redactor.h"
#include "core/required.h"
#include "model/json_read.h"
#include "model/text_case.h"
#include "repository/common/sql_row.h"
#include "repository/requests/request_snapshot_comparison.h"

namespace tolvo {

namespace {

// A missing row, an SQL NULL and an empty text are all read as "{}"; any other text is left for
// fromJson to accept or refuse.
RequestData parseRequest(const std::optional<std::string>& text) {
    return RequestData::fromJson(text && !text->empty() ? *text : std::string("{}"));
}

// persistToNode writes both fields in one update, so a node does not end up with the status of one
// decision and the operation of another.
struct SyncDecision {
    std::string status;
    std::string operation;
};

SyncDecision decide(const db::Node& row, const std::string& json) {
    // A node without a parent becomes local with nothing pending, whatever its sync columns held
    // before.
    if (!row.parentId) return {"local", "none"};
    const bool matches =
        row.lastSyncedSnapshot && RequestSnapshotComparison::matchesSnapshot(json, *row.lastSyncedSnapshot);
    // Follows an edit in both directions. If the snapshot holds GET and the user saves POST, a
    // synced node becomes pending_push with update; saving GET again matches and takes it back to
    // synced with none. A synced node without a snapshot cannot match, so its first write makes it
    // pending.
    if (row.syncStatus == "synced")
        return matches ? SyncDecision{"synced", "none"} : SyncDecision{"pending_push", "update"};
    if (row.syncStatus == "pending_push" && row.pendingSyncOperation == "update" && matches) return {"synced", "none"};
    // Other states stay as they are even when the content matches: the comparison covers the
    // request JSON alone, so it cannot settle a different pending operation.
    return {row.syncStatus, row.pendingSyncOperation};
}

// The enabled variables of a node's stored variable rows.
std::map<std::string, std::string> variablesOf(const std::string& variablesData) {
    // A throwaway RequestData carries the text, so the rows of folders and collections go through
    // the same parser as a request's own.
    RequestData rows;
    rows.variablesData = variablesData;
    return rows.parsedVariables();
}

// The names of the variable rows of `variablesData` marked secret ("isSecret", or the type "secret").
std::set<std::string> secretVariableKeys(const std::string& variablesData) {
    std::set<std::string> keys;
    if (variablesData.empty() || variablesData == "[]") return keys;
    const auto rows = common::parseJson<common::OrderedJson>(variablesData, false);
    if (!rows.is_array()) return keys;
    for (const auto& row : rows) {
        if (!row.is_object()) continue;
        const auto key = row.find("key");
        if (key == row.end() || !key->is_string() || key->get<std::string>().empty()) continue;
        const auto flag = row.find("isSecret");
        // The number 1 counts as well as true. A text such as "true" does not, though the row's
        // type can still mark it.
        const bool flagged = flag != row.end() && ((flag->is_boolean() && flag->get<bool>()) ||
                                                   (flag->is_number() && flag->get<double>() == 1));
        const auto type = row.find("type");
        const bool typed =
            type != row.end() && type->is_string() && common::asciiLower(type->get<std::string>()) == "secret";
        // The row's enabled state is not looked at, so a disabled secret row still marks its name.
        if (flagged || typed) keys.insert(key->get<std::string>());
    }
    return keys;
}

// A text that is one "{{name}}" and nothing else.
bool isSingleReference(const std::string& text) {
    // The size test demands at least one character between the braces. "{{host}}" passes, as its
    // first "}}" is at 6, which is 8 - 2; "{{a}}{{b}}" fails, because a second "{{" is found after
    // the opening one.
    return text.size() > 4 && text.starts_with("{{") && text.ends_with("}}") &&
           text.find("{{", 2) == std::string::npos && text.find("}}") == text.size() - 2;
}

// Ignores ASCII case and the spaces or tabs around the word: for " Secret", b is 1 and the last
// character is at 6, so substr takes 6 characters, "secret". A blank type has no first character
// and is not secret.
bool isSecretType(std::string type) {
    type = common::asciiLower(type);
    const auto b = type.find_first_not_of(" \t");
    return b != std::string::npos && type.substr(b, type.find_last_not_of(" \t") - b + 1) == "secret";
}

CollectionRepositoryOptions withClock(CollectionRepositoryOptions options, const Clock* clock) {
    if (!options.clock) options.clock = clock;
    return options;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here.
// settings_, history_ and collections_ are built from database_ and clock_, so those two must stay
// declared before them.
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
    // There is no condition on deleted_at, so a node marked deleted still gives its request.
    const auto result = database_()->database().query("SELECT request_json FROM nodes WHERE id = ?", {nodeId});
    return parseRequest(result.empty() ? std::nullopt : sqlText(result.rows.front().front()));
}

RequestData RequestRepository::getHistoryRequestData(std::int64_t historyId) {
    const auto result =
        database_()->database().query("SELECT request_data FROM response_history WHERE id = ?", {historyId});
    return parseRequest(result.empty() ? std::nullopt : sqlText(result.rows.front().front()));
}

std::vector<std::pair<std::int64_t, std::string>> RequestRepository::storeRenewedOAuth2Token(
    const std::string& replacedRefreshToken, const Auth& renewed) {
    std::vector<std::pair<std::int64_t, std::string>> changed;
    // An empty token would equal the field of any OAuth 2 auth that has no refresh token, and the
    // renewed token would be spread over all of those.
    if (replacedRefreshToken.empty()) return changed;
    // Takes over the three token fields alone, so the rest of the auth stays as that node stored
    // it.
    const auto withToken = [&](Auth auth) {
        auth.oauth2AccessToken = renewed.oauth2AccessToken;
        auth.oauth2RefreshToken = renewed.oauth2RefreshToken;
        auth.oauth2TokenExpiresAt = renewed.oauth2TokenExpiresAt;
        return auth;
    };
    const auto holdsIt = [&](const Auth& auth) {
        return auth.type == AuthType::oauth2 && auth.oauth2RefreshToken == replacedRefreshToken;
    };
    // instr is a coarse filter on the raw text: it also finds the token in a body or a header.
    // holdsIt decides on the parsed auth. The token is bound twice, once for each placeholder.
    const auto rows = database_()->nodes().select(
        {.where = "deleted_at IS NULL AND (instr(request_json, ?) > 0 OR instr(auth_data, ?) > 0)",
         .params = {replacedRefreshToken, replacedRefreshToken}});
    for (const auto& row : rows) {
        // The try is inside the loop so that one failing row does not keep the token from the
        // rest. A row is added to `changed` after its write, so a failed write is not reported.
        try {
            if (row.type == "request" && row.requestJson) {
                RequestData request = RequestData::fromJson(*row.requestJson);
                if (!holdsIt(request.auth)) continue;
                request.auth = withToken(request.auth);
                // Goes through the same write as an edit, so a synced request whose snapshot holds
                // the old token becomes pending_push.
                persistToNode(row.id, request);
                changed.emplace_back(row.id, row.type);
            } else if (row.type != "request" && row.authData) {
                const Json stored = common::parseJson<Json>(*row.authData, false);
                if (!stored.is_object()) continue;
                const Auth auth = Auth::fromMap(stored);
                if (!holdsIt(auth)) continue;
                collections_.updateNodeAuth(row.id, json_read::dump(withToken(auth).toMap()));
                changed.emplace_back(row.id, row.type);
            }
        } catch (const std::exception&) {
            // A row that cannot be read keeps what it has.
        }
    }
    return changed;
}

void RequestRepository::persistToNode(std::int64_t nodeId, const RequestData& request) {
    // One handle serves the whole transaction, so its statements go to the same workspace even if
    // the getter would give another one meanwhile.
    auto db = database_();
    const std::string json = request.toJson();
    const auto at = now();
    db->transaction([&] {
        // Read inside the transaction, so that the decision rests on the very sync columns it
        // replaces; with an earlier read, a status written in between would be lost. Nodes marked
        // deleted are found and written too.
        const auto row = db->getNodeIncludingDeleted(nodeId);
        if (!row) return;
        const auto decision = decide(*row, json);
        db::NodesCompanion c;
        c.requestJson = std::optional<std::string>(json);
        c.syncStatus = decision.status;
        c.pendingSyncOperation = decision.operation;
        c.updatedAt = at;
        db->nodes().update(c, "id = ?", {nodeId});
        // Tabs keep their own copy of the method, in upper case: "get" is stored as "GET".
        db->database().execute("UPDATE tab_entry SET method = ? WHERE source_id = ?",
                               {common::asciiUpper(request.method), nodeId});
    });
}

db::WatchSubscription RequestRepository::watchPersistedRequest(std::int64_t nodeId,
                                                               std::function<void(const RequestData&)> onRequest,
                                                               std::function<void(const std::exception&)> onError) {
    // The outer optional is empty until something was delivered; the inner one is empty for an SQL
    // NULL. With a single level, a first NULL would look like no change and go unreported. The
    // shared pointer lets the copies of the callback see the same state.
    auto last = std::make_shared<std::optional<std::optional<std::string>>>();
    return database_()->database().watch(
        "SELECT request_json FROM nodes WHERE id = ?", {nodeId}, {"nodes"},
        [last, onRequest = std::move(onRequest), onError = std::move(onError)](const db::ResultSet& result) {
            // `last` is kept when the row vanishes, so a row that returns with the same text is
            // not reported again.
            if (result.empty()) return;
            auto text = sqlText(result.rows.front().front());
            // The watch is on the whole table, so writes to other nodes, or to this node's other
            // columns such as its response path, can also bring the callback here.
            if (*last && **last == text) return;
            *last = text;
            // `last` is already set, so an unreadable text is reported once and not again after
            // later writes. Exceptions thrown by onRequest itself also end up in onError, or are
            // dropped without one.
            try {
                onRequest(parseRequest(text));
            } catch (const std::exception& e) {
                if (onError) onError(e);
            }
        });
}

std::filesystem::path RequestRepository::saveRequestResponse(const RecordedResponse& recorded) {
    if (!recorded.nodeId) return history_.saveResponseFileOnly(recorded.response, recorded.extras);
    // Must come before the two path updates, which need the path it returns. If it throws, the
    // tabs and the node keep the path they had.
    const auto path = history_.saveResponseWithHistory(
        HistoryEntryInput{
            .collectionNodeId = *recorded.nodeId,
            .workspaceId = recorded.workspaceId,
            .request = recorded.request,
            .requestName = recorded.requestName,
            .breadcrumbPath = recorded.breadcrumbPath,
            .environmentId = recorded.environmentId,
            .sentUrl = recorded.sentUrl,
            .secrets = runSecrets(recorded.request, recorded.nodeId, recorded.environmentId, recorded.sessionValues)},
        recorded.response, recorded.extras);
    updateResponseFilePath(*recorded.nodeId, path.string());
    updateNodeResponseFilePath(*recorded.nodeId, path.string());
    return path;
}

// Environment values are listed as stored, the others as resolveSendText gives them, so
// `environment` and `scoped` must be complete before the first of those calls. Duplicates are not
// removed: a value held by a secret variable and used in a header is listed twice, possibly under
// two labels.
std::vector<RunSecret> RequestRepository::runSecrets(const RequestData& request, std::optional<std::int64_t> nodeId,
                                                     std::optional<std::int64_t> environmentId,
                                                     const ExtraVariables& sessionValues) {
    std::vector<RunSecret> secrets;
    std::vector<EnvironmentValue> environment;
    ExtraVariables scoped;  // the collection's, the folders' and the request's, the inner over the outer
    // Names whose value every screen and tool masks: secret rows of any scope, names that read as
    // secrets ("apiKey", "password").
    std::set<std::string> secretNames;
    const auto noteSecretRows = [&](const std::string& variablesData) {
        for (auto& key : secretVariableKeys(variablesData)) secretNames.insert(key);
    };
    try {
        auto db = database_();
        // Zero and negative ids, such as the -1 that stands for no environment, are not looked up.
        if (environmentId && *environmentId > 0) {
            const auto rows = db->environmentVariables().select({.where = "environment_id = ? AND deleted_at IS NULL",
                                                                 .params = {*environmentId},
                                                                 .orderBy = {},
                                                                 .limit = {}});
            for (const auto& row : rows) {
                const auto key = row.variableKey.value_or("");
                if (key.empty()) continue;
                // Plain rows are collected too, since a credential or a header may refer to them
                // and has to be resolved.
                environment.push_back(EnvironmentValue{.variableKey = key,
                                                       .initialValue = row.initialValue.value_or(""),
                                                       .currentValue = row.currentValue.value_or("")});
                // Either the type or the name is enough, so a row named like a secret counts even
                // when its type is plain.
                if (!isSecretType(row.type.value_or("")) &&
                    !mcp::McpSensitiveDataRedactor::isVariableNameSensitive(key))
                    continue;
                // Lists both values, so the result does not depend on which of the two the
                // resolver picks.
                for (const auto& value : {row.currentValue, row.initialValue})
                    if (value && !value->empty()) secrets.push_back({.value = *value, .shownAs = "{{" + key + "}}"});
            }
        }
        if (nodeId) {
            auto chain = collections_.getAncestorIdsDirect(*nodeId);
            // Puts the outermost node first, so that later assignments let the inner ones win:
            // with `host` as "a" on the collection and "b" on a folder, `scoped` ends with "b".
            std::reverse(chain.begin(), chain.end());
            for (const auto id : chain) {
                const auto node = db->getNodeIncludingDeleted(id);
                if (!node) continue;
                for (auto& [k, v] : variablesOf(node->variablesData)) scoped[k] = std::move(v);
                // Names add up over the scopes, so one marked secret on the collection stays
                // secret when a folder replaces its value with a plain row.
                noteSecretRows(node->variablesData);
            }
        }
    } catch (const std::exception&) {
        // What cannot be read is not known to be secret here; the names still mask it for agents.
    }
    // Laid over the stored scopes, because the request in hand may differ from the saved one.
    // Session values follow and win over both: "a" on a folder, "b" in the request and "c" in the
    // session give "c".
    for (const auto& [k, v] : request.parsedVariables()) scoped[k] = v;
    noteSecretRows(request.variablesData);
    for (const auto& [k, v] : sessionValues) scoped[k] = v;
    // Works on a copy, so the caller's request keeps its inherit type. Without a node there is
    // nothing to inherit from and the auth stays as it is.
    Auth auth = request.auth;
    if (nodeId && auth.type == AuthType::inheritFromParent) auth = collections_.resolveInheritedAuth(auth, *nodeId);
    const EnvironmentVariableResolver resolver(std::move(environment));
    for (const auto& [name, raw] : scoped) {
        if (!secretNames.contains(name) && !mcp::McpSensitiveDataRedactor::isVariableNameSensitive(name)) continue;
        // The text that was sent is what has to be masked: a `key` of "{{prefix}}-9" with `prefix`
        // as "ab" is listed as "ab-9" and shown as "{{key}}".
        const auto value = resolveSendText(raw, resolver, scoped);
        if (!value.empty()) secrets.push_back({.value = value, .shownAs = "{{" + name + "}}"});
    }
    for (const auto& credential : credentialsOf(auth)) {
        const auto value = resolveSendText(credential, resolver, scoped);
        if (value.empty()) continue;
        // A credential that is just "{{token}}" keeps that as its label, so a reader sees which
        // variable was used. Anything else, such as "abc-{{id}}", would show part of the secret
        // and becomes "[REDACTED]".
        secrets.push_back({.value = value, .shownAs = isSingleReference(credential) ? credential : "[REDACTED]"});
    }
    // The values of headers named as secrets ("X-Api-Key", "Authorization").
    for (const auto& header : request.headers) {
        // Here the header's name decides, not the value or the variables in it.
        if (!header.active || !mcp::McpSensitiveDataRedactor::isHeaderSensitive(header.key)) continue;
        const auto value = resolveSendText(header.value, resolver, scoped);
        if (value.empty()) continue;
        secrets.push_back({.value = value, .shownAs = isSingleReference(header.value) ? header.value : "[REDACTED]"});
    }
    return secrets;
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

// An unknown node and a node without a stored path both give nullopt; isNodeIdExists tells them
// apart.
std::optional<std::string> RequestRepository::getLastResponseFilePath(std::int64_t nodeId) {
    const auto result =
        database_()->database().query("SELECT last_response_file_path FROM nodes WHERE id = ?", {nodeId});
    if (result.empty()) return std::nullopt;
    return sqlText(result.rows.front().front());
}

bool RequestRepository::isNodeIdExists(std::int64_t nodeId) {
    // Tests the id alone, so nodes marked deleted count as existing.
    return database_()->nodes().count({.where = "id = ?", .params = {nodeId}}) > 0;
}

Result<ResponseWithMetrics> RequestRepository::execute(const RequestExecution& execution) {
    // Checked before the reads, so that no database work is done for a send that cannot happen.
    // send checks again because it can be called on its own.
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
    // Takes the request, the cancel token and the extra variables out of `execution`; its ids are
    // not moved and are still read below.
    PreparedExecution prepared{.request = std::move(execution.request),
                               .cancel = std::move(execution.cancel),
                               .extraVariables = std::move(execution.extraVariables),
                               .settings = std::move(reads.settings),
                               .context = {.workspaceId = execution.workspaceId}};
    // If `reads` holds no auth for an inheriting request, it gets a default Auth and not the
    // unresolved inherit type.
    if (execution.nodeId && prepared.request.auth.type == AuthType::inheritFromParent)
        prepared.request.auth = reads.inheritedAuth.value_or(Auth{});
    // -1 leaves the context's environment at its default. This must precede loadEnvResolver, which
    // takes the id from the context.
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
    // Holds `execution` by reference, so it has to run before this method returns. prepared takes
    // its arguments by value and works on a copy.
    const auto read = [&] { return prepared(execution, readForExecution(execution)); };
    // Each read is a statement of its own; made from the worker they need no hand-over each. Without
    // an open workspace every read reports its own failure and falls back, as it does alone.
    std::shared_ptr<WorkspaceDatabase> db;
    // Covers the getter alone; an exception from the reads themselves is not caught here.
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
    // Values of a repeated name are collected in order: two Set-Cookie entries "a" and "b" become
    // one list of "a" and "b".
    for (const auto& [name, value] : response.response.headers.entries()) stored.headers[name].push_back(value);
    stored.durationMs = response.durationMs;
    stored.sizeKb = response.sizeKb;
    stored.bodyTruncated = response.response.bodyTruncated;
    stored.failure = response.failure;
    // A failed send keeps its status, headers, times and failure record but gets no body.
    if (response.failure) return stored;
    if (response.bodyIsJson) {
        // bodyIsJson does not prove that the text parses: a body cut off at {"a":1 does not. The
        // raw text is then kept, so what was received is not lost.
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
