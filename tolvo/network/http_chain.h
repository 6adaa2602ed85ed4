#pragma once

// The request chain of the HTTP client: a request passes every interceptor's
// onRequest in order, goes out through the transport, and its response (or
// error) passes every interceptor's onResponse (or onError) in order. An
// interceptor may replace the outcome, for example with the response of a
// follow-up request it sent through the same client.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/text/ascii_case.h"

namespace tolvo {

inline bool headerNameEquals(const std::string& a, const std::string& b) {
    return common::equalsIgnoringAsciiCase(a, b);
}

// Header fields in order; names compare without regard to case; a name may repeat (Set-Cookie).
class HttpHeaders {
public:
    using Entry = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries) : entries_(entries) {}

    const std::vector<Entry>& entries() const { return entries_; }

    std::optional<std::string> get(const std::string& name) const {
        for (const auto& [k, v] : entries_)
            if (headerNameEquals(k, name)) return v;
        return std::nullopt;
    }
    std::vector<std::string> values(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& [k, v] : entries_)
            if (headerNameEquals(k, name)) out.push_back(v);
        return out;
    }
    bool has(const std::string& name) const { return get(name).has_value(); }
    void add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }
    void set(const std::string& name, std::string value) {
        remove(name);
        add(name, std::move(value));
    }
    void remove(const std::string& name) {
        removeIf([&](const std::string& k) { return headerNameEquals(k, name); });
    }
    template <typename Pred>
    void removeIf(Pred pred) {
        std::erase_if(entries_, [&](const Entry& e) { return pred(e.first); });
    }
    bool operator==(const HttpHeaders&) const = default;

private:
    std::vector<Entry> entries_;
};

// Values of a request's extra data, which interceptors read and carry along.
using HttpExtraValue = std::variant<bool, std::int64_t, std::string>;

struct HttpResponse;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;
    std::map<std::string, HttpExtraValue> extra;
    // When set, the transport follows redirects one hop at a time (at most maxRedirects hops; 0
    // follows none), dropping credentials whenever a hop leaves the origin.
    bool followRedirects = true;
    int maxRedirects = 5;
    // Which statuses count as success; empty means 200 to 299.
    std::function<bool(std::optional<int>)> validateStatus;
    // Names of headers the auth scheme filled with credentials (API key, JWT header, ...),
    // which must not follow a redirect to another host.
    std::vector<std::string> credentialHeaders;
    // Called by the transport between a redirect answer (whose `request` is the hop that got it)
    // and the next hop, which it may still change; the cookie jar sets it.
    std::function<void(const HttpResponse& redirect, HttpRequest& next)> beforeRedirectHop;

    bool statusAccepted(std::optional<int> status) const {
        if (validateStatus) return validateStatus(status);
        return status && *status >= 200 && *status < 300;
    }
};

struct HttpResponse {
    int statusCode = 0;
    std::string statusMessage;  // the reason phrase of the status line
    HttpHeaders headers;
    std::string body;
    HttpRequest request;  // the request that got this response
    // The body is the exact beginning of a longer one: the transfer stopped at the size cap.
    bool bodyTruncated = false;
};

struct HttpError {
    // transport and other are the coarse kinds; a transport that can tell more
    // uses the finer ones (connectionError and unknown mean the same two).
    enum class Kind {
        transport,
        badResponse,
        cancelled,
        other,
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        totalTimeout,  // the attempt outlasted its total time-out
        badCertificate,
        connectionError,
        incompleteBody,             // the connection ended before the body the head announced
        malformedResponse,          // what came back is no valid HTTP response (its head, its framing)
        clientCertificateRequired,  // the server asked for a client certificate the request has none of
        unknown,
    };
    Kind kind = Kind::other;
    std::string message;
    HttpRequest request;
    std::optional<HttpResponse> response;
    // The text of the lower-level failure (TLS library, socket), when there was one.
    std::string underlying{};
};

// "connectionTimeout", "sendTimeout", "receiveTimeout", "totalTimeout", "badCertificate",
// "badResponse", "cancel", "connectionError", "incompleteBody", "malformedResponse",
// "clientCertificateRequired" or "unknown".
inline const char* httpErrorKindName(HttpError::Kind kind) {
    switch (kind) {
        case HttpError::Kind::transport:
        case HttpError::Kind::connectionError:
            return "connectionError";
        case HttpError::Kind::badResponse:
            return "badResponse";
        case HttpError::Kind::cancelled:
            return "cancel";
        case HttpError::Kind::connectionTimeout:
            return "connectionTimeout";
        case HttpError::Kind::sendTimeout:
            return "sendTimeout";
        case HttpError::Kind::receiveTimeout:
            return "receiveTimeout";
        case HttpError::Kind::totalTimeout:
            return "totalTimeout";
        case HttpError::Kind::badCertificate:
            return "badCertificate";
        case HttpError::Kind::incompleteBody:
            return "incompleteBody";
        case HttpError::Kind::malformedResponse:
            return "malformedResponse";
        case HttpError::Kind::clientCertificateRequired:
            return "clientCertificateRequired";
        case HttpError::Kind::other:
        case HttpError::Kind::unknown:
            return "unknown";
    }
    return "unknown";
}

using HttpResult = std::expected<HttpResponse, HttpError>;

class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    virtual void onRequest(HttpRequest&) {}
    virtual HttpResult onResponse(HttpResponse response) { return response; }
    virtual HttpResult onError(HttpError error) { return std::unexpected(std::move(error)); }
};

// One exchange on the wire. Answers with the response whatever its status;
// fails only when no response arrived.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResult perform(const HttpRequest& request) = 0;
};

class HttpClient {
public:
    explicit HttpClient(std::shared_ptr<HttpTransport> transport) : transport_(std::move(transport)) {}
    virtual ~HttpClient() = default;

    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
        interceptors_.push_back(std::move(interceptor));
    }
    const std::vector<std::shared_ptr<HttpInterceptor>>& interceptors() const { return interceptors_; }

    // Blocks until the outcome is known; call it off the UI thread.
    virtual HttpResult send(HttpRequest request) {
        for (const auto& i : interceptors_) i->onRequest(request);
        HttpResult outcome = transport_->perform(request);
        // A transport that followed redirects answers with the last hop's request.
        if (outcome && outcome->request.url.empty()) outcome->request = request;
        if (!outcome) outcome.error().request = request;
        if (outcome && !request.statusAccepted(outcome->statusCode)) {
            HttpError error{HttpError::Kind::badResponse,
                            "The request returned an invalid status code of " + std::to_string(outcome->statusCode),
                            request, std::move(*outcome)};
            outcome = std::unexpected(std::move(error));
        }
        for (const auto& i : interceptors_)
            outcome = outcome ? i->onResponse(std::move(*outcome)) : i->onError(std::move(outcome.error()));
        return outcome;
    }

private:
    std::shared_ptr<HttpTransport> transport_;
    std::vector<std::shared_ptr<HttpInterceptor>> interceptors_;
};

}  // namespace tolvo
