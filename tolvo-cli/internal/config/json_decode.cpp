/*
 * Turns parsed JSON objects into the run's records, one field at a time. The small readers look a
 * key up through member(), leave the target as it is when the key is absent or null, and throw
 * through wrongType() when the value has another type. readRequest() and readAuth() are built from
 * them. The first wrong value ends the decoding by exception, so a caller catches DecodeError and,
 * for requests, RequestShapeError too.
 */
#include "internal/config/json_decode.h"

#include <algorithm>
#include <cctype>
#include <type_traits>
#include <vector>

#include "common/text/ascii_case.h"
#include "internal/convert/transport_settings.h"

namespace tolvo::cli::config::jsondecode {

using nlohmann::json;

// The member whose key equals `key` without regard to case; null counts as absent. Compared in
// place: a lowered copy of every key for each of the twenty-odd keys a request is read for cost a
// payload's reading a third of its time.
const json* member(const json& obj, const char* key) {
    // `obj` must be an object, since key() throws on an array's iterators; callers pass values
    // through objectOf() first. The result points into `obj` and lives no longer than it. A null
    // match does not end the search: {"Name": null, "name": "x"} yields "x".
    const std::string_view want(key);
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (common::equalsIgnoringAsciiCase(it.key(), want) && !it.value().is_null()) return &it.value();
    }
    return nullptr;
}

static std::string typeName(const json& v) {
    return v.type_name();
}

// Throwing here lets the readers use the value right after their type test. The number 5 under
// "name" reads: cannot decode number into field "name" of type string.
[[noreturn]] void wrongType(const char* key, const json& v, const char* want) {
    throw DecodeError{std::string("cannot decode ") + typeName(v) + " into field \"" + key + "\" of type " + want};
}

void readText(const json& obj, const char* key, std::string& out) {
    const json* v = member(obj, key);
    // Leaving `out` alone keeps the default the record was constructed with.
    if (!v) return;
    if (!v->is_string()) wrongType(key, *v, "string");
    out = v->get<std::string>();
}

void readNumber(const json& obj, const char* key, double& out) {
    const json* v = member(obj, key);
    if (!v) return;
    if (!v->is_number()) wrongType(key, *v, "number");
    out = v->get<double>();
}

void readInt(const json& obj, const char* key, int& out) {
    const json* v = member(obj, key);
    if (!v) return;
    // A number written with a fraction is refused even when whole: 2 passes, 2.0 does not.
    if (!v->is_number_integer()) wrongType(key, *v, "integer");
    out = v->get<int>();
}

void readFlag(const json& obj, const char* key, bool& out) {
    const json* v = member(obj, key);
    if (!v) return;
    if (!v->is_boolean()) wrongType(key, *v, "boolean");
    out = v->get<bool>();
}

void readMap(const json& obj, const char* key, std::map<std::string, std::string>& out) {
    const json* v = member(obj, key);
    if (!v) return;
    if (!v->is_object()) wrongType(key, *v, "object");
    for (auto it = v->begin(); it != v->end(); ++it) {
        // Null counts as absent for a member of a record but not inside a map: {"a": null} is a
        // type error here.
        if (!it.value().is_string()) wrongType(key, it.value(), "string");
        // Keys keep their case, unlike field names, so "Host" and "host" stay two entries. A key
        // already in `out` is overwritten.
        out[it.key()] = it.value().get<std::string>();
    }
}

const json& objectOf(const json& v, const char* key) {
    if (!v.is_object()) wrongType(key, v, "object");
    return v;
}

template <typename T>
static T readKeyValue(const json& o) {
    T kv;
    readText(o, "key", kv.key);
    readText(o, "value", kv.value);
    readFlag(o, "enabled", kv.enabled);
    // Compiled for Parameter alone, so the other record types need no `flag` member.
    if constexpr (std::is_same_v<T, Parameter>) readFlag(o, "flag", kv.flag);
    return kv;
}

void readTexts(const json& obj, const char* key, std::vector<std::string>& out) {
    const json* v = member(obj, key);
    if (!v) return;
    if (!v->is_array()) wrongType(key, *v, "array");
    for (const auto& item : *v) {
        if (!item.is_string()) wrongType(key, item, "string");
        // Appends, so what `out` held before stays in front.
        out.push_back(item.get<std::string>());
    }
}

