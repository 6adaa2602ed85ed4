#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/logging/log_destination.h"
#include "core/platform_info.h"
#include "log_shipping/text_map.h"

namespace tolvo {

// Who and where the application is, added to every shipped line.
class LoggingContext {
public:
    LoggingContext(std::string deviceId, std::string appVersion, std::string buildNumber);

    // Makes a fresh context and sets it as the process-wide one.
    static void initialize(std::string appVersion, std::string buildNumber, std::string deviceId);
    // The process-wide context; throws std::logic_error before `initialize`.
    static LoggingContext& instance();
    static bool exists();
    // Forgets the process-wide context and the platform it was given: the caller may destroy
    // that platform after.
    static void clear();
    static void resetForTesting() { clear(); }

    // The platform that `toStructuredMetadata` reads once per context (the Linux platform
    // unless one is set before the first line). It is kept until `clear` or the next call.
    static void setPlatformInfo(const PlatformInfo* platform);

    void setUser(const std::string& userId);
    void clearUser();

    LogMetadata toMetadata() const;
    TextMap toStructuredMetadata() const;
    std::string toString() const;

    std::string deviceId() const;
    std::optional<std::string> userId() const;
    std::optional<std::string> workspaceId() const;

private:
    mutable std::mutex mutex_;
    std::string deviceId_;
    std::string appVersion_;
    std::string buildNumber_;
    std::optional<std::string> userId_;
    std::optional<std::string> orgId_;
    std::optional<std::string> workspaceId_;
    std::string contextType_ = "personal";
};

}  // namespace tolvo
