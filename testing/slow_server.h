#pragma once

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

private:
    std::mutex mu_;
    std::condition_variable released_;
    bool open_ = false;
};

}  // namespace tolvo::testkit
