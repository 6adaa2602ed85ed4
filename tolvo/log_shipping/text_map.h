#pragma once

#include "common/json/ordered_json.h"

#include <nlohmann/json.hpp>
#include <string>

namespace tolvo {

// An insertion-ordered map of texts (labels, structured metadata).
using TextMap = nlohmann::ordered_map<std::string, std::string>;

inline tolvo::common::OrderedJson textMapToJson(const TextMap& map) {
    tolvo::common::OrderedJson j = tolvo::common::OrderedJson::object();
    for (const auto& [k, v] : map) j[k] = v;
    return j;
}

}  // namespace tolvo
