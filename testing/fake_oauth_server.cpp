#include "testing/fake_oauth_server.h"

namespace tolvo::testkit {

FakeOAuthServer::FakeOAuthServer() {
    body_ = {{"access_token", "tok-1"}, {"token_type", "Bearer"}};
    http().Post("/token", [this](const httplib::Request&, httplib::Response& res) {
        ++tokenRequests_;
        std::lock_guard lock(mu_);
        res.status = status_;
        res.set_content(body_.dump(), "application/json");
    });
    http().Post("/moved", [this](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", tokenUrl());
    });
}

void FakeOAuthServer::answer(int status, nlohmann::json body) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
}

}  // namespace tolvo::testkit
