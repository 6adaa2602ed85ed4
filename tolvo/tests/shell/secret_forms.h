#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "common/text/base64.h"
#include "common/text/hex.h"
#include "common/text/percent.h"

namespace tolvo::testing {

// Every text `value` takes where something sends, echoes or encodes it.
inline std::vector<std::pair<std::string, std::string>> formsOf(const std::string& value) {
    std::vector<std::pair<std::string, std::string>> forms = {
        {"in clear", value},
        {"URL-encoded", common::percentEncode(value)},
        {"JSON-escaped", nlohmann::json(value).dump().substr(1, nlohmann::json(value).dump().size() - 2)},
        {"hex", common::hexLower(value)},
        {"HEX", common::hexUpper(value)},
    };
    // Inside longer encoded bytes the value starts at one of three offsets; the characters its
    // bytes alone decide are the same whatever comes before and after.
    for (std::size_t offset = 0; offset < 3; ++offset) {
        const auto first = (offset * 8 + 5) / 6;
        const auto end = (offset + value.size()) * 8 / 6;
        const auto shifted = std::string(offset, 'x') + value;
        forms.emplace_back("base64 at offset " + std::to_string(offset),
                           common::base64Encode(shifted).substr(first, end - first));
        forms.emplace_back("base64url at offset " + std::to_string(offset),
                           common::base64UrlEncode(shifted).substr(first, end - first));
    }
    return forms;
}

}  // namespace tolvo::testing
