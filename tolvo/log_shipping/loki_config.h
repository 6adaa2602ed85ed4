#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/logging/log_level.h"

namespace tolvo {

// Configuration of the log shipper. The start-up URL, user name and password
// are build settings; `reconfigure` later swaps in the backend's credentials.
struct LokiConfig {
    std::string lokiUrl;
    std::string lokiUsername;
    std::string lokiPassword;
    std::string environment;
    std::string version;
    std::string buildNumber;
    std::string app = "apilumo";
    std::string serviceName = "tolvo-windows";
    LogLevel minLevel = LogLevel::info;
    int batchSize = 100;
    std::chrono::milliseconds flushInterval = std::chrono::seconds(20);
    int maxLineLength = 5000;  // kept for the configuration's shape; nothing reads it
    std::vector<std::string> sensitiveHeaders = {"Authorization", "Cookie", "Set-Cookie", "X-API-Key", "X-Auth-Token"};
    int maxQueuedFiles = 500;
    int queueRetentionDays = 7;
    int maxBatchesPerCycle = 5;
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
    bool enabled = true;  // kept for the configuration's shape; nothing reads it

    static LokiConfig production(std::string version, std::string buildNumber);
    static LokiConfig development(std::string version, std::string buildNumber);

    // URL and credentials replaced; version, build, environment and level kept.
    LokiConfig copyWithCredentials(std::string url, std::string password, std::string username) const;

    // The host part of `lokiUrl` (empty when it has none).
    std::string host() const;
    // False while the URL names no monitoring host the build may contact (none, or a reserved
    // ".invalid" name): then no line is kept, queued or sent.
    bool namesMonitoringHost() const;
};

// The host part of a URL ("https://h:3100/x" gives "h").
std::string hostOfUrl(const std::string& url);

}  // namespace tolvo
