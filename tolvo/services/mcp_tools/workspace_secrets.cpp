/*
 * Collects the secret texts of a workspace into one flat list, so that they can be masked
 * elsewhere. workspaceSecretValues goes through the sources one after another: nodes,
 * environments, request settings, cookies and session variables. Small helpers pick the secrets
 * out of each kind of record and add them to a shared Values, which drops empty texts and keeps
 * duplicates. Each stored source is read on its own, so a failure in one costs only what that
 * source had not yet given.
 */
#include "services/mcp_tools/workspace_secrets.h"

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/secrets/secret_rules.h"
#include "core/cookies/i_cookie_repository.h"
#include "core/logging/app_logger.h"
#include "data/workspace_database.h"
#include "model/request_data.h"
#include "model/request_settings_model.h"
#include "repository/collections/collection_repository.h"
#include "repository/common/sql_row.h"
#include "services/mcp_tools/sent_secrets.h"

namespace tolvo::mcp {
namespace {

using Json = common::OrderedJson;

const AppLogger& logger() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "WorkspaceSecrets");
    return log;
}

// Empty values are dropped because an empty text occurs in every string and so cannot serve as a
// mask.
struct Values {
    std::vector<std::string> list;
    void add(const std::string& value) {
        if (!value.empty()) list.push_back(value);
    }
    void add(const std::vector<std::string>& values) {
        for (const auto& value : values) add(value);
    }
    // The pair a Basic header encodes; a password alone is no pair.
    void addPair(const std::string& user, const std::string& password) {
        // The user name may be empty: an empty user with the password "pw" still gives ":pw", the
        // text such a header would encode.
        if (!password.empty()) add(user + ":" + password);
    }
};

// Runs `part`; what fails to read is logged and left out, so that the rest still masks.
template <class F>
void reading(const char* what, F part) {
    // Values that `part` added before it threw stay in the list, since the list lives outside it.
    try {
        part();
    } catch (const std::exception& e) {
        logger().warning(std::string("Could not read the secrets of ") + what, {.error = LogError(e)});
    }
}

// Takes the fields whatever kind of auth is selected, so credentials left over from a kind the
// user switched away from are listed too. A client "app" with the secret "s1" adds "app:s1" as a
// pair.
void addAuth(Values& out, const Auth& auth) {
    out.add(credentialsOf(auth));
    out.addPair(auth.username, auth.password);
    out.addPair(auth.oauth2ClientId, auth.oauth2ClientSecret);
    out.addPair(auth.oauth2Username, auth.oauth2Password);
}

void addStoredAuth(Values& out, const std::optional<std::string>& stored) {
    if (!stored || stored->empty()) return;
    const auto map = common::parseJson<Json>(*stored, false);
    // Text that does not parse to a JSON object gives nothing, and no log entry either.
    if (!map.is_object()) return;
    try {
        addAuth(out, Auth::fromMap(map));
    } catch (const std::exception&) {
        // An auth that does not read sends nothing.
    }
}

// Works on any row type with `key` and `value`; `secret` judges the key alone, so a secret typed
// under an ordinary name is not found here.
template <class Row, class Secret>
void addRows(Values& out, const std::vector<Row>& rows, Secret secret) {
    for (const auto& row : rows)
        if (secret(row.key)) out.add(row.value);
}

void addRequest(Values& out, const RequestData& request) {
    addAuth(out, request.auth);
    out.add(urlCredentialsOf(request.url));
    addRows(out, request.headers, common::isSecretHeaderName);
    addRows(out, request.params, common::isSecretParamName);
    addRows(out, request.body.formData, common::isSecretParamName);
    addRows(out, request.body.urlEncoded, common::isSecretParamName);
    // The secret members of a JSON body and of GraphQL variables, as a send would carry them.
    for (const auto* text : {&request.body.rawContent, &request.body.graphqlVariables}) {
        // Each text is wrapped as the body of a request of its own, so that the rule for sent
        // requests picks the members and no second rule has to be kept in step with it.
        HttpRequest asSent;
        asSent.body = *text;
        out.add(secretsOfSentRequest(asSent));
    }
    out.add(secretValuesOfVariableRows(request.variablesData));
}

void addSettings(Values& out, const RequestSettingsModel& settings) {
    const auto& proxy = settings.proxyConfiguration.authentication;
    out.add(proxy.password);
    out.addPair(proxy.username, proxy.password);
    out.add(settings.securityConfiguration.clientCertificate.passphrase);
    addRows(out, settings.headerConfiguration.customHeaders, common::isSecretHeaderName);
}

}  // namespace

