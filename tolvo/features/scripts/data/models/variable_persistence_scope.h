#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tolvo {

// Where a script asked a variable to be kept: the run only, the active environment, or a
// node (collection, folder, request) named by its id. Usable as a map key.
class VariablePersistenceScope {
public:
    enum class Kind { runtime, environment, collection, folder, request };

    static VariablePersistenceScope runtime() { return {Kind::runtime, 0}; }
    static VariablePersistenceScope environment() { return {Kind::environment, 0}; }
    static VariablePersistenceScope collection(std::int64_t id) { return {Kind::collection, id}; }
    static VariablePersistenceScope folder(std::int64_t id) { return {Kind::folder, id}; }
    static VariablePersistenceScope request(std::int64_t id) { return {Kind::request, id}; }

    Kind kind() const { return kind_; }
    // The node id; 0 for the two kinds without one.
    std::int64_t nodeId() const { return id_; }
    bool hasNodeId() const { return kind_ != Kind::runtime && kind_ != Kind::environment; }

    std::string_view displayName() const;
    // "VariablePersistenceScope.collection(7)", "VariablePersistenceScope.runtime".
    std::string toString() const;
    std::size_t hash() const;

    bool operator==(const VariablePersistenceScope&) const = default;
    auto operator<=>(const VariablePersistenceScope&) const = default;

private:
    VariablePersistenceScope(Kind kind, std::int64_t id) : kind_(kind), id_(id) {}
    Kind kind_;
    std::int64_t id_;
};

}  // namespace tolvo

template <>
struct std::hash<tolvo::VariablePersistenceScope> {
    std::size_t operator()(const tolvo::VariablePersistenceScope& s) const { return s.hash(); }
};
