/*
 * Prepares cURL commands for an agent and inspects parsed ones for local sources. generateForAgent
 * works on a copy of the request: it first masks the URL, params, headers, form fields, auth and
 * cookies, and only then lets the generator write the command. Masking goes through Hidden, which
 * also removes variables from the map the generator substitutes from, so it has to finish before
 * generation. The finished command is then scanned for references left open, which become the
 * reported placeholders. localSources works the other way round, reading a parsed command and
 * listing what it would take from the user's machine.
 */
#include "services/mcp_tools/curl_text.h"

#include <algorithm>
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

// Goes through the text once, and inserted values are not scanned again. With host = "a.dev", "{{
// host }}/x" gives "a.dev/x"; a value that itself holds "{{b}}" is inserted with that reference
// left in place.
std::string substitute(const std::string& text, const std::map<std::string, std::string>& values) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find("{{", i);
        if (open == std::string::npos) break;
        const auto close = text.find("}}", open + 2);
        // Without a closing "}}" the loop stops, and the final return appends the rest of the text
        // unchanged.
        if (close == std::string::npos) break;
        out += text.substr(i, open - i);
        auto name = text.substr(open + 2, close - open - 2);
        const auto b = name.find_first_not_of(' ');
        const auto e = name.find_last_not_of(' ');
        name = b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
        const auto it = values.find(name);
        // An unknown reference is copied from the source text, so its braces and inner spaces
        // survive.
        out += it != values.end() ? it->second : text.substr(open, close + 2 - open);
        i = close + 2;
    }
    return out + text.substr(i);
}

std::string hostOf(const std::string& url) {
    auto rest = url;
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
    // The path is cut off before the "@" is looked for, so an "@" in a path or query is not taken
    // for the end of the user part.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    return rest.empty() ? url : rest;
}

