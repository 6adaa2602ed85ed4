/*
 * Checks how log calls turn into console lines and into batches pushed to a Loki server.
 * setupLogger derives two separate thresholds from the flag and the environment, one for the
 * printed line and one for shipping, and lower numbers are more severe: 0 is error, 3 is debug.
 * Shipped entries wait in a LokiWriter until a batch is full or it is flushed or closed, so tests
 * close the logger before they read what the fake server received. The later tests drive the
 * writer and its payload builder directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "internal/logger/logger.h"
#include "testing/fake_loki.h"

namespace {

using namespace tolvo::cli::logger;
using tolvo::testkit::FakeLoki;

// The map is captured by value, so the lookup stays valid after this function returns. An unset
// name gives an empty string, and the process environment plays no part.
EnvLookup envOf(std::map<std::string, std::string> vars) {
    return [vars](const char* name) {
        const auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
    };
}

// regex_match has to cover the whole output, so a printed "hidden" line would fail it too. The
// fixed version field comes before the fields of the call.
TEST(Logger, InfoFlagPrintsOneColouredLineWithFixedAndCallFields) {
    std::ostringstream err;
    auto log = setupLogger("info", "0.8.1", err, envOf({}));
    log->Info("Starting run", {String("mode", "sequential"), Int("requestCount", 3)});
    log->Debug("hidden");
    const std::regex line(
        "\033\\[32m\\[INFO \\] \033\\[0m\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Starting run \\| version=0\\.8\\.1 "
        "mode=sequential requestCount=3\n");
    EXPECT_TRUE(std::regex_match(err.str(), line)) << err.str();
}

TEST(Logger, LevelWordsAndColours) {
    std::ostringstream out;
    LoggerSettings settings;
    settings.level = 3;
    settings.writer = &out;
    Logger log(settings);
    log.Error("e");
    log.Warn("w", {Bool("ok", false)});
    // 12,344,999 ns are 12.344999 ms, printed with two decimals as 12.34ms.
    log.Debug("d", {Duration("duration", std::chrono::nanoseconds(12'344'999))});
    // A level outside the known ones is still below the threshold of 3, so it is printed, under
    // its own word.
    log.log(-2, "odd");
    const std::string s = out.str();
    EXPECT_THAT(s, testing::HasSubstr("\033[31m[ERROR] \033[0m"));
    EXPECT_THAT(s, testing::HasSubstr("\033[33m[WARN ] \033[0m"));
    EXPECT_THAT(s, testing::HasSubstr(" w | ok=false\n"));
    EXPECT_THAT(s, testing::HasSubstr("\033[36m[DEBUG] \033[0m"));
    EXPECT_THAT(s, testing::HasSubstr(" d | duration=12.34ms\n"));
    EXPECT_THAT(s, testing::HasSubstr("[UNKN ] \033[0m"));
}

TEST(Logger, WithoutFlagNothingIsPrintedButWarningsShipWithoutVersionField) {
    FakeLoki loki;
    loki.start();
    std::ostringstream err;
    auto log = setupLogger(
        "", "0.8.1", err,
        envOf({{"TOLVO_LOKI_URL", loki.pushUrl()}, {"TOLVO_LOKI_AUTH", "Basic abc"}, {"TOLVO_LOKI_TENANT", "team-1"}}));
    log->Info("not shipped");
    log->Warn("Script error", {String("scriptType", "request-pre")});
    log->Error("bare");
    // Two entries are far from a full batch, so it is Close that sends them.
    log->Close();
    EXPECT_EQ(err.str(), "");
    const auto lines = loki.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) {
        EXPECT_EQ(l["stream"]["app"], "tolvo-cli");
        EXPECT_EQ(l["stream"]["version"], "0.8.1");
        // With nothing printed, the version is sent as a stream label and stays out of the line;
        // the console flag in the next test puts it in the line as well.
        EXPECT_FALSE(l["line"].contains("version"));
    }
    const auto headers = loki.pushHeaders().front();
    EXPECT_EQ(headers.find("Authorization")->second, "Basic abc");
    EXPECT_EQ(headers.find("X-Scope-OrgID")->second, "team-1");
    EXPECT_EQ(headers.find("Content-Type")->second, "application/json");
    std::map<std::string, nlohmann::json> byLevel;
    // Indexed by level, because entries of different levels travel in separate streams and their
    // order should not matter.
    for (const auto& l : lines) byLevel[l["level"]] = l["line"];
    EXPECT_EQ(byLevel["warn"], (nlohmann::json{{"msg", "Script error"}, {"scriptType", "request-pre"}}));
    EXPECT_EQ(byLevel["error"], (nlohmann::json{{"msg", "bare"}}));
}

TEST(Logger, ConsoleFlagPrintsDebugButShipsOnlyWarningsAndErrors) {
    FakeLoki loki;
    loki.start();
    std::ostringstream err;
    auto log = setupLogger("console", "0.8.1", err, envOf({{"TOLVO_LOKI_URL", loki.pushUrl()}}));
    log->Debug("dbg");
    log->Warn("wrn");
    log->Close();
    EXPECT_THAT(err.str(), testing::HasSubstr("dbg | version=0.8.1"));
    const auto lines = loki.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["line"]["msg"], "wrn");
    EXPECT_EQ(lines[0]["line"]["version"], "0.8.1");
}

// Most flags give both thresholds the same value; "console" prints everything but ships from
// warning up. An unknown word such as "verbose" ends up with the same levels as no flag.
TEST(Logger, ThresholdsByFlagValue) {
    struct Case {
        const char* flag;
        Level line;
        Level remote;
    } cases[] = {{"error", 0, 0}, {"warning", 1, 1}, {"info", 2, 2}, {"remote", 2, 2},
                 {"debug", 3, 3}, {"console", 3, 1}, {"", 2, 1},     {"verbose", 2, 1}};
    for (const auto& c : cases) {
        std::ostringstream err;
        // A URL is enough to get a remote writer. Nothing is logged here, so no push to it is
        // attempted.
        auto log = setupLogger(c.flag, "v", err, envOf({{"TOLVO_LOKI_URL", "http://127.0.0.1:9/x"}}));
        EXPECT_EQ(log->level(), c.line) << c.flag;
        EXPECT_EQ(log->remoteLevel(), c.remote) << c.flag;
        EXPECT_NE(log->remoteWriter(), nullptr);
    }
    std::ostringstream err;
    auto log = setupLogger("remote", "v", err, envOf({}));
    EXPECT_EQ(err.str(), "Warning: --debug remote requires TOLVO_LOKI_URL environment variable\n");
    EXPECT_EQ(log->remoteWriter(), nullptr);
}

// The match goes by parts of the name and not by every related word: "X-Api-Key" is hidden, while
// plain "key" and "authType" stay readable.
TEST(LokiWriter, RedactsSecretLikeFieldNames) {
    for (const char* key : {"clientSecret", "Authorization", "accessToken", "X-Api-Key", "sessionId"})
        EXPECT_TRUE(isSensitiveKey(key)) << key;
    for (const char* key : {"authType", "key", "mode"}) EXPECT_FALSE(isSensitiveKey(key)) << key;
    // Values become strings, and of two fields with the same name the last wins, so `n` ends as
    // "2".
    const auto map = fieldsToMap({String("clientSecret", "s3"), String("Authorization", "Bearer x"),
                                  String("authType", "oauth2"), Int("n", 1), Int("n", 2)});
    ASSERT_TRUE(map);
    EXPECT_EQ(
        *map,
        (std::map<std::string, std::string>{
            {"clientSecret", "[REDACTED]"}, {"Authorization", "[REDACTED]"}, {"authType", "oauth2"}, {"n", "2"}}));
}

TEST(LokiWriter, PushesInBatchesOfFiftyAndTheRestAtClose) {
    FakeLoki loki;
    loki.start();
    std::ostringstream diag;
    LokiWriter w(loki.pushUrl(), "", "", {{"app", "tolvo-cli"}}, &diag);
    for (int i = 0; i < 120; ++i) w.Push(kWarn, "m" + std::to_string(i), {});
    // The 50th and the 100th Push each send a batch before they return, which leaves 20 of the 120
    // entries for Close.
    EXPECT_EQ(loki.pushes().size(), 2u);
    EXPECT_EQ(w.Close(), std::nullopt);
    const auto pushes = loki.pushes();
    ASSERT_EQ(pushes.size(), 3u);
    std::vector<std::size_t> sizes;
    // All entries are warnings, so each push has a single stream and its length is the batch size.
    for (const auto& p : pushes) sizes.push_back(p["streams"][0]["values"].size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
    EXPECT_EQ(pushes[0]["streams"][0]["values"][0][1], R"({"msg":"m0"})");
    EXPECT_EQ(diag.str(), "");
}

TEST(LokiWriter, ReportsAFailedPushOnceAndDropsTheBatch) {
    FakeLoki loki;
    loki.answerStatus(500);
    loki.start();
    std::ostringstream diag;
    LokiWriter w(loki.pushUrl(), "", "", {}, &diag);
    w.Push(kError, "a", {});
    EXPECT_EQ(w.Flush(), "loki push returned status 500");
    EXPECT_EQ(w.queued(), 0u);
    // The failed batch is gone and not retried: with an empty queue the second Flush has nothing
    // to send, succeeds, and adds no second message.
    EXPECT_EQ(w.Flush(), std::nullopt);
    EXPECT_EQ(diag.str(), "loki: push returned status 500\n");

    // Here no HTTP answer arrives at all, which is reported in other words than a bad status.
    LokiWriter dead("http://127.0.0.1:1/push", "", "", {}, &diag);
    dead.Push(kError, "a", {});
    EXPECT_TRUE(dead.Flush().has_value());
    EXPECT_THAT(diag.str(), testing::HasSubstr("loki: push failed: "));
}

TEST(LokiWriter, GroupsEntriesIntoOneStreamPerLevel) {
    // Loki takes times as strings of nanoseconds, so 1700000000 seconds appear below with nine
    // more zeros.
    const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    const std::vector<LokiEntry> entries{{t, "warn", "a", std::nullopt},
                                         {t, "error", "b", std::map<std::string, std::string>{{"msg", "over"}}},
                                         {t, "warn", "c", std::nullopt}};
    const auto payload = nlohmann::json::parse(buildLokiPayload(entries, {{"app", "x"}}));
    ASSERT_EQ(payload["streams"].size(), 2u);
    for (const auto& s : payload["streams"]) {
        EXPECT_EQ(s["stream"]["app"], "x");
        // The order of the streams is left open, but within the warn stream "a" must stay before
        // "c".
        if (s["stream"]["level"] == "warn") {
            EXPECT_EQ(s["values"], nlohmann::json::parse(R"([["1700000000000000000","{\"msg\":\"a\"}"],)"
                                                         R"(["1700000000000000000","{\"msg\":\"c\"}"]])"));
        } else {
            // A field named `msg` replaces the entry's own message, so "b" is sent as "over".
            EXPECT_EQ(s["values"][0][1], R"({"msg":"over"})");
        }
    }
}

}  // namespace
