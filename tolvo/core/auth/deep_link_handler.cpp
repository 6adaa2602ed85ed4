/*
 * Takes links from a LinkSource and sends each one to the party that handles it. initialize first
 * routes the link the process was started with, then subscribes to later ones, which are published
 * on a channel before they take the same route. handleDeepLink picks the target by searching the
 * link's path or host for known words. Set the auth callback before calling initialize, since a
 * start link is routed during that call and is not kept for a callback set later.
 */
#include "core/auth/deep_link_handler.h"

#include "core/logging/auth_logger.h"

namespace tolvo {

DeepLinkHandler::DeepLinkHandler(std::shared_ptr<LinkSource> links) : links_(std::move(links)) {}

void DeepLinkHandler::initialize() {
    const auto& log = AuthLogger::shared();
    if (initialized_) {
        log.logDeepLinkAlreadyInitialized();
        return;
    }
    log.info("Initializing deep link handler", "initialize");
    const auto start = links_->initialLink();
    if (!start) {
        log.logDeepLinkInitError(LogError(start.error()));
        return;
    }
    // Two levels are unpacked here: the Result says whether the source could be asked, and the
    // optional inside it whether there was a start link.
    if (*start) {
        log.logDeepLinkReceived((*start)->scheme().toStdString(), (*start)->path().toStdString());
        handleDeepLink(**start);
    }
    auto subscription = links_->subscribe(
        [this](const QUrl& link) {
            AuthLogger::shared().logDeepLinkReceived(link.scheme().toStdString(), link.path().toStdString());
            laterLinks_.publish(link);
            handleDeepLink(link);
        },
        [](const std::string& error) { AuthLogger::shared().logDeepLinkError(LogError(error)); });
    if (!subscription) {
        log.logDeepLinkInitError(LogError(subscription.error()));
        return;
    }
    // The link callback captures this. Members are destroyed in reverse order of declaration, so
    // subscription_ goes before the channels and the mutex that the callback uses.
    subscription_ = std::move(*subscription);
    initialized_ = true;
    log.logDeepLinkInitialized();
}

void DeepLinkHandler::setOnAuthCallback(std::function<void(const QUrl&)> callback) {
    std::lock_guard lock(mutex_);
    onAuthCallback_ = std::move(callback);
}

void DeepLinkHandler::handleDeepLink(const QUrl& link) {
    const auto& log = AuthLogger::shared();
    log.debug("Handling deep link", "_handleDeepLink", LogMetadata{{"path", link.path().toStdString()}});
    if (link.scheme().toLower() != QStringLiteral("tolvo")) {
        log.logDeepLinkUnknownScheme(link.scheme().toStdString());
        return;
    }
    const auto route = (link.path().isEmpty() ? link.host() : link.path()).toStdString();
    log.logDeepLinkRouted(route);
    const auto has = [&](const char* part) { return route.find(part) != std::string::npos; };
    if (has("auth/callback") || has("callback")) return handleAuthCallback(link);
    if (has("reset-password") || has("password-reset")) return handlePasswordReset(link);
    if (has("magic-link")) return handleMagicLink();
    // The broad "auth" test has to come last, or it would also take "/auth/reset-password" and
    // "/auth/magic-link".
    if (has("auth")) return handleAuthCallback(link);
    if (route == "open") return;  // a later start asking for the window
    log.logDeepLinkUnknownPath(route);
}

void DeepLinkHandler::handleAuthCallback(const QUrl& link) {
    AuthLogger::shared().logDeepLinkRouted("auth/callback");
    std::function<void(const QUrl&)> callback;
    {
        // The callback is copied under the lock and called outside it, so it may itself call
        // setOnAuthCallback without deadlocking on the mutex.
        std::lock_guard lock(mutex_);
        callback = onAuthCallback_;
    }
    if (callback) {
        callback(link);
    } else {
        AuthLogger::shared().logDeepLinkCallbackMissing("auth");
    }
}

void DeepLinkHandler::handlePasswordReset(const QUrl& link) {
    AuthLogger::shared().logDeepLinkRouted("password-reset");
    passwordReset_.publish(link);
}

void DeepLinkHandler::handleMagicLink() {
    AuthLogger::shared().logDeepLinkRouted("magic-link");
    AuthLogger::shared().logDeepLinkCallbackMissing("magic link");
}

}  // namespace tolvo
