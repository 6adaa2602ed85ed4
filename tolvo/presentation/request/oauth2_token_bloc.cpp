#include "presentation/request/oauth2_token_bloc.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "common/http/oauth2_client_auth.h"
#include "common/json/bounded_json.h"
#include "model/json_read.h"
#include "network/curl_transport.h"
#include "network/oauth2_token_service.h"
#include "network/request_building.h"

namespace tolvo {
namespace {

constexpr const char* kExampleTokenUrl = "https://auth.example.com/oauth/token";

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string invalidSchemeMessage() {
    return std::string("Invalid Token URL. Must start with https:// or http:// (e.g., ") + kExampleTokenUrl + ").";
}

std::string missingSchemeMessage() {
    return std::string("Invalid Token URL. Must include https:// scheme (e.g., ") + kExampleTokenUrl + ").";
}

bool acceptableTokenUrl(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.authority().isEmpty()) return false;
    return url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https");
}

// "expires_in": an integer as it is, any other value read as the text of an integer (0 when it
// is none); below 1 there is no known expiry.
std::string expiryOf(const Json& answer, const Clock& clock) {
    const auto found = answer.find("expires_in");
    if (found == answer.end() || found->is_null()) return {};
    std::int64_t seconds = 0;
    if (found->is_number_integer()) {
        seconds = found->get<std::int64_t>();
    } else {
        const std::string text = found->is_string() ? found->get<std::string>() : found->dump();
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc() || end != text.data() + text.size()) seconds = 0;
    }
    if (seconds < 1) return {};
    return isoLocalDateTime(clock.now() + std::chrono::seconds(seconds));
}

std::string textField(const Json& answer, const char* name) {
    const auto found = answer.find(name);
    if (found == answer.end() || found->is_null()) return {};
    if (!found->is_string()) throw std::runtime_error(std::string(name) + " is not a text");
    return found->get<std::string>();
}

std::string genericErrorMessage(const std::string& text) {
    if (text.find("No host specified") != std::string::npos || text.find("Invalid argument") != std::string::npos)
        return missingSchemeMessage();
    if (text.find("SocketException") != std::string::npos)
        return "Could not reach token server. Check the Token URL and your network connection.";
    return "Token request failed: " + text;
}

// The fields the token request sends, resolved as Send resolves a request; `unresolved` names
// the first reference no variable defines.
Auth resolvedOAuth2Fields(const Auth& stored, const OAuth2Variables& variables, std::string& unresolved) {
    using G = OAuth2GrantType;
    struct Field {
        const char* label;
        std::string Auth::*member;
        std::initializer_list<G> grants;  // the grants that use the field
    };
    static const Field kFields[] = {
        {"Authorization URL", &Auth::oauth2AuthorizationURL, {G::authorizationCode, G::pkce}},
        {"Token URL", &Auth::oauth2TokenURL, {G::clientCredentials, G::authorizationCode, G::pkce, G::password}},
        {"Redirect URI", &Auth::oauth2RedirectURI, {G::authorizationCode, G::pkce}},
        {"Client ID", &Auth::oauth2ClientId, {G::clientCredentials, G::authorizationCode, G::pkce, G::password}},
        {"Client Secret", &Auth::oauth2ClientSecret, {G::clientCredentials, G::authorizationCode, G::password}},
        {"Scope", &Auth::oauth2Scope, {G::clientCredentials, G::authorizationCode, G::pkce, G::password}},
        {"Username", &Auth::oauth2Username, {G::password}},
        {"Password", &Auth::oauth2Password, {G::password}}};
    const G grant = oauth2GrantTypeFromString(stored.oauth2GrantType);
    const EnvironmentVariableResolver environment(variables.environment);
    Auth out = stored;
    for (const Field& field : kFields) {
        if (std::find(field.grants.begin(), field.grants.end(), grant) == field.grants.end()) continue;
        const std::string& text = stored.*field.member;
        if (const auto missing = firstUnresolvedReference(text, environment, variables.scoped)) {
            unresolved = std::string(field.label) + " uses " + *missing +
                         ", which no variable of the selected environment, the collection, its folders or the "
                         "request defines.";
            return stored;
        }
        out.*field.member = resolveSendText(text, environment, variables.scoped);
    }
    return out;
}

