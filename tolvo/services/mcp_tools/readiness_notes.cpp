/*
 * Compares two sets of scored categories and reports those whose percentage moved by more than
 * five points. The earlier set arrives as JSON text and is indexed by name, then each current
 * category is looked up in that index. The overall scores are passed through as given, not derived
 * from the categories.
 */
#include "services/mcp_tools/readiness_notes.h"

#include <cmath>
#include <map>

#include "common/json/bounded_json.h"

namespace tolvo::mcp {
namespace {

// Makes categories with different maximums comparable: 7 of 20 gives 35. A missing or non-numeric
// value, or a maximum of zero or less, gives 0, which also avoids dividing by zero.
double percentage(const Json& category) {
    const auto score = category.contains("score") ? category["score"] : Json();
    const auto max = category.contains("maxScore") ? category["maxScore"] : Json();
    if (!score.is_number() || !max.is_number() || max.get<double>() <= 0) return 0;
    return score.get<double>() / max.get<double>() * 100;
}

std::string whole(double value) {
    return std::to_string(static_cast<long long>(std::round(value)));
}

}  // namespace

std::optional<Json> readinessComparisonNotes(const Json& categories, std::int64_t overallScore,
                                             const std::string& previousCategoriesData, std::int64_t previousScore) {
    const auto previous = common::parseJson<Json>(previousCategoriesData, false);
    // No value means there was nothing to compare with, which differs from notes whose two lists
    // are empty.
    if (!previous.is_array()) return std::nullopt;
    std::map<std::string, Json> byName;
    for (const auto& c : previous) {
        // If a name occurs twice, the later entry replaces the earlier one.
        if (c.is_object() && c.contains("name") && c["name"].is_string()) byName[c["name"].get<std::string>()] = c;
    }
    Json improved = Json::array();
    Json regressed = Json::array();
    for (const auto& c : categories) {
        if (!c.is_object() || !c.contains("name") || !c["name"].is_string()) continue;
        const auto name = c["name"].get<std::string>();
        const auto earlier = byName.find(name);
        // A category without an earlier score is left out, not counted as an improvement.
        if (earlier == byName.end()) continue;
        const auto before = percentage(earlier->second);
        const auto now = percentage(c);
        const auto note = name + ": " + whole(before) + "% \xE2\x86\x92 " + whole(now) + "%";
        // The unrounded values are compared and the limit is strict: 3 of 4 to 16 of 20 is 75 to
        // 80, exactly 5, and lands in neither list.
        if (now - before > 5) improved.push_back(note);
        if (now - before < -5) regressed.push_back(note);
    }
    Json notes = Json::object();
    notes["previousScore"] = previousScore;
    notes["currentScore"] = overallScore;
    notes["improvementAreas"] = std::move(improved);
    notes["regressionAreas"] = std::move(regressed);
    return notes;
}

}  // namespace tolvo::mcp
