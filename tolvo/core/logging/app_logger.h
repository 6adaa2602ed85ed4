#pragma once

#include <exception>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/logging/log_destination.h"

namespace tolvo {

// The text form of an error object given to `warning` or `error`.
struct LogError {
    std::string text;

    LogError(std::string t) : text(std::move(t)) {}
    LogError(const char* t) : text(t) {}
    LogError(const std::exception& e) : text(e.what()) {}
    LogError(const Error& e) : text(e.code.empty() ? e.message : e.code + ": " + e.message) {}
};

// Optional parts of a debug or info call.
struct LogArgs {
    std::optional<std::string> function = std::nullopt;
    std::optional<LogMetadata> metadata = std::nullopt;
};

// Optional parts of a warning or error call.
struct LogProblemArgs {
    std::optional<std::string> function = std::nullopt;
    std::optional<LogError> error = std::nullopt;
    std::optional<LogMetadata> metadata = std::nullopt;
};

// The logging facade. `shared()` has no category or component ("general",
// "App" on the line); `scoped` makes one that carries both. Calls return at
// once, never throw, and are dropped until the log sink is ready.
class AppLogger {
public:
    AppLogger() = default;
    AppLogger(std::optional<std::string> category, std::optional<std::string> component)
        : category_(std::move(category)), component_(std::move(component)) {}

    static const AppLogger& shared();
    AppLogger scoped(std::string category, std::string component) const { return AppLogger(category, component); }

    void debug(const std::string& message, LogArgs args = {}) const;
    void info(const std::string& message, LogArgs args = {}) const;
    void warning(const std::string& message, LogProblemArgs args = {}) const;
    void error(const std::string& message, LogProblemArgs args = {}) const;

    const std::optional<std::string>& category() const { return category_; }
    const std::optional<std::string>& component() const { return component_; }

private:
    void send(LogLevel level, const std::string& message, const std::optional<std::string>& function,
              std::optional<LogMetadata> metadata) const;
    static std::optional<LogMetadata> withError(const LogProblemArgs& args);

    std::optional<std::string> category_;
    std::optional<std::string> component_;
};

}  // namespace tolvo
