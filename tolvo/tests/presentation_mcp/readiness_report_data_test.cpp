// How readiness reports are scored, banded, compared and read back from the JSON an agent stored.
#include <gtest/gtest.h>

#include <QDateTime>

#include "presentation/mcp/readiness_report_data.h"

namespace tolvo {
namespace {

using namespace readiness;
using Utils = ReadinessScoreUtils;

// A maximum of 0 gives 0 percent instead of dividing, and results are held within 0 to 100: 5 of 4
// would be 125 and reads as 100, while -3 of 100 reads as 0.
TEST(ReadinessScores, PercentagesFallIntoTheirBands) {
    EXPECT_EQ(Utils::percent(0, 0), 0);
    EXPECT_EQ(Utils::percent(5, 4), 100);
    EXPECT_EQ(Utils::percent(-3, 100), 0);
    struct Case {
        std::int64_t score, maximum;
        const char* grade;
        StatusPillVariant pill;
    };
    // The pairs sit on the band edges, and nothing is rounded up into a better band: 8999 of 10000
    // is 89.99 percent and stays a B, 5999 is 59.99 and stays an F. C and D have different letters
    // but share the warning pill. The last case has no maximum, so its 10 points count as 0
    // percent.
    for (const auto& c :
         {Case{9000, 10000, "A", StatusPillVariant::success}, Case{8999, 10000, "B", StatusPillVariant::info},
          Case{7000, 10000, "C", StatusPillVariant::warning}, Case{6000, 10000, "D", StatusPillVariant::warning},
          Case{5999, 10000, "F", StatusPillVariant::error}, Case{10, 0, "F", StatusPillVariant::error}}) {
        const auto p = Utils::percent(c.score, c.maximum);
        EXPECT_EQ(Utils::gradeLetter(p), QString::fromUtf8(c.grade)) << c.score << "/" << c.maximum;
        EXPECT_EQ(Utils::pillVariantForScore(p), c.pill) << c.score;
    }
    EXPECT_EQ(Utils::colorForScore(true, 90), QColor(0x54, 0xB0, 0x54));
    EXPECT_EQ(Utils::colorForScore(false, 65), QColor(0xD4, 0x92, 0x0A));
    EXPECT_EQ(Utils::colorForScore(false, 10), QColor(0xD1, 0x34, 0x38));
    // Severities match in any case, and a word outside the known set gets the neutral pill instead
    // of being treated as an error.
    EXPECT_EQ(Utils::pillVariantForSeverity("CRITICAL"), StatusPillVariant::error);
    EXPECT_EQ(Utils::pillVariantForSeverity("Blocker"), StatusPillVariant::neutral);
}

TEST(ReadinessDecoding, DamagedTextsDropTheirWholeListAndNumbersReadTolerantly) {
    EXPECT_EQ(asInt(nlohmann::json("17")), 17);
    EXPECT_EQ(asInt(nlohmann::json(17.9)), 17);
    // Fractions are cut towards zero, so -17.9 gives -17 where rounding down would give -18. Text
    // that is no number, and a boolean, both read as 0.
    EXPECT_EQ(asInt(nlohmann::json(-17.9)), -17);
    EXPECT_EQ(asInt(nlohmann::json("abc")), 0);
    EXPECT_EQ(asInt(nlohmann::json(true)), 0);

    // One text mixes what is tolerated: a score given as a string, a null suggestion, and entries
    // of the wrong kind. The 4 among the findings and the "junk" among the categories are skipped
    // one by one, which leaves two findings and two categories.
    const auto categories = decodeCategories(
        R"([{"name":"Auth","score":"17","maxScore":20,"findings":[{"message":"No auth"},
            {"severity":"Blocker","message":"m","suggestion":null}, 4]}, "junk", {"score":3}])");
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].score, 17);
    ASSERT_EQ(categories[0].findings.size(), 2u);
    EXPECT_EQ(categories[0].findings[0].severity, "info") << "a finding without severity counts as info";
    EXPECT_EQ(severityLabel(categories[0].findings[1].severity), QStringLiteral("Blocker"));
    EXPECT_EQ(severityLabel("CRITICAL"), QStringLiteral("Critical"));
    EXPECT_EQ(severityLabel(""), QStringLiteral("Info"));
    EXPECT_EQ(categories[1].name, "");
    // A wrongly typed name inside an object is treated more strictly than a stray entry: the first
    // category is fine by itself, yet it is lost with the second.
    EXPECT_TRUE(decodeCategories(R"([{"name":"Auth"},{"name":5}])").empty()) << "one bad name drops every category";
    EXPECT_TRUE(decodeCategories("not json").empty());
    EXPECT_TRUE(decodeCategories(R"({"name":"Auth"})").empty());

    const auto endpoints =
        decodeEndpoints(R"([{"requestId":42,"requestName":"List","score":81,"issues":["slow",3]}, {"score":20}])");
    ASSERT_EQ(endpoints.size(), 2u);
    // A numeric request id is kept as text, the issue that is not a string is skipped, and an
    // endpoint without a method counts as GET.
    EXPECT_EQ(endpoints[0].requestId, "42");
    EXPECT_EQ(endpoints[0].issues, std::vector<std::string>{"slow"});
    EXPECT_EQ(endpoints[1].method, "GET");
    EXPECT_TRUE(decodeEndpoints(R"([{"requestName":"a"},{"requestName":7}])").empty());

    // No text, a blank text and JSON that is not an object all mean that there is no comparison,
    // as opposed to one filled with zeros.
    EXPECT_FALSE(decodeComparison(std::nullopt));
    EXPECT_FALSE(decodeComparison(std::string("  ")));
    EXPECT_FALSE(decodeComparison(std::string("[1]")));
    const auto notes = decodeComparison(
        std::string(R"({"previousScore":60,"currentScore":"72","improvementAreas":["Auth: 50% → 60%",1]})"));
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->currentScore, 72);
    EXPECT_EQ(notes->improvementAreas.size(), 1u);
    // A list absent from the JSON comes back empty and does not spoil the rest of the comparison.
    EXPECT_TRUE(notes->regressionAreas.empty());
}

