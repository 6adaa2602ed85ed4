#pragma once

#include "common/json/ordered_json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::cookie_log {

// One line of the cookie jar's log (category "network", component "Cookie").
struct Line {
    std::string level;  // "debug", "info", "warning", "error"
    std::string message;
    std::string function;
    std::string error;
    tolvo::common::OrderedJson metadata = tolvo::common::OrderedJson::object();
};

// Every line goes to the logging facade (category "network", component "Cookie") and, when one
// is installed, to this extra sink, which tests use to read the lines.
void setSink(std::function<void(const Line&)> sink);

void operationError(std::string_view error, std::string_view operation);
void parseError(std::string_view detail, std::string_view error = {});
void matchingError(std::string_view error, std::string_view operation);
void validationError(std::string_view error);
void enabledStatusChanged(std::int64_t cookieId, bool enabled);
void fetch(std::optional<std::int64_t> workspaceId, std::optional<std::size_t> count = std::nullopt);
void importCompleted(std::size_t count, std::string_view source);
void statisticsError(std::string_view error);
void maintenanceStarted(std::string_view task);
void maintenanceCompleted(std::string_view task, const nlohmann::json& results = nlohmann::json::object());
void healthCheck(const nlohmann::json& metadata);
void expiredRemoved(std::size_t count);
void blocEvent(std::string_view eventName, const nlohmann::json& metadata);
void blocError(std::string_view error, std::string_view eventName, std::string_view stackTrace = {});

}  // namespace tolvo::cookie_log
