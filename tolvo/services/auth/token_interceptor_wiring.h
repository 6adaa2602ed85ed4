#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "network/backend/app_token_interceptor.h"
#include "repository/auth/auth_token_repository.h"

namespace tolvo {

// The application's token interceptor over the token store: reads the tokens, saves refreshed
// ones with the refresh answer's lifetime, and on a dead session clears the tokens and asks
// for the sign-out once. A new session (a saved sign-in) clears both the interceptor's and this
// wiring's "logout triggered" mark, so that its 401s refresh again.
class TokenInterceptorWiring {
public:
    TokenInterceptorWiring(std::shared_ptr<AppDioClient> client, AuthTokenRepository& tokens,
                           std::function<void()> requestSignOut, SessionExpirationEventBus& bus,
                           AppTokenInterceptor::Sleeper sleeper = {});

    std::shared_ptr<AppTokenInterceptor> interceptor() const { return interceptor_; }
    bool logoutTriggered() const { return logoutTriggered_.load(); }

private:
    void onRefreshFailed();

    AuthTokenRepository& tokens_;
    std::function<void()> requestSignOut_;
    std::shared_ptr<std::atomic<std::int64_t>> expiresIn_ = std::make_shared<std::atomic<std::int64_t>>(86400);
    std::atomic<bool> logoutTriggered_{false};
    std::shared_ptr<AppTokenInterceptor> interceptor_;
};

}  // namespace tolvo
