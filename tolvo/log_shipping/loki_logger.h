#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/error.h"
#include "core/future.h"
#include "core/logging/log_destination.h"
#include "core/platform_info.h"
#include "core/preferences_store.h"
#include "core/timer.h"
#include "log_shipping/background_retry_service.h"
#include "log_shipping/batch_manager.h"
#include "log_shipping/file_based_log_queue.h"
#include "log_shipping/log_http_client.h"
#include "log_shipping/loki_client.h"
#include "log_shipping/loki_config.h"
#include "log_shipping/network_checker.h"

namespace tolvo {

// What the shipper uses of the outside world. The clock, timers, preferences and platform
// come from the composition root; the rest default to the real ones.
struct ShipperServices {
    const Clock* clock = nullptr;                                    // required
    TimerFactory* timers = nullptr;                                  // required
    PreferencesStore* preferences = nullptr;                         // required
    const PlatformInfo* platform = nullptr;                          // required
    std::optional<std::filesystem::path> queueDirectory;             // required: where unsent batches wait
    std::function<std::shared_ptr<LogHttpClient>()> makeHttpClient;  // libcurl
    logs::NetworkChecker::Resolver resolver;                         // getaddrinfo
};

// The log shipper's entry: filters by level, formats and labels each call,
// and batches it towards the Loki endpoint; undelivered batches go to disk.
// One per process; it is also the logging facade's sink. While its configuration names no
// monitoring host (LokiConfig::namesMonitoringHost) it keeps, queues and sends nothing, and
// takes up shipping once `reconfigure` names one.
class LokiLogger : public LogDestination, public std::enable_shared_from_this<LokiLogger> {
public:
    // Builds and starts the process-wide logger. Errors leave it registered
    // but not initialised, so every log call is dropped.
    // Throws std::invalid_argument when a required service is missing.
    static Result<void> initialize(LokiConfig config, ShipperServices services);
    // The initialised logger; throws std::logic_error otherwise.
    static LokiLogger& instance();
    // The process-wide logger (initialised or not), or nullptr. Never throws.
    static std::shared_ptr<LokiLogger> current();
    static Future<void> reconfigure(const std::string& url, const std::string& password, const std::string& username);
    // Stops the process-wide logger and unregisters it: lines logged after (a worker's line
    // still on its way included) are dropped until the next `initialize`. Whoever lent it its
    // services calls this before they go; lines not yet sent are dropped, as at exit.
    static void shutDown();
    static void resetForTesting() { shutDown(); }

    // One line; never fails for its caller.
    Future<void> logEntry(const std::string& category, const std::string& component, const std::string& function,
                          LogLevel level, const std::string& message,
                          const std::optional<LogMetadata>& additionalMetadata = std::nullopt);

    // LogDestination
    bool isReady() const override { return initialized_ && batchManager_ != nullptr; }
    void log(const std::string& category, const std::string& component, const std::string& function, LogLevel level,
             const std::string& message, std::optional<LogMetadata> metadata) override;

    // The batch manager's flush callback.
    Future<bool> handleBatchFlush(std::vector<LogEntry> entries);

    const LokiConfig& config() const { return config_; }
    BatchManager* batchManager() const { return batchManager_.get(); }
    BackgroundRetryService* retryService() const { return retryService_.get(); }
    FileBasedLogQueue* logQueue() const { return logQueue_.get(); }

    LokiLogger(LokiConfig config, ShipperServices services);

private:
    Result<void> start();
    // The push client, batching and resending for the configured host; none while it names none.
    void startShipping();
    void stopShipping();
    std::shared_ptr<LokiClient> makeClient() const;
    std::shared_ptr<BackgroundRetryService> makeRetryService() const;
    std::unique_ptr<BatchManager> makeBatchManager();
    Future<void> swapCredentials(std::string url, std::string password, std::string username);
    LogEntry buildEntry(const std::string& category, const std::string& component, const std::string& function,
                        LogLevel level, const std::string& message,
                        const std::optional<LogMetadata>& additionalMetadata) const;

    LokiConfig config_;
    ShipperServices services_;
    std::shared_ptr<LokiClient> client_;
    std::unique_ptr<BatchManager> batchManager_;
    std::shared_ptr<FileBasedLogQueue> logQueue_;
    std::shared_ptr<BackgroundRetryService> retryService_;
    bool initialized_ = false;
};

}  // namespace tolvo
