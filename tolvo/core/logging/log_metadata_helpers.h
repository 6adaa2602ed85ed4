#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/logging/log_destination.h"

namespace tolvo {

// Copies the entries of `from` into `into`; a key already there takes the new
// value and keeps its place.
inline void merge(LogMetadata& into, const LogMetadata& from) {
    if (!from.is_object()) return;
    for (const auto& [k, v] : from.items()) into[k] = v;
}

// "[1, 2]": the items' text forms between brackets, separated by ", ".
template <class T>
std::string listText(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        if constexpr (std::is_same_v<T, std::string>) {
            out += items[i];
        } else {
            out += std::to_string(items[i]);
        }
    }
    return out + "]";
}

}  // namespace tolvo
