#pragma once

#include <expected>
#include <string>

namespace tolvo {

// The five kinds of failure of the backend API services.
enum class BackendExceptionType { auth, validation, network, server, notFound };

// One failure of a backend API service, carried as a value. Its text form is
// the kind's class name, ": " and the message ("AuthException: Not authenticated").
struct BackendException {
    BackendExceptionType type = BackendExceptionType::server;
    std::string message;
    // The backend's own "code" of a refusal ("INVALID_CREDENTIALS"), empty when it gave none.
    std::string code{};

    static const char* typeName(BackendExceptionType type);
    std::string toString() const { return std::string(typeName(type)) + ": " + message; }
    bool operator==(const BackendException&) const = default;
};

inline BackendException AuthException(std::string m, std::string code = {}) {
    return {BackendExceptionType::auth, std::move(m), std::move(code)};
}
inline BackendException ValidationException(std::string m) {
    return {BackendExceptionType::validation, std::move(m)};
}
inline BackendException NetworkException(std::string m) {
    return {BackendExceptionType::network, std::move(m)};
}
inline BackendException ServerException(std::string m) {
    return {BackendExceptionType::server, std::move(m)};
}
inline BackendException NotFoundException(std::string m) {
    return {BackendExceptionType::notFound, std::move(m)};
}

inline const char* BackendException::typeName(BackendExceptionType type) {
    switch (type) {
        case BackendExceptionType::auth:
            return "AuthException";
        case BackendExceptionType::validation:
            return "ValidationException";
        case BackendExceptionType::network:
            return "NetworkException";
        case BackendExceptionType::server:
            return "ServerException";
        case BackendExceptionType::notFound:
            return "NotFoundException";
    }
    return "ServerException";
}

// The answer of a backend API call, or its failure.
template <class T>
using BackendOutcome = std::expected<T, BackendException>;

}  // namespace tolvo