TEST(ReadinessComparison, DeltasRowsAndCounts) {
    struct Case {
        std::int64_t previous, current;
        const char* text;
    };
    // A previous score of 0 cannot be divided by, so any gain from it is shown as +100%. Otherwise
    // the change is relative to the previous score: 80 to 83 is 3.75 percent and still counts as
    // unchanged, while 100 to 95 is 5 percent and does not. Below 10 percent one decimal is shown,
    // as in +7.5%; from 10 on there is none, so 81 to 71, about -12.3, reads -12%.
    for (const auto& c : {Case{0, 0, "unchanged"}, Case{0, 10, "+100%"}, Case{80, 83, "unchanged"},
                          Case{80, 88, "+10%"}, Case{80, 86, "+7.5%"}, Case{81, 71, "-12%"}, Case{100, 95, "-5.0%"}}) {
        EXPECT_EQ(deltaText(computeDelta(c.previous, c.current)), QString::fromUtf8(c.text))
            << c.previous << " -> " << c.current;
    }
    const std::vector<ReadinessCategory> now{{.name = "Auth", .score = 12, .maxScore = 20, .findings = {}},
                                             {.name = "Tests", .score = 5, .maxScore = 20, .findings = {}}};
    const std::vector<ReadinessCategory> before{{.name = "auth", .score = 10, .maxScore = 20, .findings = {}}};
    const auto rows = comparisonRows(
        {.previousScore = 60, .currentScore = 70, .improvementAreas = {}, .regressionAreas = {}}, now, before);
    // The overall score comes first and is emphasised, followed by one row for each current
    // category in its own order. The overall row has no maximum and prints as a bare 70.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].emphasised);
    EXPECT_EQ(formatScore(rows[0].currentScore, rows[0].currentMax), QStringLiteral("70"));
    EXPECT_EQ(rows[1].previousScore, 10) << "names match ignoring case";
    EXPECT_EQ(formatScore(rows[1].currentScore, rows[1].currentMax), QStringLiteral("12/20"));
    // Tests has no counterpart in the earlier report, so its previous score is absent and not 0.
    EXPECT_FALSE(rows[2].previousScore);

    const std::vector<ReadinessCategory> findings{
        {.name = "A",
         .score = 0,
         .maxScore = 0,
         .findings = {{.severity = "warning", .message = "", .suggestion = std::nullopt},
                      {.severity = "Warning", .message = "", .suggestion = std::nullopt},
                      {.severity = "blocker", .message = "", .suggestion = std::nullopt}}}};
    // Both spellings of warning are counted together, and the unknown "blocker" goes into no
    // counter, so the counts may add up to less than the number of findings.
    EXPECT_EQ(countSeverities(findings),
              (ReadinessSeverityCounts{.critical = 0, .warning = 2, .info = 0, .success = 0}));
}

