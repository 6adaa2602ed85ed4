// A run that a CI job's cancel stops with SIGTERM (or a user with Ctrl+C): the request under way
// is dropped at once instead of waiting out its time-out, the run's report is still written and
// says it was cancelled, the run fails, and a second signal ends the process at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "testing/interactive_process.h"
#include "testing/process.h"
#include "testing/slow_server.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

json request(const std::string& name, const std::string& url, json extra = json::object()) {
    json r{{"id", name}, {"name", name}, {"method", "GET"}, {"url", url}, {"timeout", 60.0}};
    r.update(extra);
    return r;
}

std::vector<std::string> cli(std::vector<std::string> args) {
    args.insert(args.begin(), tolvo::testkit::programPath("tolvo-cli").string());
    return args;
}

TEST(StoppedRun, ASignalDropsTheRequestUnderWayAndTheReportSaysTheRunWasCancelled) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        tolvo::testkit::SlowServer server;
        const json payload{{"version", "1.0"},
                           {"requests", json::array({request("first", server.baseUrl() + "/fast"),
                                                     request("held", server.baseUrl() + "/slow"),
                                                     request("after", server.baseUrl() + "/fast?after")})}};
        tolvo::testkit::InteractiveProcess run(cli({"--format", "junit"}));
        run.writeLine(payload.dump());
        run.closeInput();
        ASSERT_TRUE(server.waitForSlowRequests(1)) << run.errorText();
        ::kill(run.pid(), signal);
        // The server holds its answer for ten seconds: a run that waited for it would have it.
        const auto code = run.wait(8s);
        server.release();
        ASSERT_TRUE(code.has_value()) << "still running after the signal: " << run.errorText();
        EXPECT_EQ(*code, 1) << "a stopped run is no success";

        const std::string report = run.pendingOutput();
        EXPECT_NE(report.find("<testsuites"), std::string::npos) << report;
        EXPECT_NE(report.find("</testsuites>"), std::string::npos) << "the report is whole: " << report;
        EXPECT_NE(report.find("name=\"first\""), std::string::npos) << report;
        const auto held = report.find("name=\"held\"");
        ASSERT_NE(held, std::string::npos) << report;
        EXPECT_NE(report.find("cancelled", held), std::string::npos) << "the held request is failed as cancelled";
        EXPECT_EQ(report.find("name=\"after\""), std::string::npos) << "nothing starts after the signal";
        EXPECT_NE(run.errorText().find("Run cancelled: the request under way was stopped; 1 request did not run."),
                  std::string::npos)
            << run.errorText();
        for (const auto& r : server.requests()) EXPECT_NE(r.target, "/fast?after");
    }
}

TEST(StoppedRun, TheNdjsonResultOfTheDroppedRequestNamesItCancelled) {
    tolvo::testkit::SlowServer server;
    const json payload{{"version", "1.0"}, {"requests", json::array({request("held", server.baseUrl() + "/slow")})}};
    tolvo::testkit::InteractiveProcess run(cli({"--format", "ndjson"}));
    run.writeLine(payload.dump());
    run.closeInput();
    ASSERT_TRUE(server.waitForSlowRequests(1)) << run.errorText();
    ::kill(run.pid(), SIGTERM);
    const auto line = run.readLine(8s);
    server.release();
    ASSERT_TRUE(line.has_value()) << run.errorText();
    const json result = json::parse(*line);
    EXPECT_TRUE(result["statusCode"].is_null()) << result;
    EXPECT_EQ(result.value("errorName", ""), "Cancelled") << result;
    EXPECT_FALSE(result.value("notSent", false)) << "it had left";
    EXPECT_EQ(run.wait(8s), 1) << run.errorText();
}

// A script that never ends holds the run past the first signal (it runs out its own time
// limit): the second signal ends the process there and then.
TEST(StoppedRun, ASecondSignalEndsTheProcessAtOnce) {
    tolvo::testkit::SlowServer server;
    const json payload{
        {"version", "1.0"},
        {"requests", json::array({request("looping", server.baseUrl() + "/fast",
                                          {{"prescript", "console.log('looping'); while (true) {}"}})})}};
    tolvo::testkit::InteractiveProcess run(cli({"--format", "junit"}));
    run.writeLine(payload.dump());
    run.closeInput();
    // The script runs for its time limit of 30 s.
    ASSERT_TRUE(run.waitForError("looping"));
    ::kill(run.pid(), SIGTERM);
    EXPECT_FALSE(run.wait(500ms).has_value()) << "the first signal leaves the script to its limit";
    ::kill(run.pid(), SIGTERM);
    const auto code = run.wait(5s);
    ASSERT_TRUE(code.has_value()) << "the second signal did not end it";
    EXPECT_EQ(run.endSignal(), SIGTERM);
}

}  // namespace
