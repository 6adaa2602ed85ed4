#pragma once

#include <chrono>
#include <cstdlib>

namespace tolvo::testkit {

// How many times longer than written a test's waits on other threads and processes may take: 4
// in a build with AddressSanitizer (several times slower than a plain one, and more so with many
// tests at once), 1 otherwise; TOLVO_TEST_WAIT_SCALE (1 to 100) sets another. The event loop's
// waits (runEventLoopUntil, testing/event_loop_wait.h) take the same scale.
inline double waitScale() {
    static const double scale = [] {
#ifdef __SANITIZE_ADDRESS__
        double value = 4.0;
#else
        double value = 1.0;
#endif
        if (const char* text = std::getenv("TOLVO_TEST_WAIT_SCALE")) {
            const double given = std::strtod(text, nullptr);
            if (given >= 1.0 && given <= 100.0) value = given;
        }
        return value;
    }();
    return scale;
}

inline std::chrono::milliseconds scaled(std::chrono::milliseconds wait) {
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(wait.count() * waitScale()));
}

}  // namespace tolvo::testkit