std::vector<std::string> secretValuesOfVariableRows(const std::string& variablesData) {
    std::vector<std::string> out;
    // Both forms of an empty list are answered before parsing, as this runs for each node of a
    // workspace.
    if (variablesData.empty() || variablesData == "[]") return out;
    const auto rows = common::parseJson<Json>(variablesData, false);
    if (!rows.is_array()) return out;
    const auto text = [](const Json& row, const char* key) {
        const auto it = row.find(key);
        return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (const auto& row : rows) {
        if (!row.is_object()) continue;
        const auto flag = row.find("isSecret");
        // The flag counts as set when it is true or the number 1; a text such as "1" does not set
        // it. An unset flag does not clear the row, since its type and name are still judged
        // below.
        const bool flagged = flag != row.end() && ((flag->is_boolean() && flag->get<bool>()) ||
                                                   (flag->is_number() && flag->get<double>() == 1));
        auto name = text(row, "key");
        // Rows may carry their name under "key" or "name"; "key" wins unless it is absent, empty
        // or not a text.
        if (name.empty()) name = text(row, "name");
        if (!flagged && !common::isSecretVariable(text(row, "type"), name)) continue;
        // All three values are taken, as any of them may hold the secret. A row {"isSecret": 1,
        // "key": "a", "value": "x", "currentValue": "y"} gives "x" and "y".
        for (const char* key : {"value", "initialValue", "currentValue"}) {
            auto value = text(row, key);
            if (!value.empty()) out.push_back(std::move(value));
        }
    }
    return out;
}

std::vector<std::string> workspaceSecretValues(const McpToolDependencies& deps, std::int64_t ws) {
    Values out;
    if (!deps.collections) return out.list;
    const auto database = deps.collections->database();
    reading("the collection tree", [&] {
        for (const auto& node : database->nodes().select(
                 {.where = "work_space_id = ? AND deleted_at IS NULL", .params = {ws}, .orderBy = {}, .limit = {}})) {
            addStoredAuth(out, node.authData);
            out.add(secretValuesOfVariableRows(node.variablesData));
            // Auth and variables were taken from the node whatever its type; only a request has
            // more to read.
            if (node.type != "request" || !node.requestJson || node.requestJson->empty()) continue;
            // Caught for each request, because an exception that reached `reading` would end the
            // walk and lose the secrets of the nodes after this one.
            try {
                addRequest(out, RequestData::fromJson(*node.requestJson));
            } catch (const std::exception&) {
                // A request that does not read sends nothing.
            }
        }
    });
    reading("the environments", [&] {
        const auto rows = database->database().query(
            "SELECT v.variable_key, v.type, v.initial_value, v.current_value FROM environment_variables v "
            "JOIN environments e ON e.id = v.environment_id WHERE e.workspace_id = ? AND v.deleted_at IS NULL",
            {ws});
        for (const auto& row : rows.rows) {
            const auto key = sqlText(row[0]).value_or("");
            // A NULL type or key is judged as an empty text instead of failing the whole part.
            if (!common::isSecretVariable(sqlText(row[1]).value_or(""), key)) continue;
            out.add(sqlText(row[2]).value_or(""));
            out.add(sqlText(row[3]).value_or(""));
        }
    });
    reading("the request settings", [&] {
        // Not narrowed to `ws`: the settings rows of the whole database are read, so the list can
        // hold secrets from outside this workspace.
        for (const auto& row : database->requestSettings().select(
                 {.where = "deleted_at IS NULL", .params = {}, .orderBy = {}, .limit = {}})) {
            try {
                addSettings(out, RequestSettingsModel::fromJson(row.settingsJson));
            } catch (const std::exception&) {
                // Settings that do not read are not applied either.
            }
        }
    });
    if (deps.cookies) {
        reading("the cookie jar", [&] {
            // Cookie values are taken whatever the cookie's name.
            for (const auto& cookie : deps.cookies->fetchCookies(ws)) out.add(cookie.value);
        });
    }
    if (deps.sessionVariables) {
        // What scripts kept under a secret name, and under a name a scope keeps secret.
        for (const auto& [name, value] : deps.sessionVariables->forWorkspace(ws))
            if (common::isSecretVariableName(name)) out.add(value);
    }
    return out.list;
}

}  // namespace tolvo::mcp
