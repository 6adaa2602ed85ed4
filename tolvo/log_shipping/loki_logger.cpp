#include "log_shipping/loki_logger.h"

#include <mutex>
#include <stdexcept>

#include "core/event_loop.h"
#include "core/logging/console_diagnostics.h"
#include "core/required.h"
#include "core/settings_preferences_store.h"
#include "core/this_platform.h"
#include "log_shipping/device_identifier.h"
#include "log_shipping/log_formatter.h"
#include "log_shipping/logging_context.h"

namespace tolvo {

namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<LokiLogger>& registry() {
    static std::shared_ptr<LokiLogger> logger;
    return logger;
}

ShipperServices withDefaults(ShipperServices s) {
    required(s.clock, "LokiLogger: clock");
    required(s.timers, "LokiLogger: timers");
    required(s.preferences, "LokiLogger: preferences");
    required(s.platform, "LokiLogger: platform information");
    if (!s.queueDirectory || s.queueDirectory->empty())
        throw std::invalid_argument("LokiLogger: the queue directory is required");
    if (!s.makeHttpClient) s.makeHttpClient = [] { return std::make_shared<CurlLogHttpClient>(); };
    if (!s.resolver) s.resolver = logs::NetworkChecker::systemResolver();
    return s;
}

}  // namespace

LokiLogger::LokiLogger(LokiConfig config, ShipperServices services)
    : config_(std::move(config)), services_(withDefaults(std::move(services))) {}

Result<void> LokiLogger::initialize(LokiConfig config, ShipperServices services) {
    std::shared_ptr<LokiLogger> logger;
    {
        std::lock_guard lock(registryMutex());
        if (registry() && registry()->initialized_) {
            consoleDiagnostic("LokiLogger: Already initialized, skipping");
            return {};
        }
        logger = std::make_shared<LokiLogger>(std::move(config), std::move(services));
        registry() = logger;
    }
    setLogDestination(logger);  // calls made while starting find it not ready and are dropped
    return logger->start();
}

Result<void> LokiLogger::start() {
    try {
        const std::string deviceId = DeviceIdentifier::getDeviceId(*services_.preferences, *services_.platform);
        std::string version = config_.version;
        std::string build = config_.buildNumber;
        if (version.empty() || build.empty()) {
            if (auto package = services_.platform->packageInfo()) {
                version = package->version;
                build = package->buildNumber;
            } else {
                consoleDiagnostic("LokiLogger: Failed to get package info: " + package.error().message);
                version = "0.0.0";
                build = "0";
            }
        }
        LoggingContext::setPlatformInfo(services_.platform);
        LoggingContext::initialize(version, build, deviceId);
        logQueue_ = std::make_shared<FileBasedLogQueue>(*services_.queueDirectory, *services_.clock,
                                                        config_.maxQueuedFiles, config_.queueRetentionDays);
        if (config_.namesMonitoringHost()) {
            startShipping();
            logQueue_->cleanup();
        } else {
            consoleDiagnostic("LokiLogger: No monitoring host is configured; log lines are not shipped");
        }
        initialized_ = true;
        consoleDiagnostic("LokiLogger: Initialized successfully");
        return {};
    } catch (const std::exception& e) {
        return fail("log_shipper", e.what());
    }
}

void LokiLogger::startShipping() {
    client_ = makeClient();
    batchManager_ = makeBatchManager();
    retryService_ = makeRetryService();
    retryService_->start();
}

void LokiLogger::stopShipping() {
    if (retryService_) retryService_->dispose();
    if (client_) client_->dispose();
    if (batchManager_) batchManager_->dispose();
    retryService_.reset();
    client_.reset();
    batchManager_.reset();
}

std::shared_ptr<LokiClient> LokiLogger::makeClient() const {
    return std::make_shared<LokiClient>(config_, services_.makeHttpClient(), *services_.timers);
}

std::shared_ptr<BackgroundRetryService> LokiLogger::makeRetryService() const {
    return BackgroundRetryService::create(config_, logQueue_, client_, config_.host(), *services_.clock,
                                          *services_.timers, services_.resolver);
}

std::unique_ptr<BatchManager> LokiLogger::makeBatchManager() {
    std::weak_ptr<LokiLogger> weak = weak_from_this();
    return std::make_unique<BatchManager>(
        config_,
        [weak](std::vector<LogEntry> entries) {
            if (auto self = weak.lock()) return self->handleBatchFlush(std::move(entries));
            return makeReadyFuture(false);
        },
        *services_.timers);
}

LokiLogger& LokiLogger::instance() {
    std::lock_guard lock(registryMutex());
    if (!registry() || !registry()->initialized_)
        throw std::logic_error("LokiLogger not initialized. Call LokiLogger.initialize() first.");
    return *registry();
}

std::shared_ptr<LokiLogger> LokiLogger::current() {
    std::lock_guard lock(registryMutex());
    return registry();
}

void LokiLogger::shutDown() {
    std::shared_ptr<LokiLogger> old;
    {
        std::lock_guard lock(registryMutex());
        old = std::move(registry());
    }
    if (old) {
        if (old->retryService_) old->retryService_->dispose();
        if (old->batchManager_) old->batchManager_->dispose();
        if (old->client_) old->client_->dispose();
        // A line a worker posted before keeps the logger alive: it finds it stopped.
        old->initialized_ = false;
    }
    setLogDestination(nullptr);
    LoggingContext::clear();
}

