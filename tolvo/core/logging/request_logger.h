#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {

// Network errors while a request is executed or its variables are resolved.
// Category "network", component "Request". Each method logs one event
// with a fixed message; none writes a secret.
class RequestLogger {
public:
    explicit RequestLogger(AppLogger logger = AppLogger::shared().scoped("network", "Request"))
        : logger_(std::move(logger)) {}

    static const RequestLogger& shared();

    void logNetworkError(const std::string& detail, const LogError& error) const;

private:
    AppLogger logger_;
};

}  // namespace tolvo