std::string unknownGrantMessage(const Auth& auth) {
    const std::string choices = "choose Client Credentials, Password, Authorization Code or PKCE under Grant Type.";
    if (auth.oauth2GrantType.empty()) return "No grant type is chosen: " + choices;
    return "Tolvo cannot request a token with the grant type \"" + auth.oauth2GrantType + "\": " + choices;
}

std::shared_ptr<HttpClient> defaultClient() {
    return std::make_shared<HttpClient>(std::make_shared<CurlTransport>());
}

// The desktop's browser, asked on the UI loop and waited for.
bool openInDesktopBrowser(const std::string& address) {
    bool opened = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    QMetaObject::invokeMethod(
        app, [&] { opened = QDesktopServices::openUrl(QUrl(QString::fromStdString(address))); },
        Qt::BlockingQueuedConnection);
    return opened;
}

}  // namespace

std::string tokenClientErrorMessage(const HttpError& error) {
    const std::string cause = error.underlying.empty() ? error.message : error.underlying;
    switch (error.kind) {
        case HttpError::Kind::connectionTimeout:
            return "Connection timed out. Check the Token URL and try again.";
        case HttpError::Kind::sendTimeout:
            return "Request timed out while sending. Please try again.";
        case HttpError::Kind::receiveTimeout:
        case HttpError::Kind::totalTimeout:
            return "Token server did not respond in time. Please try again.";
        case HttpError::Kind::badCertificate:
            return "Network error: " +
                   (error.message.empty() ? std::string("An unexpected error occurred.") : error.message);
        case HttpError::Kind::badResponse:
            return "Token server returned an error (status " +
                   (error.response ? std::to_string(error.response->statusCode) : std::string("unknown")) + ").";
        case HttpError::Kind::cancelled:
            return "Token request was cancelled.";
        case HttpError::Kind::transport:
        case HttpError::Kind::connectionError:
            if (cause.find("No host specified") != std::string::npos) return missingSchemeMessage();
            return "Could not connect to token server. Check the Token URL and your network connection.";
        case HttpError::Kind::incompleteBody:
            return "Token server's answer was cut off: " + error.message;
        case HttpError::Kind::malformedResponse:
            return "Token server sent a " + error.message + ".";
        case HttpError::Kind::clientCertificateRequired:
            return "Token server's handshake failed: " + error.message + ".";
        case HttpError::Kind::other:
        case HttpError::Kind::unknown:
            break;
    }
    if (cause.find("No host specified") != std::string::npos) return missingSchemeMessage();
    if (cause.find("SocketException") != std::string::npos)
        return "Could not reach token server. Check the Token URL and your network connection.";
    return error.message.empty() ? std::string("Could not reach the token server.") : "Network error: " + error.message;
}

