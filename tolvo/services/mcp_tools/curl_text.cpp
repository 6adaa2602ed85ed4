#include "services/mcp_tools/curl_text.h"

#include <vector>

#include "common/text/ascii_case.h"
#include "core/mcp/security/sensitive_data_redactor.h"

namespace tolvo::mcp::curl_text {
namespace {

using R = McpSensitiveDataRedactor;

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// A value made of "{{placeholders}}" only (with at most a scheme word such as "Bearer"): it names
// a variable and holds no secret itself.
bool onlyPlaceholders(const std::string& value) {
    if (value.find("{{") == std::string::npos) return false;
    std::string rest;
    std::size_t i = 0;
    while (i < value.size()) {
        const auto open = value.find("{{", i);
        if (open == std::string::npos) break;
        const auto close = value.find("}}", open + 2);
        if (close == std::string::npos) return false;
        rest += value.substr(i, open - i);
        i = close + 2;
    }
    rest = common::asciiLower(rest + value.substr(i));
    const auto b = rest.find_first_not_of(' ');
    const auto word = b == std::string::npos ? std::string() : rest.substr(b, rest.find_last_not_of(' ') - b + 1);
    return word.empty() || word == "bearer" || word == "basic" || word == "token" || word == "digest";
}

// A stored credential as an agent may see it.
std::string credential(const std::string& value) {
    return onlyPlaceholders(value) ? value : std::string(R::kRedacted);
}

std::string encodeComponent(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '{' || c == '}') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string substitute(const std::string& text, const std::map<std::string, std::string>& values) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find("{{", i);
        if (open == std::string::npos) break;
        const auto close = text.find("}}", open + 2);
        if (close == std::string::npos) break;
        out += text.substr(i, open - i);
        auto name = text.substr(open + 2, close - open - 2);
        const auto b = name.find_first_not_of(' ');
        const auto e = name.find_last_not_of(' ');
        name = b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
        const auto it = values.find(name);
        out += it != values.end() ? it->second : text.substr(open, close + 2 - open);
        i = close + 2;
    }
    return out + text.substr(i);
}

std::string hostOf(const std::string& url) {
    auto rest = url;
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    return rest.empty() ? url : rest;
}

std::string generateForAgent(const RequestData& request, const CurlExportOptions& options,
                             const std::map<std::string, std::string>& variables) {
    const auto sub = [&](const std::string& text) { return substitute(text, variables); };
    std::vector<std::string> parts{"curl"};
    const auto method = request.method.empty() ? std::string("GET") : common::asciiUpper(request.method);
    if (method != "GET") parts.push_back("-X " + method);

    std::string url = sub(request.url);
    std::string query;
    for (const auto& p : request.params) {
        if (!p.active || p.key.empty()) continue;
        const auto value = R::isParamSensitive(p.key) ? credential(p.value) : sub(p.value);
        query += (query.empty() ? "" : "&") + encodeComponent(sub(p.key)) + "=" + encodeComponent(value);
    }
    const auto& auth = request.auth;
    std::vector<std::pair<std::string, std::string>> headers;
    if (options.includeAuth) {
        switch (auth.type) {
            case AuthType::basic:
                parts.push_back("-u " + quote(sub(auth.username) + ":" + credential(auth.password)));
                break;
            case AuthType::bearer:
                headers.emplace_back("Authorization", "Bearer " + credential(auth.token));
                break;
            case AuthType::apiKey:
                if (auth.apiIn == "query") {
                    query += (query.empty() ? "" : "&") + encodeComponent(sub(auth.apiKey)) + "=" +
                             encodeComponent(credential(auth.apiValue));
                } else {
                    headers.emplace_back(sub(auth.apiKey), credential(auth.apiValue));
                }
                break;
            case AuthType::digest:
                parts.push_back("--digest -u " +
                                quote(sub(auth.digestUsername) + ":" + credential(auth.digestPassword)));
                break;
            case AuthType::ntlm:
                parts.push_back("--ntlm -u " + quote(sub(auth.ntlmUsername) + ":" + credential(auth.ntlmPassword)));
                break;
            default:
                break;
        }
    }
    if (!query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + query;
    parts.push_back(quote(url));
    if (options.includeHeaders) {
        for (const auto& h : request.headers) {
            if (!h.active || h.key.empty()) continue;
            headers.emplace_back(sub(h.key), R::isHeaderSensitive(h.key) ? credential(h.value) : sub(h.value));
        }
    }
    for (const auto& [k, v] : headers) parts.push_back("-H " + quote(k + ": " + v));
    const auto& body = request.body;
    switch (body.type) {
        case BodyType::raw:
            if (!body.rawContent.empty()) parts.push_back("--data-raw " + quote(sub(body.rawContent)));
            break;
        case BodyType::urlEncoded:
            for (const auto& f : body.urlEncoded) {
                if (!f.active || f.key.empty()) continue;
                const auto value = R::isFormFieldSensitive(f.key) ? credential(f.value) : sub(f.value);
                parts.push_back("--data-urlencode " + quote(sub(f.key) + "=" + value));
            }
            break;
        case BodyType::formData:
            for (const auto& f : body.formData) {
                if (!f.active || f.key.empty()) continue;
                const auto value = f.type == "File"                 ? "@" + f.value
                                   : R::isFormFieldSensitive(f.key) ? credential(f.value)
                                                                    : sub(f.value);
                parts.push_back("-F " + quote(sub(f.key) + "=" + value));
            }
            break;
        case BodyType::graphql:
            parts.push_back("--data-raw " + quote(nlohmann::json{{"query", sub(body.graphqlQuery)}}.dump()));
            break;
        case BodyType::binary:
            if (!body.binaryFilePath.empty()) parts.push_back("--data-binary " + quote("@" + body.binaryFilePath));
            break;
        case BodyType::none:
            break;
    }
    std::string out;
    const auto separator = options.multiLine ? std::string(" \\\n") + options.indentation : std::string(" ");
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

}  // namespace tolvo::mcp::curl_text
