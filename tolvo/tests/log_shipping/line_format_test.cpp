/*
 * Checks the text and data that log shipping puts into a log entry: the formatted line, escaping,
 * redaction, the JSON form, the context fields, the device id and the server configuration. Many
 * comparisons are against exact strings, so key order and punctuation count too. LoggingContext is
 * shared by the whole process and needs initialize before instance, so its fixture resets it
 * around each test; the other tests work on values of their own.
 */
#include <gtest/gtest.h>

#include "core/platform_info.h"
#include "core/preferences_store.h"
#include "core/this_platform.h"
#include "log_shipping/device_identifier.h"
#include "log_shipping/log_entry.h"
#include "log_shipping/log_formatter.h"
#include "log_shipping/logging_context.h"
#include "log_shipping/loki_config.h"

namespace tolvo {
namespace {

using json = LogMetadata;

TEST(LogFormatterTest, LineHasLevelComponentFunctionMessageAndMetadata) {
    struct Case {
        std::string level, component, function, message;
        json metadata;
        std::string line;
    };
    // Metadata keeps its insertion order: sorted keys would put gone before ok. Numbers, booleans,
    // null and arrays are written as JSON text and then quoted like strings. Without metadata the
    // " | " separator is left out as well.
    const std::vector<Case> cases = {
        {"info", "Application", "main", "Loki logging service initialized successfully", json{{"platform", "windows"}},
         "[INFO] Application:main Loki logging service initialized successfully | platform=\"windows\""},
        {"warn", "App", "unknown", "no metadata", json::object(), "[WARN] App:unknown no metadata"},
        {"error", "Sync", "push", "failed", json{{"count", 3}, {"ok", false}, {"ratio", 0.5}, {"gone", nullptr}},
         "[ERROR] Sync:push failed | count=\"3\", ok=\"false\", ratio=\"0.5\", gone=\"null\""},
        {"debug", "Tab", "open", "x", json{{"ids", json::array({1, 2})}}, "[DEBUG] Tab:open x | ids=\"[1,2]\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogFormatter::formatLogMessage(c.component, c.metadata, c.function, c.level, c.message), c.line);
    }
}

TEST(LogFormatterTest, EscapesBackslashQuoteAndControlCharacters) {
    // A backslash added for one character must not be escaped again: a line break gives \n, not
    // \\n, while a backslash in the input is doubled.
    EXPECT_EQ(LogSanitizer::escapeValue(json("a\nb\tc\"d\\e\rf")), "a\\nb\\tc\\\"d\\\\e\\rf");
    EXPECT_EQ(LogSanitizer::escapeValue(json(nullptr)), "null");
    EXPECT_EQ(LogFormatter::formatMetadata(json{{"path", "C:\\x"}, {"msg", "line1\nline2"}}),
              "path=\"C:\\\\x\", msg=\"line1\\nline2\"");
}

TEST(LogRedactorTest, SecretLikeFieldsAreRedactedAtAnyDepth) {
    // The header names come from the production configuration and are passed in; redact changes m
    // in place.
    const std::vector<std::string> headers = LokiConfig::production("1", "1").sensitiveHeaders;
    // Nested braces made of string and value pairs become objects, so the arrays are spelled out
    // with json::array. The fields node_id and keyboard are counterexamples: ending in id or
    // containing "key" does not make a name secret. The cookies array is replaced whole by one
    // string, and client_secret lies in an object inside an array.
    json m = {{"node_id", 5},
              {"accessToken", "abc"},
              {"api_key", "k"},
              {"password", "p"},
              {"keyboard", "layout"},
              {"headers", {{"Authorization", "Bearer x"}, {"Accept", "*/*"}, {"X-API-Key", "y"}}},
              {"cookies", json::array({"a=b"})},
              {"list", json::array({{{"client_secret", "s"}}})}};
    LogRedactor::redact(m, headers);
    EXPECT_EQ(m["node_id"], 5);
    EXPECT_EQ(m["keyboard"], "layout");
    EXPECT_EQ(m["headers"]["Accept"], "*/*");
    for (const auto& v : {m["accessToken"], m["api_key"], m["password"], m["headers"]["Authorization"],
                          m["headers"]["X-API-Key"], m["cookies"], m["list"][0]["client_secret"]}) {
        EXPECT_EQ(v, "[REDACTED]");
    }
}

TEST(LogEntryTest, TimestampDropsSubMillisecondsAndJsonRoundTrips) {
    LogEntry e;
    // 1767225600123456 microseconds are cut to 1767225600123 milliseconds and then written as
    // nanoseconds, so the text ends in six zeros.
    e.timestamp = std::chrono::system_clock::time_point(std::chrono::microseconds(1767225600123456));
    e.labels["app"] = "apilumo";
    e.labels["level"] = "info";
    e.message = "[INFO] A:f m";
    EXPECT_EQ(e.timestampNs(), "1767225600123000000");
    // The timestamp is a JSON string, and structuredMetadata has no key while it is unset.
    EXPECT_EQ(e.toJson().dump(), R"({"timestamp":"1767225600123000000","labels":{"app":"apilumo","level":"info"},)"
                                 R"("message":"[INFO] A:f m"})");
    e.structuredMetadata = TextMap{{"device_id", "d"}};
    auto back = LogEntry::fromJson(e.toJson());
    ASSERT_TRUE(back.has_value());
    // The nanosecond texts are compared because the parsed entry has lost the last 456
    // microseconds.
    EXPECT_EQ(back->timestampNs(), e.timestampNs());
    EXPECT_EQ(back->labels, e.labels);
    EXPECT_EQ(back->structuredMetadata, e.structuredMetadata);
    // A numeric timestamp gives an empty result, not an exception.
    EXPECT_FALSE(LogEntry::fromJson(json{{"timestamp", 5}, {"labels", json::object()}, {"message", ""}}));
}

// SetUp hands the address of the platform member to LoggingContext, so the context must not use it
// once the fixture is gone. The reset in TearDown keeps this test's context from reaching the next
// one.
class LoggingContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform.device = DeviceInformation{"", "PC", "Windows 11 Pro", "Windows 11 (Build 22631)", "pc-host"};
        LoggingContext::resetForTesting();
        LoggingContext::setPlatformInfo(&platform);
    }
    void TearDown() override { LoggingContext::resetForTesting(); }
    FixedPlatformInfo platform;
};

TEST_F(LoggingContextTest, UserFieldsFollowSignInAndSignOut) {
    EXPECT_THROW(LoggingContext::instance(), std::logic_error);
    LoggingContext::initialize("1.4.2", "57", "dev-1");
    auto& c = LoggingContext::instance();
    // The name depends on the platform the test is built for, so it is spliced into the expected
    // text.
    const std::string platformName(thisPlatformName());
    EXPECT_EQ(c.toMetadata().dump(), R"({"device_id":"dev-1","app_version":"1.4.2","build_number":"57",)"
                                     R"("platform":")" +
                                         platformName + R"(","context_type":"personal"})");
    // After setUser the keys user_id and workspace_id appear together, between device_id and
    // app_version. clearUser removes both keys again instead of setting them to null.
    c.setUser("42");
    EXPECT_EQ(c.toMetadata().dump(), R"({"device_id":"dev-1","user_id":"42","workspace_id":"","app_version":"1.4.2",)"
                                     R"("build_number":"57","platform":")" +
                                         platformName + R"(","context_type":"personal"})");
    // The x delimiter is needed because the text holds a closing parenthesis followed by a quote,
    // which would end a plain raw string. Both device_model and host_name show the fifth device
    // field.
    EXPECT_EQ(textMapToJson(c.toStructuredMetadata()).dump(),
              R"x({"device_id":"dev-1","user_id":"42","workspace_id":"","os_version":"Windows 11 (Build 22631)",)x"
              R"x("device_model":"pc-host","host_name":"pc-host"})x");
    EXPECT_EQ(c.toString(),
              "LoggingContext(deviceId: dev-1, userId: 42, workspaceId: , orgId: null, contextType: personal)");
    c.clearUser();
    EXPECT_FALSE(c.toMetadata().contains("user_id"));
    EXPECT_FALSE(c.toMetadata().contains("workspace_id"));
}

