/*
 * Writes log entries to a stream and, independently, to a remote sink, each with its own
 * threshold. setupLogger turns the debug flag and the environment into settings, and log merges
 * the fixed fields with an entry's own before it serves both targets. Output that is not wanted
 * goes to one shared discarding stream, which the constructor recognises by its address so that no
 * line is built for it.
 */
#include "internal/logger/logger.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <streambuf>

namespace tolvo::cli::logger {
namespace {

// Both overrides report success, so a stream on this buffer never enters a failed state.
class DiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Every call returns the same object, which the constructor's address comparison depends on. The
// buffer is declared first so that it outlives the stream using it.
std::ostream& discardStream() {
    static DiscardBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

std::string localTimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // The reentrant form is needed because buildLine runs outside the logger's lock, possibly on
    // several threads at once.
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

std::string processEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

// linesDiscarded_ reads settings_.writer, so settings_ has to stay declared before it in the
// class. A null writer is replaced only afterwards.
Logger::Logger(LoggerSettings settings)
    : settings_(std::move(settings)), linesDiscarded_(settings_.writer == &discardStream()) {
    if (!settings_.writer) settings_.writer = &std::cerr;
}

bool Logger::wants(Level level) const {
    return (!linesDiscarded_ && level <= settings_.level) || (settings_.remoteWriter && level <= settings_.remoteLevel);
}

// The remote sink is served first and outside the lock. The line is also built before locking, so
// mu_ covers just the write and flush that keep lines from mixing.
void Logger::log(Level level, std::string_view message, const Fields& fields) {
    if (!wants(level)) return;
    Fields all = settings_.fields;
    all.insert(all.end(), fields.begin(), fields.end());
    if (settings_.remoteWriter && level <= settings_.remoteLevel) settings_.remoteWriter->Push(level, message, all);
    if (linesDiscarded_ || level > settings_.level) return;
    const std::string line = buildLine(level, message, all);
    std::lock_guard lock(mu_);
    settings_.writer->write(line.data(), static_cast<std::streamsize>(line.size()));
    settings_.writer->flush();
}

std::string Logger::buildLine(Level level, std::string_view message, const Fields& fields) const {
    std::string line;
    if (!settings_.noColor) line += levelColor(level);
    line += "[";
    line += levelString(level);
    line += "] ";
    if (!settings_.noColor) line += "\033[0m";
    line += localTimeOfDay();
    line += ' ';
    line += message;
    if (!fields.empty()) {
        line += " |";
        for (const auto& f : fields) line += " " + f.key + "=" + f.text();
    }
    line += '\n';
    return line;
}

void Logger::Close() {
    if (settings_.remoteWriter) (void)settings_.remoteWriter->Close();
}

std::shared_ptr<Logger> New(LoggerSettings settings) {
    return std::make_shared<Logger>(std::move(settings));
}

std::shared_ptr<Logger> Nop() {
    LoggerSettings s;
    // The threshold -1 lies below kError, which is 0, so wants is false for each of the four
    // levels.
    s.level = -1;
    s.writer = &discardStream();
    s.remoteLevel = -1;
    return New(std::move(s));
}

std::shared_ptr<Logger> setupLogger(std::string_view debugFlag, std::string_view version, std::ostream& err,
                                    const EnvLookup& env, bool colour) {
    const EnvLookup lookup = env ? env : EnvLookup(processEnv);
    const std::string url = lookup("TOLVO_LOKI_URL");
    LoggerSettings s;
    s.noColor = !colour;
    if (!url.empty())
        s.remoteWriter = NewLokiWriter(url, lookup("TOLVO_LOKI_AUTH"), lookup("TOLVO_LOKI_TENANT"),
                                       {{"app", "tolvo-cli"}, {"version", std::string(version)}});
    struct Thresholds {
        std::string_view flag;
        Level line;
        Level remote;
    };
    // The columns are the flag, the line threshold and the remote threshold. With "console", a
    // debug entry (3) reaches the stream but not the remote sink, whose limit is 1.
    static constexpr Thresholds kTable[] = {{"error", 0, 0},  {"warning", 1, 1}, {"info", 2, 2},
                                            {"remote", 2, 2}, {"debug", 3, 3},   {"console", 3, 1}};
    for (const auto& t : kTable) {
        if (t.flag != debugFlag) continue;
        // Only a warning: the logger is still made and writes its lines to err.
        if (debugFlag == "remote" && url.empty())
            err << "Warning: --debug remote requires TOLVO_LOKI_URL environment variable\n";
        s.level = t.line;
        s.remoteLevel = t.remote;
        s.writer = &err;
        s.fields = {String("version", std::string(version))};
        return New(std::move(s));
    }
    // Reached with an empty or unknown flag. No lines are shown, but errors and warnings still go
    // to the remote sink when its URL is set.
    s.level = kInfo;
    s.remoteLevel = kWarn;
    s.writer = &discardStream();
    return New(std::move(s));
}

}  // namespace tolvo::cli::logger
