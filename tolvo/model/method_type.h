#pragma once

#include <array>
#include <string_view>

namespace tolvo {

// The HTTP methods the application offers, in menu order, with the stored
// method text and a short label for narrow badges.
struct MethodTypeEnum {
    std::string_view name{};
    std::string_view value{};
    std::string_view shortName{};

    static const std::array<MethodTypeEnum, 7>& values();
    // The short label of the method whose value equals `method` exactly; "GET" otherwise.
    static std::string_view getShortNameByValue(std::string_view method);
    // One of the seven methods, spelt exactly as stored (upper case): what a pasted or imported
    // cURL command and a generated one may use.
    static bool isKnown(std::string_view method);
};

}  // namespace tolvo
