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

namespace {

// Values the agent may not read: any other reads [REDACTED], and a value that only names
// variables goes back as it was written. Its variables are then resolved nowhere in the command.
class Hidden {
public:
    explicit Hidden(std::map<std::string, std::string>& variables) : variables_(variables) {}
    std::string hide(const std::string& value) {
        if (value.empty()) return value;
        if (!R::isOnlyPlaceholders(value)) return std::string(R::kRedacted);
        for (std::size_t open = value.find("{{"); open != std::string::npos; open = value.find("{{", open + 2)) {
            const auto close = value.find("}}", open + 2);
            if (close == std::string::npos) break;
            auto name = value.substr(open + 2, close - open - 2);
            const auto b = name.find_first_not_of(' ');
            name = b == std::string::npos ? std::string() : name.substr(b, name.find_last_not_of(' ') - b + 1);
            variables_.erase(name);
        }
        return value;
    }

private:
    std::map<std::string, std::string>& variables_;
};

Auth hiddenAuth(const Auth& auth, Hidden& hidden) {
    Json map = auth.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value().is_string() && R::isAuthFieldSensitive(it.key()))
            it.value() = hidden.hide(it.value().get<std::string>());
    return Auth::fromMap(map);
}

}  // namespace

std::string generateForAgent(const RequestData& request, const CurlExportOptions& options,
                             std::map<std::string, std::string> variables, CurlRequestContext context) {
    Hidden hidden(variables);
    RequestData shown = request;
    // Every secret of the URL text (its query, its user part) reads [REDACTED].
    shown.url = R::redactUrl(request.url);
    for (auto& p : shown.params)
        if (R::isParamSensitive(p.key)) p.value = hidden.hide(p.value);
    for (auto& h : shown.headers)
        if (R::isHeaderSensitive(h.key)) h.value = hidden.hide(h.value);
    for (auto& f : shown.body.formData)
        if (f.type != "File" && R::isFormFieldSensitive(f.key)) f.value = hidden.hide(f.value);
    for (auto& f : shown.body.urlEncoded)
        if (R::isFormFieldSensitive(f.key)) f.value = hidden.hide(f.value);
    shown.auth = hiddenAuth(request.auth, hidden);
    if (context.inheritedAuth) context.inheritedAuth = hiddenAuth(*context.inheritedAuth, hidden);
    for (auto& cookie : context.jarCookies) {
        const auto eq = cookie.find('=');
        cookie = cookie.substr(0, eq == std::string::npos ? cookie.size() : eq) + "=" + std::string(R::kRedacted);
    }
    context.redacted = true;
    return CurlGenerator::generate(shown, options, variables, context);
}

}  // namespace tolvo::mcp::curl_text
