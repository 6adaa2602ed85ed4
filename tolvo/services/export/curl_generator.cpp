#include "services/export/curl_generator.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "model/json_read.h"
#include "model/method_type.h"

namespace tolvo {
namespace {

// The "{{name}}" references of `text` left to right: two opening braces, one or more characters
// other than a closing brace, two closing braces. Linear in the text (a scan, not a regex engine
// that recurses per character on long bodies).
template <typename OnReference>
void forEachReference(const std::string& text, OnReference onReference) {
    std::size_t i = 0;
    while (true) {
        const auto open = text.find("{{", i);
        if (open == std::string::npos) return;
        const auto close = text.find('}', open + 2);
        if (close == std::string::npos) return;
        if (close > open + 2 && close + 1 < text.size() && text[close + 1] == '}') {
            onReference(open, close + 2, std::string_view(text).substr(open + 2, close - open - 2));
            i = close + 2;
        } else {
            // No reference can start before this brace and end after it.
            i = close + 1;
        }
    }
}

std::string trimmed(const std::string& text) {
    const auto b = text.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(" \t\r\n\f\v") - b + 1);
}

bool blank(const std::string& text) {
    return trimmed(text).empty();
}

bool needsQuoting(const std::string& value) {
    return value.find_first_of(" \t\n\r\"'\\&|;<>()$`") != std::string::npos;
}

std::string escapeForQuotes(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out;
}

// "2026-12-16T17:05:09.123" (with three more digits when the microseconds are not zero), local.
std::string localStamp(Clock::TimePoint now) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(micros / 1000000);
    auto fraction = micros % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(fraction / 1000));
    std::string out = text;
    if (fraction % 1000) {
        std::snprintf(text, sizeof text, "%03d", static_cast<int>(fraction % 1000));
        out += text;
    }
    return out;
}

class Writer {
public:
    Writer(const CurlExportOptions& options, const std::optional<CurlGenerator::Variables>& variables)
        : options_(options),
          variables_(options.resolveVariables && variables && !variables->empty() ? &*variables : nullptr) {}

    std::string resolve(const std::string& text) const {
        if (!variables_) return text;
        std::string out;
        std::size_t last = 0;
        forEachReference(text, [&](std::size_t begin, std::size_t end, std::string_view name) {
            out.append(text, last, begin - last);
            const auto key = trimmed(std::string(name));
            const auto found = key.empty() ? variables_->end() : variables_->find(key);
            out += found != variables_->end() ? found->second : text.substr(begin, end - begin);
            last = end;
        });
        out.append(text, last);
        return out;
    }

    void separator(bool isUrl = false) {
        out_ += options_.multiLine && !isUrl ? " \\\n" + options_.indentation : std::string(" ");
    }

    void flag(const std::string& name, const std::string& value, bool isUrl = false) {
        separator(isUrl);
        if (!name.empty()) out_ += name + " ";
        out_ += needsQuoting(value) ? "\"" + escapeForQuotes(value) + "\"" : value;
    }

    void bare(const std::string& text) {  // a flag without value
        separator();
        out_ += text;
    }

    std::string& text() { return out_; }

private:
    const CurlExportOptions& options_;
    const CurlGenerator::Variables* variables_;
    std::string out_;
};

std::string lower(const std::string& text) {
    return common::asciiLower(text);
}

std::string pair(const Writer& w, const std::string& key, const std::string& value) {
    return CurlGenerator::queryEncode(w.resolve(key)) + "=" + CurlGenerator::queryEncode(w.resolve(value));
}

std::string buildUrl(const RequestData& request, const CurlExportOptions& options, const Writer& w) {
    std::string url = w.resolve(request.url);
    const auto append = [&url](const std::string& query) {
        if (query.empty()) return;
        url += (url.find('?') != std::string::npos ? "&" : "?") + query;
    };
    std::string query;
    for (const auto& p : request.params) {
        if (!p.active || blank(p.key)) continue;
        query += (query.empty() ? "" : "&") + pair(w, p.key, p.value);
    }
    append(query);
    const auto& auth = request.auth;
    if (options.includeAuth && auth.type == AuthType::apiKey && auth.apiIn == "query" && !auth.apiKey.empty() &&
        !auth.apiValue.empty())
        append(pair(w, auth.apiKey, auth.apiValue));
    return url;
}

