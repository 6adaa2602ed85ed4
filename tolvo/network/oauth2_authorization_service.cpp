/*
 * Obtains OAuth 2 tokens by sending the user to a browser and catching the redirect on a local
 * HTTP listener. authorize() starts the listener first, because the port it gets goes into the
 * redirect address, then opens the browser, blocks until the callback arrives and trades the code
 * for tokens. The request handler runs on the HTTP library's threads and hands its result to the
 * blocked caller through result_ and changed_, guarded by mu_. cancel() can come from another
 * thread meanwhile and ends the wait by stopping the listener.
 */
#include "network/oauth2_authorization_service.h"

#include <httplib.h>

#include <curl/curl.h>

#include "core/auth/auth_crypto.h"
#include "network/request_building.h"

namespace tolvo {
namespace {

// Replaces the characters HTML gives a meaning to, so that text taken from the redirect's query is
// shown literally. Going through the input once keeps the ampersand of an entity just added from
// being escaped again.
std::string htmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Inserts title and message as given, so a caller has to pass request text through htmlEscape
// first. The error flag picks the icon and colour only; the HTTP status is set separately in send.
std::string page(bool error, const std::string& message, const std::string& title) {
    const std::string icon = error ? "&#10060;" : "&#10004;";
    const std::string colour = error ? "#c62828" : "#2e7d32";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>body{font-family:sans-serif;display:flex;align-items:center;justify-content:center;"
           "height:100vh;margin:0;background:#f5f5f5}.card{background:#fff;padding:40px;border-radius:12px;"
           "text-align:center;box-shadow:0 2px 12px rgba(0,0,0,.1)}.icon{font-size:64px}h1{color:" +
           colour + "}</style></head><body><div class=\"card\"><div class=\"icon\">" + icon + "</div><h1>" + title +
           "</h1><p>" + message + "</p></div></body></html>";
}

void send(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(body, "text/html; charset=utf-8");
}

// get_param_value gives an empty string for a missing parameter, so presence is tested first:
// "code=" yields an empty string, while no code parameter yields nullopt.
std::optional<std::string> param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) return std::nullopt;
    return req.get_param_value(name);
}

std::string base64UrlRandom(std::size_t bytes) {
    return auth_crypto::base64Url(auth_crypto::randomBytes(bytes));
}

// Folds an empty string into nullopt, so an empty scope counts as no scope in both the browser
// address and the token exchange.
std::optional<std::string> nonEmpty(const std::optional<std::string>& s) {
    return s && !s->empty() ? s : std::nullopt;
}

}  // namespace

// oauth2GrantTypeFromString compares against these texts, so changing one changes what it
// recognises. "pkce" is a name for the choice of flow; the token request of that flow still sends
// grant_type=authorization_code.
std::string_view oauth2GrantText(OAuth2GrantType type) {
    switch (type) {
        case OAuth2GrantType::clientCredentials:
            return "client_credentials";
        case OAuth2GrantType::authorizationCode:
            return "authorization_code";
        case OAuth2GrantType::pkce:
            return "pkce";
        case OAuth2GrantType::password:
            return "password";
    }
    // Reached only for a value outside the enum, since each enumerator returns above.
    return "client_credentials";
}

std::string_view oauth2GrantLabel(OAuth2GrantType type) {
    switch (type) {
        case OAuth2GrantType::clientCredentials:
            return "Client Credentials";
        case OAuth2GrantType::authorizationCode:
            return "Authorization Code";
        case OAuth2GrantType::pkce:
            return "Authorization Code (PKCE)";
        case OAuth2GrantType::password:
            return "Password";
    }
    return "Client Credentials";
}

// Matches exactly, including case, and takes unknown or empty text as clientCredentials instead of
// failing. The longer form made by oauth2GrantTypeToString is not recognised here.
OAuth2GrantType oauth2GrantTypeFromString(std::string_view text) {
    for (auto t : {OAuth2GrantType::clientCredentials, OAuth2GrantType::authorizationCode, OAuth2GrantType::pkce,
                   OAuth2GrantType::password})
        if (oauth2GrantText(t) == text) return t;
    return OAuth2GrantType::clientCredentials;
}

std::string oauth2GrantTypeToString(OAuth2GrantType type) {
    // Indexed by the enum's numeric value, so the order must stay that of the enumerators:
    // password is 3 and gives "OAuth2GrantType.password". A new enumerator needs an entry at the
    // same position.
    static const char* names[] = {"clientCredentials", "authorizationCode", "pkce", "password"};
    return std::string("OAuth2GrantType.") + names[static_cast<int>(type)];
}

