#pragma once

#include <exception>
#include <optional>
#include <string>

#include "network/backend/backend_exceptions.h"

namespace tolvo {

enum class EnvironmentSyncErrorCode {
    unknown,
    serverError,
    rateLimited,
    notFound,
    validationFailed,
    conflict,
    unauthorized,
    forbidden,
    offline,
    connectionFailed,
    timeout,
};

const char* environmentSyncErrorName(EnvironmentSyncErrorCode code);
// "EnvironmentSyncErrorCode.<member>"
std::string toString(EnvironmentSyncErrorCode code);

// The user-facing error of an environment operation: what went wrong, what to
// do about it, and the HTTP status of the kind where it has one.
class EnvironmentSyncException : public std::exception {
public:
    EnvironmentSyncException(EnvironmentSyncErrorCode code, std::string message, std::string suggestion,
                             std::optional<int> statusCode = std::nullopt);

    static EnvironmentSyncException unknown();
    static EnvironmentSyncException serverError(const std::string& message = {});
    static EnvironmentSyncException rateLimited();
    static EnvironmentSyncException notFound();
    static EnvironmentSyncException validationFailed(const std::string& message);
    static EnvironmentSyncException conflict(const std::string& field,
                                             const std::optional<std::string>& conflictValue = std::nullopt);
    static EnvironmentSyncException unauthorized(const std::string& message = {});
    static EnvironmentSyncException forbidden(const std::string& operation, const std::string& message = {});
    static EnvironmentSyncException offline(const std::string& message = {});
    static EnvironmentSyncException connectionFailed(const std::string& message = {});
    static EnvironmentSyncException timeout(const std::string& operation = {});

    EnvironmentSyncErrorCode code() const { return code_; }
    const std::string& message() const { return message_; }
    const std::string& suggestion() const { return suggestion_; }
    std::optional<int> statusCode() const { return statusCode_; }
    // Offline, time-outs and failed connections are worth another try.
    bool isRetryable() const;

    // "EnvironmentSyncException: <message> [<member>]" and " (HTTP <status>)" when there is one.
    std::string toString() const;
    const char* what() const noexcept override { return text_.c_str(); }

    // The user-facing error for a failure of `operation` ("create environment").
    static EnvironmentSyncException convert(const BackendException& error, const std::string& operation);
    static EnvironmentSyncException convert(const std::exception& error, const std::string& operation);

private:
    EnvironmentSyncErrorCode code_;
    std::string message_;
    std::string suggestion_;
    std::optional<int> statusCode_;
    std::string text_;
};

}  // namespace tolvo
