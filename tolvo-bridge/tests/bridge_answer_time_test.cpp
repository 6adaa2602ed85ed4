// How long a client waits for its answer when the application is not there yet: a client library
// gives up on a request 60 seconds after it sent it, so the bridge answers before that, and a
// search for the server serves every request that waits for it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdlib>
#include <regex>

#include "bridge.h"
#include "fake_clock.h"
#include "log.h"
#include "message_loop_run.h"
#include "rpc_text.h"
#include "testing/fake_mcp_server.h"
#include "testing/temp_dir.h"

namespace tolvo::bridge {
namespace {

using nlohmann::json;
using test::rpcText;
using testkit::FakeMcpServer;
using testkit::TempDir;

class BridgeAnswerTimeTest : public ::testing::Test {
protected:
    BridgeAnswerTimeTest() {
        ::setenv("APPDATA", appData.path().c_str(), 1);
        log::setVerbose(true);
        log::setSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            logText.append(line);
            logChanged.notify_all();
        });
    }
    ~BridgeAnswerTimeTest() override {
        log::setSink(nullptr);
        log::setVerbose(false);
    }

    bool waitForLog(const std::string& text) {
        std::unique_lock lock(logMutex);
        return logChanged.wait_for(lock, std::chrono::seconds(30),
                                   [&] { return logText.find(text) != std::string::npos; });
    }

    std::size_t posts(const std::string& method) const {
        std::size_t n = 0;
        for (const auto& m : server.postedMessages()) n += m.is_object() && m.value("method", "") == method;
        return n;
    }

    TempDir appData;
    FakeMcpServer server{appData.path()};
    test::FakeClock clock;
    std::mutex logMutex;
    std::condition_variable logChanged;
    std::string logText;
};

// The seconds spent finding the server count against the request's answer time: the post waits
// only for what is left, and a server found after all of it is not asked at all.
TEST_F(BridgeAnswerTimeTest, TheSearchForTheServerCountsAgainstTheRequestsAnswerTime) {
    for (const int foundAfterSeconds : {2, 3}) {
        SCOPED_TRACE(foundAfterSeconds);
        HttpTransport transport{"", std::chrono::milliseconds(2500)};
        test::StringWriter written;
        ClientOutput output{written};
        Bridge bridge{transport, output, clock};
        server.holdReplies("tools/call");
        const int sleepsBefore = clock.sleeps();
        const auto postsBefore = posts("tools/call");
        clock.onSleep = [&](int n) {
            if (n - sleepsBefore == foundAfterSeconds) server.start();
        };
        const auto out = test::runLines(bridge, written, {rpcText(5, "tools/call")});
        server.releaseHeld();
        server.stop();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]["id"], 5);
        EXPECT_EQ(out[0]["error"]["code"], -32603);
        const auto message = out[0]["error"]["message"].get<std::string>();
        if (foundAfterSeconds == 2) {
            EXPECT_EQ(posts("tools/call"), postsBefore + 1);
            std::smatch waited;
            ASSERT_TRUE(std::regex_search(message, waited, std::regex("after ([0-9]+) milliseconds"))) << message;
            EXPECT_LT(std::stoi(waited[1]), 2000) << "the post waited its whole time-out: " << message;
        } else {
            EXPECT_EQ(posts("tools/call"), postsBefore);
            EXPECT_EQ(message, "Tolvo server unavailable: the server was found too late to answer within 2s");
        }
    }
}

// Requests that arrive while the bridge looks for the server wait for that one search (30 seconds)
// and share its outcome, instead of each searching for 30 seconds after the other.
TEST_F(BridgeAnswerTimeTest, RequestsThatQueuedWhileTheServerWasSoughtShareThatSearch) {
    HttpTransport transport{""};
    test::StringWriter written;
    ClientOutput output{written};
    Bridge bridge{transport, output, clock};
    clock.onSleep = [&](int n) {
        if (n == 1) {
            EXPECT_TRUE(waitForLog("Waiting for the search for the server or the session under way"));
        }
    };
    const auto out = test::runLines(bridge, written, {rpcText(1, "initialize"), rpcText(2, "tools/list")});
    ASSERT_EQ(out.size(), 2u);
    for (const auto& reply : out) {
        EXPECT_EQ(reply["error"],
                  (json{{"code", -32603},
                        {"message",
                         "Tolvo server unavailable: Tolvo app is not running: Tolvo server not available "
                         "after 30s"}}))
            << reply.dump();
    }
    EXPECT_EQ(clock.sleeps(), 30) << "one search for both requests";
}

}  // namespace
}  // namespace tolvo::bridge
