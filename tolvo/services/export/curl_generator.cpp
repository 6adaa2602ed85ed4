#include "services/export/curl_generator.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "common/http/redirect_policy.h"
#include "common/http/request_body.h"
#include "common/text/ascii_case.h"
#include "model/method_type.h"
#include "network/cookies/cookie_interceptor.h"
#include "network/dio_request_data_source.h"
#include "network/header_map.h"
#include "network/request_authentication.h"
#include "network/request_building.h"
#include "network/request_wire.h"
#include "repository/settings/request_run_settings.h"

namespace tolvo {
namespace {

constexpr std::string_view kRedacted = "[REDACTED]";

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

std::string lower(const std::string& text) {
    return common::asciiLower(text);
}

// A shell-special character, or one a shell reads as a pattern to match file names ("?" in a URL
// makes zsh refuse the command when no file matches).
bool needsQuoting(const std::string& value) {
    return value.find_first_of(" \t\n\r\"'\\&|;<>()$`?*[]{}#~") != std::string::npos;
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
    explicit Writer(const CurlExportOptions& options) : options_(options) {}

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
    std::string out_;
};

// The request as the send resolves it, from the variables of the map; references the map does
// not name stay as written.
RequestData resolvedRequest(const RequestData& request, const CurlGenerator::Variables* variables) {
    if (!variables) return request;
    const ExtraVariables extra(variables->begin(), variables->end());
    return DioRequestDataSource::resolveEnvironmentVariables(request, EnvironmentVariableResolver(), extra);
}

// The auth the send uses: the request's own, or the inherited one of the context, resolved alike.
Auth effectiveAuth(const RequestData& resolved, const CurlRequestContext& context,
                   const CurlGenerator::Variables* variables) {
    if (resolved.auth.type != AuthType::inheritFromParent) return resolved.auth;
    if (!context.inheritedAuth) return Auth{};
    RequestData carrier;
    carrier.auth = *context.inheritedAuth;
    return resolvedRequest(carrier, variables).auth;
}

// Texts that must reach the command as they stand although the URL's encoding would escape their
// braces: unresolved "{{name}}" references and "[REDACTED]". They are swapped for tokens the
// encoding leaves alone and put back afterwards.
class KeptTexts {
public:
    std::string hide(const std::string& text) {
        std::string out;
        std::size_t last = 0;
        forEachReference(text, [&](std::size_t begin, std::size_t end, std::string_view) {
            out.append(text, last, begin - last);
            out += token(text.substr(begin, end - begin));
            last = end;
        });
        out.append(text, last);
        for (std::size_t at = out.find(kRedacted); at != std::string::npos; at = out.find(kRedacted, at))
            out.replace(at, kRedacted.size(), token(std::string(kRedacted)));
        return out;
    }
    std::string restore(std::string text) const {
        for (std::size_t i = kept_.size(); i-- > 0;) {
            const std::string name = tokenName(i);
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + kept_[i].size()))
                text.replace(at, name.size(), kept_[i]);
        }
        return text;
    }

private:
    static std::string tokenName(std::size_t i) { return "zQkeptQ" + std::to_string(i) + "Qz"; }
    std::string token(std::string original) {
        kept_.push_back(std::move(original));
        return tokenName(kept_.size() - 1);
    }
    std::vector<std::string> kept_;
};

std::string buildUrl(const RequestData& resolved, const Auth& auth) {
    KeptTexts kept;
    RequestData shown = resolved;
    shown.url = kept.hide(resolved.url);
    for (auto& p : shown.params) {
        p.key = kept.hide(p.key);
        p.value = kept.hide(p.value);
    }
    Auth queryAuth = auth;
    queryAuth.apiKey = kept.hide(auth.apiKey);
    queryAuth.apiValue = kept.hide(auth.apiValue);
    return kept.restore(requestWireUrlWithoutFragment(shown, queryAuth));
}

bool sentHeader(const Header& h) {
    // The rows the send writes: on, with a name and a value.
    return h.active && !h.key.empty() && !h.value.empty();
}

// The Content-Type the send gives the body when the request names none, and whether a body goes.
struct BodyPlan {
    std::optional<std::string> contentType;
    bool hasBody = false;
};

