#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "internal/logger/fields.h"
#include "internal/logger/loki_writer.h"

namespace tolvo::cli::logger {

struct LoggerSettings {
    Level level = kInfo;             // threshold for standard-error lines
    std::ostream* writer = nullptr;  // nullptr: standard error
    std::shared_ptr<LokiWriter> remoteWriter;
    Level remoteLevel = kWarn;  // threshold for the remote sink
    bool noColor = false;
    Fields fields;  // put in front of every entry's own fields
};

// The levelled logger: a coloured line on its stream and, independently, the
// remote sink. Safe to use from several threads.
class Logger {
public:
    explicit Logger(LoggerSettings settings);

    void log(Level level, std::string_view message, const Fields& fields = {});
    void Error(std::string_view message, const Fields& fields = {}) { log(kError, message, fields); }
    void Warn(std::string_view message, const Fields& fields = {}) { log(kWarn, message, fields); }
    void Info(std::string_view message, const Fields& fields = {}) { log(kInfo, message, fields); }
    void Debug(std::string_view message, const Fields& fields = {}) { log(kDebug, message, fields); }

    // Whether an entry of this level is written anywhere: a caller on a hot path asks before it
    // makes the entry's fields.
    bool wants(Level level) const;

    // Sends what the remote sink still holds.
    void Close();

    LokiWriter* remoteWriter() const { return settings_.remoteWriter.get(); }
    Level level() const { return settings_.level; }
    Level remoteLevel() const { return settings_.remoteLevel; }

private:
    std::string buildLine(Level level, std::string_view message, const Fields& fields) const;

    LoggerSettings settings_;
    bool linesDiscarded_ = false;  // the line writer is the discarding stream
    std::mutex mu_;
};

std::shared_ptr<Logger> New(LoggerSettings settings);
// Logs nothing anywhere.
std::shared_ptr<Logger> Nop();

using EnvLookup = std::function<std::string(const char* name)>;

// The command layer's logger from the --debug flag value (possibly empty) and
// TOLVO_LOKI_URL / TOLVO_LOKI_AUTH / TOLVO_LOKI_TENANT. Never fails.
// Its lines carry colours only when `colour` is set.
std::shared_ptr<Logger> setupLogger(std::string_view debugFlag, std::string_view version, std::ostream& err,
                                    const EnvLookup& env = {}, bool colour = true);

}  // namespace tolvo::cli::logger
