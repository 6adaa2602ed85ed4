#pragma once

#include <string>
#include <vector>

namespace tolvo::testkit {

// A loopback port whose listening socket accepts nothing and whose accept queue is full: the
// system drops every further connection attempt's first packet, so a client's connect waits
// until its own connect time-out ends it (as with a host that does not answer).
class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> queued_;  // the connections that fill the queue, never accepted
};

}  // namespace tolvo::testkit
