#include "model/organization/cached_result.h"

#include <cstdio>
#include <ctime>

namespace tolvo {

std::string recordTimeText(TimePoint time) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(ms));
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto fraction = (ms.time_since_epoch() % std::chrono::seconds(1)).count();
    char text[96];  // room for any int in each field
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(fraction));
    return text;
}

}  // namespace tolvo
