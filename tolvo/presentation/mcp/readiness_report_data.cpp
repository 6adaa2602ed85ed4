/*
 * Turns the scores and JSON texts stored with a readiness report into typed values, and those into
 * the letters, colours, labels and rows that a view draws. Scores go through percent and then
 * bandOf, so letter, colour and pill variant share one set of limits. The category and endpoint
 * decoders read their text through parsed and trade a thrown error for an empty list. The
 * counting, comparing and formatting functions then work on the decoded structs. Nothing is kept
 * between calls apart from the suggestion parser's patterns, which are built once.
 */
#include "presentation/mcp/readiness_report_data.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "common/json/bounded_json.h"
#include "presentation/theme/glyph.h"

namespace tolvo {

using Json = nlohmann::json;

// 45 of 60 gives 75. A score above its maximum is held at 100 and a negative one at 0, so callers
// can use the result as a share without checking it.
double ReadinessScoreUtils::percent(std::int64_t score, std::int64_t maximum) {
    // Keeps zero out of the division; a negative maximum would also turn the sign of the result
    // round.
    if (maximum <= 0) return 0;
    const double p = static_cast<double>(score) / static_cast<double>(maximum) * 100.0;
    if (!std::isfinite(p)) return 0;
    return std::clamp(p, 0.0, 100.0);
}

namespace {

// Letter, colour and pill variant are all chosen from these bands. c and d differ in their letter
// but share a colour and a variant.
enum class Band { a, b, c, d, f };

// The tests run from the top down, so each needs just its lower bound: 85 fails the first and
// passes the second, giving b. The bounds are inclusive and meet the unrounded value, so 89.6 is
// still b.
Band bandOf(double percent) {
    if (percent >= 90) return Band::a;
    if (percent >= 80) return Band::b;
    if (percent >= 70) return Band::c;
    if (percent >= 60) return Band::d;
    return Band::f;
}

}  // namespace

QColor ReadinessScoreUtils::green(bool isDark) {
    return isDark ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F);
}
QColor ReadinessScoreUtils::blue(bool isDark) {
    return isDark ? QColor(0x4F, 0xC3, 0xF7) : QColor(0x00, 0x78, 0xD4);
}
QColor ReadinessScoreUtils::amber(bool isDark) {
    return isDark ? QColor(0xE8, 0xA3, 0x17) : QColor(0xD4, 0x92, 0x0A);
}
QColor ReadinessScoreUtils::red(bool isDark) {
    return isDark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38);
}
QColor ReadinessScoreUtils::trackColor(bool isDark) {
    return isDark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xED, 0xEB, 0xE9);
}

// C and D share amber, so the colour alone doesn't tell them apart; gradeLetter does. F leaves the
// switch and takes the final return.
QColor ReadinessScoreUtils::colorForScore(bool isDark, double percent) {
    switch (bandOf(percent)) {
        case Band::a:
            return green(isDark);
        case Band::b:
            return blue(isDark);
        case Band::c:
        case Band::d:
            return amber(isDark);
        case Band::f:
            break;
    }
    return red(isDark);
}

QString ReadinessScoreUtils::gradeLetter(double percent) {
    switch (bandOf(percent)) {
        case Band::a:
            return QStringLiteral("A");
        case Band::b:
            return QStringLiteral("B");
        case Band::c:
            return QStringLiteral("C");
        case Band::d:
            return QStringLiteral("D");
        case Band::f:
            break;
    }
    return QStringLiteral("F");
}

// Groups the bands as colorForScore does: success with green, info with blue, warning with amber,
// error with red. Change both together, or a score pill and the bar below it will disagree.
StatusPillVariant ReadinessScoreUtils::pillVariantForScore(double percent) {
    switch (bandOf(percent)) {
        case Band::a:
            return StatusPillVariant::success;
        case Band::b:
            return StatusPillVariant::info;
        case Band::c:
        case Band::d:
            return StatusPillVariant::warning;
        case Band::f:
            break;
    }
    return StatusPillVariant::error;
}

// Lower-cased first, so "Critical" and "critical" are the same. An empty or unknown word becomes
// neutral instead of failing.
StatusPillVariant ReadinessScoreUtils::pillVariantForSeverity(const std::string& severity) {
    const auto s = QString::fromStdString(severity).toLower();
    if (s == QLatin1String("critical")) return StatusPillVariant::error;
    if (s == QLatin1String("warning")) return StatusPillVariant::warning;
    if (s == QLatin1String("info")) return StatusPillVariant::info;
    if (s == QLatin1String("success")) return StatusPillVariant::success;
    return StatusPillVariant::neutral;
}

