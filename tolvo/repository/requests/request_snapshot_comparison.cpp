/*
 * Decides whether a request's JSON still says the same as the one in a sync snapshot, even when
 * the two are written differently. matchesSnapshot takes the request text out of the snapshot and
 * tries plain text equality first; failing that, it parses both, normalises both and compares them
 * member by member. Both sides must pass through the same normalisation, or a mere difference in
 * form would count as an edit. Exceptions on the way end as "no match".
 */
#include "repository/requests/request_snapshot_comparison.h"

#include <cmath>

#include "common/json/bounded_json.h"

namespace tolvo {

namespace {

// Malformed text becomes an empty object like empty text, so a broken snapshot fails later for
// want of "request_json".
Json parseOrEmpty(const std::string& text) {
    try {
        return text.empty() ? Json::object() : common::parseJson<Json>(text);
    } catch (const std::exception&) {
        return Json::object();
    }
}

bool truthy(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() == 1.0;
    return false;
}

// A missing member, a null and an empty text all compare as equal.
Json textOrEmpty(const Json& item, const char* key) {
    auto it = item.find(key);
    return it == item.end() || it->is_null() ? Json("") : *it;
}

// The first name wins when both are present, and with neither the row is on: {"isEnabled": 0}
// gives false, {} gives true.
bool flagOf(const Json& item, const char* first, const char* second) {
    if (auto it = item.find(first); it != item.end()) return truthy(*it);
    if (auto it = item.find(second); it != item.end()) return truthy(*it);
    return true;
}

Json orderOf(const Json& value) {
    if (value.is_null()) return 0.0;
    return value.get<double>();  // a non-number fails the comparison as a whole
}

// Built from a fixed set of members, so a change in any other, such as an id, is no difference.
Json normalizeListItem(const Json& item) {
    Json out = Json::object();
    out["key"] = textOrEmpty(item, "key");
    out["value"] = textOrEmpty(item, "value");
    out["active"] = flagOf(item, "active", "isEnabled");
    // A missing order is left out and not set to 0, so it differs from a null order, which becomes
    // 0.
    if (auto it = item.find("order"); it != item.end()) out["order"] = orderOf(*it);
    if (auto it = item.find("type"); it != item.end()) out["type"] = *it;
    return out;
}

// The id counts here, but the value is not carried over: rows that differ in value alone compare
// as equal.
Json normalizeVariableItem(const Json& item) {
    Json out = Json::object();
    if (auto it = item.find("id"); it != item.end()) out["id"] = *it;
    out["key"] = textOrEmpty(item, "key");
    out["enabled"] = flagOf(item, "enabled", "isEnabled");
    if (auto it = item.find("order"); it != item.end()) out["order"] = orderOf(*it);
    return out;
}

// Positions are kept, so a reordered list is a difference.
Json normalizedList(const Json& list, Json (*normalize)(const Json&)) {
    Json out = Json::array();
    for (const Json& member : list) out.push_back(member.is_object() ? normalize(member) : member);
    return out;
}

}  // namespace

Json RequestSnapshotComparison::normalizeForComparison(const Json& request) {
    Json out = request;
    for (const char* key : {"headers", "params"}) {
        if (auto it = out.find(key); it != out.end() && it->is_array()) *it = normalizedList(*it, normalizeListItem);
    }
    if (auto body = out.find("body"); body != out.end() && body->is_object()) {
        for (const char* key : {"formData", "urlEncoded"}) {
            if (auto it = body->find(key); it != body->end() && it->is_array())
                *it = normalizedList(*it, normalizeListItem);
        }
    }
    // Drops nulls and empty texts, so {"type": "x", "token": ""} equals {"type": "x"}. False and 0
    // stay.
    if (auto auth = out.find("auth"); auth != out.end() && auth->is_object()) {
        Json kept = Json::object();
        for (auto it = auth->begin(); it != auth->end(); ++it) {
            if (it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) continue;
            kept[it.key()] = *it;
        }
        *auth = std::move(kept);
    }
    // The rows may come as JSON text or as an array; both end as an array and can match each
    // other. Text that is no array stays as it is.
    if (auto vars = out.find("variablesData"); vars != out.end()) {
        if (vars->is_string() && !vars->get_ref<const std::string&>().empty()) {
            try {
                const Json parsed = common::parseJson<Json>(vars->get_ref<const std::string&>());
                if (parsed.is_array()) *vars = normalizedList(parsed, normalizeVariableItem);
            } catch (const Json::parse_error&) {
            }
        } else if (vars->is_array()) {
            *vars = normalizedList(*vars, normalizeVariableItem);
        }
    }
    return out;
}

bool RequestSnapshotComparison::deepEquals(const Json& a, const Json& b) {
    // Compared as doubles, so 1 and 1.0 are equal.
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return !std::isnan(x) && x == y;
    }
    if (a.is_object() && b.is_object()) {
        // With equal sizes, finding each key of `a` in `b` proves that the key sets are the same.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !deepEquals(*it, *other)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!deepEquals(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

bool RequestSnapshotComparison::matchesSnapshot(const std::string& requestJson, const std::string& snapshot) {
    try {
        const Json parsedSnapshot = parseOrEmpty(snapshot);
        if (!parsedSnapshot.is_object()) return false;
        // The request is stored as text inside the snapshot, hence the second parse below.
        auto member = parsedSnapshot.find("request_json");
        if (member == parsedSnapshot.end() || !member->is_string()) return false;
        const auto& synced = member->get_ref<const std::string&>();
        // Saves the parsing in the plain case, and lets identical texts match even if they are not
        // valid JSON.
        if (synced == requestJson) return true;
        const Json current = parseOrEmpty(requestJson);
        const Json before = parseOrEmpty(synced);
        if (!current.is_object() || !before.is_object()) return false;
        return deepEquals(normalizeForComparison(current), normalizeForComparison(before));
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tolvo
