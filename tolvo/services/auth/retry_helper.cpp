/*
 * Decides whether a failed attempt may be repeated; an empty result makes `retry` stop, and a
 * value is what it passes to onRetry.
 */
#include "services/auth/retry_helper.h"

namespace tolvo {

std::optional<BackendException> RetryHelper::retryable(const AttemptFailure& failure) {
    if (const auto* e = std::get_if<BackendException>(&failure)) {
        if (e->type == BackendExceptionType::server || e->type == BackendExceptionType::network) return *e;
        return std::nullopt;
    }
    const auto& error = std::get<BackendError>(failure);
    // A bad response needs a status from 500 to 599: 503 is retried, 404 is not.
    const bool transient = error.isTimeout() || error.kind == BackendErrorKind::connectionError ||
                           (error.kind == BackendErrorKind::badResponse && error.response &&
                            error.response->statusCode >= 500 && error.response->statusCode <= 599);
    if (!transient) return std::nullopt;
    return NetworkException(error.message.empty() ? std::string("Network error") : error.message);
}

}  // namespace tolvo
