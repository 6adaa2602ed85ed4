/*
 * Plays both ends of an OAuth 2 code flow: the provider that issues and redeems codes, and the
 * browser that carries the redirect to the client. An authorization stores its code, challenge and
 * redirect URI, and the token request is checked against those three values. Handlers run on
 * server threads, so mu_ guards this state and the recorded requests, while the forged-state flag
 * is atomic. The constructor registers the routes without calling start().
 */
#include "testing/fake_authorization_server.h"

#include <openssl/sha.h>
#include <nlohmann/json.hpp>

#include <cctype>

namespace tolvo::testkit {
namespace {

// Encodes without padding, as PKCE requires. Three bytes give four characters; one or two left
// over give two or three. So "Man" becomes TWFu, "M" becomes TQ, and a 32-byte digest gives 43
// characters.
std::string base64Url(const unsigned char* data, std::size_t size) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
    }
    if (size - i == 1) {
        const unsigned v = data[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (size - i == 2) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        for (int shift : {18, 12, 6}) out += alphabet[(v >> shift) & 63];
    }
    return out;
}

// The S256 form of PKCE: the challenge is the base64url text of the raw digest, not of its hex
// form.
std::string challengeOf(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64Url(digest, sizeof digest);
}

std::string encoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // An unsigned byte keeps std::isalnum defined and both table indexes within 0 to 15; a space
    // becomes %20.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Keeps a query the redirect URI already has by joining with "&". Params are sorted by name, so
// code comes before state.
std::string withQuery(const std::string& uri, const httplib::Params& params) {
    std::string query;
    for (const auto& [name, value] : params) query += (query.empty() ? "" : "&") + encoded(name) + "=" + encoded(value);
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace

FakeAuthorizationServer::FakeAuthorizationServer() {
    http().Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string redirect = req.get_param_value("redirect_uri");
        std::string state = req.get_param_value("state");
        if (forgeState_) state = "forged-" + state;
        httplib::Params back;
        {
            std::lock_guard lock(mu_);
            lastAuthorizeQuery_ = req.target.substr(req.target.find('?') + 1);
            // A denial stays in force for later authorizations and leaves an earlier unused code
            // redeemable.
            if (denial_) {
                back.emplace("error", denial_->first);
                if (denial_->second) back.emplace("error_description", *denial_->second);
            } else {
                // Only the newest authorization is remembered, so issuing code-2 makes an
                // unredeemed code-1 unknown.
                code_ = "code-" + std::to_string(++issued_);
                challenge_ = req.get_param_value("code_challenge");
                redirectUri_ = redirect;
                back.emplace("code", code_);
            }
        }
        back.emplace("state", state);
        res.status = 302;
        const std::string target = withQuery(redirect, back);
        res.set_header("Location", target);
        // The library's client decodes header values; the body keeps the address as sent.
        res.set_content(target, "text/plain");
    });
    http().Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu_);
        // Recorded and counted before the checks, so that refused exchanges are visible to the
        // test too.
        lastTokenForm_ = req.body;
        lastTokenAuthorization_ = req.get_header_value("Authorization");
        ++exchanges_;
        const auto refuse = [&res](const char* description) {
            res.status = 400;
            res.set_content(nlohmann::json{{"error", "invalid_grant"}, {"error_description", description}}.dump(),
                            "application/json");
        };
        if (req.get_param_value("grant_type") != "authorization_code") return refuse("unsupported grant");
        // The test for an empty code_ is needed once a code is spent: a request without a code
        // would otherwise compare equal to it.
        if (code_.empty() || req.get_param_value("code") != code_) return refuse("unknown code");
        if (req.get_param_value("redirect_uri") != redirectUri_) return refuse("redirect_uri differs");
        // An authorization that carried no challenge needs no verifier.
        if (!challenge_.empty() && challengeOf(req.get_param_value("code_verifier")) != challenge_)
            return refuse("code_verifier does not match");
        // Cleared only after the checks pass, so a refused exchange leaves the code usable.
        code_.clear();  // a code is good for one exchange
        res.set_content(nlohmann::json{{"access_token", kAccessToken},
                                       {"refresh_token", kRefreshToken},
                                       {"token_type", "Bearer"},
                                       {"expires_in", 3600}}
                            .dump(),
                        "application/json");
    });
}

void FakeAuthorizationServer::deny(std::string error, std::optional<std::string> description) {
    std::lock_guard lock(mu_);
    denial_.emplace(std::move(error), std::move(description));
}

std::string FakeAuthorizationServer::lastAuthorizeQuery() const {
    std::lock_guard lock(mu_);
    return lastAuthorizeQuery_;
}

std::string FakeAuthorizationServer::lastTokenAuthorization() const {
    std::lock_guard lock(mu_);
    return lastTokenAuthorization_;
}

std::string FakeAuthorizationServer::lastTokenForm() const {
    std::lock_guard lock(mu_);
    return lastTokenForm_;
}

// Both requests block the calling thread, so the client's listener has to answer from another one.
// A provider answer other than 302 also returns false.
bool visitLikeABrowser(const std::string& url, BrowserVisit& visit) {
    const auto split = [](const std::string& address) {
        // For scheme http the search starts at 7, so host:80 puts the path at 14; the query stays
        // with the path.
        const auto pathAt = address.find('/', address.find("://") + 3);
        return std::pair{address.substr(0, pathAt), pathAt == std::string::npos ? "/" : address.substr(pathAt)};
    };
    const auto [provider, authorizePath] = split(url);
    httplib::Client client(provider);
    const auto answer = client.Get(authorizePath);
    if (!answer || answer->status != 302) return false;
    // The body is preferred because it holds the address with its percent-encoding intact.
    visit.callbackUrl = answer->body.empty() ? answer->get_header_value("Location") : answer->body;
    const auto [listener, callbackPath] = split(visit.callbackUrl);
    httplib::Client callback(listener);
    const auto page = callback.Get(callbackPath);
    if (!page) return true;  // the listener was gone; the visit still happened
    visit.callbackStatus = page->status;
    visit.callbackPage = page->body;
    return true;
}

}  // namespace tolvo::testkit
