#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "network/backend/backend_types.h"

namespace tolvo {

class OrgAccessEventBus;
class AccountSuspensionEventBus;

// Per-call options: headers merged over the client's default headers.
struct RequestOptions {
    HttpHeaders headers;
};

// What a backend client is made with besides its base URL. The device id and the two buses
// feed the interceptors, so a client with interceptors requires them; `plain` needs none.
struct BackendClientSetup {
    std::shared_ptr<BackendTransport> transport;  // libcurl when empty
    BackendTimeouts timeouts;
    // The sync device id once loaded (the DeviceIdService's cached id).
    std::function<std::optional<std::string>()> deviceId;
    OrgAccessEventBus* orgAccessBus = nullptr;
    AccountSuspensionEventBus* suspensionBus = nullptr;
    std::string supportEmail = "support@tolvo.dev";
};

// The client of the backend REST API: every status below 500 is an answer,
// the interceptors see each request and outcome in list order, and the verbs
// run off the UI thread and complete on the event loop.
class AppDioClient {
public:
    // Throws std::invalid_argument when the device id source or a bus is missing.
    AppDioClient(std::string baseUrl, BackendClientSetup setup);

    // A client without interceptors whose status rule accepts 2xx only (the
    // token interceptor re-sends and refreshes through one). Its send time-out
    // is libcurl's default (none).
    static std::shared_ptr<AppDioClient> plain(std::string baseUrl, BackendClientSetup setup = {});

    // Statuses below 500 are answers; none or 500 and above are errors.
    static bool backendStatusRule(std::optional<int> status);
    static bool successStatusRule(std::optional<int> status);

    const std::string& baseUrl() const { return baseUrl_; }
    const BackendTimeouts& timeouts() const { return timeouts_; }

    void addInterceptor(std::shared_ptr<BackendInterceptor> interceptor);
    std::vector<std::shared_ptr<BackendInterceptor>> interceptors() const;

    Future<BackendResult> get(const std::string& path, const RequestOptions& options = {},
                              const QueryParameters& queryParameters = {});
    Future<BackendResult> post(const std::string& path, std::optional<nlohmann::json> data = std::nullopt,
                               const RequestOptions& options = {});
    Future<BackendResult> put(const std::string& path, std::optional<nlohmann::json> data = std::nullopt,
                              const RequestOptions& options = {});
    Future<BackendResult> patch(const std::string& path, std::optional<nlohmann::json> data = std::nullopt,
                                const RequestOptions& options = {});
    Future<BackendResult> delete_(const std::string& path, const RequestOptions& options = {},
                                  std::optional<nlohmann::json> data = std::nullopt);

    // The request as the verbs build it.
    BackendRequest makeRequest(std::string method, std::string path, std::optional<nlohmann::json> data,
                               const RequestOptions& options, const QueryParameters& queryParameters = {}) const;
    // Runs the whole chain and blocks; call it off the UI thread.
    BackendResult send(BackendRequest request);
    Future<BackendResult> sendAsync(BackendRequest request);
    // Sends without any interceptor, under the request's own status rule (this
    // client's when it has none); blocks.
    BackendResult sendWithoutInterceptors(const BackendRequest& request);

private:
    AppDioClient(std::string baseUrl, BackendClientSetup setup, StatusRule rule, bool withInterceptors);
    BackendResult applyStatusRule(BackendResult outcome, const BackendRequest& request) const;

    std::string baseUrl_;
    BackendTimeouts timeouts_;
    StatusRule statusRule_;
    HttpHeaders defaultHeaders_;
    std::shared_ptr<BackendTransport> transport_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<BackendInterceptor>> interceptors_;
};

}  // namespace tolvo
