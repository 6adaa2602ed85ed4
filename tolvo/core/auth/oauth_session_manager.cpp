#include "core/auth/oauth_session_manager.h"

#include <QByteArray>
#include <QDesktopServices>

#include <openssl/rand.h>

#include <stdexcept>

#include "core/logging/auth_logger.h"

namespace tolvo {

std::string OAuthCallbackResult::toString() const {
    if (code && state && !error) return "OAuthCallbackResult(success, state: " + state->substr(0, 8) + "...)";
    if (isCancelled()) return "OAuthCallbackResult(cancelled)";
    return "OAuthCallbackResult(error: " + error.value_or("null") + ")";
}

bool DesktopUrlOpener::canOpen(const QUrl& url) {
    return url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"));
}

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

std::string OAuthSessionManager::generateState() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random source");
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::optional<OAuthCallbackResult> OAuthSessionManager::startOAuthFlow(const std::string& authorizationUrl,
                                                                       const std::string& provider) {
    const auto& log = AuthLogger::shared();
    log.logOAuthFlowStateCreated(provider);
    try {
        const QUrl url(QString::fromStdString(authorizationUrl), QUrl::StrictMode);
        if (!url.isValid()) throw std::invalid_argument("invalid address: " + authorizationUrl);
        if (!opener_.canOpen(url)) {
            log.logOAuthBrowserError("Unable to open browser for sign in");
            return OAuthCallbackResult{{}, {}, "browser_error", "Unable to open browser for sign in"};
        }
        if (!opener_.open(url)) {
            log.logOAuthBrowserError("Failed to open browser for sign in");
            return OAuthCallbackResult{{}, {}, "browser_error", "Failed to open browser for sign in"};
        }
        log.logOAuthBrowserLaunched();
        return std::nullopt;
    } catch (const std::exception& e) {
        log.logOAuthError(LogError(e));
        return OAuthCallbackResult{{}, {}, "unknown_error", std::string("Failed to start sign in: ") + e.what()};
    }
}

void OAuthSessionManager::cancelFlow() {
    AuthLogger::shared().logOAuthFlowCancelled();
}

}  // namespace tolvo