namespace readiness {
namespace {

// A stored text of the wrong shape: the whole list it belongs to is dropped.
struct Damaged : std::runtime_error {
    // Deriving from std::runtime_error lets the decoders' catch of std::exception take this
    // together with the JSON library's own errors.
    Damaged() : std::runtime_error("damaged readiness data") {}
};

// A text member, `fallback` when absent or null; any other kind is damage.
std::string textMember(const Json& object, const char* key, const std::string& fallback) {
    // Looked up with find because operator[] on a const object requires the key to exist.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw Damaged();
    return it->get<std::string>();
}

Json parsed(const std::string& text) {
    return common::parseJson<Json>(text, false);
}

// Lenient where textMember is strict: a missing or non-array member gives an empty list and items
// that aren't text are skipped, so ["a", 3, "b"] yields a and b.
std::vector<std::string> textsOf(const Json& object, const char* key) {
    std::vector<std::string> out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const auto& item : *it) {
        if (item.is_string()) out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

// Takes a number in several JSON kinds and falls back to 0 instead of throwing: 87.9 gives 87 and
// "85" gives 85, while null, true, "85%" and "" give 0.
std::int64_t asInt(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return 0;
        // Converting a double outside the range of int64 is undefined behaviour. The range ends
        // near 9.22e18, so the limits sit just inside it.
        return static_cast<std::int64_t>(std::clamp(std::trunc(d), -9.2e18, 9.2e18));
    }
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        std::int64_t out = 0;
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
        // from_chars stops at the first character that doesn't fit and still reports success, so
        // the check on end is what rejects "85%". A leading space or plus sign isn't accepted, and
        // a number too large sets error; both give 0.
        return error == std::errc() && end == s.data() + s.size() && !s.empty() ? out : 0;
    }
    return 0;
}

// A value that isn't an array gives an empty list and items that aren't objects are skipped. A
// text member of the wrong kind throws Damaged, which decodeCategories catches; a direct caller
// has to expect it.
std::vector<ReadinessFinding> decodeFindings(const Json& value) {
    std::vector<ReadinessFinding> out;
    if (!value.is_array()) return out;
    for (const auto& item : value) {
        if (!item.is_object()) continue;
        ReadinessFinding f;
        f.severity = textMember(item, "severity", "info");
        f.message = textMember(item, "message", "");
        const auto suggestion = item.find("suggestion");
        // Absent and null both leave the suggestion unset, while an empty string is kept as set
        // but empty.
        if (suggestion != item.end() && !suggestion->is_null()) {
            if (!suggestion->is_string()) throw Damaged();
            f.suggestion = suggestion->get<std::string>();
        }
        out.push_back(std::move(f));
    }
    return out;
}

// The array check and the catch cover both ways a bad text can show itself, as a value of another
// kind or as an exception. Odd numbers aren't damage: [{"name":"Docs","score":"8"}] gives Docs
// with score 8 and maxScore 0.
std::vector<ReadinessCategory> decodeCategories(const std::string& text) {
    try {
        const auto root = parsed(text);
        std::vector<ReadinessCategory> out;
        if (!root.is_array()) return out;
        for (const auto& item : root) {
            if (!item.is_object()) continue;
            ReadinessCategory c;
            c.name = textMember(item, "name", "");
            // The null default lets a missing member reach asInt as null, which reads as 0.
            c.score = asInt(item.value("score", Json()));
            c.maxScore = asInt(item.value("maxScore", Json()));
            c.findings = decodeFindings(item.value("findings", Json()));
            out.push_back(std::move(c));
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// Fails as decodeCategories does, except that issues of the wrong kind are skipped by textsOf and
// don't cost the whole list.
std::vector<ReadinessEndpoint> decodeEndpoints(const std::string& text) {
    try {
        const auto root = parsed(text);
        std::vector<ReadinessEndpoint> out;
        if (!root.is_array()) return out;
        for (const auto& item : root) {
            if (!item.is_object()) continue;
            ReadinessEndpoint e;
            const auto id = item.find("requestId");
            // An id that isn't text is kept as its JSON form, so 42 becomes "42". Text needs its
            // own case because dump would leave the quotes around it.
            if (id != item.end() && !id->is_null()) e.requestId = id->is_string() ? id->get<std::string>() : id->dump();
            e.requestName = textMember(item, "requestName", "");
            e.method = textMember(item, "method", "GET");
            e.url = textMember(item, "url", "");
            e.score = asInt(item.value("score", Json()));
            e.issues = textsOf(item, "issues");
            out.push_back(std::move(e));
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// An object without the expected members still counts as a comparison, with scores of 0 and empty
// lists; nullopt means there is nothing to compare.
std::optional<ReadinessComparison> decodeComparison(const std::optional<std::string>& text) {
    if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    const auto root = parsed(*text);
    if (!root.is_object()) return std::nullopt;
    return ReadinessComparison{.previousScore = asInt(root.value("previousScore", Json())),
                               .currentScore = asInt(root.value("currentScore", Json())),
                               .improvementAreas = textsOf(root, "improvementAreas"),
                               .regressionAreas = textsOf(root, "regressionAreas")};
}

// A severity outside these four is counted nowhere, so the counts can add up to less than the
// number of findings.
ReadinessSeverityCounts countSeverities(const std::vector<ReadinessCategory>& categories) {
    ReadinessSeverityCounts counts;
    for (const auto& c : categories) {
        for (const auto& f : c.findings) {
            const auto s = QString::fromStdString(f.severity).toLower();
            if (s == QLatin1String("critical")) ++counts.critical;
            if (s == QLatin1String("warning")) ++counts.warning;
            if (s == QLatin1String("info")) ++counts.info;
            if (s == QLatin1String("success")) ++counts.success;
        }
    }
    return counts;
}

QString severityLabel(const std::string& severity) {
    if (severity.empty()) return QStringLiteral("Info");
    const auto s = QString::fromStdString(severity);
    return s.left(1).toUpper() + s.mid(1).toLower();
}

// The change is relative to the previous score: 80 to 86 is 7.5 and up, while 80 to 83 is 3.75,
// below the limit of 5, and stays flat.
ReadinessDelta computeDelta(std::int64_t previous, std::int64_t current) {
    const double d = static_cast<double>(current - previous);
    // There is no percentage of zero, so a change from 0 counts as 100 and 0 to 0 as none.
    const double p = previous != 0 ? d / static_cast<double>(previous) * 100.0 : (d == 0 ? 0.0 : 100.0);
    const double change = std::fabs(p);
    auto direction = ReadinessDeltaDirection::flat;
    // The direction comes from d because change has already lost its sign.
    if (change >= 5 && d > 0) direction = ReadinessDeltaDirection::up;
    if (change >= 5 && d < 0) direction = ReadinessDeltaDirection::down;
    return {.direction = direction, .change = change};
}

// One decimal below 10, whole numbers from there on: 7.5 up gives "+7.5%" and 12.4 down gives
// "-12%". The sign is added from the direction, as the amount carries none.
QString deltaText(const ReadinessDelta& delta) {
    if (delta.direction == ReadinessDeltaDirection::flat) return QStringLiteral("unchanged");
    const auto amount = delta.change < 10 ? QString::number(delta.change, 'f', 1)
                                          : QString::number(static_cast<long long>(std::lround(delta.change)));
    return (delta.direction == ReadinessDeltaDirection::up ? QStringLiteral("+") : QStringLiteral("-")) + amount +
           QStringLiteral("%");
}

// The rows follow the current report, so a category found just in the previous one gets no row.
std::vector<ReadinessComparisonRow> comparisonRows(const ReadinessComparison& comparison,
                                                   const std::vector<ReadinessCategory>& categories,
                                                   const std::vector<ReadinessCategory>& previous) {
    std::vector<ReadinessComparisonRow> rows;
    // Takes both scores from the comparison itself. Without maxima, formatScore prints them alone.
    rows.push_back({.label = QStringLiteral("Overall"),
                    .previousScore = comparison.previousScore,
                    .previousMax = std::nullopt,
                    .currentScore = comparison.currentScore,
                    .currentMax = std::nullopt,
                    .emphasised = true});
    for (const auto& c : categories) {
        // The previous values stay unset until a namesake is found. Unset is not the same as 0: it
        // marks a category with nothing to compare against.
        ReadinessComparisonRow row{.label = QString::fromStdString(c.name),
                                   .previousScore = std::nullopt,
                                   .previousMax = std::nullopt,
                                   .currentScore = c.score,
                                   .currentMax = c.maxScore,
                                   .emphasised = false};
        const auto name = QString::fromStdString(c.name).toLower();
        for (const auto& p : previous) {
            if (QString::fromStdString(p.name).toLower() != name) continue;
            row.previousScore = p.score;
            row.previousMax = p.maxScore;
            // With duplicate names in the previous report, the first one wins.
            break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

QString formatScore(std::int64_t score, std::optional<std::int64_t> maximum) {
    if (!maximum) return QString::number(score);
    return QStringLiteral("%1/%2").arg(score).arg(*maximum);
}

// 20 falls in bin 0, 21 in bin 1, 80 in bin 3 and 81 in bin 4. Scores below 0 land in the first
// bin and those above 100 in the last, so the bins add up to the number of endpoints. These steps
// are not the grade bands.
std::array<int, 5> scoreBins(const std::vector<ReadinessEndpoint>& endpoints) {
    std::array<int, 5> bins{};
    for (const auto& e : endpoints) {
        const int bin = e.score <= 20 ? 0 : e.score <= 40 ? 1 : e.score <= 60 ? 2 : e.score <= 80 ? 3 : 4;
        ++bins[static_cast<std::size_t>(bin)];
    }
    return bins;
}

// Sorts a copy, so the caller's order stands. The stable sort keeps equal scores in their stored
// order, which makes the choice of five repeatable.
std::vector<ReadinessEndpoint> weakestEndpoints(const std::vector<ReadinessEndpoint>& endpoints) {
    auto sorted = endpoints;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.score < b.score; });
    if (sorted.size() > 5) sorted.resize(5);
    return sorted;
}

QString formatTimestamp(const db::DateTime& when, Clock::TimePoint now) {
    using namespace std::chrono;
    // Cut to whole seconds. A time later than now gives a negative count and so reads "Just now".
    const auto elapsed = duration_cast<seconds>(now - time_point_cast<Clock::TimePoint::duration>(when.instant));
    const auto s = elapsed.count();
    // `one` is the whole phrase for a single unit and `many` follows the number: 7200 seconds give
    // "2 hours ago".
    const auto plural = [](long long n, const char* one, const char* many) {
        return n == 1 ? QString::fromUtf8(one) : QStringLiteral("%1%2").arg(n).arg(QString::fromUtf8(many));
    };
    if (s < 60) return QStringLiteral("Just now");
    if (s < 3600) return plural(s / 60, "1 minute ago", " minutes ago");
    if (s < 86400) return plural(s / 3600, "1 hour ago", " hours ago");
    // Elapsed time decides, not the calendar: 30 hours make one whole day and read "Yesterday", 50
    // hours read "2 days ago".
    if (s < 7 * 86400) return plural(s / 86400, "Yesterday", " days ago");
    const auto ms = duration_cast<milliseconds>(when.instant.time_since_epoch()).count();
    // A time marked as UTC is written in UTC, other times in the machine's local zone.
    const auto local = when.utc ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime::fromMSecsSinceEpoch(ms);
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace readiness

// The patterns are tried in order and the first match wins, so a text with both "update_request
// id=7" and "environment variable" is a request update.
std::optional<ReadinessActionType> ReadinessSuggestionParser::parse(const std::optional<std::string>& suggestion) {
    if (!suggestion) return std::nullopt;
    const auto text = QString::fromStdString(*suggestion).trimmed();
    if (text.isEmpty()) return std::nullopt;
    static const auto option = QRegularExpression::CaseInsensitiveOption;
    // Built on the first call and kept for later ones. An update command needs an id:
    // "update_folder id=9" matches, "update_folder" alone doesn't. The environment hints match
    // anywhere in the text, as in "set type: secret".
    static const std::pair<QRegularExpression, ReadinessActionType> kPatterns[] = {
        {QRegularExpression(QStringLiteral(R"(update_request\s+id=(\S+))"), option),
         ReadinessActionType::updateRequest},
        {QRegularExpression(QStringLiteral(R"(update_folder\s+id=(\S+))"), option), ReadinessActionType::updateFolder},
        {QRegularExpression(QStringLiteral(R"(update_collection\s+id=(\S+))"), option),
         ReadinessActionType::updateCollection},
        {QRegularExpression(
             QStringLiteral(R"((move\s+to\s+env|type\s*[:=]\s*secret|environment\s+variable|env\s+variable))"), option),
         ReadinessActionType::openEnvironmentEditor}};
    for (const auto& [pattern, type] : kPatterns) {
        if (pattern.match(text).hasMatch()) return type;
    }
    return std::nullopt;
}

QString ReadinessSuggestionParser::label(ReadinessActionType type) {
    switch (type) {
        case ReadinessActionType::updateRequest:
            return QStringLiteral("Update request");
        case ReadinessActionType::updateFolder:
            return QStringLiteral("Update folder");
        case ReadinessActionType::updateCollection:
            return QStringLiteral("Update collection");
        case ReadinessActionType::openEnvironmentEditor:
            break;
    }
    return QStringLiteral("Open environment editor");
}

char32_t ReadinessSuggestionParser::glyph(ReadinessActionType type) {
    // Inside this method `glyph::` still finds the namespace, because a name before :: is looked
    // up without regard to functions.
    return type == ReadinessActionType::openEnvironmentEditor ? glyph::kEnvironmentEditor : glyph::kEdit;
}

}  // namespace tolvo
