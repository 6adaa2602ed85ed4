#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// A loopback server whose "/slow" answer waits until the test releases it (or ten seconds
// pass), so that clients run into their receive time-out; "/fast" answers at once.
class SlowServer : public LoopbackServer {
public:
    SlowServer();
    ~SlowServer();
    void release();
    // Waits until `count` requests for "/slow" have arrived in all (false after `limit`).
    bool waitForSlowRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    std::mutex mu_;
    std::condition_variable released_;
    std::condition_variable arrived_;
    int slowRequests_ = 0;
    bool open_ = false;
};

// "/trickle" answers 200 at once and then one byte every 100 ms for ten seconds, so that no
// pause between bytes is ever long; it stops when the client hangs up.
class TrickleServer : public LoopbackServer {
public:
    TrickleServer();
    ~TrickleServer();
    int written() const { return written_.load(); }
    static constexpr int kBytes = 100;

private:
    std::atomic<int> written_{0};
};

}  // namespace tolvo::testkit
