/*
 * Registers its two routes in the constructor and does not start listening; tokenUrl() and
 * movedUrl() carry a usable port only after the caller's start(). The handlers run on the server's
 * threads while a test sets the answer or reads the last request from its own, so one mutex guards
 * that shared state.
 */
#include "testing/fake_oauth_server.h"

namespace tolvo::testkit {

FakeOAuthServer::FakeOAuthServer() {
    body_ = {{"access_token", "tok-1"}, {"token_type", "Bearer"}};
    http().Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu_);
        lastBody_ = req.body;
        lastContentType_ = req.get_header_value("Content-Type");
        lastAuthorization_ = req.get_header_value("Authorization");
        ++tokenRequests_;
        // An empty requiredBasic_ turns this check off. Otherwise the right header alone is not
        // enough: a body that contains client_secret= is refused too, whatever answer() has set.
        if (!requiredBasic_.empty() &&
            (lastAuthorization_ != requiredBasic_ || req.body.find("client_secret=") != std::string::npos)) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"token\"");
            res.set_content(R"({"error":"invalid_client"})", "application/json");
            return;
        }
        res.status = status_;
        res.set_content(body_.dump(), "application/json");
    });
    http().set_tcp_nodelay(true);
    http().Post("/moved", [this](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", tokenUrl());
    });
}

std::pair<std::string, std::string> FakeOAuthServer::lastForm() const {
    std::lock_guard lock(mu_);
    return {lastBody_, lastContentType_};
}

std::string FakeOAuthServer::lastAuthorization() const {
    std::lock_guard lock(mu_);
    return lastAuthorization_;
}

void FakeOAuthServer::acceptOnlyBasic(std::string authorization) {
    std::lock_guard lock(mu_);
    requiredBasic_ = std::move(authorization);
}

void FakeOAuthServer::answer(int status, nlohmann::json body) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
}

}  // namespace tolvo::testkit
