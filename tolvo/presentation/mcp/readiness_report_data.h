#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "data/sql_value.h"
#include "presentation/widgets/badges.h"

namespace tolvo {

// Readiness scores in bands A to F: their grade letters, colours and pill variants.
class ReadinessScoreUtils {
public:
    ReadinessScoreUtils() = delete;

    // score / maximum × 100 within [0, 100]; 0 for a maximum of 0 or less.
    static double percent(std::int64_t score, std::int64_t maximum);
    static QColor colorForScore(bool isDark, double percent);
    static QString gradeLetter(double percent);
    static StatusPillVariant pillVariantForScore(double percent);
    static StatusPillVariant pillVariantForSeverity(const std::string& severity);
    // The empty part of rings and bars.
    static QColor trackColor(bool isDark);

    // Band colours by name, for views that colour severities and lists.
    static QColor green(bool isDark);
    static QColor blue(bool isDark);
    static QColor amber(bool isDark);
    static QColor red(bool isDark);
};

// One point of the trend of a collection's reports, oldest first.
struct ReadinessTrendPoint {
    std::int64_t reportId = 0;
    double score = 0;
    double maxScore = 0;
    bool operator==(const ReadinessTrendPoint&) const = default;
};

struct ReadinessFinding {
    std::string severity = "info";
    std::string message{};
    std::optional<std::string> suggestion{};
    bool operator==(const ReadinessFinding&) const = default;
};

struct ReadinessCategory {
    std::string name{};
    std::int64_t score = 0;
    std::int64_t maxScore = 0;
    std::vector<ReadinessFinding> findings{};
    bool operator==(const ReadinessCategory&) const = default;
};

struct ReadinessEndpoint {
    std::string requestId{};
    std::string requestName{};
    std::string method = "GET";
    std::string url{};
    std::int64_t score = 0;  // out of 100
    std::vector<std::string> issues{};
    bool operator==(const ReadinessEndpoint&) const = default;
};

struct ReadinessComparison {
    std::int64_t previousScore = 0;
    std::int64_t currentScore = 0;
    std::vector<std::string> improvementAreas{};
    std::vector<std::string> regressionAreas{};
    bool operator==(const ReadinessComparison&) const = default;
};

struct ReadinessSeverityCounts {
    int critical = 0, warning = 0, info = 0, success = 0;
    bool operator==(const ReadinessSeverityCounts&) const = default;
};

enum class ReadinessDeltaDirection { up, down, flat };

struct ReadinessDelta {
    ReadinessDeltaDirection direction = ReadinessDeltaDirection::flat;
    double change = 0;  // percent, never negative
    bool operator==(const ReadinessDelta&) const = default;
};

// One line of the comparison with the previous report.
struct ReadinessComparisonRow {
    QString label{};
    std::optional<std::int64_t> previousScore{};
    std::optional<std::int64_t> previousMax{};
    std::int64_t currentScore = 0;
    std::optional<std::int64_t> currentMax{};
    bool emphasised = false;
    bool operator==(const ReadinessComparisonRow&) const = default;
};

// Reading the JSON texts an agent stored with a report. Damaged texts never fail: each
// decoder gives its empty value instead, so only the section that needs it goes.
namespace readiness {

std::int64_t asInt(const nlohmann::json& value);
std::vector<ReadinessCategory> decodeCategories(const std::string& text);
std::vector<ReadinessFinding> decodeFindings(const nlohmann::json& value);
std::vector<ReadinessEndpoint> decodeEndpoints(const std::string& text);
std::optional<ReadinessComparison> decodeComparison(const std::optional<std::string>& text);

ReadinessSeverityCounts countSeverities(const std::vector<ReadinessCategory>& categories);
// "Info" for an empty severity; otherwise its first letter upper-cased and the rest lower-cased.
QString severityLabel(const std::string& severity);
ReadinessDelta computeDelta(std::int64_t previous, std::int64_t current);
// "+7.5%", "-12%" or "unchanged".
QString deltaText(const ReadinessDelta& delta);
// "Overall", then each category of this report beside its namesake (ignoring case) in the previous one.
std::vector<ReadinessComparisonRow> comparisonRows(const ReadinessComparison& comparison,
                                                   const std::vector<ReadinessCategory>& categories,
                                                   const std::vector<ReadinessCategory>& previous);
// The score alone without a maximum, else "score/max".
QString formatScore(std::int64_t score, std::optional<std::int64_t> maximum);
// Endpoint counts by score: up to 20, 21–40, 41–60, 61–80, above 80.
std::array<int, 5> scoreBins(const std::vector<ReadinessEndpoint>& endpoints);
// The five lowest scores, lowest first.
std::vector<ReadinessEndpoint> weakestEndpoints(const std::vector<ReadinessEndpoint>& endpoints);
// "Just now", "3 minutes ago", "Yesterday", … and from a week on the date and time itself.
QString formatTimestamp(const db::DateTime& when, Clock::TimePoint now);

}  // namespace readiness

enum class ReadinessActionType { updateRequest, updateFolder, updateCollection, openEnvironmentEditor };

// Recognises the fixes an auditing agent phrased as MCP commands or environment hints.
class ReadinessSuggestionParser {
public:
    ReadinessSuggestionParser() = delete;
    static std::optional<ReadinessActionType> parse(const std::optional<std::string>& suggestion);
    static QString label(ReadinessActionType type);
    static char32_t glyph(ReadinessActionType type);
};

}  // namespace tolvo
