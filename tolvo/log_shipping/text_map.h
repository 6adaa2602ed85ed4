#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tolvo {

// An insertion-ordered map of texts (labels, structured metadata).
using TextMap = nlohmann::ordered_map<std::string, std::string>;

inline nlohmann::ordered_json textMapToJson(const TextMap& map) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : map) j[k] = v;
    return j;
}

}  // namespace tolvo
