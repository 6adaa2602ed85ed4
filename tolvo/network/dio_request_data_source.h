#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/http/unresolved_references.h"
#include "core/error.h"
#include "core/future.h"
#include "model/request_data.h"
#include "model/request_settings_model.h"
#include "network/cancel_token.h"
#include "network/dio_settings_configurator.h"
#include "network/environment_variable_resolver.h"
#include "network/http_chain.h"
#include "network/response_with_metrics.h"
#include "network/retry_interceptor.h"

namespace tolvo {

class CookieInterceptor;
class OAuth2TokenRefresher;

// Who is sending: the workspace whose cookie jar applies and the active environment.
struct ExecuteContext {
    std::optional<std::int64_t> workspaceId{};
    std::optional<std::int64_t> activeEnvironmentId{};  // absent or -1: no environment
};

// Sends one stored request and measures it. Failures of the exchange come back as error
// records: a status the server answered with that the status check refused, or, when no
// status came at all, a failure record (a title and a message, no status code or body). Only
// failures before anything is sent (a URL that does not parse, a bad url-encoded body, a
// missing file, a signer that fails) come back as an Error.
class DioRequestDataSource {
public:
    struct Collaborators {
        std::shared_ptr<HttpClient> client{};                       // the shared request client
        std::shared_ptr<CookieInterceptor> cookieInterceptor{};     // may be null: no cookie jar
        std::shared_ptr<EnvironmentVariableSource> environments{};  // may be null: no environments
        std::shared_ptr<OAuth2TokenRefresher> tokenRefresher{};     // may be null: tokens are sent as stored
        RetryInterceptor::Sleeper retrySleeper{};                   // waits between retries
        // Where a response body is cut when the settings set no size limit.
        std::int64_t responseBodyCapBytes = kDefaultResponseBodyCapBytes;
    };

    explicit DioRequestDataSource(Collaborators collaborators);

    // The request client for user requests: libcurl underneath, no interceptors yet.
    static std::shared_ptr<HttpClient> createRequestClient();

    // Runs on the thread pool; the future resolves with the outcome.
    Future<Result<ResponseWithMetrics>> execute(RequestData request, CancelTokenPtr cancel,
                                                ExtraVariables extraVariables,
                                                std::optional<RequestSettingsModel> settings,
                                                ExecuteContext context = {});
    // The same, on the calling thread (never the UI thread).
    Result<ResponseWithMetrics> executeBlocking(const RequestData& request, const CancelTokenPtr& cancel,
                                                const ExtraVariables& extraVariables,
                                                const std::optional<RequestSettingsModel>& settings,
                                                const ExecuteContext& context = {});
    // The same with the active environment's variables already loaded (`loadEnvResolver`), so a
    // caller can read them together with its other reads.
    Result<ResponseWithMetrics> executeBlocking(const RequestData& request, const CancelTokenPtr& cancel,
                                                const ExtraVariables& extraVariables,
                                                const std::optional<RequestSettingsModel>& settings,
                                                const ExecuteContext& context,
                                                const EnvironmentVariableResolver& environment);

    EnvironmentVariableResolver loadEnvResolver(std::optional<std::int64_t> activeEnvironmentId) const;
    static RequestData resolveEnvironmentVariables(const RequestData& request,
                                                   const EnvironmentVariableResolver& resolver,
                                                   const ExtraVariables& extra);
    static HeaderConfiguration resolveSettingsHeaders(const HeaderConfiguration& section,
                                                      const EnvironmentVariableResolver& resolver,
                                                      const ExtraVariables& extra);

    // The references without a value among everything the request sends (its URL, the active
    // params and headers, the texts of its body, the fields its auth sends), each once: a send
    // refuses such a request, as a collection run does (http_wire::unresolvedReferences).
    static std::vector<std::string> unresolvedReferences(const RequestData& request,
                                                         const http_wire::HasValue& hasValue);
    // The record of a request refused for them: "Unresolved Variable", naming each.
    static ResponseWithMetrics unresolvedRecord(const std::vector<std::string>& names);

    // The record of an exchange that produced no status: `title` names the failure ("Request
    // Timeout"), `message` says what happened; no status code, headers or body.
    static ResponseWithMetrics failureRecord(std::int64_t durationMs, std::string title, std::string message);
    // The record of a request refused before it left (`notSent`).
    static ResponseWithMetrics refusalRecord(std::int64_t durationMs, std::string title, std::string message);
    // The error record for a failure the client reported.
    static ResponseWithMetrics errorRecordFor(const HttpError& error, std::int64_t durationMs);
    static std::string describeSslError(const std::string& text);
    // The message of a connection error: what the server did, when the transport could tell.
    static std::string connectionErrorMessage(const HttpError& error);
    static bool isSslRelatedError(const std::string& text);
    // The handshake failed because the two sides share no TLS version.
    static bool isTlsVersionRefusal(const std::string& text);
    // The handshake read a plain answer (a plain HTTP port asked for TLS), not a refusal of versions.
    static bool isPlainAnswerToTls(const std::string& text);
    static std::int64_t calculateResponseSize(const HttpResponse& response);

    HttpClient& client() const { return *client_; }

private:
    Result<ResponseWithMetrics> send(const RequestData& resolved, const CancelTokenPtr& cancel,
                                     const ExtraVariables& extra, const EnvironmentVariableResolver& resolver,
                                     const std::optional<RequestSettingsModel>& settings,
                                     const ExecuteContext& context);

    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<CookieInterceptor> cookieInterceptor_;
    std::shared_ptr<EnvironmentVariableSource> environments_;
    std::shared_ptr<OAuth2TokenRefresher> tokenRefresher_;
    std::int64_t bodyCapBytes_;
    DioSettingsConfigurator configurator_;
};

}  // namespace tolvo
