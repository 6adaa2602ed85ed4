/*
 * Builds one structured log line per cookie event and delivers it to the logging facade and then
 * to an optional sink. Each public event function fills a Line through make, adds its own metadata
 * and passes it to write, which does the delivery. The sink is process-wide state, and one mutex
 * guards both its replacement and its calls, so events may be logged from several threads.
 */
#include "core/cookies/cookie_log.h"

#include "common/json/ordered_json.h"
#include "core/logging/app_logger.h"

#include <mutex>

namespace tolvo::cookie_log {
namespace {

// The mutex and the sink live in function-local statics, built on first use, so logging works even
// during the start-up of other static objects.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

std::function<void(const Line&)>& sinkSlot() {
    static std::function<void(const Line&)> sink;
    return sink;
}

// Levels are compared as text, and whatever is not "debug", "info" or "warning" is logged as an
// error. Empty metadata and an empty error text are passed on as absent. The debug and info
// branches return before the error text is looked at, so it does not reach the facade at those
// levels.
void toFacade(const Line& line) {
    static const AppLogger logger = AppLogger::shared().scoped("network", "Cookie");
    std::optional<LogMetadata> metadata;
    if (!line.metadata.empty()) metadata = line.metadata;
    if (line.level == "debug") return logger.debug(line.message, {line.function, metadata});
    if (line.level == "info") return logger.info(line.message, {line.function, metadata});
    std::optional<LogError> error;
    if (!line.error.empty()) error = LogError(line.error);
    if (line.level == "warning") return logger.warning(line.message, {line.function, error, metadata});
    logger.error(line.message, {line.function, error, metadata});
}

void write(Line line) {
    toFacade(line);
    // The lock is taken after the facade call and held while the sink runs. Sink calls therefore
    // never overlap, but a sink must not log a cookie event or call setSink itself: the mutex is
    // not recursive.
    std::lock_guard lock(sinkMutex());
    if (sinkSlot()) sinkSlot()(line);
}

Line make(std::string level, std::string message, std::string_view function, std::string_view error = {}) {
    return Line{std::move(level), std::move(message), std::string(function), std::string(error),
                tolvo::common::OrderedJson::object()};
}

}  // namespace

// An empty function removes the sink. Since the lock is shared with write, a sink call in progress
// ends before the replacement, and the old sink gets no line afterwards.
void setSink(std::function<void(const Line&)> sink) {
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void operationError(std::string_view error, std::string_view operation) {
    auto l = make("error", "Cookie operation failed", "logOperationError", error);
    l.metadata["operation"] = operation;
    write(std::move(l));
}

void parseError(std::string_view detail, std::string_view error) {
    auto l = make("warning", "Cookie parse error", "logParseError", error);
    l.metadata["detail"] = detail;
    write(std::move(l));
}

void matchingError(std::string_view error, std::string_view operation) {
    // The caller's operation becomes the line's function name here, whereas operationError stores
    // it as metadata under a fixed function name.
    write(make("warning", "Cookie matching error", operation, error));
}

void validationError(std::string_view error) {
    write(make("warning", "Cookie validation error", "validateCookie", error));
}

void enabledStatusChanged(std::int64_t cookieId, bool enabled) {
    auto l = make("info", "Cookie enabled status changed", "logEnabledStatusChanged");
    l.metadata["cookieId"] = cookieId;
    l.metadata["enabled"] = enabled;
    write(std::move(l));
}

void fetch(std::optional<std::int64_t> workspaceId, std::optional<std::size_t> count) {
    auto l = make("info", "Cookie fetch", "fetchCookies");
    // An unknown value leaves its key out, so a reader can tell it from a count of 0.
    if (workspaceId) l.metadata["workspaceId"] = *workspaceId;
    if (count) l.metadata["count"] = *count;
    write(std::move(l));
}

void importCompleted(std::size_t count, std::string_view source) {
    auto l = make("info", "Cookie import completed", "logImportCompleted");
    l.metadata["count"] = count;
    l.metadata["source"] = source;
    write(std::move(l));
}

void statisticsError(std::string_view error) {
    write(make("warning", "Cookie statistics error", "getQuickStats", error));
}

void maintenanceStarted(std::string_view task) {
    auto l = make("debug", "Cookie maintenance started", "logMaintenanceStarted");
    l.metadata["task"] = task;
    write(std::move(l));
}

void maintenanceCompleted(std::string_view task, const nlohmann::json& results) {
    auto l = make("info", "Cookie maintenance completed", "logMaintenanceCompleted");
    l.metadata["task"] = task;
    // Results that are not an object are ignored. Their entries are copied after "task", so a
    // result with that same key replaces it.
    if (results.is_object())
        for (const auto& [k, v] : results.items()) l.metadata[k] = v;
    write(std::move(l));
}

void healthCheck(const nlohmann::json& metadata) {
    auto l = make("info", "Cookie health check", "logHealthCheck");
    // This is a default: a "status" in the caller's metadata overwrites it in the loop below.
    l.metadata["status"] = "warning";
    if (metadata.is_object())
        for (const auto& [k, v] : metadata.items()) l.metadata[k] = v;
    write(std::move(l));
}

void expiredRemoved(std::size_t count) {
    auto l = make("info", "Expired cookies removed", "logExpiredRemoved");
    l.metadata["count"] = count;
    write(std::move(l));
}

void blocEvent(std::string_view eventName, const nlohmann::json& metadata) {
    auto l = make("debug", "BLoC event", eventName);
    if (metadata.is_object())
        for (const auto& [k, v] : metadata.items()) l.metadata[k] = v;
    write(std::move(l));
}

void blocError(std::string_view error, std::string_view eventName, std::string_view stackTrace) {
    auto l = make("error", "BLoC operation failed", eventName, error);
    if (!stackTrace.empty()) l.metadata["stackTrace"] = stackTrace;
    write(std::move(l));
}

}  // namespace tolvo::cookie_log
