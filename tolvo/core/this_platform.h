#pragma once

#include <string_view>

namespace tolvo {

// The operating system this build runs on, as log lines and their labels name it.
constexpr std::string_view thisPlatformName() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#else
    return "linux";
#endif
}

}  // namespace tolvo
