/*
 * Compares stored and new content by meaning, so that edits without effect for sync can be told
 * from real ones. Variable lists are reduced to a canonical text without values and compared as
 * strings; auth texts are compared after a round trip through the auth model.
 */
#include "repository/collections/node_content_rules.h"

#include "common/json/bounded_json.h"
#include "model/auth.h"
#include "model/json_read.h"

namespace tolvo {

namespace {

// A missing key and a JSON null both give nullptr. The pointer refers into `object`, which has to
// outlive it.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A number is true only when it equals 1, so 2 is false, and so is the string "true".
bool truthyFlag(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() == 1.0;
    return false;
}

Json strippedVariable(const Json& element) {
    // An element that is not an object becomes {} and is not skipped, so it still counts towards
    // the list's length.
    if (!element.is_object()) return Json::object();
    Json out = Json::object();
    const Json* id = member(element, "id");
    // Absent fields get fixed defaults, so {"key":"a"} and {"key":"a","order":0,"enabled":true}
    // reduce to the same text.
    out["id"] = id ? *id : Json(nullptr);
    const Json* key = member(element, "key");
    out["key"] = key ? *key : Json("");
    const Json* order = member(element, "order");
    // The throw ends the whole list, not just this element: stripVariableValues catches it and
    // returns "[]".
    if (order && !order->is_number()) throw std::invalid_argument("order is not a number");
    // Reading as double gives 1 and 1.0 the same output.
    out["order"] = order ? order->get<double>() : 0.0;
    const Json* enabled = member(element, "enabled");
    if (!enabled) enabled = member(element, "isEnabled");
    out["enabled"] = enabled ? truthyFlag(*enabled) : true;
    return out;
}

}  // namespace

std::string NodeContentRules::stripVariableValues(const std::optional<std::string>& variablesJson) {
    if (!variablesJson || variablesJson->empty() || *variablesJson == "[]") return "[]";
    try {
        const Json list = common::parseJson<Json>(*variablesJson);
        if (!list.is_array()) return "[]";
        Json out = Json::array();
        for (const Json& element : list) out.push_back(strippedVariable(element));
        return out.dump();
    } catch (const std::exception&) {
        return "[]";
    }
}

bool NodeContentRules::hasVariableStructureChanged(const std::optional<std::string>& stored,
                                                   const std::optional<std::string>& next) {
    try {
        // Null, empty text and "[]" all reduce to "[]", so switching between them is no change.
        return stripVariableValues(stored) != stripVariableValues(next);
    } catch (const std::exception&) {
        return true;
    }
}

bool NodeContentRules::isAuthDataEqual(const std::optional<std::string>& stored,
                                       const std::optional<std::string>& next) {
    if (stored == next) return true;
    const bool storedEmpty = !stored || stored->empty();
    const bool nextEmpty = !next || next->empty();
    // Writing "" over a null is no change. Writing null over "" passes this line and counts as a
    // change on the next.
    if (storedEmpty && next && next->empty()) return true;
    if (storedEmpty || nextEmpty) return false;
    try {
        const Json a = common::parseJson<Json>(*stored);
        const Json b = common::parseJson<Json>(*next);
        if (!a.is_object() || !b.is_object()) return false;
        // Both sides go through the same model, so key order and spacing in the stored text drop
        // out.
        return Auth::fromMap(a).toMap().dump() == Auth::fromMap(b).toMap().dump();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tolvo
