#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/run_payload.h"
#include "internal/http/auth.h"
#include "internal/http/transfer.h"
#include "internal/logger/logger.h"
#include "internal/template/template.h"

namespace tolvo::cli::http {

class CookieJar;
struct AuthEnvironment;

struct Response {
    int StatusCode = 0;
    std::string StatusText;                      // as the server wrote it; empty when it wrote none
    std::map<std::string, std::string> Headers;  // canonical name -> first value
    std::string Body;
    std::chrono::nanoseconds ResponseTime{0};
    std::size_t Size = 0;
    bool Truncated = false;  // the body was cut at the client's size limit
};

// What Execute tells of an exchange besides its answer.
struct ExchangeReport {
    // The URL with the request's parameter list in its query, as it went out; an API key that
    // the auth scheme puts in the query is left out.
    std::string url;
    FailureKind failure = FailureKind::other;  // what stopped it, when Execute failed
};

// The name a run shows for a failure, as the desktop application's request tab names it.
std::string FailureName(FailureKind kind);

struct ClientOptions {
    double timeoutSeconds = 30;  // 0 or below: no time-out
    // How long the response may keep still once the request is sent; 0 or below: no such limit.
    double receiveTimeoutSeconds = 0;
    bool followRedirects = true;
    bool verifyPeer = true;  // false: any server certificate is taken, as the request's settings allow
    // The request's connect time-out, redirect limit, TLS range, retries, proxy and client
    // certificate; references in the proxy's credentials and the certificate's fields are resolved.
    convert::TransportSettings transport{};
    CookieJar* jar = nullptr;
    Connection* connection = nullptr;  // the sending thread's kept-alive connections
    std::shared_ptr<logger::Logger> log;
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    const AuthEnvironment* auth = nullptr;  // nullptr: the process-wide token cache and the system clock
    ExchangeReport* report = nullptr;       // filled by Execute when given
    std::string filesRoot;  // where a directory run's file rows may be read from (InputPayload::filesRoot)
    // The run's stop: set, the exchange under way ends as cancelled and no retry follows.
    const std::atomic<bool>* cancelled = nullptr;
};

// The URL a run sends a request to before its parameters, and the URL its result names: every
// reference resolved with its value put in as URL text (blanks and invisible characters escaped,
// as Send puts them in), what was typed cleaned of blanks, and a scheme given (EnsureProtocol).
std::string RunUrl(std::string_view url, const templating::Variables& variables);

// The names of the references (each once, in order) that have no value among everything the
// request would send: the URL, the enabled parameters and headers, the body's texts and the
// fields its authentication uses (http_wire::unresolvedReferences, Send's rule too). Built-in
// functions ("{{$guid}}") are no variables. With `emptyIsUnresolved` (a directory run, whose
// committed secrets are empty until a CI job gives them), a parameter or header whose value is
// references that come out empty names them too.
std::vector<std::string> UnresolvedReferences(const config::Request& request, const templating::Variables& variables,
                                              bool emptyIsUnresolved = false);

// The request as it goes out before its authentication: the query, the header rows in order and
// the body as Send builds them. Fails with why the body cannot be built (a file that cannot be
// read, GraphQL variables that are no JSON object).
std::expected<OutgoingRequest, std::string> BuildRequest(const templating::Variables& variables,
                                                         const config::Request& request,
                                                         const std::string& filesRoot = {});

// The wait before retry `attempt` (counted from 0) of `intervalMs` by `strategy` ("linear",
// "exponential", "fibonacci"), as Send waits; at most five minutes.
std::int64_t RetryDelayMs(std::int64_t attempt, std::int64_t intervalMs, const std::string& strategy);

// Sends one run request. Made per request by the runner.
class Client {
public:
    explicit Client(ClientOptions options);

    // Resolves the request's references with `variables`, builds and sends it.
    // The error texts start with "failed to create request: ", "request failed: "
    // or "failed to read response body: ".
    std::expected<Response, std::string> Execute(const templating::Variables& variables,
                                                 const config::Request& request) const;

private:
    ClientOptions options_;
};

}  // namespace tolvo::cli::http