TEST(ReadinessEndpoints, BinsAndTheWeakestFive) {
    std::vector<ReadinessEndpoint> endpoints;
    for (std::int64_t s : {20, 21, 80, 81, -5, 150, 60}) endpoints.push_back({.score = s});
    // Each bin includes its upper edge: 20 is in the first and 21 in the second, 80 in the fourth
    // and 81 in the fifth. Scores outside the scale go to the end bins, -5 to the first and 150 to
    // the last.
    EXPECT_EQ(scoreBins(endpoints), (std::array<int, 5>{2, 1, 1, 1, 2}));
    const auto weakest = weakestEndpoints(endpoints);
    ASSERT_EQ(weakest.size(), 5u);
    EXPECT_EQ(weakest.front().score, -5);
    // Sorted, the scores are -5, 20, 21, 60, 80, 81 and 150, so the fifth weakest is 80. The raw
    // score is used here, not one held within the scale.
    EXPECT_EQ(weakest.back().score, 80);
    const std::vector<ReadinessEndpoint> three{{.score = 50}, {.score = 10}, {.score = 30}};
    const auto all = weakestEndpoints(three);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].score, 10);
    EXPECT_EQ(all[2].score, 50);
}

TEST(ReadinessTimestamps, AgesReadInWordsAndFromAWeekOnAsTheDate) {
    using namespace std::chrono;
    // A fixed instant is passed in as the present, so the ages do not depend on when the test
    // runs.
    const Clock::TimePoint now{seconds(1767225600)};
    const auto ago = [&](seconds s) { return formatTimestamp(db::DateTime::fromTimePoint(now - s), now); };
    EXPECT_EQ(ago(seconds(59)), QStringLiteral("Just now"));
    // A time slightly in the future, as from a clock that runs ahead, reads like the present.
    EXPECT_EQ(ago(seconds(-30)), QStringLiteral("Just now"));
    EXPECT_EQ(ago(seconds(61)), QStringLiteral("1 minute ago"));
    EXPECT_EQ(ago(minutes(59)), QStringLiteral("59 minutes ago"));
    EXPECT_EQ(ago(hours(1)), QStringLiteral("1 hour ago"));
    // Whole days are counted by elapsed time and not by the calendar: 47 hours hold one full day.
    EXPECT_EQ(ago(hours(47)), QStringLiteral("Yesterday"));
    EXPECT_EQ(ago(hours(24 * 6)), QStringLiteral("6 days ago"));
    const auto week = db::DateTime::fromTimePoint(now - hours(24 * 7));
    // The expected text is built in the machine's own time zone, so the test holds wherever it
    // runs.
    const auto expected =
        QDateTime::fromSecsSinceEpoch(week.secondsSinceEpoch()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(formatTimestamp(week, now), expected);
}

TEST(ReadinessSuggestions, TheFirstRecognisedFixWins) {
    using T = ReadinessActionType;
    struct Case {
        const char* text;
        std::optional<T> action;
    };
    // An update call counts only with digits after its id, so "id= now" and a bare update_request
    // yield nothing. The order of the checks decides, not the order in the text: update_request
    // wins although update_folder stands before it. Letter case and runs of blanks do not matter.
    for (const auto& c :
         {Case{"Run update_request id=42 with a description", T::updateRequest},
          Case{"UPDATE_REQUEST ID=42", T::updateRequest},
          Case{"update_folder id=3 then update_request id=4", T::updateRequest},
          Case{"update_folder  id=3", T::updateFolder}, Case{"update_collection id=10", T::updateCollection},
          Case{"update_request id= now", std::nullopt}, Case{"Move  to   env the key", T::openEnvironmentEditor},
          Case{"set type: secret", T::openEnvironmentEditor}, Case{"type=secret", T::openEnvironmentEditor},
          Case{"an Environment   Variable", T::openEnvironmentEditor},
          Case{"use an env variable", T::openEnvironmentEditor}, Case{"call update_request on it", std::nullopt},
          Case{"   ", std::nullopt}}) {
        EXPECT_EQ(ReadinessSuggestionParser::parse(std::string(c.text)), c.action) << c.text;
    }
    EXPECT_FALSE(ReadinessSuggestionParser::parse(std::nullopt));
    EXPECT_EQ(ReadinessSuggestionParser::label(T::openEnvironmentEditor), QStringLiteral("Open environment editor"));
}

}  // namespace
}  // namespace tolvo
