/*
 * Defines the snapshots of headers, parameters and variables that list merges compare, together
 * with the field readers they share. Each fromMap reads one JSON item through text, number and the
 * flag helpers, which give defaults for absent fields. mergeKey tells which item a snapshot stands
 * for, while equality tells whether its content changed, and for that reason leaves the id out.
 * The hash of each type covers the same fields as its equality, so a new field must be added to
 * both.
 */
#include "services/sync/merge_snapshots.h"

#include <cmath>
#include <functional>
#include <sstream>

namespace tolvo {

namespace merge_fields {

// Absent and null both read as empty text. A value of another kind throws and is not converted, so
// an id given as the number 42 is an error.
std::string text(const nlohmann::json& item, const char* name) {
    auto it = item.find(name);
    if (it == item.end() || it->is_null()) return {};
    if (!it->is_string()) throw MergeTypeError(std::string("\"") + name + "\" is not a text");
    return it->get<std::string>();
}

// Absent and null both read as 0, so an item without an order compares equal in that field to one
// with order 0.
double number(const nlohmann::json& item, const char* name) {
    auto it = item.find(name);
    if (it == item.end() || it->is_null()) return 0;
    if (!it->is_number()) throw MergeTypeError(std::string("\"") + name + "\" is not a number");
    return it->get<double>();
}

std::string realText(double value) {
    std::ostringstream out;
    // Whole numbers below 1e15 in size are printed with one decimal, so 3 gives "3.0". Others get
    // up to 17 significant digits, enough to tell any two doubles apart: 2.5 stays "2.5", but 0.1
    // becomes "0.10000000000000001". Infinities and NaN also take the second branch.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        out.precision(1);
        out << std::fixed << value;
    } else {
        out.precision(17);
        out << value;
    }
    return out.str();
}

}  // namespace merge_fields

