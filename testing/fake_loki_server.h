#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "testing/loopback_server.h"

namespace tolvo::testkit {

// A loopback stand-in for a Loki push endpoint: POST /loki/api/v1/push is
// recorded (as it arrives) and answered with the next scripted reply, 204
// once the script is used up. With `holdReplies(true)` every push waits until
// `releaseHeld()` (or the server stops), to test time-outs.
class FakeLokiServer : public LoopbackServer {
public:
    struct Reply {
        int status = 204;
        std::string body;
        std::string contentType = "text/plain";
    };
    struct Push {
        std::string authorization;
        std::string contentType;
        tolvo::common::OrderedJson body;
    };

    FakeLokiServer();
    ~FakeLokiServer();

    std::string pushUrl() const { return baseUrl() + "/loki/api/v1/push"; }

    void script(std::vector<Reply> replies);
    void holdReplies(bool hold);
    void releaseHeld();

    std::vector<Push> pushes() const;
    std::size_t pushCount() const;
    // All lines of all pushes, in arrival order.
    std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::deque<Reply> script_;
    std::vector<Push> pushes_;
    bool hold_ = false;
    std::uint64_t releaseGeneration_ = 0;
    bool stopping_ = false;
};

}  // namespace tolvo::testkit
