#include "testing/fake_oauth_server.h"

namespace tolvo::testkit {

FakeOAuthServer::FakeOAuthServer() {
    body_ = {{"access_token", "tok-1"}, {"token_type", "Bearer"}};
    http().Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu_);
        lastBody_ = req.body;
        lastContentType_ = req.get_header_value("Content-Type");
        ++tokenRequests_;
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

void FakeOAuthServer::answer(int status, nlohmann::json body) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
}

}  // namespace tolvo::testkit
