#include "model/number_text.h"

#include <cmath>
#include <cstdio>

#include "model/json_read.h"

namespace tolvo {

std::string formatReal(double value) {
    return Json(value).dump();
}

std::string formatOneDecimal(double value) {
    // Only values whose fourfold is an odd integer lie exactly halfway between
    // two one-decimal values; printf would round those to even.
    bool exactTie = std::fmod(std::fabs(value * 4), 2.0) == 1.0;
    if (exactTie) value = std::floor(value * 10 + 0.5) / 10;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

}  // namespace tolvo
