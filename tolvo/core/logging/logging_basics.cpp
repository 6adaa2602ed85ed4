/*
 * Maps log levels to names and back, and holds two process-wide slots, the log destination and the
 * console diagnostic handler, each behind a mutex of its own. Readers copy a slot under its lock
 * and use the copy after the lock is released, so replacing a slot does not disturb a call in
 * progress.
 */
#include <QDebug>
#include <mutex>

#include "core/logging/console_diagnostics.h"
#include "core/logging/log_destination.h"
#include "core/logging/log_level.h"

namespace tolvo {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::warn:
            return "warn";
        case LogLevel::error:
            return "error";
    }
    // Reached only by a value outside the enumerators, such as a cast of 7.
    return "info";
}

// The match is exact and case-sensitive: "warn" gives LogLevel::warn, while "WARN" and "warning"
// give nullopt.
std::optional<LogLevel> logLevelFromName(std::string_view name) {
    for (auto level : {LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::error}) {
        if (logLevelName(level) == name) return level;
    }
    return std::nullopt;
}

namespace {

std::mutex& destinationMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<LogDestination>& destinationSlot() {
    static std::shared_ptr<LogDestination> sink;
    return sink;
}

std::mutex& diagnosticMutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& diagnosticHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

}  // namespace

void setLogDestination(std::shared_ptr<LogDestination> sink) {
    std::lock_guard lock(destinationMutex());
    destinationSlot() = std::move(sink);
}

std::shared_ptr<LogDestination> currentLogDestination() {
    std::lock_guard lock(destinationMutex());
    return destinationSlot();
}

void consoleDiagnostic(const std::string& text) {
    // The handler runs outside the lock, because std::mutex is not recursive and a handler that
    // calls back into these functions would block itself.
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(diagnosticMutex());
        handler = diagnosticHandler();
    }
    if (handler) {
        handler(text);
    } else {
        qDebug().noquote() << QString::fromStdString(text);
    }
}

void setConsoleDiagnosticHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(diagnosticMutex());
    diagnosticHandler() = std::move(handler);
}

}  // namespace tolvo
