/*
 * Checks the small text helpers used for output: quoting, durations, the UTC time stamp, and error
 * codes with their exit codes. Tables compare fixed strings; the time stamp has no fixed answer,
 * so its test brackets the call between two clock readings.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "internal/config/cli_error.h"
#include "internal/output/duration_text.h"
#include "internal/output/quote_text.h"
#include "internal/output/time_stamp.h"

namespace {

using namespace std::chrono_literals;

TEST(QuotedText, EscapesLikeAQuotedValueInMessages) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
        {"a\nb\tc\r\a\v", R"("a\nb\tc\r\a\v")"},
        {std::string("\0\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"bad\xFF", R"("bad\xff")"},
        {"nb\xC2\xA0sp\xE2\x80\xA8", R"("nb\u00a0sp\u2028")"},
        {"<&>", R"("<&>")"},
    };
    for (const auto& c : cases) EXPECT_EQ(tolvo::cli::quoted(c.in), c.out) << c.in;
}

TEST(DurationText, UsesTheLargestUnitAndDropsTrailingZeros) {
    // 63200ms is one minute and 3.2 seconds, so 1m3.2s; 2h + 5s keeps its zero minutes as 2h0m5s.
    const struct {
        std::chrono::nanoseconds in;
        const char* out;
    } cases[] = {
        {0ns, "0s"},        {800ns, "800ns"},    {1500ns, "1.5\xC2\xB5s"}, {15ms, "15ms"}, {12500us, "12.5ms"},
        {1234ms, "1.234s"}, {63200ms, "1m3.2s"}, {2h + 5s, "2h0m5s"},      {60s, "1m0s"},  {-1500ms, "-1.5s"},
    };
    for (const auto& c : cases) EXPECT_EQ(tolvo::cli::durationText(c.in), c.out) << c.in.count();
}

TEST(DurationText, RoundsToAUnit) {
    // 1234567890ns is 1234.56789ms, which rounds up to 1235ms; in the next case 15.0004ms rounds
    // down to 15ms.
    EXPECT_EQ(tolvo::cli::durationText(tolvo::cli::roundDuration(1234567890ns, 1ms)), "1.235s");
    EXPECT_EQ(tolvo::cli::durationText(tolvo::cli::roundDuration(15'000'400ns, 1ms)), "15ms");
}

TEST(UtcTimestamp, IsTheCurrentUtcSecondInRfc3339) {
    const std::time_t before = std::time(nullptr);
    const std::string stamp = tolvo::cli::utcTimestamp();
    const std::time_t after = std::time(nullptr);
    // strptime also takes fields with fewer digits, so the pattern checks the shape first.
    ASSERT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << stamp;
    std::tm utc{};
    ASSERT_NE(strptime(stamp.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc), nullptr);
    const std::time_t read = timegm(&utc);  // read back as UTC: a local time would be off by the zone
    EXPECT_GE(read, before);
    EXPECT_LE(read, after);
}

TEST(CliError, ExitCodeAndTextFollowTheCode) {
    const auto e =
        tolvo::cli::CLIError::make("TOLVO-E020", "Unknown CI provider: \"x\"", "Supported providers: github, gitlab");
    EXPECT_EQ(e.exitCode, 2);
    EXPECT_FALSE(e.isWarning());
    EXPECT_EQ(e.text(), "TOLVO-E020: Unknown CI provider: \"x\"");
    const auto w = tolvo::cli::CLIError::make("TOLVO-W003", "Request 1 (a) has bearer auth but token is empty");
    EXPECT_EQ(w.exitCode, 0);
    EXPECT_TRUE(w.isWarning());
    // This code ends where the letter would stand; it has to count as an error, with exit code 2.
    EXPECT_FALSE(tolvo::cli::CLIError::make("TOLVO-", "short code").isWarning());
    EXPECT_EQ(tolvo::cli::CLIError::make("TOLVO-", "short code").exitCode, 2);
}

}  // namespace