struct AuthKey {
    const char* key;
    std::string AuthConfig::*field;
};

// readAuth() reads what is listed here and nothing else: a new text field of AuthConfig needs a
// row, or its value in a file is silently ignored.
constexpr AuthKey kAuthKeys[] = {
    {"type", &AuthConfig::type},
    {"token", &AuthConfig::token},
    {"username", &AuthConfig::username},
    {"password", &AuthConfig::password},
    {"key", &AuthConfig::key},
    {"value", &AuthConfig::value},
    {"in", &AuthConfig::in},
    {"secret", &AuthConfig::secret},
    {"algorithm", &AuthConfig::algorithm},
    {"payload", &AuthConfig::payload},
    {"headers", &AuthConfig::headers},
    {"clientId", &AuthConfig::clientId},
    {"clientSecret", &AuthConfig::clientSecret},
    {"tokenUrl", &AuthConfig::tokenUrl},
    {"scope", &AuthConfig::scope},
    {"grantType", &AuthConfig::grantType},
    {"accessKey", &AuthConfig::accessKey},
    {"secretKey", &AuthConfig::secretKey},
    {"sessionToken", &AuthConfig::sessionToken},
    {"region", &AuthConfig::region},
    {"service", &AuthConfig::service},
    {"clientAuthentication", &AuthConfig::clientAuthentication},
    {"refreshToken", &AuthConfig::refreshToken},
    {"tokenExpiresAt", &AuthConfig::tokenExpiresAt},
};

AuthConfig readAuth(const json& o) {
    AuthConfig a;
    for (const auto& k : kAuthKeys) readText(o, k.key, a.*k.field);
    return a;
}

// The fields a body is read for: anything else means a body of another shape, whose content
// reading these fields alone would lose.
void checkBodyFields(const json& body) {
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string& key = it.key();
        // A null under an unknown key carries no content to lose, so it passes.
        if (it.value().is_null() || common::equalsIgnoringAsciiCase(key, "type") ||
            common::equalsIgnoringAsciiCase(key, "content") || common::equalsIgnoringAsciiCase(key, "contentType") ||
            common::equalsIgnoringAsciiCase(key, "filePath"))
            continue;
        throw RequestShapeError{"'body' has unknown field '" + key +
                                "' (a body has 'type', 'content', 'contentType' and 'filePath')"};
    }
}

Request readRequest(const json& o) {
    Request r;
    readText(o, "id", r.id);
    readText(o, "name", r.name);
    readText(o, "folderId", r.folderId);
    readTexts(o, "folderPath", r.folderPath);
    readMap(o, "variables", r.variables);
    readText(o, "method", r.method);
    readText(o, "url", r.url);
    readList(o, "headers", r.headers, readKeyValue<Header>);
    readList(o, "parameters", r.parameters, readKeyValue<Parameter>);
    if (const json* b = member(o, "body")) {
        RequestBody body;
        // objectOf() vets the body in this first call, and the three reads after it rely on that.
        readText(objectOf(*b, "body"), "type", body.type);
        readText(*b, "content", body.content);
        readText(*b, "contentType", body.contentType);
        readText(*b, "filePath", body.filePath);
        // Set when a body is given, even an empty {}; without one r.body keeps its initial state.
        r.body = std::move(body);
    }
    if (const json* a = member(o, "auth")) r.auth = readAuth(objectOf(*a, "auth"));
    readText(o, "prescript", r.prescript);
    readText(o, "postscript", r.postscript);
    readNumber(o, "timeout", r.timeout);
    readNumber(o, "receiveTimeout", r.receiveTimeout);
    readFlag(o, "followRedirects", r.followRedirects);
    readFlag(o, "verifySsl", r.verifySsl);
    readFlag(o, "skipParentScripts", r.skipParentScripts);
    r.transport = convert::readTransport(o);
    // After every type error, which the reader tells before any rule a request breaks.
    if (const json* b = member(o, "body")) checkBodyFields(*b);
    return r;
}

}  // namespace tolvo::cli::config::jsondecode
