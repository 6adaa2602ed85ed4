#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/future.h"
#include "core/mcp/mcp_limits.h"

namespace tolvo::mcp {

class McpServer;
class McpSession;

// The client's answer to a sampling request: its text blocks joined by line feeds.
struct SamplingResult {
    std::string text;
};

// The client cannot be asked: it did not offer sampling, or no event stream reaches it.
class SamplingUnsupportedException : public std::runtime_error {
public:
    explicit SamplingUnsupportedException(const std::string& message)
        : std::runtime_error("SamplingUnsupportedException: " + message), message_(message) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

class SamplingTimeoutException : public std::runtime_error {
public:
    explicit SamplingTimeoutException(std::chrono::seconds limit = kServerRequestLimit)
        : std::runtime_error("SamplingTimeoutException: no response in " + std::to_string(limit.count()) + "s") {}
};

// The client answered, but with an error or without any text.
class SamplingFailedException : public std::runtime_error {
public:
    explicit SamplingFailedException(const std::string& message, std::optional<long long> code = std::nullopt)
        : std::runtime_error(std::string("SamplingFailedException") +
                             (code ? " (code=" + std::to_string(*code) + ")" : std::string()) + ": " + message),
          message_(message),
          code_(code) {}
    const std::string& message() const { return message_; }
    std::optional<long long> code() const { return code_; }

private:
    std::string message_;
    std::optional<long long> code_;
};

// Asks the language model of the client behind one session for a completion
// ("sampling/createMessage" over the session's event stream). Runs on the event loop.
class McpSamplingService {
public:
    // How long a question waits for the session's event stream to open.
    static constexpr std::chrono::seconds kStreamWait = kStreamOpenWait;

    McpSamplingService(McpServer& server, std::shared_ptr<McpSession> session)
        : server_(server), session_(std::move(session)) {}

    // Fails with one of the three sampling exceptions above.
    Future<SamplingResult> createMessage(int maxTokens, const std::string& prompt, const std::string& systemPrompt);

private:
    McpServer& server_;
    std::shared_ptr<McpSession> session_;
};

}  // namespace tolvo::mcp