void LokiLogger::log(const std::string& category, const std::string& component, const std::string& function,
                     LogLevel level, const std::string& message, std::optional<LogMetadata> metadata) {
    if (onEventLoopThread()) {
        logEntry(category, component, function, level, message, metadata);
        return;
    }
    // Workers (database, scripts) log too; their lines join the batch on the event loop, in call order.
    auto self = shared_from_this();
    postToEventLoop([self, category, component, function, level, message, metadata] {
        self->logEntry(category, component, function, level, message, metadata);
    });
}

LogEntry LokiLogger::buildEntry(const std::string& category, const std::string& component, const std::string& function,
                                LogLevel level, const std::string& message,
                                const std::optional<LogMetadata>& additionalMetadata) const {
    const LoggingContext& context = LoggingContext::instance();
    LogMetadata metadata = context.toMetadata();
    if (additionalMetadata && additionalMetadata->is_object()) {
        for (const auto& [key, value] : additionalMetadata->items()) metadata[key] = value;
    }
    LogRedactor::redact(metadata, config_.sensitiveHeaders);
    const std::string levelName(logLevelName(level));
    LogEntry entry;
    entry.timestamp = services_.clock->now();
    entry.message = LogFormatter::formatLogMessage(component, metadata, function, levelName, message);
    entry.labels["app"] = config_.app;
    entry.labels["service_name"] = config_.serviceName;
    entry.labels["environment"] = config_.environment;
    entry.labels["platform"] = std::string(thisPlatformName());
    entry.labels["level"] = levelName;
    entry.labels["component"] = component;
    entry.labels["category"] = category;
    TextMap structured = context.toStructuredMetadata();
    if (!structured.empty()) entry.structuredMetadata = std::move(structured);
    return entry;
}

Future<void> LokiLogger::logEntry(const std::string& category, const std::string& component,
                                  const std::string& function, LogLevel level, const std::string& message,
                                  const std::optional<LogMetadata>& additionalMetadata) {
    if (!initialized_) {
        consoleDiagnostic("LokiLogger: Not initialized, skipping log");
        return makeReadyFuture();
    }
    if (!batchManager_) return makeReadyFuture();  // no monitoring host: nothing is kept
    if (logLevelRank(level) < logLevelRank(config_.minLevel)) return makeReadyFuture();
    try {
        return batchManager_->add(buildEntry(category, component, function, level, message, additionalMetadata));
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("LokiLogger: Failed to log message: ") + e.what());
        return makeReadyFuture();
    }
}

Future<bool> LokiLogger::handleBatchFlush(std::vector<LogEntry> entries) {
    if (!client_) return makeReadyFuture(false);
    auto queue = logQueue_;
    auto saveToDisk = [queue](const std::vector<LogEntry>& batch) {
        if (queue) queue->saveBatch(batch);
    };
    auto batch = std::make_shared<std::vector<LogEntry>>(std::move(entries));
    try {
        return client_->sendBatch(*batch).then([batch, saveToDisk](const SendResult& result) {
            const std::string message = result.message.value_or("");
            switch (result.outcome) {
                case SendOutcome::success:
                    return true;
                case SendOutcome::nonRetryable:
                    consoleDiagnostic("LokiLogger: Batch discarded (non-retryable): " + message);
                    return false;
                case SendOutcome::retryable:
                case SendOutcome::rateLimited:
                    consoleDiagnostic("LokiLogger: Batch send failed, persisting to disk: " + message);
                    saveToDisk(*batch);
                    return false;
            }
            return false;
        });
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("LokiLogger: Error sending batch: ") + e.what());
        saveToDisk(*batch);
        return makeReadyFuture(false);
    }
}

Future<void> LokiLogger::reconfigure(const std::string& url, const std::string& password, const std::string& username) {
    auto logger = current();
    if (!logger || !logger->initialized_) {
        consoleDiagnostic("LokiLogger: Cannot reconfigure - not initialized");
        return makeReadyFuture();
    }
    const LokiConfig& c = logger->config_;
    if (c.lokiUrl == url && c.lokiUsername == username && c.lokiPassword == password) return makeReadyFuture();
    return logger->swapCredentials(url, password, username);
}

Future<void> LokiLogger::swapCredentials(std::string url, std::string password, std::string username) {
    consoleDiagnostic("LokiLogger: Reconfiguring with new credentials");
    auto self = shared_from_this();
    Future<bool> flushed = makeReadyFuture(false);
    try {
        if (batchManager_) flushed = batchManager_->flush();
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("LokiLogger: Pre-reconfigure flush failed: ") + e.what());
        flushed = makeReadyFuture(false);
    }
    return flushed.then([self, url, password, username](bool) {
        self->stopShipping();
        self->config_ = self->config_.copyWithCredentials(url, password, username);
        if (!self->config_.namesMonitoringHost()) {
            consoleDiagnostic("LokiLogger: No monitoring host is configured; log lines are not shipped");
            return;
        }
        self->startShipping();
        consoleDiagnostic("LokiLogger: Reconfigured successfully for " + url);
    });
}

}  // namespace tolvo