OAuth2FetchOutcome requestTokenDirectly(HttpClient& client, const Auth& stored, const Clock& clock,
                                        const OAuth2Variables& variables) {
    // The grant sent is the one the editor shows: a text it does not know is no grant at all.
    if (!common::isKnownOAuth2Grant(stored.oauth2GrantType)) return {.error = unknownGrantMessage(stored)};
    const OAuth2GrantType grant = oauth2GrantTypeFromString(stored.oauth2GrantType);
    std::string unresolved;
    const Auth auth = resolvedOAuth2Fields(stored, variables, unresolved);
    if (!unresolved.empty()) return {.error = unresolved};
    const std::string url = trimmed(auth.oauth2TokenURL);
    if (url.empty()) return {.error = "Token URL is required."};
    if (!acceptableTokenUrl(url)) return {.error = invalidSchemeMessage()};

    const std::string clientId = trimmed(auth.oauth2ClientId);
    // Secrets go as typed: a blank at either end may be part of them.
    const std::string secret = grant == OAuth2GrantType::pkce ? std::string() : auth.oauth2ClientSecret;
    const bool basic = !secret.empty() && common::oauth2ClientAuthenticationFrom(auth.oauth2ClientAuthentication) ==
                                              common::OAuth2ClientAuthentication::basicHeader;
    QueryPairs form{{"grant_type", std::string(oauth2GrantText(grant))}};
    if (!basic) {
        form.emplace_back("client_id", clientId);
        if (!secret.empty()) form.emplace_back("client_secret", secret);
    }
    const std::string scope = trimmed(auth.oauth2Scope);
    if (!scope.empty()) form.emplace_back("scope", scope);
    if (grant == OAuth2GrantType::password) {
        form.emplace_back("username", trimmed(auth.oauth2Username));
        form.emplace_back("password", auth.oauth2Password);
    }

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = formEncode(form);
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    if (basic) request.headers.set("Authorization", common::oauth2BasicClientAuthorization(clientId, secret));
    request.validateStatus = [](std::optional<int>) { return true; };
    try {
        const HttpResult sent = client.send(std::move(request));
        if (!sent) return {.error = tokenClientErrorMessage(sent.error())};
        const HttpResponse& response = *sent;
        const Json answer = common::parseJson<Json>(response.body, false);
        if (response.statusCode < 200 || response.statusCode > 299) {
            std::string message = "Token request failed with status " + std::to_string(response.statusCode);
            if (answer.is_object()) {
                for (const char* key : {"error_description", "error"}) {
                    const auto found = answer.find(key);
                    if (found == answer.end() || found->is_null()) continue;
                    message += ": " + (found->is_string() ? found->get<std::string>() : found->dump());
                    break;
                }
            }
            return {.error = message};
        }
        if (!answer.is_object()) return {.error = "Unexpected response format from token endpoint."};
        OAuth2ObtainedToken token{textField(answer, "access_token"), textField(answer, "refresh_token"),
                                  expiryOf(answer, clock), textField(answer, "token_type")};
        OAuth2FetchOutcome outcome{.token = token};
        // The record takes the answer as it came, an empty token too.
        if (token.accessToken.empty()) outcome.error = "Token response did not contain an access_token field.";
        return outcome;
    } catch (const std::exception& e) {
        return {.error = genericErrorMessage(e.what())};
    }
}

bool oauth2TokenExpired(const std::string& expiresAt, const Clock& clock) {
    if (expiresAt.empty()) return false;
    const QDateTime at = QDateTime::fromString(QString::fromStdString(expiresAt), Qt::ISODateWithMs);
    if (!at.isValid()) return false;
    return clock.nowMs() > at.toMSecsSinceEpoch();
}

OAuth2TokenBloc::OAuth2TokenBloc(OAuth2TokenServices services, QObject* parent)
    : Bloc(OAuth2TokenState{}, parent), services_(std::move(services)) {
    if (!services_.newClient) services_.newClient = defaultClient;
    if (!services_.openBrowser) services_.openBrowser = openInDesktopBrowser;
    if (!services_.clock) services_.clock = &Clock::system();
    authorization_ = std::make_shared<OAuth2AuthorizationService>(
        std::make_shared<OAuth2TokenService>(services_.newClient(), *services_.clock), services_.openBrowser,
        services_.bringToForeground, services_.callbackTimeout);
}

OAuth2TokenBloc::~OAuth2TokenBloc() {
    cancel();
}

void OAuth2TokenBloc::cancel() {
    authorization_->cancel();
}

