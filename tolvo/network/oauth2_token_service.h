#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/http/oauth2_client_auth.h"
#include "core/clock.h"
#include "core/logging/app_logger.h"
#include "model/json_read.h"
#include "network/http_chain.h"
#include "network/oauth2_token_refresher.h"

namespace tolvo {

struct OAuth2TokenResponse {
    bool success = false;
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    std::optional<std::string> tokenType;
    std::optional<std::int64_t> expiresIn;
    std::optional<Clock::TimePoint> expiresAt;
    std::optional<std::string> error;
    std::optional<std::string> errorDescription;

    static OAuth2TokenResponse failure(std::string code, std::string description);
    // Never contains a token.
    std::string toString() const;
};

// Talks to an OAuth 2 token endpoint with a client of its own (no cookie jar, no request
// settings, its own time-outs). Every outcome is a response record, never an exception.
class OAuth2TokenService {
public:
    explicit OAuth2TokenService(std::shared_ptr<HttpClient> client = nullptr, const Clock& clock = Clock::system(),
                                AppLogger logger = AppLogger::shared().scoped("network", "OAuth2"));

    OAuth2TokenResponse refreshToken(
        const std::string& clientId, const std::optional<std::string>& clientSecret, const std::string& refreshToken,
        const std::optional<std::string>& scope, const std::string& tokenUrl,
        common::OAuth2ClientAuthentication clientAuthentication = common::OAuth2ClientAuthentication::body) const;
    // With a Basic header the client's id and secret leave the form; a client without a secret
    // always names itself in the form.
    OAuth2TokenResponse exchangeAuthorizationCode(
        const std::string& clientId, const std::string& clientSecret, const std::string& code,
        const std::string& redirectUri, const std::optional<std::string>& scope, const std::string& tokenUrl,
        common::OAuth2ClientAuthentication clientAuthentication = common::OAuth2ClientAuthentication::body) const;
    OAuth2TokenResponse exchangePKCECode(const std::string& clientId, const std::string& code,
                                         const std::string& codeVerifier, const std::string& redirectUri,
                                         const std::optional<std::string>& scope, const std::string& tokenUrl) const;

    static OAuth2TokenResponse parseResponse(int status, const std::string& body, Clock::TimePoint now);
    static std::optional<std::int64_t> parseExpiresIn(const Json& value);

    static constexpr std::chrono::milliseconds connectTimeout{15000};
    static constexpr std::chrono::milliseconds receiveTimeout{30000};

private:
    using Form = std::vector<std::pair<std::string, std::string>>;
    OAuth2TokenResponse executeTokenRequest(const std::string& tokenUrl, const Form& form,
                                            const std::optional<std::string>& authorization = std::nullopt) const;

    std::shared_ptr<HttpClient> client_;
    const Clock& clock_;
    AppLogger logger_;
};

// Refreshes an OAuth 2 access token that expires within 30 seconds before a request is sent.
// Sends for the same token URL and client id share one refresh. Every renewed token is told to
// `onRefreshed`, so that it is stored where the old one was: the editor shows it, and a server
// that takes each refresh token once is not asked again with the spent one. A token that has
// expired and cannot be renewed (no refresh token, or the refresh failed) refuses the send.
class OAuth2AutoRefresher : public OAuth2TokenRefresher {
public:
    using RefreshedSink = std::function<void(const RequestData& original, const Auth& refreshed)>;

    explicit OAuth2AutoRefresher(std::shared_ptr<OAuth2TokenService> service, const Clock& clock = Clock::system(),
                                 RefreshedSink onRefreshed = {});

    std::expected<RequestData, std::string> refreshIfNeeded(const RequestData& request) override;

    // How many sends wait for the refresh now running against this token endpoint for this
    // client, instead of starting their own.
    static int sendsWaitingForRefresh(const std::string& tokenUrl, const std::string& clientId);

private:
    std::shared_ptr<OAuth2TokenService> service_;
    const Clock& clock_;
    RefreshedSink onRefreshed_;
};

// ISO 8601 local date-time with milliseconds, as the auth record stores token expiry.
std::string isoLocalDateTime(Clock::TimePoint time);

}  // namespace tolvo
