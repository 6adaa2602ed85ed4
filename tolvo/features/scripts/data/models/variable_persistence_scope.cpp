/*
 * Gives a scope its display name, its text form and its hash, looking words up by the numeric
 * value of its kind.
 */
#include "features/scripts/data/models/variable_persistence_scope.h"

namespace tolvo {
namespace {

// Both arrays are indexed by Kind, so their order must follow the enumeration.
constexpr std::string_view kWords[] = {"runtime", "environment", "collection", "folder", "request"};
constexpr std::string_view kDisplay[] = {"Runtime", "Environment", "Collection", "Folder", "Request"};

}  // namespace

std::string_view VariablePersistenceScope::displayName() const {
    return kDisplay[static_cast<int>(kind_)];
}

std::string VariablePersistenceScope::toString() const {
    std::string out = "VariablePersistenceScope." + std::string(kWords[static_cast<int>(kind_)]);
    if (hasNodeId()) out += "(" + std::to_string(id_) + ")";
    return out;
}

std::size_t VariablePersistenceScope::hash() const {
    const std::size_t word = std::hash<std::string_view>{}(kWords[static_cast<int>(kind_)]);
    // Kinds without a node id carry id 0, so the word alone identifies them.
    if (!hasNodeId()) return word;
    return word ^ (std::hash<std::int64_t>{}(id_) + 0x9e3779b97f4a7c15ULL + (word << 6) + (word >> 2));
}

}  // namespace tolvo
