#include "services/mcp_tools/curl_text.h"

#include <vector>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "core/mcp/mcp_protocol.h"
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

// A stored credential as an agent may see it: a value that only names a variable stays.
std::string credential(const std::string& value) {
    return R::isOnlyPlaceholders(value) ? value : std::string(R::kRedacted);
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

// The query of a URL as name and value pairs, each kept as it was written unless it is replaced.
class QueryText {
public:
    explicit QueryText(std::string_view query) {
        while (!query.empty()) {
            const auto end = std::min(query.find('&'), query.size());
            const auto pair = query.substr(0, end);
            if (!pair.empty()) {
                pairs_.push_back(
                    {std::string(pair), common::percentDecodeLenient(pair.substr(0, pair.find('=')), true)});
            }
            query.remove_prefix(std::min(end + 1, query.size()));
        }
    }
    // As the request is sent: a name the query has gets the new value in its place, any other
    // is added at the end.
    void set(const std::string& name, const std::string& value) {
        const auto text = encodeComponent(name) + "=" + (value == R::kRedacted ? value : encodeComponent(value));
        for (auto& p : pairs_) {
            if (p.name == name) {
                p.text = text;
                return;
            }
        }
        pairs_.push_back({text, name});
    }
    std::string text() const {
        std::string out;
        for (const auto& p : pairs_) out += (out.empty() ? "" : "&") + p.text;
        return out;
    }

private:
    struct Pair {
        std::string text;
        std::string name;
    };
    std::vector<Pair> pairs_;
};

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

namespace {

std::string stringMember(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flagMember(const Json& object, const char* key) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && ((it->is_boolean() && it->get<bool>()) || (it->is_number() && *it == 1));
}

}  // namespace

std::vector<std::string> localSources(const Json& parsed) {
    std::vector<std::string> found;
    if (const auto upload = stringMember(parsed, "uploadFile"); !upload.empty()) {
        found.push_back("-T/--upload-file " + upload);
    }
    if (const auto it = parsed.is_object() ? parsed.find("formData") : parsed.end();
        it != parsed.end() && it->is_array()) {
        for (const auto& entry : *it) {
            if (!entry.is_string()) continue;
            const auto& raw = entry.get_ref<const std::string&>();
            const auto field = common::parseJson<Json>(raw, false);
            if (field.is_object()) {
                if (flagMember(field, "isFile")) {
                    found.push_back("-F " + stringMember(field, "key") + "=@" + stringMember(field, "value"));
                }
            } else if (const auto eq = raw.find('='); eq != std::string::npos && raw.compare(eq + 1, 1, "@") == 0) {
                found.push_back("-F " + raw);
            }
        }
    }
    // Each -d value of the command is one piece of the body: joined with "&" in a form, with a
    // line break otherwise; a JSON body is the last value alone.
    const auto body = stringMember(parsed, "body");
    const bool form = flagMember(parsed, "isFormUrlEncoded");
    const std::string_view separators = flagMember(parsed, "isJson") ? "" : form ? "&\n" : "\n";
    for (std::size_t start = 0; start <= body.size();) {
        const auto end = std::min(body.find_first_of(separators, start), body.size());
        const auto piece = std::string_view(body).substr(start, end - start);
        start = end + 1;
        const auto at = piece.find('@');
        if (at == std::string_view::npos) continue;
        // "@path", and in a form also "name@path" (a name without "=" before the "@").
        if (at == 0 || (form && piece.find('=') > at)) {
            found.push_back("a body read from " + std::string(piece.substr(at)));
        }
    }
    if (const auto socket = stringMember(parsed, "unixSocket"); !socket.empty()) {
        found.push_back("--unix-socket " + socket);
    }
    return found;
}

std::string generateForAgent(const RequestData& request, const CurlExportOptions& options,
                             const std::map<std::string, std::string>& variables) {
    const auto sub = [&](const std::string& text) { return substitute(text, variables); };
    std::vector<std::string> parts{"curl"};
    const auto method = request.method.empty() ? std::string("GET") : common::asciiUpper(request.method);
    if (method != "GET") parts.push_back("-X " + method);

    // The URL text and the params are one value seen two ways: the params are set into the
    // URL's own query, never added a second time.
    std::string url = sub(request.url);
    std::string fragment;
    if (const auto hash = url.find('#'); hash != std::string::npos) {
        fragment = url.substr(hash);
        url.resize(hash);
    }
    const auto questionMark = url.find('?');
    QueryText query(questionMark == std::string::npos ? std::string_view()
                                                      : std::string_view(url).substr(questionMark + 1));
    if (questionMark != std::string::npos) url.resize(questionMark);
    for (const auto& p : request.params) {
        if (!p.active || p.key.empty() || p.value.empty()) continue;
        query.set(sub(p.key), sub(p.value));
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
                    query.set(sub(auth.apiKey), credential(auth.apiValue));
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
    if (const auto text = query.text(); !text.empty()) url += "?" + text;
    // Every secret of the query (of the URL text or of a param) and of the user part reads [REDACTED].
    parts.push_back(quote(R::redactUrl(url + fragment)));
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
            parts.push_back("--data-raw " + quote(wireText(nlohmann::json{{"query", sub(body.graphqlQuery)}})));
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
