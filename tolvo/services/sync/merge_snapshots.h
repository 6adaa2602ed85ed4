#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvo {

// Raised when a list item carries a field of the wrong JSON type; it ends the
// merge (the applier rolls its batch back).
struct MergeTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An item that takes part in a three-way list merge: items of the base, local
// and server lists are matched by their merge key.
class ThreeWayMergeable {
public:
    virtual ~ThreeWayMergeable() = default;
    virtual std::string mergeKey() const = 0;
};

// A request header as the merge compares it; the id never takes part in equality.
struct HeaderMergeSnapshot : ThreeWayMergeable {
    std::string id;
    std::string key;
    std::string value;
    bool isEnabled = false;
    bool isSecret = false;
    double order = 0;

    HeaderMergeSnapshot() = default;
    HeaderMergeSnapshot(std::string id, std::string key, std::string value, bool isEnabled, bool isSecret,
                        double order);
    static HeaderMergeSnapshot fromMap(const nlohmann::json& item);
    std::string mergeKey() const override;
    bool operator==(const HeaderMergeSnapshot& other) const;
    std::size_t hashCode() const;
    std::string toString() const;
};

struct ParameterMergeSnapshot : ThreeWayMergeable {
    std::string id;
    std::string key;
    std::string value;
    bool isEnabled = false;
    double order = 0;

    ParameterMergeSnapshot() = default;
    ParameterMergeSnapshot(std::string id, std::string key, std::string value, bool isEnabled, double order);
    static ParameterMergeSnapshot fromMap(const nlohmann::json& item);
    std::string mergeKey() const override;
    bool operator==(const ParameterMergeSnapshot& other) const;
    std::size_t hashCode() const;
    std::string toString() const;
};

// A variable without its value: values stay on the machine, so the merge never
// compares them.
struct VariableMergeSnapshot : ThreeWayMergeable {
    std::string id;
    std::string key;
    bool isEnabled = true;
    double order = 0;

    VariableMergeSnapshot() = default;
    VariableMergeSnapshot(std::string id, std::string key, bool isEnabled, double order);
    static VariableMergeSnapshot fromMap(const nlohmann::json& item);
    std::string mergeKey() const override;
    bool operator==(const VariableMergeSnapshot& other) const;
    std::size_t hashCode() const;
    std::string toString() const;
};

namespace merge_fields {
// The text under `name`: the empty text when absent or null; MergeTypeError otherwise.
std::string text(const nlohmann::json& item, const char* name);
// The number under `name` as a real: 0 when absent or null; MergeTypeError otherwise.
double number(const nlohmann::json& item, const char* name);
// A real in the form logs show it: "1.0", "2.5".
std::string realText(double value);
}  // namespace merge_fields

}  // namespace tolvo

template <>
struct std::hash<tolvo::HeaderMergeSnapshot> {
    std::size_t operator()(const tolvo::HeaderMergeSnapshot& s) const { return s.hashCode(); }
};
template <>
struct std::hash<tolvo::ParameterMergeSnapshot> {
    std::size_t operator()(const tolvo::ParameterMergeSnapshot& s) const { return s.hashCode(); }
};
template <>
struct std::hash<tolvo::VariableMergeSnapshot> {
    std::size_t operator()(const tolvo::VariableMergeSnapshot& s) const { return s.hashCode(); }
};