namespace {

using merge_fields::number;
using merge_fields::realText;
using merge_fields::text;

// Only the literal true counts; a number 1 does not, which is the difference from isTrueOrOne.
bool isTrue(const nlohmann::json& item, const char* name) {
    auto it = item.find(name);
    return it != item.end() && it->is_boolean() && it->get<bool>();
}

bool isTrueOrOne(const nlohmann::json& item, const char* name) {
    auto it = item.find(name);
    if (it == item.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    // 1 and 1.0 both count as true, while 2 and the text "true" do not.
    return it->is_number() && it->get<double>() == 1;
}

// Parameters and headers: enabled by "active" true or "isEnabled" true/1.
bool itemEnabled(const nlohmann::json& item) {
    // One positive flag is enough, so "active" false with "isEnabled" 1 is enabled. With neither
    // flag the item is disabled, the opposite of a variable.
    return isTrue(item, "active") || isTrueOrOne(item, "isEnabled");
}

// Variables: enabled unless a flag says otherwise.
bool variableEnabled(const nlohmann::json& item) {
    // The test is for the key and not its value, so {"enabled": null} counts as having a flag and
    // comes out disabled.
    if (!item.contains("enabled") && !item.contains("isEnabled")) return true;
    return isTrue(item, "enabled") || isTrueOrOne(item, "isEnabled");
}

// The result depends on the order of the calls, so that swapping the contents of key and value
// normally gives another hash.
std::size_t combine(std::size_t seed, std::size_t h) {
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

const char* boolText(bool b) {
    return b ? "true" : "false";
}

}  // namespace

// Inside each initialiser's parentheses the name means the parameter, not the field of the same
// name, so the arguments are moved into the fields.
HeaderMergeSnapshot::HeaderMergeSnapshot(std::string id, std::string key, std::string value, bool isEnabled,
                                         bool isSecret, double order)
    : id(std::move(id)),
      key(std::move(key)),
      value(std::move(value)),
      isEnabled(isEnabled),
      isSecret(isSecret),
      order(order) {}

HeaderMergeSnapshot HeaderMergeSnapshot::fromMap(const nlohmann::json& item) {
    return {
        text(item, "id"),     text(item, "key"), text(item, "value"), itemEnabled(item), isTrueOrOne(item, "isSecret"),
        number(item, "order")};
}

// An item without an id is identified by its key; an item with neither gives an empty merge key.
std::string HeaderMergeSnapshot::mergeKey() const {
    return id.empty() ? key : id;
}

// Two headers with different ids but the same content are equal. Order takes part, so moving a
// header counts as a change.
bool HeaderMergeSnapshot::operator==(const HeaderMergeSnapshot& o) const {
    return key == o.key && value == o.value && isEnabled == o.isEnabled && isSecret == o.isSecret && order == o.order;
}

// The id must stay out of the hash: equal headers may differ in id, and equal objects need equal
// hashes.
std::size_t HeaderMergeSnapshot::hashCode() const {
    std::size_t h = std::hash<std::string>{}(key);
    h = combine(h, std::hash<std::string>{}(value));
    h = combine(h, std::hash<bool>{}(isEnabled));
    h = combine(h, std::hash<bool>{}(isSecret));
    return combine(h, std::hash<double>{}(order));
}

// Shows the id as well, so two snapshots that compare equal can print differently.
std::string HeaderMergeSnapshot::toString() const {
    return "HeaderMergeSnapshot(id: " + id + ", key: " + key + ", value: " + value +
           ", isEnabled: " + boolText(isEnabled) + ", isSecret: " + boolText(isSecret) + ", order: " + realText(order) +
           ")";
}

ParameterMergeSnapshot::ParameterMergeSnapshot(std::string id, std::string key, std::string value, bool isEnabled,
                                               double order)
    : id(std::move(id)), key(std::move(key)), value(std::move(value)), isEnabled(isEnabled), order(order) {}

// Parameters have no secret flag, so an "isSecret" member in the item is not read.
ParameterMergeSnapshot ParameterMergeSnapshot::fromMap(const nlohmann::json& item) {
    return {text(item, "id"), text(item, "key"), text(item, "value"), itemEnabled(item), number(item, "order")};
}

std::string ParameterMergeSnapshot::mergeKey() const {
    return id.empty() ? key : id;
}

// As with headers the id is ignored; the order is compared as an exact double.
bool ParameterMergeSnapshot::operator==(const ParameterMergeSnapshot& o) const {
    return key == o.key && value == o.value && isEnabled == o.isEnabled && order == o.order;
}

std::size_t ParameterMergeSnapshot::hashCode() const {
    std::size_t h = std::hash<std::string>{}(key);
    h = combine(h, std::hash<std::string>{}(value));
    h = combine(h, std::hash<bool>{}(isEnabled));
    return combine(h, std::hash<double>{}(order));
}

std::string ParameterMergeSnapshot::toString() const {
    return "ParameterMergeSnapshot(id: " + id + ", key: " + key + ", value: " + value +
           ", isEnabled: " + boolText(isEnabled) + ", order: " + realText(order) + ")";
}

// There is no value field, so the value of a variable has to be taken from the JSON item itself.
VariableMergeSnapshot::VariableMergeSnapshot(std::string id, std::string key, bool isEnabled, double order)
    : id(std::move(id)), key(std::move(key)), isEnabled(isEnabled), order(order) {}

// "value" is not read here, so a variable whose value is not a text does not throw, unlike a
// header or parameter.
VariableMergeSnapshot VariableMergeSnapshot::fromMap(const nlohmann::json& item) {
    return {text(item, "id"), text(item, "key"), variableEnabled(item), number(item, "order")};
}

std::string VariableMergeSnapshot::mergeKey() const {
    return id.empty() ? key : id;
}

// Two variables that differ only in value are equal, so a change of value alone is not seen by
// this comparison.
bool VariableMergeSnapshot::operator==(const VariableMergeSnapshot& o) const {
    return key == o.key && isEnabled == o.isEnabled && order == o.order;
}

// Key, enabled flag and order are hashed, matching the equality above.
std::size_t VariableMergeSnapshot::hashCode() const {
    std::size_t h = std::hash<std::string>{}(key);
    h = combine(h, std::hash<bool>{}(isEnabled));
    return combine(h, std::hash<double>{}(order));
}

std::string VariableMergeSnapshot::toString() const {
    return "VariableMergeSnapshot(id: " + id + ", key: " + key + ", isEnabled: " + boolText(isEnabled) +
           ", order: " + realText(order) + ")";
}

}  // namespace tolvo