void OAuth2TokenBloc::finish(std::optional<OAuth2ObtainedToken> token, std::optional<std::string> error) {
    OAuth2TokenState next = state();
    next.loading = false;
    next.error = std::move(error);
    if (token) {
        next.token = std::move(token);
        ++next.obtained;
    }
    emitState(std::move(next));
}

void OAuth2TokenBloc::on(const FetchOAuth2Token& event) {
    if (state().loading) return;
    emitState(OAuth2TokenState{.loading = true, .token = state().token, .obtained = state().obtained});
    work([client = services_.newClient(), auth = event.auth, variables = event.variables,
          clock = services_.clock] { return requestTokenDirectly(*client, auth, *clock, variables); },
         [this](OAuth2FetchOutcome outcome) { finish(std::move(outcome.token), std::move(outcome.error)); },
         [this](std::exception_ptr failure) { finish(std::nullopt, genericErrorMessage(errorDetail(failure))); });
}

void OAuth2TokenBloc::on(const AuthorizeOAuth2InBrowser& event) {
    if (state().loading) return;
    std::string unresolved;
    const Auth a = resolvedOAuth2Fields(event.auth, event.variables, unresolved);
    const auto refuse = [this](std::string message) {
        OAuth2TokenState next = state();
        next.error = std::move(message);
        emitState(std::move(next));
    };
    // Checked as stored, before anything is under way.
    if (a.oauth2AuthorizationURL.empty()) return refuse("Authorization URL is required");
    if (a.oauth2TokenURL.empty()) return refuse("Token URL is required");
    if (a.oauth2ClientId.empty()) return refuse("Client ID is required");
    if (a.oauth2RedirectURI.empty()) return refuse("Redirect URI is required");
    if (!unresolved.empty()) return refuse(unresolved);
    emitState(OAuth2TokenState{.loading = true, .token = state().token, .obtained = state().obtained});

    struct Outcome {
        std::optional<OAuth2ObtainedToken> token{};
        std::optional<std::string> error{};
    };
    const bool pkce = oauth2GrantTypeFromString(a.oauth2GrantType) == OAuth2GrantType::pkce;
    const std::optional<std::string> scope =
        a.oauth2Scope.empty() ? std::nullopt : std::optional<std::string>(a.oauth2Scope);
    work(
        [service = authorization_, a, scope, pkce]() -> Outcome {
            try {
                const OAuth2TokenResponse answer =
                    pkce ? service->authorizeWithPKCE(a.oauth2AuthorizationURL, a.oauth2ClientId, a.oauth2RedirectURI,
                                                      scope, a.oauth2TokenURL)
                         : service->authorizeWithAuthorizationCode(
                               a.oauth2AuthorizationURL, a.oauth2ClientId, a.oauth2ClientSecret, a.oauth2RedirectURI,
                               scope, a.oauth2TokenURL,
                               common::oauth2ClientAuthenticationFrom(a.oauth2ClientAuthentication));
                if (answer.success && answer.accessToken)
                    return {.token = OAuth2ObtainedToken{*answer.accessToken, answer.refreshToken.value_or(""),
                                                         answer.expiresAt ? isoLocalDateTime(*answer.expiresAt) : "",
                                                         answer.tokenType.value_or("")}};
                return {.error = answer.errorDescription.value_or(answer.error.value_or("Token exchange failed"))};
            } catch (const OAuth2CallbackCancelledException&) {
                return {};
            } catch (const OAuth2AuthorizationException& e) {
                return {.error = e.what()};
            } catch (const std::exception& e) {
                return {.error = std::string("Authorization failed: ") + e.what()};
            }
        },
        [this](Outcome outcome) { finish(std::move(outcome.token), std::move(outcome.error)); },
        [this](std::exception_ptr failure) { finish(std::nullopt, "Authorization failed: " + errorDetail(failure)); });
}

void OAuth2TokenBloc::on(const ClearOAuth2TokenError&) {
    OAuth2TokenState next = state();
    next.error.reset();
    emitState(std::move(next));
}

}  // namespace tolvo
