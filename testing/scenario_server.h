#pragma once

#include <atomic>
#include <string>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// A loopback server whose paths act out what a run meets in the field:
//   /status/<code>        answers with that status and body "status <code>"
//   /delay/<ms>           answers 200 after the given milliseconds
//   /redirect/<n>         redirects (302) to /redirect/<n-1>; /redirect/0 answers 200 "done"
//   /cookie/set?k=v       sets the cookie k=v (path /) and answers 200
//   /cookie/echo          answers with the Cookie header it received
//   /slow                 answers 200 after holdMs(), counting requests in flight
//   /echo                 answers with the request body, or a form's fields as name=value
//                         lines (the request's content type in X-Content-Type)
//   /peer                 answers with the client's port (shows connection reuse)
//   /vary                 answers with two Vary headers
// Every other path answers 200 with a small JSON body.
class ScenarioServer : public LoopbackServer {
public:
    ScenarioServer();

    void setHoldMs(int ms) { holdMs_ = ms; }
    int maxInFlight() const { return maxInFlight_.load(); }
    int inFlight() const { return inFlight_.load(); }

private:
    std::atomic<int> holdMs_{50};
    std::atomic<int> inFlight_{0};
    std::atomic<int> maxInFlight_{0};
};

}  // namespace tolvo::testkit
