/*
 * Gives a response its status text and converts it to and from JSON. The two directions use
 * different forms: toMap writes the body under "data", while fromMap reads a stored record that
 * has it under "body", so they are not inverses. In memory the body is text in either case, and
 * `bodyIsJson` tells whether it stands for a JSON value. A failure has status 0 in memory and null
 * in JSON, and fromMap rebuilds it in a last step.
 */
#include "network/response_with_metrics.h"

#include "common/json/bounded_json.h"

namespace tolvo {

std::string knownStatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "";
    }
}

std::string statusText(int status, const std::string& serverReason) {
    // The known phrase wins over the server's: 200 with "Fine" gives "OK", 299 with "Fine" gives
    // "Fine", and 299 without a reason gives "Success".
    if (std::string text = knownStatusText(status); !text.empty()) return text;
    if (!serverReason.empty()) return serverReason;
    if (status >= 100 && status < 200) return "Informational";
    if (status >= 200 && status < 300) return "Success";
    if (status >= 300 && status < 400) return "Redirection";
    if (status >= 400 && status < 500) return "Client Error";
    // Takes whatever the ranges above leave, so a code such as 600 ends here as well as 5xx.
    return "Server Error";
}

Json ResponseWithMetrics::toMap() const {
    Json headers = Json::object();
    for (const auto& [name, value] : response.headers.entries()) {
        // A header that occurs twice, such as Set-Cookie, becomes one name with a list of two
        // values in their original order.
        if (!headers.contains(name)) headers[name] = Json::array();
        headers[name].push_back(value);
    }
    Json data = response.body;
    if (bodyIsJson) {
        data = common::parseJson<Json>(response.body, false);
        // Text that does not parse is given as a plain string, so the body is not lost.
        if (data.is_discarded()) data = response.body;
    }
    if (failure)
        return Json{
            {"durationMs", durationMs}, {"sizeKb", sizeKb}, {"statusCode", nullptr}, {"statusMessage", statusMessage},
            {"headers", headers},       {"data", nullptr},  {"error", *failure}};
    return Json{{"durationMs", durationMs},       {"sizeKb", sizeKb},   {"statusCode", statusCode},
                {"statusMessage", statusMessage}, {"headers", headers}, {"data", data}};
}

std::string ResponseWithMetrics::toJson() const {
    // A body need not be text: bytes outside UTF-8 are written as U+FFFD.
    return toMap().dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// A stored failure: its message, and nothing of the made-up body that files of earlier versions
// kept for one ({"error": message, "success": false}).
void readFailure(const Json& map, ResponseWithMetrics& r) {
    r.errorRecord = true;
    if (const auto error = map.find("error"); error != map.end() && error->is_string()) {
        r.failure = error->get<std::string>();
    } else {
        // Reached only when the record has no "error" text. The message then comes from the
        // made-up body or, failing that, from the status message.
        const Json body = r.bodyIsJson ? common::parseJson<Json>(r.response.body, false) : Json();
        const bool madeUp = body.is_object() && body.contains("error") && body["error"].is_string();
        r.failure = madeUp ? body["error"].get<std::string>() : r.statusMessage;
    }
    // Cleared only now, because the message may have been read from this body.
    r.hasBody = false;
    r.bodyIsJson = false;
    r.response.body.clear();
    r.response.headers = HttpHeaders{};
}

}  // namespace

ResponseWithMetrics ResponseWithMetrics::fromMap(const Json& map) {
    // Only a missing key gives RecordReadError here; a null value passes, which "statusCode"
    // relies on. The reference points into `map`.
    auto required = [&](const char* key) -> const Json& {
        if (!map.is_object() || !map.contains(key)) throw RecordReadError(std::string("missing key ") + key);
        return map.at(key);
    };
    ResponseWithMetrics r;
    const Json& status = required("statusCode");
    // Null and a stored 0 become the same value, which the test at the end treats as a failure.
    r.statusCode = status.is_null() ? 0 : status.get<int>();
    r.statusMessage = required("statusMessage").get<std::string>();
    r.durationMs = required("durationMs").get<std::int64_t>();
    r.sizeKb = required("sizeKb").get<double>();
    r.response.statusCode = r.statusCode;
    r.response.statusMessage = r.statusMessage;
    if (map.contains("path") && map.at("path").is_string()) r.response.request.url = map.at("path").get<std::string>();
    // A value that is not a string is kept as its JSON text, so a stored 5 is read as "5".
    if (map.contains("headers") && map.at("headers").is_object())
        for (const auto& [name, values] : map.at("headers").items())
            for (const auto& v : values) r.response.headers.add(name, v.is_string() ? v.get<std::string>() : v.dump());
    if (const auto cut = map.find("bodyTruncated"); cut != map.end() && cut->is_boolean())
        r.response.bodyTruncated = cut->get<bool>();
    r.hasBody = map.contains("body") && !map.at("body").is_null();
    if (r.hasBody) {
        const Json& body = map.at("body");
        // A stored object {"a":1} becomes that text with the flag set, and toMap parses it back
        // into an object. A stored string stays plain text.
        r.bodyIsJson = !body.is_string();
        r.response.body = body.is_string() ? body.get<std::string>() : body.dump();
    }
    // Has to come last: it reads the status message and body filled in above, then empties the
    // body and headers.
    if (r.statusCode == 0) readFailure(map, r);
    return r;
}

}  // namespace tolvo