BodyPlan planBody(const Body& body) {
    switch (body.type) {
        case BodyType::none:
            return {};
        case BodyType::formData:
            for (const auto& row : body.formData)
                if (row.active && !row.key.empty() && !(row.type == "File" && row.value.empty()))
                    return {std::nullopt, true};
            return {};
        case BodyType::urlEncoded: {
            const auto built = buildBody(body, std::nullopt);
            if (!built || !built->data || built->data->empty()) return {};
            return {built->contentType, true};
        }
        case BodyType::raw:
            if (body.rawContent.empty()) return {};
            return {rawContentType(body.rawMode), true};
        case BodyType::binary:
            if (body.binaryFilePath.empty()) return {};
            return {std::string("application/octet-stream"), true};
        case BodyType::graphql:
            return {std::string("application/json"), true};
    }
    return {};
}

void addHeaders(const RequestData& resolved, const Auth& auth, const CurlExportOptions& options, Writer& w) {
    // The headers the auth writes take the place of the request's rows of those names.
    HeaderMap written;
    if (options.includeAuth) request_auth::applyHeaders(auth, written);
    const auto ownedByAuth = [&](const std::string& name) {
        return std::ranges::any_of(written.entries(), [&](const auto& e) { return lower(e.first) == lower(name); });
    };
    const bool form = resolved.body.type == BodyType::formData;
    bool hasContentType = false;
    for (const auto& h : resolved.headers) {
        if (!sentHeader(h)) continue;
        const auto name = lower(h.key);
        if (name == "cookie" && options.includeCookies) continue;
        if (name == "user-agent" && !options.includeUserAgent) continue;
        if (ownedByAuth(h.key)) continue;
        if (name == "content-type") {
            // A form's type carries the boundary curl chooses.
            if (form) continue;
            hasContentType = true;
        }
        w.flag("-H", h.key + ": " + h.value);
    }
    if (const auto plan = planBody(resolved.body); plan.contentType && !hasContentType)
        w.flag("-H", "Content-Type: " + *plan.contentType);
}

