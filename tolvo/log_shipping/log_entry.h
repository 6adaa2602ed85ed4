#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/json/ordered_json.h"
#include "core/error.h"
#include "log_shipping/text_map.h"

namespace tolvo {

// One prepared line of the shipper.
struct LogEntry {
    std::chrono::system_clock::time_point timestamp;
    TextMap labels;
    std::string message;
    std::optional<TextMap> structuredMetadata;

    // Whole milliseconds since the epoch times 1,000,000, in decimal.
    std::string timestampNs() const;

    tolvo::common::OrderedJson toJson() const;
    static Result<LogEntry> fromJson(const tolvo::common::OrderedJson& json);

    bool operator==(const LogEntry&) const = default;
};

}  // namespace tolvo