TEST(DeviceIdentifierTest, MachineIdElseStableNameUuidElseRandomAndStoredOnce) {
    FixedPlatformInfo withId;
    withId.device = DeviceInformation{"MACHINE-1", "PC", "Windows", "", "pc"};
    InMemoryPreferencesStore prefs;
    // The id is also stored under kPreferenceKey, which the last check of this test relies on.
    EXPECT_EQ(DeviceIdentifier::getDeviceId(prefs, withId), "MACHINE-1");
    EXPECT_EQ(prefs.getString(DeviceIdentifier::kPreferenceKey), "MACHINE-1");

    FixedPlatformInfo byName;
    byName.device = DeviceInformation{"", "PC", "Windows 11 Pro", "", "pc"};
    // Repeated calls must agree here. A UUID has 36 characters in groups of 8-4-4-4-12, so index
    // 14 is the first digit of the third group, which holds the version.
    const std::string first = DeviceIdentifier::generate(byName);
    EXPECT_EQ(first, DeviceIdentifier::generate(byName));
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first[14], '5');  // name-based, version 5

    FixedPlatformInfo failing;
    // When the device query fails, the generated id differs from call to call, so the stored value
    // is what keeps the id stable.
    failing.device = std::unexpected(Error{"wmi", "no access"});
    EXPECT_NE(DeviceIdentifier::generate(failing), DeviceIdentifier::generate(failing));
    EXPECT_EQ(DeviceIdentifier::getDeviceId(prefs, failing), "MACHINE-1");  // stored value wins
}

TEST(LokiConfigTest, FactoriesAndCredentialSwap) {
    const auto prod = LokiConfig::production("1.0", "7");
    const auto dev = LokiConfig::development("1.0", "7");
    EXPECT_EQ(prod.environment, "production");
    EXPECT_EQ(prod.minLevel, LogLevel::info);
    // The development factory reports "staging" as its environment and lets debug entries through,
    // one of the two differences from production checked here.
    EXPECT_EQ(dev.environment, "staging");
    EXPECT_EQ(dev.minLevel, LogLevel::debug);
    EXPECT_EQ(prod.lokiUsername, "apilumo");
    EXPECT_TRUE(prod.lokiUrl.ends_with("/loki/api/v1/push"));
    EXPECT_EQ(prod.lokiPassword.size(), 32u);

    // The arguments are the address, the password, then the user name. The copy keeps the
    // environment and minimum level of dev, and host drops the scheme, port and path.
    const auto swapped = dev.copyWithCredentials("https://logs.example:3100/loki/api/v1/push", "pw", "user");
    EXPECT_EQ(swapped.lokiUrl, "https://logs.example:3100/loki/api/v1/push");
    EXPECT_EQ(swapped.lokiUsername, "user");
    EXPECT_EQ(swapped.lokiPassword, "pw");
    EXPECT_EQ(swapped.environment, "staging");
    EXPECT_EQ(swapped.minLevel, LogLevel::debug);
    EXPECT_EQ(swapped.host(), "logs.example");
}

}  // namespace
}  // namespace tolvo
