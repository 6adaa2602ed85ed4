/*
 * Builds each log line whole and passes it on under one mutex, so lines from several threads do
 * not mix. The public functions differ in prefix, and debug() first checks an atomic flag that
 * needs no lock. Output goes to the custom sink when one is set, else to standard error.
 */
#include "log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace tolvo::bridge::log {
namespace {

std::atomic<bool> verboseFlag{false};
std::mutex sinkMutex;
std::function<void(std::string_view)> customSink;

void writeToStandardError(std::string_view line) {
    // write() may take only part of the line, so the loop goes on with the rest.
    while (!line.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        line.remove_prefix(static_cast<size_t>(n));
    }
}

void emit(std::string_view prefix, std::string_view text) {
    std::string line;
    line.reserve(prefix.size() + text.size() + 1);
    line.append(prefix).append(text).push_back('\n');
    // Held while the sink runs, so a sink must not log: this mutex is not recursive. setSink()
    // likewise waits for a running call to end.
    std::lock_guard lock(sinkMutex);
    if (customSink)
        customSink(line);
    else
        writeToStandardError(line);
}

}  // namespace

void setVerbose(bool on) {
    verboseFlag = on;
}
bool verbose() {
    return verboseFlag;
}

void setSink(std::function<void(std::string_view line)> sink) {
    std::lock_guard lock(sinkMutex);
    customSink = std::move(sink);
}

void info(std::string_view text) {
    emit("[tolvo-bridge] ", text);
}
void error(std::string_view text) {
    emit("[tolvo-bridge] ERROR: ", text);
}
void debug(std::string_view text) {
    if (verboseFlag) emit("[tolvo-bridge] DEBUG: ", text);
}

std::string cut(std::string_view message) {
    constexpr size_t kQuoteLimit = 200;
    if (message.size() <= kQuoteLimit) return std::string(message);
    return std::string(message.substr(0, kQuoteLimit)) + "...";
}

std::string shortId(std::string_view id) {
    return std::string(id.substr(0, 8));
}

}  // namespace tolvo::bridge::log
