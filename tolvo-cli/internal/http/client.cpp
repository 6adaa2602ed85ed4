#include "internal/http/client.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include "common/crypto/digest.h"
#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "common/text/base64.h"
#include "common/text/hex.h"
#include "common/text/percent.h"
#include "internal/http/auth.h"
#include "internal/http/url_parts.h"

namespace tolvo::cli::http {
namespace {

using templating::Resolve;

std::string quoteFormName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string fieldText(const nlohmann::json& item, const char* key) {
    const auto it = item.is_object() ? item.find(key) : item.end();
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One part of a multipart body: a text field, or a file whose bytes travel as "contentBase64".
struct FormPart {
    std::string name;
    std::string value;
    std::optional<std::string> fileName;
    std::string contentType;
};

std::vector<FormPart> formParts(const std::string& content, const templating::Variables& variables) {
    std::vector<FormPart> parts;
    const auto items = common::parseJson<nlohmann::json>(content, false);
    if (!items.is_array()) {
        parts.push_back({"data", Resolve(content, variables), std::nullopt, {}});
        return parts;
    }
    for (const auto& item : items) {
        FormPart part{Resolve(fieldText(item, "key"), variables), {}, std::nullopt, {}};
        if (item.is_object() && item.contains("contentBase64")) {
            part.value = common::base64Decode(fieldText(item, "contentBase64"), {.skipLineBreaks = true}).value_or("");
            part.fileName = fieldText(item, "fileName");
            part.contentType = fieldText(item, "contentType");
            if (part.contentType.empty()) part.contentType = "application/octet-stream";
        } else {
            part.value = Resolve(fieldText(item, "value"), variables);
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// A multipart/form-data body; returns the body and its content type.
std::pair<std::string, std::string> multipartBody(const std::string& content, const templating::Variables& variables) {
    const std::string boundary = common::hexLower(common::randomBytes(30));
    std::string body;
    for (const auto& part : formParts(content, variables)) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + quoteFormName(part.name) + "\"";
        if (part.fileName) body += "; filename=\"" + quoteFormName(*part.fileName) + "\"";
        body += "\r\n";
        if (part.fileName) body += "Content-Type: " + part.contentType + "\r\n";
        body += "\r\n" + part.value + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return {body, "multipart/form-data; boundary=" + boundary};
}

// A URL-encoded body given as a JSON array of {"key","value"} fields: each is resolved first and
// then form-encoded, so that variables and reserved characters both arrive intact. Any other
// content is sent as the text it is.
std::string urlEncodedBody(const std::string& content, const templating::Variables& variables) {
    const auto items = common::parseJson<nlohmann::json>(content, false);
    if (!items.is_array()) return Resolve(content, variables);
    QueryPairs pairs;
    for (const auto& item : items)
        pairs.emplace_back(Resolve(fieldText(item, "key"), variables), Resolve(fieldText(item, "value"), variables));
    return encodeQuery(pairs);
}

struct BuiltBody {
    std::optional<std::string> bytes;
    std::optional<std::string> multipartType;
};

BuiltBody buildBody(const config::Request& request, const templating::Variables& variables) {
    const auto& body = request.body;
    if (!body || body->type == "none" || body->content.empty()) return {};
    if (body->type == "formdata" || body->type == "multipart") {
        auto [bytes, type] = multipartBody(body->content, variables);
        return {std::move(bytes), std::move(type)};
    }
    if (body->type == "form") return {urlEncodedBody(body->content, variables), std::nullopt};
    const std::string content = Resolve(body->content, variables);
    if (body->type == "binary")
        return {common::base64Decode(content, {.skipLineBreaks = true}).value_or(content), std::nullopt};
    return {content, std::nullopt};
}

std::string withParameters(const std::string& url, const config::Request& request,
                           const templating::Variables& variables) {
    if (request.parameters.empty()) return url;
    auto parts = parseUrl(url);
    if (!parts) return url;
    QueryPairs pairs = parts->query ? parseQuery(*parts->query) : QueryPairs{};
    // A parameter is written as it stands in a URL's query (the desktop application's params
    // table holds "caf%C3%A9", and "+" for a space): it is decoded like the URL's own pairs, so
    // that encoding it below sends the bytes the application sends, not "caf%25C3%25A9". A stray
    // "%" is kept and goes out as "%25".
    auto asQueryText = [&variables](const std::string& text) {
        return common::percentDecodeLenient(Resolve(text, variables), /*plusAsSpace=*/true);
    };
    for (const auto& p : request.parameters)
        if (p.enabled) pairs.emplace_back(asQueryText(p.key), asQueryText(p.value));
    parts->query = encodeQuerySorted(pairs);
    if (parts->query->empty()) parts->query.reset();
    return parts->text();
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
}

}  // namespace

std::string FailureName(FailureKind kind) {
    switch (kind) {
        case FailureKind::refused:
            return "Invalid Request";
        case FailureKind::connection:
            return "Connection Error";
        case FailureKind::connectTimeout:
            return "Request Timeout";
        case FailureKind::responseTimeout:
            return "Receive Timeout";
        case FailureKind::certificate:
            return "SSL Certificate Error";
        case FailureKind::tls:
            return "SSL/TLS Error";
        case FailureKind::malformedResponse:
            return "Malformed Response";
        case FailureKind::incompleteBody:
            return "Incomplete Response";
        case FailureKind::other:
            break;
    }
    return "Request Error";
}

Client::Client(ClientOptions options) : options_(std::move(options)) {
    if (!options_.log) options_.log = logger::Nop();
}

std::expected<Response, std::string> Client::Execute(const templating::Variables& variables,
                                                     const config::Request& request) const {
    auto& log = *options_.log;
    const std::string url = templating::EnsureProtocol(Resolve(request.url, variables));
    const BuiltBody built = buildBody(request, variables);

    OutgoingRequest out;
    out.method = common::asciiUpper(request.method);
    out.url = withParameters(url, request, variables);
    if (options_.report) options_.report->url = out.url;
    out.body = built.bytes;
    for (const auto& h : request.headers)
        if (h.enabled) out.headers.set(Resolve(h.key, variables), Resolve(h.value, variables));
    setContentType(out.headers, request, built, variables);
    if (out.headers.missing("User-Agent")) out.headers.set("User-Agent", "Tolvo-CLI/0.2.0");
    if (out.headers.missing("Accept")) out.headers.set("Accept", "*/*");

    ApplyAuth(out, request.auth, variables, options_.auth ? *options_.auth : AuthEnvironment{});
    const bool debug = log.wants(logger::kDebug);
    if (debug && request.auth && !request.auth->type.empty() && request.auth->type != "none")
        log.Debug("Auth applied", {logger::String("authType", request.auth->type)});
    if (debug)
        log.Debug("Sending request", {logger::String("method", out.method), logger::String("url", redactURL(url))});

    TransferSpec spec;
    spec.method = out.method;
    spec.url = out.url;
    spec.headers = std::move(out.headers);
    spec.body = std::move(out.body);
    spec.timeout = std::chrono::nanoseconds(static_cast<long long>(options_.timeoutSeconds * 1e9));
    spec.followRedirects = options_.followRedirects;
    spec.jar = options_.jar;
    spec.connection = options_.connection;
    spec.maxBodyBytes = options_.maxBodyBytes;
    spec.credentialHeaders = std::move(out.credentialHeaders);
    spec.digest = std::move(out.digest);
    auto sent = perform(spec);
    if (!sent) {
        using Stage = TransferError::Stage;
        const auto& e = sent.error();
        if (options_.report) options_.report->failure = e.kind;
        if (e.stage == Stage::Create) return std::unexpected("failed to create request: " + e.text);
        if (e.stage == Stage::ReadBody) return std::unexpected("failed to read response body: " + e.text);
        log.Error("Request error", {logger::String("error", e.text), logger::String("url", redactURL(url))});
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
