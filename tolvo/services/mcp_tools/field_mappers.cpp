#include "services/mcp_tools/field_mappers.h"

#include <chrono>

#include "common/text/ascii_case.h"

namespace tolvo::mcp {
namespace {

using Json = McpFieldMappers::Json;

Json member(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) ? object[key] : Json();
}

std::string text(const Json& config, const char* key, const std::string& fallback = {}) {
    return McpFieldMappers::asString(member(config, key), fallback);
}

bool hasTextKey(const Json& item) {
    return item.is_object() && item.contains("key") && item["key"].is_string();
}

std::string valueText(const Json& item) {
    return item.contains("value") && item["value"].is_string() ? item["value"].get<std::string>() : std::string();
}

}  // namespace

bool McpFieldMappers::asBool(const Json& value, bool fallback) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_string()) {
        const auto lowered = common::asciiLower(value.get<std::string>());
        if (lowered == "true" || lowered == "1") return true;
        if (lowered == "false" || lowered == "0") return false;
    }
    return fallback;
}

std::string McpFieldMappers::asString(const Json& value, const std::string& fallback) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return fallback;
    return value.dump();
}

AuthType McpFieldMappers::resolveAuthType(const std::string& name) {
    const auto n = common::asciiLower(name);
    if (n == "bearer") return AuthType::bearer;
    if (n == "basic") return AuthType::basic;
    if (n == "apikey") return AuthType::apiKey;
    if (n == "jwt") return AuthType::jwt;
    if (n == "oauth2") return AuthType::oauth2;
    if (n == "digest") return AuthType::digest;
    if (n == "awssigv4" || n == "aws_sigv4" || n == "awssignaturev4") return AuthType::awsSigV4;
    if (n == "oauth1") return AuthType::oauth1;
    if (n == "hawk") return AuthType::hawk;
    if (n == "ntlm") return AuthType::ntlm;
    if (n == "inherit" || n == "inheritfromparent") return AuthType::inheritFromParent;
    return AuthType::none;
}

std::optional<Auth> McpFieldMappers::buildAuth(const Json& config, const std::optional<std::string>& type) {
    if (!type) return std::nullopt;
    Auth auth;
    auth.type = resolveAuthType(*type);
    const Json c = config.is_object() ? config : Json::object();
    switch (auth.type) {
        case AuthType::basic:
            auth.username = text(c, "username");
            auth.password = text(c, "password");
            break;
        case AuthType::bearer:
            auth.token = text(c, "token");
            break;
        case AuthType::apiKey:
            auth.apiKey = text(c, "key");
            auth.apiValue = text(c, "value");
            auth.apiIn = common::asciiLower(text(c, "addTo")) == "query" ? "query" : "header";
            break;
        case AuthType::jwt:
            auth.jwtAlgorithm = common::asciiUpper(text(c, "algorithm", "HS256"));
            auth.jwtSecret = text(c, "secret");
            auth.jwtSecretBase64 = asBool(member(c, "secretBase64"), false);
            auth.jwtPayload = text(c, "payload", "{}");
            auth.jwtHeaderName = text(c, "headerName", "Authorization");
            auth.jwtPrefix = text(c, "headerPrefix", "Bearer");
            break;
        case AuthType::oauth2:
            auth.oauth2GrantType = text(c, "grantType", "client_credentials");
            auth.oauth2ClientId = text(c, "clientId");
            auth.oauth2ClientSecret = text(c, "clientSecret");
            auth.oauth2AuthorizationURL = text(c, "authorizationURL");
            auth.oauth2TokenURL = text(c, "tokenURL");
            auth.oauth2RedirectURI = text(c, "redirectURI", std::string(kDefaultOAuth2RedirectUri));
            auth.oauth2Scope = text(c, "scope");
            auth.oauth2Username = text(c, "username");
            auth.oauth2Password = text(c, "password");
            break;
        case AuthType::digest:
            auth.digestUsername = text(c, "username");
            auth.digestPassword = text(c, "password");
            auth.digestRealm = text(c, "realm");
            auth.digestAlgorithm = common::asciiUpper(text(c, "algorithm", "MD5"));
            break;
        case AuthType::awsSigV4:
            auth.awsSigV4AccessKey = text(c, "accessKey");
            auth.awsSigV4SecretKey = text(c, "secretKey");
            auth.awsSigV4Region = text(c, "region");
            auth.awsSigV4Service = text(c, "service");
            auth.awsSigV4SessionToken = text(c, "sessionToken");
            break;
        case AuthType::oauth1:
            auth.oauth1ConsumerKey = text(c, "consumerKey");
            auth.oauth1ConsumerSecret = text(c, "consumerSecret");
            auth.oauth1Token = text(c, "token");
            auth.oauth1TokenSecret = text(c, "tokenSecret");
            auth.oauth1SignatureMethod = text(c, "signatureMethod", "HMAC-SHA1");
            auth.oauth1Realm = text(c, "realm");
            break;
        case AuthType::hawk:
            auth.hawkId = text(c, "id");
            auth.hawkKey = text(c, "key");
            auth.hawkAlgorithm = text(c, "algorithm", "sha256");
            auth.hawkExt = text(c, "ext");
            auth.hawkApp = text(c, "app");
            auth.hawkDlg = text(c, "dlg");
            break;
        case AuthType::ntlm:
            auth.ntlmUsername = text(c, "username");
            auth.ntlmPassword = text(c, "password");
            auth.ntlmDomain = text(c, "domain");
            break;
        case AuthType::none:
        case AuthType::inheritFromParent:
            break;
    }
    return auth;
}

