#include "testing/slow_server.h"

#include <chrono>

namespace tolvo::testkit {

SlowServer::SlowServer() {
    http().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mu_);
        released_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
        res.set_content("late", "text/plain");
    });
    http().Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("fast", "text/plain"); });
    start();
}

SlowServer::~SlowServer() {
    release();
    stop();
}

void SlowServer::release() {
    {
        std::lock_guard lock(mu_);
        open_ = true;
    }
    released_.notify_all();
}

}  // namespace tolvo::testkit
