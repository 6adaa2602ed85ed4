/*
 * Records the body and headers of each Loki push under a mutex and answers with a status that
 * tests can change at any time. Recording comes before the answer, so refused pushes are kept too.
 * Bodies are stored as raw text and decoded only when a test reads them, where invalid JSON
 * throws.
 */
#include "testing/fake_loki.h"

namespace tolvo::testkit {

FakeLoki::FakeLoki() {
    http().Post("/loki/api/v1/push", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mu_);
            bodies_.push_back(req.body);
            headers_.push_back(req.headers);
        }
        res.status = status_.load();
    });
}

std::vector<nlohmann::json> FakeLoki::pushes() const {
    std::lock_guard lock(mu_);
    std::vector<nlohmann::json> out;
    for (const auto& b : bodies_) out.push_back(nlohmann::json::parse(b));
    return out;
}

std::vector<httplib::Headers> FakeLoki::pushHeaders() const {
    std::lock_guard lock(mu_);
    return headers_;
}

// Takes no lock itself because pushes() does. Each log line is JSON inside a string, hence the
// second parse: ["17", "{\"a\":1}"] gives ns "17" and line {"a":1}.
std::vector<nlohmann::json> FakeLoki::lines() const {
    std::vector<nlohmann::json> out;
    for (const auto& push : pushes())
        for (const auto& stream : push["streams"])
            for (const auto& v : stream["values"])
                out.push_back({{"level", stream["stream"]["level"]},
                               {"stream", stream["stream"]},
                               {"ns", v[0]},
                               {"line", nlohmann::json::parse(v[1].get<std::string>())}});
    return out;
}

}  // namespace tolvo::testkit