// Hashes the verifier's text, not the random bytes behind it, because under S256 the server
// repeats the SHA-256 over the code_verifier string it is sent.
std::string PKCEPair::generateCodeChallenge(const std::string& verifier) {
    return auth_crypto::base64Url(auth_crypto::digest(auth_crypto::DigestKind::sha256, verifier));
}

PKCEPair PKCEPair::generate() {
    PKCEPair p;
    // 32 bytes come to 43 base64url characters before any padding, which is the shortest verifier
    // RFC 7636 allows.
    p.codeVerifier = base64UrlRandom(32);
    p.codeChallenge = generateCodeChallenge(p.codeVerifier);
    return p;
}

OAuth2CallbackServer::OAuth2CallbackServer() = default;

OAuth2CallbackServer::~OAuth2CallbackServer() {
    // Destroying a std::thread that is still joinable ends the program, so the listener thread is
    // joined first.
    stop();
}

// Returns the port only when the URI names one that is not its scheme's default. Port 9000 gives
// 9000, port 443 gives nullopt under https but 443 under http, and a URI without a port or one
// that cannot be parsed gives nullopt. authorize() then falls back to 8080.
std::optional<int> OAuth2CallbackServer::extractPort(const std::string& redirectUri) {
    CURLU* u = curl_url();
    std::optional<int> port;
    // The flag lets URIs with schemes unknown to curl parse as well.
    if (curl_url_set(u, CURLUPART_URL, redirectUri.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* text = nullptr;
        char* scheme = nullptr;
        // With flags 0 curl reports an error when the URI has no explicit port, instead of filling
        // in the scheme's default.
        if (curl_url_get(u, CURLUPART_PORT, &text, 0) == CURLUE_OK && text) {
            const int value = std::atoi(text);
            curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
            const std::string s = scheme ? scheme : "";
            const bool isDefault = (s == "http" && value == 80) || (s == "https" && value == 443);
            if (!isDefault) port = value;
        }
        // Both strings are allocated by curl and must go back through curl_free, which accepts
        // null for the one that was not fetched.
        curl_free(text);
        curl_free(scheme);
    }
    curl_url_cleanup(u);
    return port;
}

int OAuth2CallbackServer::start(int port) {
    // Held for the whole start, so a concurrent stop() waits until the listener is fully up before
    // tearing it down. The request handler must not take this lock, because shutDown joins the
    // listener thread while holding it.
    std::lock_guard life(lifecycle_);
    shutDown();
    {
        std::lock_guard lock(mu_);
        // cancelled_ is never cleared, so a stop() that came before start() is honoured here and a
        // stopped object cannot be started again.
        if (cancelled_) throw OAuth2CallbackCancelledException();
        stopped_ = false;
        result_.reset();
        expectedState_.reset();
    }
    server_ = std::make_unique<httplib::Server>();
    server_->set_socket_options([](socket_t sock) {  // a taken port must fail, not be shared
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    });
    server_->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { handleRequest(req, res); };
    // Every path is accepted, so the path of the redirect URI does not matter; the parameters
    // alone decide what handleRequest does.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    // Binding happens on the calling thread, apart from listening, so a taken port is reported to
    // the caller and the number picked for port 0 is known before the browser needs it.
    const int bound =
        port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        server_.reset();
        throw OAuth2CallbackServerException("Failed to start callback server on port " + std::to_string(port) +
                                            ": the address is in use or not available");
    }
    thread_ = std::thread([s = server_.get()] { s->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();  // a stop before this point would be lost
    return bound;
}

void OAuth2CallbackServer::expectState(const std::string& state) {
    std::lock_guard lock(mu_);
    expectedState_ = state;
}

OAuthCallbackResult OAuth2CallbackServer::waitForCallback(const std::string& expectedState,
                                                          std::chrono::milliseconds timeout) {
    // The state is set again under the same lock as the wait. The predicate is tested before
    // sleeping, so a callback that came before this call returns at once, and spurious wake-ups
    // are ignored.
    std::unique_lock lock(mu_);
    expectedState_ = expectedState;
    const bool arrived = changed_.wait_for(lock, timeout, [this] { return result_.has_value() || stopped_; });
    // A result is looked at before the stop flag, so a callback that was already stored is
    // returned even if stop() followed it.
    if (result_) return *result_;
    if (stopped_) throw OAuth2CallbackCancelledException();
    (void)arrived;
    throw OAuth2CallbackTimeoutException();
}

void OAuth2CallbackServer::completeWith(OAuthCallbackResult result) {
    {
        std::lock_guard lock(mu_);
        // The first result wins; a reloaded or repeated redirect cannot replace it.
        if (result_) return;
        result_ = std::move(result);
    }
    changed_.notify_all();
}

void OAuth2CallbackServer::stop() {
    {
        std::lock_guard lock(mu_);
        // The flags are set and the waiter woken before lifecycle_ is taken, because start() may
        // hold that lock for a while. mu_ is released first; start() takes the two in the order
        // lifecycle_, mu_, so holding mu_ here while waiting for lifecycle_ could deadlock.
        cancelled_ = true;
        stopped_ = true;
        expectedState_.reset();
    }
    changed_.notify_all();
    std::lock_guard life(lifecycle_);
    shutDown();
}

// Needs lifecycle_ held by the caller. The order matters: the thread returns from
// listen_after_bind only once the server is stopped, and it uses a raw pointer to the server,
// which must therefore outlive the join. With nothing started, each step does nothing.
void OAuth2CallbackServer::shutDown() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

void OAuth2CallbackServer::handleRequest(const httplib::Request& req, httplib::Response& res) {
    try {
        const OAuthCallbackResult result{param(req, "code"), param(req, "state"), param(req, "error"),
                                         param(req, "error_description")};
        std::optional<std::string> expected;
        {
            std::lock_guard lock(mu_);
            expected = expectedState_;
        }
        // A mismatch is answered but not stored, so the wait goes on. A browser's request for an
        // icon, for instance, has no state, gets a 400 here and does not end the flow.
        if (expected && result.state != expected) {
            send(res, 400,
                 page(true, "The state parameter does not match. This may be a CSRF attack.", "State Mismatch"));
            return;
        }
        if (result.isError() || result.isCancelled()) {
            const std::string why = result.errorDescription.value_or(result.error.value_or("Unknown error"));
            // The description comes from the query string, hence the escaping. The refusal is then
            // stored like a success, so that authorize() fails at once instead of waiting for the
            // time-out.
            send(res, 400, page(true, htmlEscape(why), "Authorization Failed"));
            completeWith(result);
            return;
        }
        if (!result.code) {
            send(res, 400, page(true, "No authorization code received.", "Invalid Request"));
            return;
        }
        // Shown as soon as the code arrives; the exchange for tokens happens afterwards and can
        // still fail.
        send(res, 200, page(false, "You can close this window and return to the app.", "Authorization Successful!"));
        completeWith(result);
    } catch (const std::exception&) {
        res.status = 500;
        res.set_content("Internal server error", "text/plain");
    }
}

OAuth2AuthorizationService::OAuth2AuthorizationService(std::shared_ptr<OAuth2TokenService> tokens,
                                                       BrowserOpener openBrowser,
                                                       std::function<void()> bringAppToForeground,
                                                       std::chrono::milliseconds callbackTimeout)
    : tokens_(std::move(tokens)),
      openBrowser_(std::move(openBrowser)),
      bringAppToForeground_(std::move(bringAppToForeground)),
      callbackTimeout_(callbackTimeout) {}

std::string OAuth2AuthorizationService::generateState() {
    return base64UrlRandom(32);
}

std::string OAuth2AuthorizationService::buildEffectiveRedirectUri(const std::string& redirectUri, int port) {
    // Puts the port really bound into the configured URI. When withPort yields nothing, port 8080
    // gives a localhost address with path /callback.
    if (auto replaced = withPort(redirectUri, port)) return *replaced;
    return "http://localhost:" + std::to_string(port) + "/callback";
}

OAuth2TokenResponse OAuth2AuthorizationService::authorizeWithAuthorizationCode(
    const std::string& authorizationUrl, const std::string& clientId, const std::string& clientSecret,
    const std::string& redirectUri, const std::optional<std::string>& scope, const std::string& tokenUrl,
    common::OAuth2ClientAuthentication clientAuthentication) {
    return authorize(authorizationUrl, clientId, clientSecret, redirectUri, scope, tokenUrl, false,
                     clientAuthentication);
}

OAuth2TokenResponse OAuth2AuthorizationService::authorizeWithPKCE(const std::string& authorizationUrl,
                                                                  const std::string& clientId,
                                                                  const std::string& redirectUri,
                                                                  const std::optional<std::string>& scope,
                                                                  const std::string& tokenUrl) {
    return authorize(authorizationUrl, clientId, std::nullopt, redirectUri, scope, tokenUrl, true,
                     common::OAuth2ClientAuthentication::body);
}

void OAuth2AuthorizationService::cancel() {
    std::shared_ptr<OAuth2CallbackServer> server;
    {
        std::lock_guard lock(mu_);
        // Taken out under the lock but stopped outside it, since stop() can block while it joins
        // the listener thread.
        server = std::move(server_);
    }
    if (server) server->stop();
}

void OAuth2AuthorizationService::forget(const std::shared_ptr<OAuth2CallbackServer>& server) {
    server->stop();
    std::lock_guard lock(mu_);
    // Compared first because a later authorize() may have put its own server here, which must stay
    // reachable for cancel().
    if (server_ == server) server_.reset();
}

void OAuth2AuthorizationService::foreground() const {
    // Raising the window is a courtesy: a failure in it must not lose tokens already obtained or
    // replace the time-out error.
    try {
        if (bringAppToForeground_) bringAppToForeground_();
    } catch (...) {
    }
}

OAuth2TokenResponse OAuth2AuthorizationService::authorize(
    const std::string& authorizationUrl, const std::string& clientId, const std::optional<std::string>& clientSecret,
    const std::string& redirectUri, const std::optional<std::string>& scope, const std::string& tokenUrl, bool pkce,
    common::OAuth2ClientAuthentication clientAuthentication) {
    const int wanted = OAuth2CallbackServer::extractPort(redirectUri).value_or(8080);
    auto server = std::make_shared<OAuth2CallbackServer>();
    {
        std::lock_guard lock(mu_);
        // Published before start() so that cancel() can reach the server even while it is
        // starting; start() then throws the cancelled exception.
        server_ = server;
    }
    int port = 0;
    try {
        port = server->start(wanted);
    } catch (const OAuth2CallbackServerException& e) {
        forget(server);
        throw OAuth2AuthorizationException(std::string("Failed to start callback server: ") + e.what());
    } catch (const OAuth2CallbackCancelledException&) {  // cancelled before the listener was up
        forget(server);
        throw;
    }
    try {
        // The same string goes into the browser address and the token exchange, because the server
        // requires both redirect_uri values to be identical.
        const std::string effectiveRedirect = buildEffectiveRedirectUri(redirectUri, port);
        const std::string state = generateState();
        const std::optional<PKCEPair> pair = pkce ? std::optional(PKCEPair::generate()) : std::nullopt;
        auto parsed = parseRequestUrl(authorizationUrl);
        // Not a failure of the flow: the caller shows the parser's own words.
        if (!parsed) throw std::invalid_argument(parsed.error().message);
        QueryPairs query = parsed->query;
        // Set on top of the query the authorization URL already has, so extra parameters
        // configured there are kept.
        setQueryValue(query, "response_type", "code");
        setQueryValue(query, "client_id", clientId);
        setQueryValue(query, "redirect_uri", effectiveRedirect);
        setQueryValue(query, "state", state);
        if (nonEmpty(scope)) setQueryValue(query, "scope", *scope);
        // Only the challenge travels through the browser; the verifier stays in this call until
        // the exchange.
        if (pair) {
            setQueryValue(query, "code_challenge", pair->codeChallenge);
            setQueryValue(query, "code_challenge_method", "S256");
        }
        const auto uri = withQuery(*parsed, query);
        if (!uri) throw OAuth2AuthorizationException(uri.error().message);
        // Must come before the browser opens, since a signed-in user can be redirected back before
        // waitForCallback is reached.
        server->expectState(state);
        if (!openBrowser_ || !openBrowser_(uri->url)) throw OAuth2AuthorizationException("Failed to open browser");
        const OAuthCallbackResult result = server->waitForCallback(state, callbackTimeout_);
        if (!result.code || !result.state || result.error)
            throw OAuth2AuthorizationException(
                result.errorDescription.value_or(result.error.value_or("Authorization failed — no code received")));
        // A refused exchange is not thrown: it comes back as a response with success false, which
        // the caller has to check.
        const OAuth2TokenResponse tokens =
            pair ? tokens_->exchangePKCECode(clientId, *result.code, pair->codeVerifier, effectiveRedirect,
                                             nonEmpty(scope), tokenUrl)
                 : tokens_->exchangeAuthorizationCode(clientId, clientSecret.value_or(""), *result.code,
                                                      effectiveRedirect, nonEmpty(scope), tokenUrl,
                                                      clientAuthentication);
        foreground();
        forget(server);
        return tokens;
    } catch (const OAuth2CallbackTimeoutException&) {
        foreground();
        forget(server);
        throw OAuth2AuthorizationException("Authorization timed out. Please try again.");
    } catch (...) {
        // Cancellation, a bad authorization URL and a browser that did not open end here; the
        // listener is closed and the exception passes on unchanged.
        forget(server);
        throw;
    }
}

}  // namespace tolvo
