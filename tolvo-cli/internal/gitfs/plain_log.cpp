/*
 * Puts the current local time before a line and writes both to standard error in a single call.
 */
#include "internal/gitfs/plain_log.h"

#include <cstdio>
#include <ctime>

namespace tolvo::cli::gitfs {

void plainLog(const std::string& line) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

}  // namespace tolvo::cli::gitfs
