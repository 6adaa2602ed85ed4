#include "testing/slow_server.h"

#include <chrono>

namespace tolvo::testkit {

SlowServer::SlowServer() {
    http().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mu_);
        ++slowRequests_;
        arrived_.notify_all();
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

bool SlowServer::waitForSlowRequests(int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return arrived_.wait_for(lock, limit, [&] { return slowRequests_ >= count; });
}

}  // namespace tolvo::testkit
