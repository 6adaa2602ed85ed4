/*
 * Turns verb calls into requests, runs them through the interceptors and the transport, and sorts
 * the outcomes into answers and errors. A verb builds its request with makeRequest and hands it to
 * sendAsync, which runs send in the background. There the interceptors may answer first, otherwise
 * the transport performs the request and applyStatusRule judges the status, and then the
 * interceptors see the outcome. The mutex guards only the interceptor list; the other members are
 * set at construction and not changed here.
 */
#include "network/backend/app_dio_client.h"

#include "core/events/org_access_event_bus.h"
#include "core/required.h"
#include "network/backend/curl_backend_transport.h"
#include "network/backend/device_id_interceptor.h"
#include "network/backend/org_access_interceptor.h"

namespace tolvo {

AppDioClient::AppDioClient(std::string baseUrl, BackendClientSetup setup)
    : AppDioClient(std::move(baseUrl), std::move(setup), &AppDioClient::backendStatusRule, true) {}

AppDioClient::AppDioClient(std::string baseUrl, BackendClientSetup setup, StatusRule rule, bool withInterceptors)
    : baseUrl_(std::move(baseUrl)),
      timeouts_(setup.timeouts),
      statusRule_(std::move(rule)),
      defaultHeaders_{{"Content-Type", "application/json"}, {"Accept", "application/json"}},
      transport_(setup.transport ? setup.transport : std::make_shared<CurlBackendTransport>()) {
    // A plain client leaves here, before the buses are required, so it can be made from a default
    // setup.
    if (!withInterceptors) return;
    auto& orgBus = required(setup.orgAccessBus, "AppDioClient: organization access bus");
    auto& suspension = required(setup.suspensionBus, "AppDioClient: account suspension bus");
    interceptors_.push_back(std::make_shared<OrgAccessInterceptor>(orgBus, suspension, setup.supportEmail));
    interceptors_.push_back(std::make_shared<DeviceIdInterceptor>(setup.deviceId));
}

std::shared_ptr<AppDioClient> AppDioClient::plain(std::string baseUrl, BackendClientSetup setup) {
    setup.timeouts.send = std::chrono::milliseconds(0);
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<AppDioClient>(
        new AppDioClient(std::move(baseUrl), std::move(setup), &AppDioClient::successStatusRule, false));
}

// With this rule a 401 or 404 is an answer and reaches the interceptors through onResponse, while
// 500 or a missing status becomes an error and goes to onError.
bool AppDioClient::backendStatusRule(std::optional<int> status) {
    return status && *status > 0 && *status < 500;
}

bool AppDioClient::successStatusRule(std::optional<int> status) {
    return status && *status >= 200 && *status < 300;
}

void AppDioClient::addInterceptor(std::shared_ptr<BackendInterceptor> interceptor) {
    std::lock_guard lock(mutex_);
    interceptors_.push_back(std::move(interceptor));
}

// Returns a copy, so a caller can walk the list without the lock while addInterceptor changes it.
std::vector<std::shared_ptr<BackendInterceptor>> AppDioClient::interceptors() const {
    std::lock_guard lock(mutex_);
    return interceptors_;
}

BackendRequest AppDioClient::makeRequest(std::string method, std::string path, std::optional<nlohmann::json> data,
                                         const RequestOptions& options, const QueryParameters& queryParameters) const {
    BackendRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.baseUrl = baseUrl_;
    r.queryParameters = queryParameters;
    r.headers = defaultHeaders_;
    // Applied after the defaults, so the headers of the call have the last word.
    for (const auto& [name, value] : options.headers.entries()) r.headers.set(name, value);
    r.data = std::move(data);
    r.timeouts = timeouts_;
    // The rule travels with the request, so it still holds when another client sends that request
    // on.
    r.statusRule = statusRule_;
    return r;
}

BackendResult AppDioClient::applyStatusRule(BackendResult outcome, const BackendRequest& request) const {
    // A failure from the transport already is an error and has no status to judge.
    if (!outcome) return outcome;
    // The request's own rule wins: a request built under backendStatusRule keeps a 404 as an
    // answer even when a plain client sends it.
    const auto& rule = request.statusRule ? request.statusRule : statusRule_;
    const std::optional<int> status = outcome->statusCode > 0 ? std::optional<int>(outcome->statusCode) : std::nullopt;
    if (rule(status)) return outcome;
    BackendError e;
    e.kind = BackendErrorKind::badResponse;
    // AppTokenInterceptor::checkForImmediateLogout searches failure texts for "status code of
    // 404", so this wording and that phrase must stay in step.
    e.message = "The request returned an invalid status code of " + std::to_string(outcome->statusCode);
    e.request = request;
    e.response = std::move(*outcome);
    return std::unexpected(std::move(e));
}

BackendResult AppDioClient::send(BackendRequest request) {
    // Works on a snapshot, so an interceptor added while this request is out takes part only from
    // the next request on.
    const auto chain = interceptors();
    std::optional<BackendResult> outcome;
    for (const auto& i : chain) {
        outcome = i->onRequest(request);
        // The first interceptor that returns an outcome stops the request phase; the transport is
        // then not called and no status rule is applied.
        if (outcome) break;
    }
    if (!outcome) outcome = applyStatusRule(transport_->perform(request), request);
    // The whole chain sees the outcome, in the same order as the requests. Each interceptor can
    // turn an answer into an error or back, and the next one is called according to what the
    // previous one returned.
    for (const auto& i : chain)
        outcome = *outcome ? i->onResponse(std::move(**outcome)) : i->onError(std::move(outcome->error()));
    return std::move(*outcome);
}

BackendResult AppDioClient::sendWithoutInterceptors(const BackendRequest& request) {
    return applyStatusRule(transport_->perform(request), request);
}

Future<BackendResult> AppDioClient::sendAsync(BackendRequest request) {
    // The task keeps a bare pointer to this client, so the client must outlive the work it has
    // started.
    return runInBackground([this, request = std::move(request)]() mutable { return send(std::move(request)); });
}

Future<BackendResult> AppDioClient::get(const std::string& path, const RequestOptions& options,
                                        const QueryParameters& queryParameters) {
    return sendAsync(makeRequest("GET", path, std::nullopt, options, queryParameters));
}

Future<BackendResult> AppDioClient::post(const std::string& path, std::optional<nlohmann::json> data,
                                         const RequestOptions& options) {
    return sendAsync(makeRequest("POST", path, std::move(data), options));
}

Future<BackendResult> AppDioClient::put(const std::string& path, std::optional<nlohmann::json> data,
                                        const RequestOptions& options) {
    return sendAsync(makeRequest("PUT", path, std::move(data), options));
}

Future<BackendResult> AppDioClient::patch(const std::string& path, std::optional<nlohmann::json> data,
                                          const RequestOptions& options) {
    return sendAsync(makeRequest("PATCH", path, std::move(data), options));
}

Future<BackendResult> AppDioClient::delete_(const std::string& path, const RequestOptions& options,
                                            std::optional<nlohmann::json> data) {
    return sendAsync(makeRequest("DELETE", path, std::move(data), options));
}

}  // namespace tolvo
