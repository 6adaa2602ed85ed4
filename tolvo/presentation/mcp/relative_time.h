#pragma once

#include <chrono>
#include <string>

namespace tolvo {

// How long ago something happened, in English: the short form for rows ("5m", "~1h", "3d")
// and the long form for details ("5 minutes ago"). A moment in the future reads as now.
struct RelativeTime {
    static std::string shortForm(std::chrono::milliseconds age);
    static std::string longForm(std::chrono::milliseconds age);
};

}  // namespace tolvo
