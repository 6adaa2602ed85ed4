#pragma once

#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/error.h"

namespace tolvo {

// Where links of the application's scheme come from: the one the process was
// started with, and those that arrive while it runs.
class LinkSource {
public:
    virtual ~LinkSource() = default;
    virtual Result<std::optional<QUrl>> initialLink() = 0;
    // Calls `onLink` for each later link (on the event loop) and `onError` for failures.
    virtual Result<Subscription> subscribe(std::function<void(const QUrl&)> onLink,
                                           std::function<void(const std::string&)> onError) = 0;
};

// Routes links of the "tolvo" scheme: sign-in callbacks to `onAuthCallback`,
// password-reset links to `passwordResetStream`; "tolvo://open" only asks for the window;
// magic-link and unknown links are logged and dropped. Every link that arrives while the
// application runs (a later start handed it over) is first announced on `laterLinkStream`.
class DeepLinkHandler {
public:
    explicit DeepLinkHandler(std::shared_ptr<LinkSource> links);

    // Routes the start link and listens for later ones; never fails (a failure is logged and a
    // later call tries again).
    void initialize();
    bool isInitialized() const { return initialized_; }

    void setOnAuthCallback(std::function<void(const QUrl&)> callback);
    BroadcastChannel<QUrl>& passwordResetStream() { return passwordReset_; }
    BroadcastChannel<QUrl>& laterLinkStream() { return laterLinks_; }

    // Routes one link (what the link source's stream does for each).
    void handleDeepLink(const QUrl& link);

private:
    void handleAuthCallback(const QUrl& link);
    void handlePasswordReset(const QUrl& link);
    void handleMagicLink();

    std::shared_ptr<LinkSource> links_;
    std::mutex mutex_;
    std::function<void(const QUrl&)> onAuthCallback_;
    BroadcastChannel<QUrl> passwordReset_;
    BroadcastChannel<QUrl> laterLinks_;
    Subscription subscription_;
    bool initialized_ = false;
};

}  // namespace tolvo
