#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/json/ordered_json.h"
#include "core/logging/log_level.h"

namespace tolvo {

// Metadata of a log call: a JSON object whose keys keep their insertion order.
using LogMetadata = tolvo::common::OrderedJson;

// Where the logging facade hands its calls: the log shipper in the
// application, a recording sink in tests. `log` returns at once and never throws.
class LogDestination {
public:
    virtual ~LogDestination() = default;
    virtual bool isReady() const = 0;
    virtual void log(const std::string& category, const std::string& component, const std::string& function,
                     LogLevel level, const std::string& message, std::optional<LogMetadata> metadata) = 0;
};

// The process-wide sink of the facade (none until the shipper is ready).
void setLogDestination(std::shared_ptr<LogDestination> sink);
std::shared_ptr<LogDestination> currentLogDestination();

}  // namespace tolvo