void addHeaders(const RequestData& request, const CurlExportOptions& options, Writer& w) {
    for (const auto& h : request.headers) {
        if (!h.active || blank(h.key)) continue;
        const auto name = lower(h.key);
        if (name == "cookie" && options.includeCookies) continue;
        if (name == "user-agent" && !options.includeUserAgent) continue;
        if (name == "authorization" && options.includeAuth) continue;
        w.flag("-H", w.resolve(h.key) + ": " + w.resolve(h.value));
    }
    const bool hasContentType = std::ranges::any_of(
        request.headers, [](const Header& h) { return h.active && lower(h.key) == "content-type"; });
    if (hasContentType) return;
    const auto& body = request.body;
    std::string type;
    if (body.type == BodyType::raw && !body.rawContent.empty()) {
        if (body.rawMode == "JSON")
            type = "application/json";
        else if (body.rawMode == "XML")
            type = "application/xml";
        else if (body.rawMode == "HTML")
            type = "text/html";
        else if (body.rawMode == "JavaScript")
            type = "application/javascript";
    } else if (body.type == BodyType::graphql && !body.graphqlQuery.empty()) {
        type = "application/json";
    }
    if (!type.empty()) w.flag("-H", "Content-Type: " + type);
}

// Schemes curl cannot express get a note of their own. It stands on its own line before the
// command: between the flags a shell would read the rest of the line, URL included, as comment.
std::optional<std::string> authNote(const RequestData& request) {
    switch (request.auth.type) {
        case AuthType::awsSigV4:
            return "# AWS Signature v4 auth requires --aws-sigv4 (cURL 7.75+)";
        case AuthType::oauth1:
            return "# OAuth 1.0 auth requires HMAC signature (not directly exportable to cURL)";
        case AuthType::hawk:
            return "# Hawk auth requires MAC computation (not directly exportable to cURL)";
        default:
            return std::nullopt;
    }
}

void addAuthentication(const RequestData& request, Writer& w) {
    const auto& a = request.auth;
    switch (a.type) {
        case AuthType::none:
        case AuthType::inheritFromParent:
            break;
        case AuthType::basic:
            if (!a.username.empty()) w.flag("-u", w.resolve(a.username) + ":" + w.resolve(a.password));
            break;
        case AuthType::bearer:
            if (!a.token.empty()) w.flag("-H", "Authorization: Bearer " + w.resolve(a.token));
            break;
        case AuthType::apiKey:
            if (!a.apiKey.empty() && !a.apiValue.empty() && a.apiIn == "header")
                w.flag("-H", w.resolve(a.apiKey) + ": " + w.resolve(a.apiValue));
            break;
        case AuthType::jwt:
            // The token is signed when the request is sent; the secret never leaves the application.
            if (!a.jwtSecret.empty())
                w.flag("-H", (a.jwtHeaderName.empty() ? std::string("Authorization") : a.jwtHeaderName) + ": " +
                                 (a.jwtPrefix.empty() ? std::string("Bearer") : a.jwtPrefix) + " <JWT_TOKEN>");
            break;
        case AuthType::oauth2:
            if (!a.oauth2AccessToken.empty()) w.flag("-H", "Authorization: Bearer " + w.resolve(a.oauth2AccessToken));
            break;
        case AuthType::digest:
            if (!a.digestUsername.empty()) {
                w.flag("--digest", "");
                w.flag("-u", w.resolve(a.digestUsername) + ":" + w.resolve(a.digestPassword));
            }
            break;
        case AuthType::awsSigV4:
        case AuthType::oauth1:
        case AuthType::hawk:
            break;  // a note before the command (authNote)
        case AuthType::ntlm:
            if (!a.ntlmUsername.empty()) {
                w.flag("--ntlm", "");
                w.flag("-u", (a.ntlmDomain.empty() ? std::string() : w.resolve(a.ntlmDomain) + "\\") +
                                 w.resolve(a.ntlmUsername) + ":" + w.resolve(a.ntlmPassword));
            }
            break;
    }
}

