#include "features/scripts/domain/services/script_context_builder.h"

#include "common/http/request_body.h"
#include "common/json/bounded_json.h"
#include "model/text_case.h"

namespace tolvo {
namespace {

template <class Row>
OrderedTextMap activeRows(const std::vector<Row>& rows) {
    OrderedTextMap out;
    for (const auto& r : rows)
        if (r.active && !r.key.empty()) out.set(r.key, r.value);
    return out;
}

struct BodyView {
    std::optional<std::string> body;
    std::string type;
    std::string contentType;
};

BodyView convertBody(const Body& body) {
    switch (body.type) {
        case BodyType::none:
            return {std::nullopt, "none", ""};
        case BodyType::formData: {
            Json out = Json::object();
            for (const auto& row : body.formData)
                if (row.active && !row.key.empty()) out[row.key] = Json{{"value", row.value}, {"type", row.type}};
            return {out.dump(), "form-data", "multipart/form-data"};
        }
        case BodyType::urlEncoded: {
            Json out = Json::object();
            for (const auto& row : body.urlEncoded)
                if (row.active && !row.key.empty()) out[row.key] = row.value;
            return {out.dump(), "x-www-form-urlencoded", "application/x-www-form-urlencoded"};
        }
        case BodyType::raw:
            return {body.rawContent, "raw", ScriptContextBuilder::contentTypeForRawMode(body.rawMode)};
        case BodyType::binary:
            return {body.binaryFilePath, "binary", "application/octet-stream"};
        case BodyType::graphql: {
            Json out{{"query", body.graphqlQuery}};
            const auto& vars = body.graphqlVariables;
            if (!vars.empty() && vars != "{}") {
                Json parsed = common::parseJson<Json>(vars, false);
                if (!parsed.is_discarded()) out["variables"] = parsed;
            }
            return {out.dump(), "graphql", "application/json"};
        }
    }
    return {std::nullopt, "none", ""};
}

struct AuthView {
    std::string type;
    OrderedTextMap data;
    bool inherited = false;
};

AuthView convertAuth(const Auth& a) {
    switch (a.type) {
        case AuthType::none:
            return {"none", {}};
        case AuthType::basic:
            return {"basic", {{"username", a.username}, {"password", a.password}}};
        case AuthType::bearer:
            return {"bearer", {{"token", a.token}}};
        case AuthType::apiKey:
            return {"api-key", {{"key", a.apiKey}, {"value", a.apiValue}, {"location", a.apiIn}}};
        case AuthType::jwt:
            return {"jwt",
                    {{"jwtAlgorithm", a.jwtAlgorithm},
                     {"jwtSecret", a.jwtSecret},
                     {"jwtPayload", a.jwtPayload},
                     {"jwtHeaderName", a.jwtHeaderName},
                     {"jwtPrefix", a.jwtPrefix},
                     {"jwtSecretBase64", a.jwtSecretBase64 ? "true" : "false"}}};
        case AuthType::oauth2:
            return {"oauth2", {{"oauth2AccessToken", a.oauth2AccessToken}, {"oauth2GrantType", a.oauth2GrantType}}};
        case AuthType::digest:
            return {"digest",
                    {{"digestUsername", a.digestUsername},
                     {"digestPassword", a.digestPassword},
                     {"digestRealm", a.digestRealm},
                     {"digestAlgorithm", a.digestAlgorithm}}};
        case AuthType::awsSigV4:
            return {"awsSigV4",
                    {{"awsSigV4AccessKey", a.awsSigV4AccessKey},
                     {"awsSigV4SecretKey", a.awsSigV4SecretKey},
                     {"awsSigV4Region", a.awsSigV4Region},
                     {"awsSigV4Service", a.awsSigV4Service},
                     {"awsSigV4SessionToken", a.awsSigV4SessionToken}}};
        case AuthType::oauth1:
            return {"oauth1",
                    {{"oauth1ConsumerKey", a.oauth1ConsumerKey},
                     {"oauth1ConsumerSecret", a.oauth1ConsumerSecret},
                     {"oauth1Token", a.oauth1Token},
                     {"oauth1TokenSecret", a.oauth1TokenSecret},
                     {"oauth1SignatureMethod", a.oauth1SignatureMethod},
                     {"oauth1Realm", a.oauth1Realm}}};
        case AuthType::hawk:
            return {"hawk",
                    {{"hawkId", a.hawkId},
                     {"hawkKey", a.hawkKey},
                     {"hawkAlgorithm", a.hawkAlgorithm},
                     {"hawkExt", a.hawkExt},
                     {"hawkApp", a.hawkApp},
                     {"hawkDlg", a.hawkDlg}}};
        case AuthType::ntlm:
            return {"ntlm",
                    {{"ntlmUsername", a.ntlmUsername}, {"ntlmPassword", a.ntlmPassword}, {"ntlmDomain", a.ntlmDomain}}};
        case AuthType::inheritFromParent:
            return {"inherit", {}, true};
    }
    return {"none", {}};
}

}  // namespace

std::string ScriptContextBuilder::contentTypeForRawMode(const std::string& rawMode) {
    return http_wire::rawContentType(rawMode);  // what the send puts on the wire
}

RequestForScript ScriptContextBuilder::convertToRequestForScript(const RequestData& request) {
    RequestForScript r;
    r.url = request.url;
    r.method = request.method;
    r.headers = activeRows(request.headers);
    r.queryParams = activeRows(request.params);
    BodyView body = convertBody(request.body);
    r.body = std::move(body.body);
    r.bodyType = std::move(body.type);
    r.bodyContentType = std::move(body.contentType);
    AuthView auth = convertAuth(request.auth);
    r.authType = std::move(auth.type);
    r.authData = std::move(auth.data);
    r.isAuthInherited = auth.inherited;
    return r;
}

ScriptExecutionContext ScriptContextBuilder::buildPreScriptContext(std::optional<std::int64_t> collectionId,
                                                                   std::optional<std::int64_t> environmentId,
                                                                   std::optional<std::int64_t> folderId,
                                                                   const RequestData& request, std::int64_t requestId,
                                                                   OrderedTextMap variables) const {
    return ScriptExecutionContext::forPreScript(convertToRequestForScript(request), requestId, std::move(variables),
                                                {collectionId, environmentId, folderId});
}

ScriptExecutionContext ScriptContextBuilder::buildPostScriptContext(std::optional<std::int64_t> collectionId,
                                                                    std::optional<std::int64_t> environmentId,
                                                                    std::optional<std::int64_t> folderId,
                                                                    const RequestData& request, std::int64_t requestId,
                                                                    OrderedTextMap variables,
                                                                    ResponseForScript response) const {
    return ScriptExecutionContext::forPostScript(convertToRequestForScript(request), requestId, std::move(variables),
                                                 std::move(response), {collectionId, environmentId, folderId});
}

}  // namespace tolvo
