#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/clock.h"

namespace tolvo {

// How old locally stored organizations (300 s), workspaces (120 s) and
// environments (120 s) may be before they are refreshed from the backend.
struct StalenessConfig {
    // Throws std::invalid_argument("Invalid entity type: <type>") for any other text.
    static std::chrono::seconds getThreshold(const std::string& entityType);
    static bool isStale(const std::optional<Clock::TimePoint>& lastSync, std::chrono::seconds threshold,
                        const Clock& clock = Clock::system());
    static bool isEntityStale(const std::string& entityType, const std::optional<Clock::TimePoint>& lastSync,
                              const Clock& clock = Clock::system());
};

}  // namespace tolvo