void addBody(const RequestData& request, Writer& w) {
    const auto& body = request.body;
    switch (body.type) {
        case BodyType::none:
            break;
        case BodyType::formData:
            for (const auto& row : body.formData)
                if (row.active && !blank(row.key)) w.flag("-F", w.resolve(row.key) + "=" + w.resolve(row.value));
            break;
        case BodyType::urlEncoded: {
            std::string joined;
            for (const auto& row : body.urlEncoded)
                if (row.active && !blank(row.key)) joined += (joined.empty() ? "" : "&") + pair(w, row.key, row.value);
            if (!joined.empty()) w.flag("-d", joined);
            break;
        }
        case BodyType::raw:
            if (!body.rawContent.empty()) w.flag("-d", w.resolve(body.rawContent));
            break;
        case BodyType::binary:
            if (!body.binaryFilePath.empty()) w.flag("--data-binary", "@" + body.binaryFilePath);
            break;
        case BodyType::graphql: {
            auto payload = Json::object();
            payload["query"] = w.resolve(body.graphqlQuery);
            if (!body.graphqlVariables.empty() && body.graphqlVariables != "{}") {
                auto variables = common::parseJson<Json>(w.resolve(body.graphqlVariables), false);
                if (!variables.is_discarded()) payload["variables"] = std::move(variables);
            }
            w.flag("--data-raw", payload.dump());
            break;
        }
    }
}

}  // namespace

std::string CurlGenerator::queryEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int CurlGenerator::countVariableReferences(const std::string& text) {
    int count = 0;
    forEachReference(text, [&count](std::size_t, std::size_t, std::string_view) { ++count; });
    return count;
}

bool CurlGenerator::canGenerate(const RequestData& request) {
    return !request.url.empty() && MethodTypeEnum::isKnown(common::asciiUpper(request.method));
}

std::vector<std::string> CurlGenerator::getValidationErrors(const RequestData& request) {
    std::vector<std::string> errors;
    if (request.url.empty()) errors.emplace_back("URL is required");
    if (!MethodTypeEnum::isKnown(common::asciiUpper(request.method)))
        errors.push_back("Invalid HTTP method: " + request.method);
    if (request.url.find(' ') != std::string::npos && !request.url.starts_with("http"))
        errors.emplace_back("URL appears to contain spaces - make sure it's properly encoded");
    return errors;
}

std::string CurlGenerator::generate(const RequestData& request, const CurlExportOptions& options,
                                    const std::optional<Variables>& variables, const Clock& clock) {
    Writer w(options, variables);
    std::string& out = w.text();
    if (options.includeComments) {
        out += "# Generated cURL command for " + request.method + " " + w.resolve(request.url) + "\n";
        out += "# Generated on " + localStamp(clock.now()) + "\n";
        if (const auto note = authNote(request); note && options.includeAuth) out += *note + "\n";
    }
    out += "curl";
    const auto method = common::asciiUpper(request.method);
    if (method != "GET") w.flag("-X", method);
    const auto url = buildUrl(request, options, w);
    if (options.includeHeaders) addHeaders(request, options, w);
    if (options.includeAuth) addAuthentication(request, w);
    if (options.includeCookies)
        for (const auto& h : request.headers)
            if (h.active && lower(h.key) == "cookie") w.flag("-b", w.resolve(h.value));
    addBody(request, w);
    if (options.followRedirects) w.bare("-L");
    if (options.ignoreSSLErrors) w.bare("-k");
    if (options.compressRequest) w.bare("--compressed");
    w.flag("", url, true);
    if (options.includeComments && options.multiLine) out += "\n# End of cURL command";
    return trimmed(out);
}

}  // namespace tolvo
