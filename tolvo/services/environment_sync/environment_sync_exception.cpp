#include "services/environment_sync/environment_sync_exception.h"

#include "common/text/ascii_case.h"
#include "model/text_case.h"

namespace tolvo {

namespace {

using Code = EnvironmentSyncErrorCode;

bool containsAny(const std::string& lowered, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        if (lowered.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

const char* environmentSyncErrorName(Code code) {
    switch (code) {
        case Code::unknown:
            return "unknown";
        case Code::serverError:
            return "serverError";
        case Code::rateLimited:
            return "rateLimited";
        case Code::notFound:
            return "notFound";
        case Code::validationFailed:
            return "validationFailed";
        case Code::conflict:
            return "conflict";
        case Code::unauthorized:
            return "unauthorized";
        case Code::forbidden:
            return "forbidden";
        case Code::offline:
            return "offline";
        case Code::connectionFailed:
            return "connectionFailed";
        case Code::timeout:
            return "timeout";
    }
    return "unknown";
}

std::string toString(Code code) {
    return std::string("EnvironmentSyncErrorCode.") + environmentSyncErrorName(code);
}

EnvironmentSyncException::EnvironmentSyncException(Code code, std::string message, std::string suggestion,
                                                   std::optional<int> statusCode)
    : code_(code), message_(std::move(message)), suggestion_(std::move(suggestion)), statusCode_(statusCode) {
    text_ = "EnvironmentSyncException: " + message_ + " [" + environmentSyncErrorName(code_) + "]";
    if (statusCode_) text_ += " (HTTP " + std::to_string(*statusCode_) + ")";
}

EnvironmentSyncException EnvironmentSyncException::unknown() {
    return {Code::unknown, "An unexpected error occurred", "Please try again"};
}

EnvironmentSyncException EnvironmentSyncException::serverError(const std::string&) {
    return {Code::serverError, "Something went wrong on our end", "Please try again later", 500};
}

EnvironmentSyncException EnvironmentSyncException::rateLimited() {
    return {Code::rateLimited, "Too many requests", "Please wait a moment and try again", 429};
}

EnvironmentSyncException EnvironmentSyncException::notFound() {
    return {Code::notFound, "Environment no longer exists", "The list will refresh automatically", 404};
}

EnvironmentSyncException EnvironmentSyncException::validationFailed(const std::string& message) {
    return {Code::validationFailed, message, "Please check your input and try again", 400};
}

EnvironmentSyncException EnvironmentSyncException::conflict(const std::string& field,
                                                            const std::optional<std::string>&) {
    const std::string what = field == "name" ? "" : field + " with this ";
    return {Code::conflict, "A " + what + "name already exists", "Please choose a different name", 409};
}

EnvironmentSyncException EnvironmentSyncException::unauthorized(const std::string&) {
    return {Code::unauthorized, "Session expired", "Please log in again", 401};
}

EnvironmentSyncException EnvironmentSyncException::forbidden(const std::string& operation, const std::string&) {
    return {Code::forbidden, "You don't have permission to " + operation, "Contact your workspace administrator", 403};
}

EnvironmentSyncException EnvironmentSyncException::offline(const std::string&) {
    return {Code::offline, "No internet connection", "Check your internet connection and try again"};
}

EnvironmentSyncException EnvironmentSyncException::connectionFailed(const std::string&) {
    return {Code::connectionFailed, "Unable to connect to server", "Check your internet connection and try again"};
}

EnvironmentSyncException EnvironmentSyncException::timeout(const std::string&) {
    return {Code::timeout, "Request timed out", "Try again or check your connection"};
}

bool EnvironmentSyncException::isRetryable() const {
    return code_ == Code::offline || code_ == Code::timeout || code_ == Code::connectionFailed;
}

std::string EnvironmentSyncException::toString() const {
    return text_;
}

EnvironmentSyncException EnvironmentSyncException::convert(const BackendException& error,
                                                           const std::string& operation) {
    const std::string text = common::asciiLower(error.message);
    switch (error.type) {
        case BackendExceptionType::server:
            if (containsAny(text, {"not found", "404"})) return notFound();
            if (containsAny(text, {"too many", "429"})) return rateLimited();
            return serverError(error.message);
        case BackendExceptionType::notFound:
            return notFound();
        case BackendExceptionType::network:
            if (containsAny(text, {"timeout"})) return timeout(operation);
            if (containsAny(text, {"connection"})) return connectionFailed(error.message);
            return offline(error.message);
        case BackendExceptionType::validation:
            if (containsAny(text, {"already exists", "conflict", "duplicate"})) return conflict("name");
            return validationFailed(error.message);
        case BackendExceptionType::auth:
            if (containsAny(text, {"forbidden", "403"})) return forbidden(operation, error.message);
            return unauthorized(error.message);
    }
    return unknown();
}

EnvironmentSyncException EnvironmentSyncException::convert(const std::exception&, const std::string&) {
    return unknown();
}

}  // namespace tolvo
