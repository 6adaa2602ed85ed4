#pragma once

#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace tolvo::bridge {

// Client messages longer than this (after trimming) are refused.
inline constexpr size_t kMaxMessageSize = 64 * 1024 * 1024;

// Reads the client's newline-delimited messages from a file descriptor.
class StdinReader {
public:
    explicit StdinReader(int fd);
    ~StdinReader();
    StdinReader(const StdinReader&) = delete;
    StdinReader& operator=(const StdinReader&) = delete;

    // The next non-blank line, trimmed. Errors: end of input (an unfinished
    // last line is dropped), a line over kMaxMessageSize (consumed whole, so
    // the next call reads the line after it), or a failed read.
    std::expected<std::string, Error> readMessage();

    // Ends a read that waits, from any thread: it, and every later one, reports end of input.
    void interrupt();

private:
    struct Line {
        std::string bytes;
        bool oversized = false;
    };
    std::expected<Line, Error> readLine();
    std::expected<void, Error> fill();

    int fd_;
    int wake_[2] = {-1, -1};
    std::string buffer_;
    bool failed_ = false;
};

class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    // Writes all of `bytes` in one go.
    virtual std::expected<void, Error> write(std::string_view bytes) = 0;
    // Asks the system to push written bytes out; failures do not matter.
    virtual void flush() {}
};

class FdWriter : public ByteWriter {
public:
    FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    std::expected<void, Error> write(std::string_view bytes) override;
    void flush() override;

private:
    int fd_;
    std::string name_;
};

// A JSON text as one line: the white space between its tokens removed, its
// content unchanged. Nothing when `text` is not one JSON value. Every stdio
// client reads one message per line, so a reply the server wrote over several
// lines (or a page that is no JSON at all) must not reach it as it is.
std::optional<std::string> jsonAsOneLine(std::string_view text);

// The message and a line feed in one write, then a flush.
std::expected<void, Error> writeStdioMessage(ByteWriter& writer, std::string_view message);

// Standard output shared by the message loop and the event-stream forwarder:
// each message goes out as one whole line.
class ClientOutput {
public:
    explicit ClientOutput(ByteWriter& writer) : writer_(writer) {}
    std::expected<void, Error> writeToClient(std::string_view message);

private:
    ByteWriter& writer_;
    std::mutex stdoutLock_;
};

}  // namespace tolvo::bridge