std::optional<BodyType> McpFieldMappers::mapBodyType(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const auto n = common::asciiLower(*name);
    if (n == "none") return BodyType::none;
    if (n == "json" || n == "raw") return BodyType::raw;
    if (n == "form") return BodyType::urlEncoded;
    if (n == "multipart") return BodyType::formData;
    if (n == "graphql") return BodyType::graphql;
    return std::nullopt;
}

std::string McpFieldMappers::resolveRawMode(const std::optional<std::string>& bodyType,
                                            const std::optional<std::string>& contentType, const std::string& current) {
    if (bodyType && common::asciiLower(*bodyType) == "json") return "JSON";
    if (!contentType) return current;
    const auto c = common::asciiLower(*contentType);
    if (c == "json") return "JSON";
    if (c == "xml") return "XML";
    if (c == "html") return "HTML";
    if (c == "javascript") return "JavaScript";
    if (c == "text") return "Text";
    return current;
}

std::optional<Body> McpFieldMappers::buildBody(const std::optional<std::string>& body,
                                               const std::optional<std::string>& contentType,
                                               const std::optional<std::string>& bodyType, const Json& formFields,
                                               const std::optional<Body>& existing) {
    if (!body && !contentType && !bodyType && formFields.is_null()) return std::nullopt;
    Body out = existing.value_or(Body{});
    out.type = mapBodyType(bodyType).value_or(out.type);
    if (body) out.rawContent = *body;
    out.rawMode = resolveRawMode(bodyType, contentType, out.rawMode);
    if (formFields.is_array() && out.type == BodyType::formData) {
        out.formData.clear();
        for (const auto& item : formFields) {
            if (!hasTextKey(item)) continue;
            BodyFormData row;
            row.key = item["key"].get<std::string>();
            row.value = valueText(item);
            row.type = asBool(member(item, "isFile"), false) ? "File" : "Text";
            row.active = asBool(member(item, "enabled"), true);
            out.formData.push_back(std::move(row));
        }
    }
    if (formFields.is_array() && out.type == BodyType::urlEncoded) {
        out.urlEncoded.clear();
        for (const auto& item : formFields) {
            if (!hasTextKey(item)) continue;
            URLEncoded row;
            row.key = item["key"].get<std::string>();
            row.value = valueText(item);
            row.active = asBool(member(item, "enabled"), true);
            out.urlEncoded.push_back(std::move(row));
        }
    }
    if (out.type == BodyType::graphql && body) out.graphqlQuery = *body;
    return out;
}

namespace {

// Param and Header rows alike: keyed items in the order given, enabled unless said otherwise.
template <class Row>
std::optional<std::vector<Row>> keyedRows(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<Row> out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto& item = value[i];
        if (!hasTextKey(item)) continue;
        Row row;
        row.key = item["key"].get<std::string>();
        row.value = valueText(item);
        row.active = McpFieldMappers::asBool(member(item, "enabled"), true);
        row.order = static_cast<double>(i);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace

std::optional<std::vector<Param>> McpFieldMappers::buildParams(const Json& value) {
    return keyedRows<Param>(value);
}

std::optional<std::vector<Header>> McpFieldMappers::buildHeaders(const Json& value) {
    return keyedRows<Header>(value);
}

std::optional<std::string> McpFieldMappers::buildVariablesJson(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    Json out = Json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto& item = value[i];
        if (!hasTextKey(item) || item["key"].get<std::string>().empty()) continue;
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        Json variable = Json::object();
        variable["id"] = std::to_string(micros) + "_" + std::to_string(i);
        variable["key"] = item["key"];
        variable["value"] = valueText(item);
        variable["enabled"] = asBool(member(item, "enabled"), true);
        variable["order"] = static_cast<double>(i);
        out.push_back(std::move(variable));
    }
    return out.dump();
}

}  // namespace tolvo::mcp
