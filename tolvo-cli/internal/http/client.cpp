#include "internal/http/client.h"

#include <nlohmann/json.hpp>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>

#include "common/http/client_certificate.h"
#include "common/http/failure_names.h"
#include "common/http/redirect_policy.h"
#include "common/http/request_body.h"
#include "common/http/request_wire.h"
#include "common/http/transport_rules.h"
#include "common/http/unresolved_references.h"
#include "common/http/uploadable_file.h"
#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "common/text/base64.h"
#include "internal/config/version.h"
#include "internal/http/auth.h"
#include "internal/http/url_parts.h"

namespace tolvo::cli::http {
namespace {

using templating::Resolve;
namespace fs = std::filesystem;

std::string fieldText(const nlohmann::json& item, const char* key) {
    const auto it = item.is_object() ? item.find(key) : item.end();
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool hasField(const nlohmann::json& item, const char* key) {
    return item.is_object() && item.contains(key);
}

// A file a directory run's request sends (a relative path from the directory): only one inside
// the directory the run reads (`root`), whatever links lead where, so that a collection from
// elsewhere cannot send this computer's other files to its servers.
std::expected<std::string, std::string> readRunFile(const std::string& path, const std::string& what,
                                                    const std::string& root) {
    const std::string named = what + " \"" + path + "\"";
    const fs::path given(path);
    const auto onlyFromItsDirectory = [&] {
        return std::unexpected(named + " cannot be sent: a run reads files only from its directory");
    };
    if (root.empty() && !given.is_absolute()) return onlyFromItsDirectory();
    std::error_code ec;
    const fs::path inside = root.empty() ? fs::path() : fs::weakly_canonical(fs::absolute(root, ec), ec);
    const fs::path file = fs::weakly_canonical(given.is_absolute() ? given : inside / given, ec);
    // A file that is not there (or no file to send) is named as such wherever it would be read.
    if (auto problem = http_wire::inspectUploadableFile(file.string()); !problem)
        return std::unexpected(named + " cannot be sent: " + problem.error());
    if (root.empty()) return onlyFromItsDirectory();
    const auto rel = file.lexically_relative(inside);
    if (ec || rel.empty() || rel.native().starts_with(".."))
        return std::unexpected(named + " is outside the directory of the run (" + inside.string() +
                               "): keep the file in the directory and name it by a path relative to it");
    auto bytes = http_wire::readUploadableFile(file.string());
    if (!bytes) return std::unexpected(named + " cannot be sent: " + bytes.error());
    return std::move(*bytes);
}

// The parts of a multipart body given as a JSON array of form items, each key and text value
// resolved on its own (a value with quotes cannot break the list); a file goes as its bytes.
// Content that is not such an array is one field "data".
std::expected<std::vector<http_wire::FormPart>, std::string> formParts(const std::string& content,
                                                                       const templating::Variables& variables,
                                                                       const std::string& filesRoot) {
    std::vector<http_wire::FormPart> parts;
    const auto items = common::parseJson<nlohmann::json>(content, false);
    if (!items.is_array()) {
        parts.push_back({.name = "data", .value = Resolve(content, variables)});
        return parts;
    }
    for (const auto& item : items) {
        http_wire::FormPart part{.name = Resolve(fieldText(item, "key"), variables),
                                 .contentType = fieldText(item, "contentType")};
        if (part.name.empty()) continue;
        if (hasField(item, "contentBase64") || hasField(item, "filePath")) {
            part.fileName = fieldText(item, "fileName");
            if (hasField(item, "filePath")) {
                auto bytes =
                    readRunFile(fieldText(item, "filePath"), "the file of form field \"" + part.name + "\"", filesRoot);
                if (!bytes) return std::unexpected(bytes.error());
                part.value = std::move(*bytes);
            } else {
                part.value =
                    common::base64Decode(fieldText(item, "contentBase64"), {.skipLineBreaks = true}).value_or("");
            }
        } else {
            part.value = Resolve(fieldText(item, "value"), variables);
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// A URL-encoded body given as a JSON array of {"key","value"} fields: each is resolved first and
// then form-encoded, so that variables and reserved characters both arrive intact. Any other
// content is sent as the text it is.
std::string urlEncodedBody(const std::string& content, const templating::Variables& variables) {
    const auto items = common::parseJson<nlohmann::json>(content, false);
    if (!items.is_array()) return Resolve(content, variables);
    http_wire::FormPairs pairs;
    for (const auto& item : items) {
        std::string key = Resolve(fieldText(item, "key"), variables);
        if (!key.empty()) pairs.emplace_back(std::move(key), Resolve(fieldText(item, "value"), variables));
    }
    return http_wire::formEncode(pairs);
}

// A GraphQL body given as {"query","variables"}: both resolved on their own and put together as
// Send puts them (the variables' text as written). Content of another form is sent as it is.
std::expected<std::string, std::string> graphqlBody(const std::string& content,
                                                    const templating::Variables& variables) {
    const auto doc = common::parseJson<nlohmann::json>(content, false);
    const auto query = doc.is_object() ? doc.find("query") : doc.end();
    if (query == doc.end() || !query->is_string()) return Resolve(content, variables);
    std::string written;
    if (const auto v = doc.find("variables"); v != doc.end() && !v->is_null())
        written =
            v->is_string() ? v->get<std::string>() : v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return http_wire::graphqlBody(Resolve(query->get<std::string>(), variables), Resolve(written, variables));
}

struct BuiltBody {
    std::optional<std::string> bytes;
    std::optional<std::string> multipartType;
};

std::expected<BuiltBody, std::string> buildBody(const config::Request& request, const templating::Variables& variables,
                                                const std::string& filesRoot) {
    const auto& body = request.body;
    if (!body || body->type == "none") return BuiltBody{};
    if (body->type == "binary" && !body->filePath.empty()) {
        auto bytes = readRunFile(body->filePath, "the body file", filesRoot);
        if (!bytes) return std::unexpected(bytes.error());
        return BuiltBody{std::move(*bytes), std::nullopt};
    }
    if (body->content.empty()) return BuiltBody{};
    if (body->type == "formdata" || body->type == "multipart") {
        auto parts = formParts(body->content, variables, filesRoot);
        if (!parts) return std::unexpected(parts.error());
        const std::string boundary = http_wire::multipartBoundary();
        return BuiltBody{http_wire::multipartBody(*parts, boundary), http_wire::multipartContentType(boundary)};
    }
    if (body->type == "form") return BuiltBody{urlEncodedBody(body->content, variables), std::nullopt};
    if (body->type == "graphql") {
        auto built = graphqlBody(body->content, variables);
        if (!built) return std::unexpected(built.error());
        return BuiltBody{std::move(*built), std::nullopt};
    }
    const std::string content = Resolve(body->content, variables);
    if (body->type == "binary")
        return BuiltBody{common::base64Decode(content, {.skipLineBreaks = true}).value_or(content), std::nullopt};
    return BuiltBody{content, std::nullopt};
}

void setContentType(HeaderMap& headers, const config::Request& request, const BuiltBody& built,
                    const templating::Variables& variables) {
    if (built.multipartType) {
        headers.set("Content-Type", *built.multipartType);
        return;
    }
    if (!request.body || !headers.missing("Content-Type")) return;
    const std::string& type = request.body->type;
    if (type == "form")
        headers.set("Content-Type", "application/x-www-form-urlencoded");
    else if (type == "json" || type == "graphql")
        headers.set("Content-Type", "application/json");
    else if (type == "raw" && !request.body->contentType.empty())
        headers.set("Content-Type", Resolve(request.body->contentType, variables));
    else if (type == "binary")
        headers.set("Content-Type", request.body->contentType.empty() ? std::string("application/octet-stream")
                                                                      : Resolve(request.body->contentType, variables));
}

// The texts of a request that are resolved when it is sent, in the order they are read: views
// into the request, and into `owned` for the texts a body's document holds.
class SentTexts {
public:
    void add(std::string_view text) {
        if (!text.empty()) views_.push_back(text);
    }
    void addOwned(std::string text) {
        if (!text.empty()) views_.push_back(owned_.emplace_back(std::move(text)));
    }
    const std::vector<std::string_view>& views() const { return views_; }

private:
    std::deque<std::string> owned_;
    std::vector<std::string_view> views_;
};

// The texts of a body that are resolved when it is sent.
void addBodyTexts(SentTexts& texts, const config::RequestBody& body) {
    if (body.type == "none" || body.content.empty()) return;
    const bool fields = body.type == "form" || body.type == "formdata" || body.type == "multipart";
    // Only the kinds whose content is a document of texts are read as one; a raw body is its text.
    if (fields || body.type == "graphql") {
        const auto doc = common::parseJson<nlohmann::json>(body.content, false);
        if (fields && doc.is_array()) {
            for (const auto& item : doc) {
                texts.addOwned(fieldText(item, "key"));
                if (!hasField(item, "contentBase64") && !hasField(item, "filePath"))
                    texts.addOwned(fieldText(item, "value"));
            }
            return;
        }
        if (!fields && doc.is_object() && doc.contains("query")) {
            texts.addOwned(fieldText(doc, "query"));
            const auto v = doc.find("variables");
            if (v != doc.end() && !v->is_null())
                texts.addOwned(v->is_string() ? v->get<std::string>()
                                              : v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            return;
        }
    }
    texts.add(body.content);
    if (body.type == "raw" || body.type == "binary") texts.add(body.contentType);
}

// The fields of an auth scheme that are resolved when it is sent.
void addAuthTexts(SentTexts& texts, const config::AuthConfig& a) {
    std::vector<const std::string*> fields;
    if (a.type == "basic" || a.type == "digest") fields = {&a.username, &a.password};
    if (a.type == "bearer") fields = {&a.token};
    if (a.type == "apikey") fields = {&a.key, &a.value};
    if (a.type == "jwt") fields = {&a.secret, &a.payload, &a.headers};
    if (a.type == "oauth2")
        fields =
            a.token.empty() ? std::vector{&a.tokenUrl, &a.clientId, &a.clientSecret, &a.scope} : std::vector{&a.token};
    if (a.type == "aws_v4") fields = {&a.accessKey, &a.secretKey, &a.region, &a.service, &a.sessionToken};
    for (const std::string* f : fields) texts.add(*f);
}

}  // namespace

namespace {

// Seconds of a time-out as the transfer takes them: none for 0 or below, and at most a year (a
// larger figure would not fit the transfer's clock).
std::chrono::nanoseconds durationOf(double seconds) {
    constexpr double kYear = 365.0 * 86400.0;
    if (!(seconds > 0)) return std::chrono::nanoseconds::zero();
    return std::chrono::nanoseconds(static_cast<long long>(std::min(seconds, kYear) * 1e9));
}

}  // namespace

std::string FailureName(FailureKind kind) {
    using F = http_failure::Failure;
    const auto failure = [kind] {
        switch (kind) {
            case FailureKind::refused:
                return F::invalidRequest;
            case FailureKind::connection:
                return F::connection;
            case FailureKind::connectTimeout:
                return F::connectTimeout;
            case FailureKind::responseTimeout:
                // A run's time-out bounds the whole exchange, as the request tab's total time-out does.
                return F::totalTimeout;
            case FailureKind::receiveTimeout:
                return F::receiveTimeout;
            case FailureKind::certificate:
                return F::certificate;
            case FailureKind::tls:
                return F::tls;
            case FailureKind::clientCertificate:
                return F::clientCertificate;
            case FailureKind::clientCertificateRequired:
                return F::clientCertificateRequired;
            case FailureKind::malformedResponse:
                return F::malformedResponse;
            case FailureKind::incompleteBody:
                return F::incompleteBody;
            case FailureKind::accessToken:
                return F::accessToken;
            case FailureKind::cancelled:
                return F::cancelled;
            case FailureKind::other:
                break;
        }
        return F::other;
    }();
    return std::string(http_failure::name(failure));
}

std::string RunUrl(std::string_view url, const templating::Variables& variables) {
    return templating::EnsureProtocol(http_wire::cleanUrlText(Resolve(url, variables, &http_wire::urlTextOfValue)));
}

std::vector<std::string> UnresolvedReferences(const config::Request& request, const templating::Variables& variables,
                                              bool emptyIsUnresolved) {
    SentTexts texts;
    texts.add(request.url);
    for (const auto& p : request.parameters)
        if (p.enabled) {
            texts.add(p.key);
            texts.add(p.value);
        }
    for (const auto& h : request.headers)
        if (h.enabled) {
            texts.add(h.key);
            texts.add(h.value);
        }
    if (request.body) addBodyTexts(texts, *request.body);
    if (request.auth) addAuthTexts(texts, *request.auth);
    auto names = http_wire::unresolvedReferences(
        texts.views(), [&variables](std::string_view name) { return variables.contains(name); });
    if (!emptyIsUnresolved) return names;
    // A row's value that refers to variables and comes out as nothing: its header would silently
    // not be sent, its parameter sent empty. Its references are named as if they had no value.
    const auto emptied = [&](const std::string& text) {
        if (!text.empty() && Resolve(text, variables).empty()) http_wire::addReferenceNames(names, text);
    };
    for (const auto& p : request.parameters)
        if (p.enabled) emptied(p.value);
    for (const auto& h : request.headers)
        if (h.enabled) emptied(h.value);
    return names;
}

std::expected<OutgoingRequest, std::string> BuildRequest(const templating::Variables& variables,
                                                         const config::Request& request, const std::string& filesRoot) {
    const auto built = buildBody(request, variables, filesRoot);
    if (!built) return std::unexpected(built.error());

    OutgoingRequest out;
    out.method = common::asciiUpper(request.method);
    // The query goes out as Send sends it: the URL's own query (unless the parameters repeat it),
    // then every parameter in its order, escapes as written and flags bare.
    std::vector<http_wire::QueryRow> written;
    written.reserve(request.parameters.size());
    for (const auto& p : request.parameters) written.push_back({p.key, p.value, p.enabled, p.flag});
    auto resolved = http_wire::resolvedUrlRows(
        request.url, std::move(written),
        [&variables](const std::string& text, http_wire::ValueForm form) { return Resolve(text, variables, form); });
    out.urlBase = templating::EnsureProtocol(http_wire::cleanUrlText(resolved.base));
    out.query = std::move(resolved.rows);
    out.url = http_wire::sendUrl(out.urlBase, out.query);
    out.body = built->bytes;
    // Every row goes out in its order, a name written twice sent twice; a row whose value is
    // empty is not sent, as on Send.
    for (const auto& h : request.headers) {
        if (!h.enabled) continue;
        std::string key = Resolve(h.key, variables);
        std::string value = Resolve(h.value, variables);
        if (!key.empty() && !value.empty()) out.headers.add(std::move(key), std::move(value));
    }
    // The request settings' headers as Send applies them: the enabled custom headers over the
    // request's own (or in their place), then the cache policy's where the request names none.
    const convert::TransportSettings& t = request.transport;
    if (t.overrideDefaultHeaders || !t.customHeaders.empty()) {
        HeaderMap own = t.overrideDefaultHeaders ? HeaderMap{} : std::move(out.headers);
        for (const auto& h : t.customHeaders)
            if (h.enabled) own.set(Resolve(h.key, variables), Resolve(h.value, variables));
        out.headers = std::move(own);
    }
    if (t.cachePolicy == "noCache") {
        if (out.headers.missing("Cache-Control"))
            out.headers.set("Cache-Control", "no-cache, no-store, must-revalidate");
        if (out.headers.missing("Pragma")) out.headers.set("Pragma", "no-cache");
    } else if (t.cachePolicy == "onlyCache" && out.headers.missing("Cache-Control")) {
        out.headers.set("Cache-Control", "only-if-cached");
    }
    setContentType(out.headers, request, *built, variables);
    if (out.headers.missing("User-Agent")) out.headers.set("User-Agent", "Tolvo-CLI/" + std::string(kVersion));
    if (out.headers.missing("Accept")) out.headers.set("Accept", "*/*");
    return out;
}

namespace {

// CURLOPT_SSLVERSION's words for a range of "tls12" / "tls13".
long tlsRangeOption(const convert::TransportSettings& t) {
    const long lowest = t.tlsMinimum == "tls13" ? CURL_SSLVERSION_TLSv1_3 : CURL_SSLVERSION_TLSv1_2;
    const long highest = t.tlsMaximum == "tls12" ? CURL_SSLVERSION_MAX_TLSv1_2 : CURL_SSLVERSION_MAX_TLSv1_3;
    return lowest | highest;
}

std::string proxyAddress(const convert::ProxySettings& p) {
    const char* scheme = p.type == "https" ? "https://" : p.type == "socks5" ? "socks5h://" : "http://";
    return scheme + p.host + ":" + std::to_string(p.port);
}

// A path a committed file names relative to its directory is read from there.
std::string runPath(const std::string& path, const std::string& filesRoot) {
    if (path.empty() || filesRoot.empty() || std::filesystem::path(path).is_absolute()) return path;
    return (std::filesystem::path(filesRoot) / path).string();
}

// Whether an attempt's outcome is one the request's retry settings send again: a failure of the
// kinds they name, or an answer whose status is in their list (a status Send's check accepts,
// 2xx, never is; with Digest every status is the handshake's own).
bool retried(const std::expected<TransferResponse, TransferError>& outcome, const convert::RetrySettings& retry,
             bool statusesAccepted) {
    if (outcome) {
        const int status = outcome->statusCode;
        if (statusesAccepted || (status >= 200 && status < 300)) return false;
        return std::find(retry.statusCodes.begin(), retry.statusCodes.end(), status) != retry.statusCodes.end();
    }
    switch (outcome.error().kind) {
        case FailureKind::connection:
        case FailureKind::tls:
        case FailureKind::malformedResponse:
        case FailureKind::incompleteBody:
        case FailureKind::other:
            return retry.networkErrors && outcome.error().stage != TransferError::Stage::Create;
        case FailureKind::connectTimeout:
        case FailureKind::responseTimeout:
        case FailureKind::receiveTimeout:
            return retry.timeoutErrors;
        case FailureKind::refused:
        case FailureKind::certificate:
        case FailureKind::clientCertificate:
        case FailureKind::clientCertificateRequired:
        case FailureKind::accessToken:
        case FailureKind::cancelled:
            return false;
    }
    return false;
}

// Waits out a retry's delay; false, at once, when the run is stopped meanwhile.
bool waitUnlessCancelled(std::chrono::milliseconds wait, const std::atomic<bool>* cancelled) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!(cancelled && cancelled->load())) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50)));
    }
    return false;
}

bool accepted(const std::expected<TransferResponse, TransferError>& outcome) {
    return outcome && outcome->statusCode >= 200 && outcome->statusCode < 300;
}

}  // namespace

