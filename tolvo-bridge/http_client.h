#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cancel_scope.h"
#include "error.h"

namespace tolvo::bridge {

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    std::chrono::milliseconds timeout{0};  // for the whole exchange; 0 = none
    std::size_t maxBodyBytes = 0;          // a longer response body ends the exchange; 0 = no limit
};

struct HttpResponse {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (compared without case), or "".
    std::string header(std::string_view name) const;
};

// "http://127.0.0.1:<port><path>": the bridge never talks to any other host.
std::string loopbackUrl(std::string_view port, std::string_view path);

// One plain-HTTP exchange, read in full. Proxies from the environment are
// never used and redirects are never followed.
std::expected<HttpResponse, Error> performRequest(const HttpRequest& request);

struct StreamCallbacks {
    std::function<void(long status)> onHeaders;    // once, when the response headers are in
    std::function<bool(std::string_view)> onBody;  // each piece of the body; false stops reading
};

struct StreamOutcome {
    bool headersReceived = false;
    bool stoppedByCaller = false;  // onBody returned false
    bool cancelled = false;        // the scope was cancelled
    std::optional<Error> error;    // a transport failure, also set when stopped or cancelled
};

// A request whose body is handed on as it arrives, until the server ends it,
// the connection fails, the caller stops reading or `scope` is cancelled.
StreamOutcome performStream(const HttpRequest& request, CancelScope& scope, const StreamCallbacks& callbacks);

}  // namespace tolvo::bridge
