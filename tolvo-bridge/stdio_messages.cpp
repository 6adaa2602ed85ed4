/*
 * Carries newline-delimited messages between the client and the bridge. On input, fill() adds raw
 * bytes to buffer_, readLine() cuts them at line feeds, and readMessage() trims, skips blank lines
 * and refuses long ones. On output, ClientOutput sends each message with its line feed under a
 * lock. The reader's buffer has no lock; interrupt() touches just the wake pipe, so another thread
 * can call it during a read.
 */
#include "stdio_messages.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

#include "text_util.h"

namespace tolvo::bridge {
namespace {

constexpr size_t kReadSize = 4096;
// A line may carry this much white space beyond the limit and still fit once trimmed;
// past that it is refused without being held in memory.
constexpr size_t kTrimSlack = 1024 * 1024;

}  // namespace

StdinReader::StdinReader(int fd) : fd_(fd) {
    // If no pipe can be made, both ends are -1: fill() then reads without poll() and interrupt()
    // does nothing. O_NONBLOCK keeps interrupt() from blocking on a full pipe.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

StdinReader::~StdinReader() {
    for (const int end : wake_) {
        if (end >= 0) ::close(end);
    }
}

void StdinReader::interrupt() {
    if (wake_[1] >= 0) {
        const char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
    }
}

std::expected<std::string, Error> StdinReader::readMessage() {
    for (;;) {
        auto line = readLine();
        if (!line) return std::unexpected(line.error());
        const std::string_view trimmed = line->oversized ? std::string_view() : trimSpace(line->bytes);
        if (line->oversized || trimmed.size() > kMaxMessageSize) {
            return std::unexpected(Error{"message exceeds maximum size " + std::to_string(kMaxMessageSize)});
        }
        if (trimmed.empty()) continue;
        // Trimmed in place: a message may be tens of megabytes.
        const size_t start = static_cast<size_t>(trimmed.data() - line->bytes.data());
        // The tail is cut first because `start` counts from the untouched front. With two spaces,
        // "hi" and one space, start is 2, resize(4) drops the last space and erase(0, 2) leaves
        // "hi".
        line->bytes.resize(start + trimmed.size());
        line->bytes.erase(0, start);
        return std::move(line->bytes);
    }
}

std::expected<StdinReader::Line, Error> StdinReader::readLine() {
    Line line;
    size_t scanned = 0;
    for (;;) {
        // Starting at `scanned` avoids searching a long line again for each piece that arrives.
        // fill() runs only when the buffer holds no line feed, so less than one read's worth can
        // follow the one found here.
        const auto end = buffer_.find('\n', scanned);
        if (end != std::string::npos) {
            // The line keeps the buffer's storage; only the few bytes after it are copied.
            std::string rest = buffer_.substr(end + 1);
            if (!line.oversized) {
                line.bytes = std::move(buffer_);
                line.bytes.resize(end);
            }
            buffer_ = std::move(rest);
            return line;
        }
        if (buffer_.size() > kMaxMessageSize + kTrimSlack) {
            // The loop goes on after this, so the rest of the line is read and dropped up to its
            // line feed.
            line.oversized = true;
            buffer_.clear();
        }
        scanned = buffer_.size();
        if (auto filled = fill(); !filled) return std::unexpected(filled.error());
    }
}

std::expected<void, Error> StdinReader::fill() {
    if (failed_) return std::unexpected(Error{"EOF", false, true});
    char chunk[kReadSize];
    for (;;) {
        if (wake_[0] >= 0) {
            pollfd waits[2] = {{.fd = fd_, .events = POLLIN, .revents = 0},
                               {.fd = wake_[0], .events = POLLIN, .revents = 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
            } else if (waits[1].revents != 0) {
                // The wake pipe is checked before the input is read, so an interrupt wins even
                // when input is ready; the flag makes later calls of fill() fail at once.
                failed_ = true;
                return std::unexpected(Error{"interrupted", false, true});
            }
        }
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<size_t>(n));
            return {};
        }
        if (n < 0 && errno == EINTR) continue;
        // Drops an unfinished last line. A plain end of input leaves failed_ unset, so a later
        // call reads the descriptor again.
        buffer_.clear();
        if (n == 0) return std::unexpected(Error{"EOF", false, true});
        // A broken input does not heal: report it once, then behave as at its end.
        failed_ = true;
        return std::unexpected(Error{std::string("read /dev/stdin: ") + std::strerror(errno)});
    }
}

std::expected<void, Error> FdWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // With SIGPIPE ignored by main(), a pipe the client has closed shows up here as EPIPE.
        if (n < 0) return std::unexpected(Error{"write " + name_ + ": " + std::strerror(errno)});
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

void FdWriter::flush() {
    ::fsync(fd_);
}

std::optional<std::string> jsonAsOneLine(std::string_view text) {
    // Checked first, so the scan below can rely on balanced quotes. A raw line feed inside a
    // string is not valid JSON and is refused here, so none reaches the result.
    if (!nlohmann::json::accept(text)) return std::nullopt;
    std::string line;
    line.reserve(text.size());
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // Bytes are copied rather than parsed and dumped, which would reorder keys. The
            // character after a backslash is taken as it is, so the escaped quote in "a\" b" does
            // not end the string and the space stays.
            line += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            line += c;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            line += c;
        }
    }
    return line;
}

std::expected<void, Error> writeStdioMessage(ByteWriter& writer, std::string_view message) {
    std::string line;
    line.reserve(message.size() + 1);
    line.append(message).push_back('\n');
    auto written = writer.write(line);
    writer.flush();
    return written;
}

std::expected<void, Error> ClientOutput::writeToClient(std::string_view message) {
    // Held across all the partial writes of one message, so another thread's line cannot land
    // inside it.
    std::lock_guard lock(stdoutLock_);
    return writeStdioMessage(writer_, message);
}

}  // namespace tolvo::bridge