namespace {

// A missing key, a value of another type or a parent that is no object all read as empty, so
// callers need no checks of their own.
std::string stringMember(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts true or the number 1 as set; everything else, the string "true" included, is not.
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
            // An entry is either a JSON object with key, value and isFile, or plain "key=value"
            // text. In the plain form "doc=@a.pdf" names a file and "doc=a.pdf" does not.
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
    // The flags choose how the body is cut. isJson wins over the form flag, and its empty
    // separator set matches nothing, so the body stays one piece.
    const std::string_view separators = flagMember(parsed, "isJson") ? "" : form ? "&\n" : "\n";
    for (std::size_t start = 0; start <= body.size();) {
        const auto end = std::min(body.find_first_of(separators, start), body.size());
        const auto piece = std::string_view(body).substr(start, end - start);
        // Steps past the separator. After the last piece start becomes body.size() + 1, which ends
        // the loop, also for an empty body.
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
    // Keeps references to both arguments, so they must outlive this object, and several instances
    // can share one variable map.
    Hidden(std::map<std::string, std::string>& variables, std::vector<std::string>& redacted)
        : variables_(variables), redacted_(redacted) {}
    // `where` names the place for the agent ("the Authorization header").
    std::string hide(const std::string& value, const std::string& where) {
        if (value.empty()) return value;
        if (!R::isOnlyPlaceholders(value)) {
            // A place is reported once, however many of its values are hidden.
            if (std::find(redacted_.begin(), redacted_.end(), where) == redacted_.end()) redacted_.push_back(where);
            return std::string(R::kRedacted);
        }
        for (std::size_t open = value.find("{{"); open != std::string::npos; open = value.find("{{", open + 2)) {
            const auto close = value.find("}}", open + 2);
            if (close == std::string::npos) break;
            auto name = value.substr(open + 2, close - open - 2);
            const auto b = name.find_first_not_of(' ');
            name = b == std::string::npos ? std::string() : name.substr(b, name.find_last_not_of(' ') - b + 1);
            // Without this the generator could fill the variable in, here or in another part of
            // the command such as the body, and so print the value being held back. "{{token}}"
            // stays as written and token leaves the map.
            variables_.erase(name);
        }
        return value;
    }

private:
    std::map<std::string, std::string>& variables_;
    std::vector<std::string>& redacted_;
};

// Works on the auth's map form so that one loop serves every auth type: string fields the redactor
// counts as sensitive are hidden, the others are carried over, and the auth is rebuilt from the
// result.
Auth hiddenAuth(const Auth& auth, Hidden& hidden) {
    Json map = auth.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value().is_string() && R::isAuthFieldSensitive(it.key()))
            it.value() = hidden.hide(it.value().get<std::string>(), "the auth's " + it.key());
    return Auth::fromMap(map);
}

// What redactUrl masks in `url`, by name: "the api_key param", "the URL's password".
std::vector<std::string> maskedUrlParts(const std::string& url) {
    std::vector<std::string> parts;
    const auto scheme = url.find("://");
    if (scheme != std::string::npos) {
        const auto end = std::min({url.find('/', scheme + 3), url.find('?', scheme + 3), url.size()});
        const auto authority = url.substr(scheme + 3, end - scheme - 3);
        const auto at = authority.rfind('@');
        const auto colon = at == std::string::npos ? std::string::npos : authority.substr(0, at).find(':');
        if (colon != std::string::npos && colon + 1 < at &&
            !R::isOnlyPlaceholders(authority.substr(colon + 1, at - colon - 1)))
            parts.push_back("the URL's password");
    }
    const auto query = url.substr(0, url.find('#')).find('?');
    if (query == std::string::npos) return parts;
    std::string rest =
        url.substr(query + 1, url.find('#') == std::string::npos ? std::string::npos : url.find('#') - query - 1);
    std::size_t at = 0;
    while (at <= rest.size()) {
        const auto end = std::min(rest.find('&', at), rest.size());
        const auto pair = rest.substr(at, end - at);
        const auto eq = pair.find('=');
        if (eq != std::string::npos) {
            // The name is decoded before the check, so "api%5Fkey" is recognised and reported as
            // "api_key".
            const auto name = common::percentDecodeLenient(pair.substr(0, eq), true);
            const auto value = pair.substr(eq + 1);
            const auto label = "the " + name + " param";
            if (!value.empty() && R::isParamSensitive(name) && !R::isOnlyPlaceholders(value) &&
                std::find(parts.begin(), parts.end(), label) == parts.end())
                parts.push_back(label);
        }
        at = end + 1;
    }
    return parts;
}

// The "{{name}}" references of a text, in order, each once.
std::vector<std::string> referencesIn(const std::string& text) {
    std::vector<std::string> names;
    for (auto open = text.find("{{"); open != std::string::npos; open = text.find("{{", open + 2)) {
        const auto close = text.find("}}", open + 2);
        if (close == std::string::npos) break;
        auto name = text.substr(open + 2, close - open - 2);
        const auto b = name.find_first_not_of(' ');
        // Trims like substitute and Hidden do, so that the names can be compared with the keys of
        // the variable map.
        name = b == std::string::npos ? std::string() : name.substr(b, name.find_last_not_of(' ') - b + 1);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

}  // namespace

AgentCurl generateForAgent(const RequestData& request, const CurlExportOptions& options,
                           std::map<std::string, std::string> variables, CurlRequestContext context) {
    // `variables` was taken by value, so the names Hidden erases are missing only from this call's
    // copy.
    AgentCurl out;
    Hidden hidden(variables, out.redacted);
    RequestData shown = request;
    // Every secret of the URL text (its query, its user part) reads [REDACTED].
    shown.url = R::redactUrl(request.url);
    // These labels have the same wording as those for the params below, so a param already
    // reported from the URL is not added again by Hidden.
    for (const auto& name : maskedUrlParts(request.url)) out.redacted.push_back(name);
    // What the command leaves out is not named: rows that are off, the other body kinds' rows,
    // the auth when it is not included.
    std::vector<std::string> ignored;
    // Shares the variable map but writes its labels to a list nobody reads: the values of unused
    // parts are still masked and their variables withdrawn, yet the agent is not told of places
    // the command does not show.
    Hidden unnamed(variables, ignored);
    for (auto& p : shown.params)
        if (R::isParamSensitive(p.key))
            p.value = (p.active ? hidden : unnamed).hide(p.value, "the " + p.key + " param");
    for (auto& h : shown.headers)
        if (R::isHeaderSensitive(h.key))
            h.value = (h.active ? hidden : unnamed).hide(h.value, "the " + h.key + " header");
    const bool form = request.body.type == BodyType::formData;
    const bool urlEncoded = request.body.type == BodyType::urlEncoded;
    for (auto& f : shown.body.formData)
        if (f.type != "File" && R::isFormFieldSensitive(f.key))
            f.value = (form && f.active ? hidden : unnamed).hide(f.value, "the form field " + f.key);
    for (auto& f : shown.body.urlEncoded)
        if (R::isFormFieldSensitive(f.key))
            f.value = (urlEncoded && f.active ? hidden : unnamed).hide(f.value, "the form field " + f.key);
    const bool raw = request.body.type == BodyType::raw || request.body.type == BodyType::graphql;
    // The body text is not changed here, only searched for the marker, so that a marker already in
    // it is reported.
    if (raw && (shown.body.rawContent.find(R::kRedacted) != std::string::npos ||
                shown.body.graphqlVariables.find(R::kRedacted) != std::string::npos))
        out.redacted.push_back("the body's secret members");
    shown.auth = hiddenAuth(request.auth, options.includeAuth ? hidden : unnamed);
    // The inherited auth travels in the context and not in the request, so it needs the same
    // masking separately.
    if (context.inheritedAuth)
        context.inheritedAuth = hiddenAuth(*context.inheritedAuth, options.includeAuth ? hidden : unnamed);
    for (auto& cookie : context.jarCookies) {
        // "sid=abc" becomes "sid=[REDACTED]"; without a "=" the whole text is taken as the name.
        const auto eq = cookie.find('=');
        const auto name = cookie.substr(0, eq == std::string::npos ? cookie.size() : eq);
        cookie = name + "=" + std::string(R::kRedacted);
        out.redacted.push_back("the cookie " + name);
    }
    context.redacted = true;
    out.command = CurlGenerator::generate(shown, options, variables, context);
    // Reads the finished command and not the request, so references in parts that were left out
    // are not reported. Names that still have a value in the map are skipped.
    for (const auto& name : referencesIn(out.command))
        if (!variables.contains(name)) out.placeholders.push_back("{{" + name + "}}");
    return out;
}

}  // namespace tolvo::mcp::curl_text
