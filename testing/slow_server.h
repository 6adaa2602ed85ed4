#pragma once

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

}  // namespace tolvo::testkit
