#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {

// Events of fetching and handling the user's notifications.
// Category "ui", component "Notification". Each method logs one event
// with a fixed message; none writes a secret.
class NotificationLogger {
public:
    explicit NotificationLogger(AppLogger logger = AppLogger::shared().scoped("ui", "Notification"))
        : logger_(std::move(logger)) {}

    static const NotificationLogger& shared();

    void logFetchError(const std::string& operation, const LogError& error) const;
    void logOperationError(const std::string& operation, const LogError& error) const;
    void logWarning(const std::string& message, const std::string& function,
                    const std::optional<LogError>& error = std::nullopt) const;

private:
    AppLogger logger_;
};

}  // namespace tolvo
