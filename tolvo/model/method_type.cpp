#include "model/method_type.h"

namespace tolvo {

const std::array<MethodTypeEnum, 7>& MethodTypeEnum::values() {
    static constexpr std::array<MethodTypeEnum, 7> kValues{{
        {"put", "PUT", "PUT"},
        {"delete", "DELETE", "DEL"},
        {"get", "GET", "GET"},
        {"post", "POST", "POST"},
        {"patch", "PATCH", "PAT"},
        {"head", "HEAD", "HEAD"},
        {"option", "OPTIONS", "OPT"},
    }};
    return kValues;
}

std::string_view MethodTypeEnum::getShortNameByValue(std::string_view method) {
    for (const auto& entry : values())
        if (entry.value == method) return entry.shortName;
    return "GET";
}

bool MethodTypeEnum::isKnown(std::string_view method) {
    for (const auto& entry : values())
        if (entry.value == method) return true;
    return false;
}

}  // namespace tolvo
