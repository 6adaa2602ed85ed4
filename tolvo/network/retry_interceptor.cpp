/*
 * Sends a failed HTTP request again through the client. onError reads the current transfer scope's
 * options, lets DioSettingsConfigurator judge the error and compute the delay, waits through the
 * sleeper, then sends a copy whose extra map carries the next attempt number. That number travels
 * with the request, so the interceptor itself keeps no state per request.
 */
#include "network/retry_interceptor.h"

#include <thread>

#include "core/stopped_transfers.h"
#include "network/curl_transport.h"
#include "network/dio_settings_configurator.h"

namespace tolvo {

RetryInterceptor::RetryInterceptor(HttpClient* client, Sleeper sleeper)
    : client_(client), sleeper_(sleeper ? std::move(sleeper) : Sleeper(&RetryInterceptor::sleepUnlessCancelled)) {}

void RetryInterceptor::sleepUnlessCancelled(std::chrono::milliseconds delay, const CancelTokenPtr& cancel) {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
        if ((cancel && cancel->isCancelled()) || StoppedTransfers::now()) return;
        // Sleeps in slices of at most 20 ms so that a cancel or a stop is noticed after about one
        // slice; a 50 ms delay becomes roughly 20, 20 and 10.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
    }
}

HttpResult RetryInterceptor::onError(HttpError error) {
    HttpTransferScope* scope = HttpTransferScope::current();
    if (!scope || !scope->options().retry || !client_) return std::unexpected(std::move(error));
    const RetryConfiguration& retry = *scope->options().retry;
    if (error.kind == HttpError::Kind::cancelled || !DioSettingsConfigurator::shouldRetry(error, retry))
        return std::unexpected(std::move(error));
    std::int64_t attempt = 0;
    if (const auto it = error.request.extra.find(retryCountKey); it != error.request.extra.end())
        if (const auto* n = std::get_if<std::int64_t>(&it->second)) attempt = *n;
    // A request without a count starts at 0. With maxRetries 3, counts 0, 1 and 2 lead to another
    // send, and a request already carrying 3 is handed back as failed.
    if (attempt >= retry.maxRetries) return std::unexpected(std::move(error));
    const auto delay =
        DioSettingsConfigurator::calculateRetryDelay(attempt, retry.retryInterval, retry.backoffStrategy);
    sleeper_(std::chrono::milliseconds(delay), scope->options().cancel);
    HttpRequest again = error.request;
    again.extra[retryCountKey] = attempt + 1;
    HttpResult outcome = client_->send(std::move(again));
    if (outcome) return outcome;
    return std::unexpected(std::move(error));
}

}  // namespace tolvo
