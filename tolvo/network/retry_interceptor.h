#pragma once

#include <chrono>
#include <functional>

#include "network/cancel_token.h"
#include "network/http_chain.h"

namespace tolvo {

// Sends a failed request again when the current transfer's retry settings say so, after the
// back-off delay. A failed retry reports the failure of the attempt that triggered it.
class RetryInterceptor : public HttpInterceptor {
public:
    static constexpr const char* retryCountKey = "retryCount";
    // Waits the delay; returns early when the token is cancelled.
    using Sleeper = std::function<void(std::chrono::milliseconds, const CancelTokenPtr&)>;

    explicit RetryInterceptor(HttpClient* client, Sleeper sleeper = {});

    HttpResult onError(HttpError error) override;

    static void sleepUnlessCancelled(std::chrono::milliseconds delay, const CancelTokenPtr& cancel);

private:
    HttpClient* client_;
    Sleeper sleeper_;
};

}  // namespace tolvo
