#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace tolvo {

// Real numbers in their total order: -0.0 before 0.0, NaN after every number.
inline bool totalOrderLess(double a, double b) {
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan) return !aNan && bNan;
    if (a == b) return std::signbit(a) && !std::signbit(b);
    return a < b;
}

// What the sibling orders of the tree compare.
struct SiblingKey {
    std::string_view type;  // "collection", "folder", "request" or another text
    double sortOrder = 0;
    std::int64_t createdAt = 0;  // seconds
};

// The order of siblings in the full and the search tree: two collections by creation, a folder
// before a request, anything else by position.
inline bool treeOrderLess(const SiblingKey& a, const SiblingKey& b) {
    if (a.type == "collection" && b.type == "collection") return a.createdAt < b.createdAt;
    if (a.type == "folder" && b.type == "request") return true;
    if (a.type == "request" && b.type == "folder") return false;
    return totalOrderLess(a.sortOrder, b.sortOrder);
}

// The order of children in a node's subtree: a folder before a request, else by position.
inline bool subtreeOrderLess(const SiblingKey& a, const SiblingKey& b) {
    if (a.type == "folder" && b.type == "request") return true;
    if (a.type == "request" && b.type == "folder") return false;
    return totalOrderLess(a.sortOrder, b.sortOrder);
}

}  // namespace tolvo
