#include "model/date_time.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

TEST(DateTimeTest, ParsesIsoDatesAndTimes) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> utcMillis;  // nullopt: does not parse
    };
    const Case cases[] = {
        {"2025-03-05T10:00:00Z", 1741168800000},
        {"2025-03-05T10:00:00.250Z", 1741168800250},
        {"2025-03-05 10:00:00+02:00", 1741161600000},
        {"2025-03-05T10:00-0130", 1741174200000},
        {"2025-02-30T10:00:00Z", std::nullopt},
        {"2025-03-05T25:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"2025-03-05T10:00:00Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        auto parsed = parseIsoTimestamp(c.text);
        ASSERT_EQ(parsed.has_value(), c.utcMillis.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(toEpochMilliseconds(*parsed), *c.utcMillis) << c.text;
        }
    }
}

TEST(DateTimeTest, TextsWithoutOffsetAreLocalTime) {
    EXPECT_EQ(parseIsoTimestamp("2025-03-05T10:04:05"), localTime(2025, 3, 5, 10, 4, 5));
    EXPECT_EQ(parseIsoTimestamp("2025-03-05"), localTime(2025, 3, 5));
    LocalDateTime local = toLocal(localTime(2025, 3, 5, 10, 4));
    EXPECT_EQ(local.hour, 10);
    EXPECT_EQ(local.minute, 4);
    EXPECT_EQ(localMidnight(localTime(2025, 3, 5, 10, 4)), localTime(2025, 3, 5));
}

TEST(DateTimeTest, MillisecondsFloorBeforeTheEpoch) {
    EXPECT_EQ(toEpochMilliseconds(TimePoint(std::chrono::microseconds(-1))), -1);
    EXPECT_EQ(toEpochMilliseconds(TimePoint(std::chrono::microseconds(1999))), 1);
    EXPECT_EQ(toEpochMilliseconds(fromEpochMilliseconds(-5)), -5);
}

}  // namespace
}  // namespace tolvo
