/*
 * Connects the client's token interceptor to the token store and to the sign-out request. The
 * constructor supplies the callbacks and installs the interceptor; a failed refresh then ends in
 * onRefreshFailed, and a newly started session re-arms it.
 */
#include "services/auth/token_interceptor_wiring.h"

#include "network/backend/token_refresh_call.h"

namespace tolvo {

TokenInterceptorWiring::TokenInterceptorWiring(std::shared_ptr<AppDioClient> client, AuthTokenRepository& tokens,
                                               std::function<void()> requestSignOut, SessionExpirationEventBus& bus,
                                               AppTokenInterceptor::Sleeper sleeper)
    : tokens_(tokens), requestSignOut_(std::move(requestSignOut)) {
    auto retryClient = AppDioClient::plain(client->baseUrl());
    TokenInterceptorCallbacks callbacks;
    // The callbacks hold `this`, so this object and `tokens` must outlive their use.
    callbacks.getAccessToken = [this] { return tokens_.getAccessToken(); };
    callbacks.getRefreshToken = [this] { return tokens_.getRefreshToken(); };
    callbacks.refreshTokens = makeRefreshTokensCall(retryClient, expiresIn_);
    // The refresh call shares `expiresIn_`, which is read at save time; it starts at 86400.
    callbacks.saveTokens = [this](const std::string& access, const std::string& refresh) {
        (void)tokens_.updateTokens(access, expiresIn_->load(), refresh);
    };
    callbacks.onRefreshFailed = [this] { onRefreshFailed(); };
    interceptor_ = std::make_shared<AppTokenInterceptor>(retryClient, std::move(callbacks), bus, std::move(sleeper));
    client->addInterceptor(interceptor_);
    tokens_.setOnSessionStarted([this] {
        logoutTriggered_.store(false);
        interceptor_->onNewSession();
        AppLogger::shared().scoped("security", "Network").debug("Auth success - reset logout flag for new session");
    });
}

void TokenInterceptorWiring::onRefreshFailed() {
    const auto logger = AppLogger::shared().scoped("security", "Network");
    // The exchange sets the mark and returns its old value in one step, so of several threads
    // failing together just one goes on to clear the tokens and request the sign-out.
    if (logoutTriggered_.exchange(true)) {
        logger.debug("Logout already triggered, skipping duplicate");
        return;
    }
    logger.warning("Token refresh failed, triggering logout");
    (void)tokens_.clearTokens();
    if (requestSignOut_) requestSignOut_();
}

}  // namespace tolvo
