#pragma once

#include <QUrl>

#include <functional>
#include <optional>
#include <string>

#include "core/auth/oauth_callback_result.h"

namespace tolvo {

// Opens addresses in the system's browser, outside the app.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) = 0;
    virtual bool open(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
public:
    bool canOpen(const QUrl& url) override;
    bool open(const QUrl& url) override;
};

// Makes the state value of a browser sign-in and opens the browser.
class OAuthSessionManager {
public:
    explicit OAuthSessionManager(UrlOpener& opener) : opener_(opener) {}

    // 32 random bytes, base64url without padding (43 characters).
    static std::string generateState();
    // Nothing when the browser has opened; otherwise the failure.
    std::optional<OAuthCallbackResult> startOAuthFlow(const std::string& authorizationUrl, const std::string& provider);
    void cancelFlow();

private:
    UrlOpener& opener_;
};

}  // namespace tolvo
