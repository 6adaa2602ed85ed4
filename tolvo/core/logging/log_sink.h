#pragma once

// The earlier name of the logging facade's seam, kept for code written
// against it. New code uses LogDestination (tolvo/utils has a LogSink alias
// of its own, and the two must not meet in one file).
#include "core/logging/log_destination.h"

namespace tolvo {

using LogSink = LogDestination;

inline void setLogSink(std::shared_ptr<LogDestination> destination) {
    setLogDestination(std::move(destination));
}

}  // namespace tolvo
