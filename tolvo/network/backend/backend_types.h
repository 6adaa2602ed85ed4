#pragma once

// The request, answer and failure records of the backend client, and the
// interceptor hooks every request passes.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "network/http_chain.h"

namespace tolvo {

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

struct BackendTimeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::milliseconds receive{30000};
    std::chrono::milliseconds send{30000};
};

// Which statuses are answers; the others become bad-response errors.
using StatusRule = std::function<bool(std::optional<int> status)>;

struct BackendRequest {
    std::string method = "GET";
    std::string path;     // relative to baseUrl, or an absolute URL
    std::string baseUrl;  // the base URL of the client that sends it
    QueryParameters queryParameters;
    HttpHeaders headers;
    std::optional<nlohmann::json> data;  // sent as JSON
    BackendTimeouts timeouts;
    StatusRule statusRule;

    // The URL on the wire: path resolved against baseUrl, query appended.
    std::string url() const;
    // True when the request goes to the origin of baseUrl (a relative path, or an
    // absolute URL of the same scheme, host and port).
    bool targetsBaseUrl() const;
    bool hasQueryParameter(const std::string& key) const;
};

struct BackendResponse {
    int statusCode = 0;
    HttpHeaders headers;
    std::string body;     // as received
    nlohmann::json data;  // the body decoded from JSON; the body text when it is no JSON; null when empty
    BackendRequest request;

    // The member `key` of a JSON object body as text, if it is text.
    std::optional<std::string> textMember(const std::string& key) const;
};

enum class BackendErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badResponse,
    cancel,
    connectionError,
    unknown,
};

std::string backendErrorKindName(BackendErrorKind kind);

struct BackendError {
    BackendErrorKind kind = BackendErrorKind::unknown;
    std::string message;
    BackendRequest request;
    std::optional<BackendResponse> response;
    std::string cause;  // the underlying error's text, when there is one

    bool isTimeout() const {
        return kind == BackendErrorKind::connectionTimeout || kind == BackendErrorKind::sendTimeout ||
               kind == BackendErrorKind::receiveTimeout;
    }
    std::optional<int> status() const { return response ? std::optional<int>(response->statusCode) : std::nullopt; }
};

using BackendResult = std::expected<BackendResponse, BackendError>;

// Hooks of one interceptor. onRequest may replace the request's outcome by
// returning one; onResponse and onError give the outcome passed on.
class BackendInterceptor {
public:
    virtual ~BackendInterceptor() = default;
    virtual std::optional<BackendResult> onRequest(BackendRequest&) { return std::nullopt; }
    virtual BackendResult onResponse(BackendResponse response) { return response; }
    virtual BackendResult onError(BackendError error) { return std::unexpected(std::move(error)); }
};

// One exchange on the wire; fails only when no answer arrived.
class BackendTransport {
public:
    virtual ~BackendTransport() = default;
    virtual BackendResult perform(const BackendRequest& request) = 0;
};

}  // namespace tolvo