std::int64_t RetryDelayMs(std::int64_t attempt, std::int64_t intervalMs, const std::string& strategy) {
    using http_rules::Backoff;
    const Backoff backoff = strategy == "linear"      ? Backoff::linear
                            : strategy == "fibonacci" ? Backoff::fibonacci
                                                      : Backoff::exponential;
    return http_rules::retryDelayMs(attempt, intervalMs, backoff);
}

Client::Client(ClientOptions options) : options_(std::move(options)) {
    if (!options_.log) options_.log = logger::Nop();
}

std::expected<Response, std::string> Client::Execute(const templating::Variables& variables,
                                                     const config::Request& request) const {
    auto& log = *options_.log;
    auto made = BuildRequest(variables, request, options_.filesRoot);
    if (!made) {
        // A body that cannot be built (a file that is not there) keeps the request from leaving.
        if (options_.report) options_.report->failure = FailureKind::refused;
        return std::unexpected("failed to create request: " + made.error());
    }
    OutgoingRequest& out = *made;
    // The URL as the log names it, made only for a line that is written.
    const auto loggedUrl = [&] { return redactURL(RunUrl(request.url, variables)); };
    if (options_.report) options_.report->url = out.url;

    if (const auto refused =
            ApplyAuth(out, request.auth, variables, options_.auth ? *options_.auth : AuthEnvironment{})) {
        if (options_.report) options_.report->failure = FailureKind::accessToken;
        return std::unexpected("failed to create request: " + *refused);
    }
    const bool debug = log.wants(logger::kDebug);
    if (debug && request.auth && !request.auth->type.empty() && request.auth->type != "none")
        log.Debug("Auth applied", {logger::String("authType", request.auth->type)});
    if (debug) log.Debug("Sending request", {logger::String("method", out.method), logger::String("url", loggedUrl())});

    TransferSpec spec;
    spec.method = out.method;
    spec.url = out.url;
    spec.headers = std::move(out.headers);
    spec.body = std::move(out.body);
    spec.timeout = durationOf(options_.timeoutSeconds);
    spec.receiveTimeout = durationOf(options_.receiveTimeoutSeconds);
    spec.followRedirects = options_.followRedirects;
    spec.verifyPeer = options_.verifyPeer;
    spec.jar = options_.jar;
    spec.connection = options_.connection;
    spec.maxBodyBytes = options_.maxBodyBytes;
    spec.credentialHeaders = std::move(out.credentialHeaders);
    spec.digest = std::move(out.digest);
    spec.cancelled = options_.cancelled;
    const convert::TransportSettings& t = options_.transport;
    spec.maxRedirects = http_redirect::redirectsFollowed(spec.followRedirects, t.maxRedirects);
    spec.connectTimeout = std::chrono::milliseconds(static_cast<long long>(t.connectTimeout * 1000));
    spec.tlsRange = tlsRangeOption(t);
    spec.compression = t.compression;
    spec.maxResponseSizeMB = t.maxResponseSizeMB;
    if (t.clientCertificate.enabled) {
        const auto& c = t.clientCertificate;
        const std::string format = common::asciiUpper(c.format);
        spec.clientCertificate = TransferSpec::ClientCertificate{
            runPath(Resolve(c.certificatePath, variables), options_.filesRoot),
            runPath(Resolve(c.keyPath, variables), options_.filesRoot), Resolve(c.passphrase, variables),
            http_failure::clientCertificateType(c.format).value_or(format)};
    }
    if (t.proxy.enabled && t.proxy.type != "system") {
        TransferSpec::Proxy proxy{proxyAddress(t.proxy), std::nullopt, t.proxy.bypassList};
        if (t.proxy.authenticate)
            proxy.credentials.emplace(Resolve(t.proxy.username, variables), Resolve(t.proxy.password, variables));
        spec.proxy = std::move(proxy);
    }
    auto sent = perform(spec);
    // Retries as Send makes them: each after its wait, until one is answered with a status Send
    // takes; when none is, the first attempt's outcome stands.
    if (t.retry.enabled && !accepted(sent)) {
        std::optional<std::expected<TransferResponse, TransferError>> latest;
        for (int attempt = 0; attempt < t.retry.maxRetries; ++attempt) {
            if (!retried(latest ? *latest : sent, t.retry, spec.digest.has_value())) break;
            const auto wait = RetryDelayMs(attempt, t.retry.retryIntervalMs, t.retry.backoffStrategy);
            if (debug)
                log.Debug("Retrying request", {logger::Int("attempt", attempt + 1), logger::Int("delayMs", wait)});
            if (!waitUnlessCancelled(std::chrono::milliseconds(wait), options_.cancelled)) break;
            latest = perform(spec);
            if (accepted(*latest)) {
                sent = std::move(*latest);
                break;
            }
        }
    }
    if (!sent) {
        using Stage = TransferError::Stage;
        const auto& e = sent.error();
        if (options_.report) options_.report->failure = e.kind;
        if (e.stage == Stage::Create) return std::unexpected("failed to create request: " + e.text);
        if (e.stage == Stage::ReadBody) return std::unexpected("failed to read response body: " + e.text);
        log.Error("Request error", {logger::String("error", e.text), logger::String("url", loggedUrl())});
        return std::unexpected("request failed: " + e.text);
    }

    Response r;
    r.StatusCode = sent->statusCode;
    r.StatusText = std::move(sent->statusText);
    for (auto& [name, value] : sent->headers) r.Headers.emplace(name, value);  // keeps the first value
    r.Body = std::move(sent->body);
    r.Size = r.Body.size();
    r.ResponseTime = sent->headTime;
    r.Truncated = sent->truncated;
    if (debug)
        log.Debug("Response received", {logger::Int("statusCode", r.StatusCode),
                                        logger::String("responseTime", logger::millisText(r.ResponseTime)),
                                        logger::Int("responseSize", static_cast<std::int64_t>(r.Size))});
    return r;
}

}  // namespace tolvo::cli::http
