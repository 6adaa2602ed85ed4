#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// A Loki-style push endpoint on loopback that records every push body.
// pushUrl() is what TOLVO_LOKI_URL names.
class FakeLoki : public LoopbackServer {
public:
    FakeLoki();

    std::string pushUrl() const { return baseUrl() + "/loki/api/v1/push"; }
    void answerStatus(int status) { status_ = status; }

    // The decoded push bodies, in arrival order.
    std::vector<nlohmann::json> pushes() const;
    // Every shipped line of every push, decoded: {"level", "line" (object), "stream" (labels)}.
    std::vector<nlohmann::json> lines() const;
    // The headers of every push, recorded before the answer goes out.
    std::vector<httplib::Headers> pushHeaders() const;

private:
    std::atomic<int> status_{204};
    mutable std::mutex mu_;
    std::vector<std::string> bodies_;
    std::vector<httplib::Headers> headers_;
};

}  // namespace tolvo::testkit
