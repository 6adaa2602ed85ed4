/*
 * Parks each /slow handler on a condition variable until release() opens the gate, while a counter
 * under the same mutex tells a test how many have arrived. The trickle server instead sends its
 * body one byte per provider call.
 */
#include "testing/slow_server.h"

#include <chrono>
#include <thread>

namespace tolvo::testkit {

SlowServer::SlowServer() {
    http().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mu_);
        ++slowRequests_;
        arrived_.notify_all();
        // The wait gives up mu_, so further /slow requests can be counted meanwhile.
        released_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
        res.set_content("late", "text/plain");
    });
    http().Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("fast", "text/plain"); });
    start();
}

SlowServer::~SlowServer() {
    // Held handlers are let go before stop(), and both calls run while the members those handlers
    // use still exist.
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

TrickleServer::TrickleServer() {
    http().Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
            // The count spans requests: once 100 bytes are counted, a later request gets an empty
            // body.
            if (written_.load() >= kBytes) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ++written_;
            return sink.write(".", 1);
        });
    });
    start();
}

TrickleServer::~TrickleServer() {
    stop();
}

}  // namespace tolvo::testkit
