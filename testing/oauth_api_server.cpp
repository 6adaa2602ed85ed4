/*
 * Keeps an in-memory table of issued tokens and serves it through two handlers: POST /token adds
 * to the table, and the /api/ routes look bearers up in it. The constructor only registers the
 * routes, so start() has to follow before a client can connect. Handlers run on the server's
 * threads while the test calls the accessors, so the tables and recordings are reached under mu_.
 */
#include "testing/oauth_api_server.h"

#include <nlohmann/json.hpp>

namespace tolvo::testkit {
namespace {

std::string formValue(const httplib::Request& req, const std::string& name) {
    httplib::Params params;
    httplib::detail::parse_query_text(req.body, params);
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

}  // namespace

OAuthApiServer::OAuthApiServer() {
    http().Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
        // Held from the lookup to the issue, so two simultaneous refreshes with one token cannot
        // both succeed.
        std::lock_guard lock(mu_);
        // Recorded before the checks, so refused requests appear in tokenRequests() too.
        tokenRequests_.push_back({req.body, req.get_header_value("Authorization")});
        const std::string grant = formValue(req, "grant_type");
        const auto refuse = [&res](const char* error) {
            res.status = 400;
            res.set_content(nlohmann::json{{"error", error}}.dump(), "application/json");
        };
        if (grant == "refresh_token") {
            const auto it = refreshTokens_.find(formValue(req, "refresh_token"));
            // An unknown token and a spent one get the same answer; spent tokens stay in the map
            // as false.
            if (refuseRefreshes_ || it == refreshTokens_.end() || !it->second) return refuse("invalid_grant");
            it->second = false;
        } else if (grant != "password" && grant != "client_credentials") {
            return refuse("unsupported_grant_type");
        }
        const Issued fresh = issue(std::chrono::system_clock::now() + lifetime_);
        res.set_content(nlohmann::json{{"access_token", fresh.accessToken},
                                       {"token_type", "Bearer"},
                                       {"expires_in", lifetime_.count()},
                                       {"refresh_token", fresh.refreshToken}}
                            .dump(),
                        "application/json");
    });
    const auto api = [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu_);
        const std::string authorization = req.get_header_value("Authorization");
        // Another scheme or no header gives "", which is never a key of accessTokens_, so it ends
        // in the 401 below.
        const std::string bearer = authorization.starts_with("Bearer ") ? authorization.substr(7) : std::string();
        apiBearers_.push_back(bearer);
        const auto it = accessTokens_.find(bearer);
        if (it == accessTokens_.end() || std::chrono::system_clock::now() >= it->second) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
            res.set_content(nlohmann::json{{"error", "invalid_token"}}.dump(), "application/json");
            return;
        }
        res.set_content(nlohmann::json{{"path", req.path}, {"token", bearer}}.dump(), "application/json");
    };
    http().Get("/api/.*", api);
    http().Post("/api/.*", api);
}

// The caller must hold mu_: the mutex is not recursive, so locking here would deadlock the token
// handler. Both tokens share one number: the first call gives access-1 and refresh-1.
OAuthApiServer::Issued OAuthApiServer::issue(std::chrono::system_clock::time_point expiresAt) {
    ++issued_;
    Issued out{"access-" + std::to_string(issued_), "refresh-" + std::to_string(issued_)};
    accessTokens_[out.accessToken] = expiresAt;
    refreshTokens_[out.refreshToken] = true;
    return out;
}

OAuthApiServer::Issued OAuthApiServer::issueExpired() {
    std::lock_guard lock(mu_);
    // The access token is refused from the start, while its refresh token is still good for one
    // renewal.
    return issue(std::chrono::system_clock::now() - std::chrono::seconds(60));
}

void OAuthApiServer::setLifetime(std::chrono::seconds lifetime) {
    std::lock_guard lock(mu_);
    // Tokens already issued keep their expiry, which is stored as a point in time.
    lifetime_ = lifetime;
}

std::vector<OAuthApiServer::TokenRequest> OAuthApiServer::tokenRequests() const {
    std::lock_guard lock(mu_);
    return tokenRequests_;
}

std::vector<std::string> OAuthApiServer::apiBearers() const {
    std::lock_guard lock(mu_);
    return apiBearers_;
}

}  // namespace tolvo::testkit