// Schemes curl cannot express get a note of their own. It stands on its own line before the
// command: between the flags a shell would read the rest of the line, URL included, as comment.
std::optional<std::string> authNote(const Auth& auth) {
    switch (auth.type) {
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

void addAuthentication(const Auth& a, const CurlRequestContext& context, Writer& w) {
    switch (a.type) {
        case AuthType::basic:
            w.flag("-u", a.username + ":" + a.password);
            return;
        case AuthType::digest:
            if (!request_auth::needsHandshake(a)) return;
            w.flag("--digest", "");
            w.flag("-u", a.digestUsername + ":" + a.digestPassword);
            return;
        case AuthType::ntlm:
            if (!request_auth::needsHandshake(a)) return;
            w.flag("--ntlm", "");
            w.flag("-u", (a.ntlmDomain.empty() ? std::string() : a.ntlmDomain + "\\") + a.ntlmUsername + ":" +
                             a.ntlmPassword);
            return;
        case AuthType::jwt:
            if (context.redacted) {
                if (!a.jwtSecret.empty())
                    w.flag("-H", (a.jwtHeaderName.empty() ? std::string("Authorization") : a.jwtHeaderName) + ": " +
                                     (a.jwtPrefix.empty() ? std::string("Bearer") : a.jwtPrefix) + " " +
                                     std::string(kRedacted));
                return;
            }
            break;
        default:
            break;
    }
    // The header schemes write what the send writes (a JWT signed as the send signs it).
    HeaderMap headers;
    request_auth::applyHeaders(a, headers);
    for (const auto& [name, value] : headers.entries()) w.flag("-H", name + ": " + value);
}

// The Cookie header the send makes: the request's own pairs, then the jar's it does not hold.
// The cookies the send adds: the request's own Cookie headers, then the jar's, each pair once.
std::vector<std::string> cookiePairsOf(const RequestData& resolved, const CurlRequestContext& context) {
    std::vector<std::string> pairs;
    for (const auto& h : resolved.headers)
        if (sentHeader(h) && lower(h.key) == "cookie")
            for (auto& p : CookieInterceptor::cookiePairs(h.value))
                if (std::ranges::find(pairs, p) == pairs.end()) pairs.push_back(std::move(p));
    for (const auto& p : context.jarCookies)
        if (std::ranges::find(pairs, p) == pairs.end()) pairs.push_back(p);
    return pairs;
}

void addCookies(const RequestData& resolved, const CurlRequestContext& context, Writer& w) {
    const std::vector<std::string> pairs = cookiePairsOf(resolved, context);
    std::string header;
    for (const auto& p : pairs) header += (header.empty() ? "" : "; ") + p;
    if (header.empty()) return;
    // curl reads a "-b" value without "=" as the name of a cookie file.
    if (header.find('=') == std::string::npos)
        w.flag("-H", "Cookie: " + header);
    else
        w.flag("-b", header);
}

// A text that "-F" would take for something else: a file ("@", "<"), a part list ("(", ")"), a
// quoted word, options after ";", or blanks curl trims.
bool formTextNeedsLiteral(const std::string& value) {
    if (value.empty()) return false;
    if (std::string_view("@<()\"").find(value.front()) != std::string_view::npos) return true;
    if (value.find(';') != std::string::npos) return true;
    return value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t';
}

std::string formQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void addBody(const RequestData& resolved, Writer& w) {
    const auto& body = resolved.body;
    switch (body.type) {
        case BodyType::none:
            break;
        case BodyType::formData:
            // The rows the send puts in the form, in order; a file as the send sends it, its bytes
            // under the path's last segment (as curl names it), each part with the type the send
            // gives it. A quoted text is taken as written, whatever it holds.
            for (const auto& row : body.formData) {
                const bool file = row.type == "File";
                if (!row.active || row.key.empty() || (file && row.value.empty())) continue;
                const std::string type = http_wire::partMediaType(row.contentType);
                if (file)
                    w.flag("-F", row.key + "=@" + formQuoted(row.value) +
                                     ";type=" + (type.empty() ? "application/octet-stream" : type));
                else if (!type.empty())
                    w.flag("-F", row.key + "=" + formQuoted(row.value) + ";type=" + type);
                else if (formTextNeedsLiteral(row.value))
                    w.flag("--form-string", row.key + "=" + row.value);
                else
                    w.flag("-F", row.key + "=" + row.value);
            }
            break;
        case BodyType::urlEncoded:
        case BodyType::graphql: {
            const auto built = buildBody(body, std::nullopt);
            if (built && built->data && (body.type == BodyType::graphql || !built->data->empty()))
                w.flag("--data-raw", *built->data);
            break;
        }
        case BodyType::raw:
            // "--data-raw": a body that starts with "@" is text, not a file to read.
            if (!body.rawContent.empty()) w.flag("--data-raw", body.rawContent);
            break;
        case BodyType::binary:
            if (!body.binaryFilePath.empty()) w.flag("--data-binary", "@" + body.binaryFilePath);
            break;
    }
}

bool holdsGlobCharacters(const std::string& url) {
    return url.find_first_of("[]{}") != std::string::npos;
}

}  // namespace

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

namespace {

std::string secondsText(const Json& seconds) {
    const double value = seconds.is_number() ? seconds.get<double>() : 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether a send under these settings follows any redirect ("Maximum Redirects" 0 follows none).
bool followsAny(const std::optional<RequestSettingsModel>& settings) {
    if (!settings) return true;
    const auto& http = settings->httpConfiguration;
    return http_redirect::redirectsFollowed(http.followRedirects, http.maxRedirects) > 0;
}

// The settings curl has an option of the same meaning for, read as a run reads them.
void addTransport(const RequestSettingsModel& settings, const CurlExportOptions& options, Writer& w) {
    const RequestRunSettings run = RequestRunSettings::of(settings);
    const Json& t = run.transport;
    // A limit of 0 follows none: the command then has no -L at all (curl fails a redirect it may
    // not follow under "-L --max-redirs 0").
    if (options.followRedirects && t.contains("maxRedirects")) {
        const int hops = http_redirect::redirectsFollowed(true, t["maxRedirects"].get<std::int64_t>());
        if (hops > 0) w.flag("--max-redirs", std::to_string(hops));
    }
    if (t.contains("connectTimeout")) w.flag("--connect-timeout", secondsText(t["connectTimeout"]));
    // A total time-out that is not set is a day for a run; curl then has none.
    if (run.timeoutSeconds != 30 && run.timeoutSeconds < 86400) w.flag("--max-time", secondsText(run.timeoutSeconds));
    if (const auto tls = t.find("tlsVersion"); tls != t.end()) {
        w.bare(textOf(*tls, "minimum") == "tls13" ? "--tlsv1.3" : "--tlsv1.2");
        w.flag("--tls-max", textOf(*tls, "maximum") == "tls12" ? "1.2" : "1.3");
    }
    if (const auto proxy = t.find("proxy"); proxy != t.end()) {
        const std::string type = textOf(*proxy, "type");
        // "system" is the environment's proxy, which curl takes by itself.
        if (type != "system") {
            const auto port = proxy->value("port", std::int64_t{0});
            w.flag("--proxy", (type.empty() ? std::string("http") : type) + "://" + textOf(*proxy, "host") +
                                  (port > 0 ? ":" + std::to_string(port) : std::string()));
            // The user alone: curl asks for the password when the command runs.
            if (const std::string user = textOf(*proxy, "username"); !user.empty())
                w.flag("--proxy-user", user.substr(0, user.find(':')));
            std::string bypass;
            if (const auto list = proxy->find("bypassList"); list != proxy->end() && list->is_array())
                for (const auto& entry : *list)
                    if (entry.is_string() && !entry.get<std::string>().empty())
                        bypass += (bypass.empty() ? "" : ",") + entry.get<std::string>();
            if (!bypass.empty()) w.flag("--noproxy", bypass);
        }
    }
    if (const auto cert = t.find("clientCertificate"); cert != t.end()) {
        // The path alone (curl reads "path:passphrase"; a colon in the path is escaped).
        std::string path;
        for (const char c : textOf(*cert, "certificatePath")) {
            if (c == ':' || c == '\\') path += '\\';
            path += c;
        }
        w.flag("--cert", path);
        if (const std::string key = textOf(*cert, "keyPath"); !key.empty()) w.flag("--key", key);
        const std::string format = common::asciiUpper(textOf(*cert, "format"));
        if (format == "DER") w.flag("--cert-type", "DER");
        if (format == "P12" || format == "PKCS12" || format == "PFX") w.flag("--cert-type", "P12");
    }
}

}  // namespace

std::string CurlGenerator::commandUrl(const RequestData& request, const CurlExportOptions& options,
                                      const std::optional<Variables>& variables, const CurlRequestContext& context) {
    const Variables* map = options.resolveVariables && variables && !variables->empty() ? &*variables : nullptr;
    const RequestData resolved = resolvedRequest(request, map);
    return buildUrl(resolved, options.includeAuth ? effectiveAuth(resolved, context, map) : Auth{});
}

std::vector<std::string> CurlGenerator::cookieNames(const RequestData& request, const CurlExportOptions& options,
                                                    const std::optional<Variables>& variables,
                                                    const CurlRequestContext& context) {
    if (!options.includeCookies) return {};
    const Variables* map = options.resolveVariables && variables && !variables->empty() ? &*variables : nullptr;
    std::vector<std::string> names;
    for (const auto& pair : cookiePairsOf(resolvedRequest(request, map), context)) {
        std::string name = pair.substr(0, pair.find('='));
        if (std::ranges::find(names, name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

std::string CurlGenerator::generate(const RequestData& request, const CurlExportOptions& options,
                                    const std::optional<Variables>& variables, const CurlRequestContext& context,
                                    const Clock& clock) {
    const Variables* map = options.resolveVariables && variables && !variables->empty() ? &*variables : nullptr;
    const RequestData resolved = resolvedRequest(request, map);
    const Auth auth = options.includeAuth ? effectiveAuth(resolved, context, map) : Auth{};
    Writer w(options);
    std::string& out = w.text();
    if (options.includeComments) {
        out += "# Generated cURL command for " + request.method + " " + resolved.url + "\n";
        out += "# Generated on " + localStamp(clock.now()) + "\n";
        if (const auto note = authNote(auth)) out += *note + "\n";
    }
    out += "curl";
    const auto method = common::asciiUpper(request.method.empty() ? std::string("GET") : request.method);
    const bool head = method == "HEAD";
    const bool body = !head && planBody(resolved.body).hasBody;
    // curl sends a body with POST unless told otherwise, and waits for the body of an answer to
    // "-X HEAD": the send's own method goes with the body, and HEAD is "-I".
    if (head)
        w.bare("-I");
    else if (method != "GET" || body)
        w.flag("-X", method);
    const auto url = buildUrl(resolved, auth);
    if (options.includeHeaders) addHeaders(resolved, auth, options, w);
    if (options.includeAuth) addAuthentication(auth, context, w);
    if (options.includeCookies) addCookies(resolved, context, w);
    if (!head) addBody(resolved, w);
    // The send says a POST, PUT or PATCH without a body has none; curl would send no length.
    if (!body && (method == "POST" || method == "PUT" || method == "PATCH")) w.flag("-H", "Content-Length: 0");
    if (options.followRedirects && followsAny(context.settings)) w.bare("-L");
    if (context.settings) addTransport(*context.settings, options, w);
    if (options.ignoreSSLErrors) w.bare("-k");
    if (options.compressRequest) w.bare("--compressed");
    // curl reads "[...]" and "{...}" in a URL as ranges and lists to expand.
    if (holdsGlobCharacters(url)) w.bare("-g");
    w.flag("", url, true);
    if (options.includeComments && options.multiLine) out += "\n# End of cURL command";
    return trimmed(out);
}

}  // namespace tolvo
