/*
 * Turns a JSON array of variable objects into an ordered name-to-text map, leaving out disabled
 * and nameless entries. Array elements that are not objects are skipped, but a member of the wrong
 * type throws and ends the whole parse.
 */
#include "features/scripts/domain/services/variable_list_parsing.h"

#include <stdexcept>

#include "common/json/bounded_json.h"

namespace tolvo {
namespace {

std::string textMember(const Json& o, const char* key) {
    const auto& v = o.at(key);
    if (!v.is_string()) throw std::runtime_error(std::string("variable member ") + key + " is not a text");
    return v.get<std::string>();
}

bool flagMember(const Json& o, const char* key) {
    const auto& v = o.at(key);
    if (!v.is_boolean()) throw std::runtime_error(std::string("variable member ") + key + " is not a boolean");
    return v.get<bool>();
}

// The first flag present decides: isEnabled 1 with active false counts as enabled. Only isEnabled
// accepts numbers, and other types there mean off instead of throwing.
bool enabled(const Json& o) {
    if (o.contains("enabled")) return flagMember(o, "enabled");
    if (o.contains("isEnabled")) {
        const auto& v = o.at("isEnabled");
        return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1);
    }
    if (o.contains("active")) return flagMember(o, "active");
    return true;
}

}  // namespace

OrderedTextMap parseVariablesList(const Json& list) {
    if (!list.is_array()) throw std::runtime_error("variable list is not an array");
    OrderedTextMap out;
    for (const Json& e : list) {
        if (!e.is_object()) continue;
        const std::string name = e.contains("key") ? textMember(e, "key") : "";
        std::string value;
        if (e.contains("value")) {
            // A present value wins even when empty; currentValue is read only when value is
            // absent.
            value = textMember(e, "value");
        } else if (e.contains("currentValue")) {
            value = textMember(e, "currentValue");
        }
        // Checked last, so a malformed member throws even in a disabled entry.
        if (enabled(e) && !name.empty()) out.set(name, value);
    }
    return out;
}

OrderedTextMap parseVariablesText(const std::string& text) {
    // Empty text is not valid JSON, so it is answered here as no variables before the parser sees
    // it.
    if (text.empty() || text == "[]") return {};
    return parseVariablesList(common::parseJson<Json>(text));
}

}  // namespace tolvo
