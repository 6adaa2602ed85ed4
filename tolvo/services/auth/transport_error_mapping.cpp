/*
 * Sorts a client error into a network, validation, auth or server exception with a text for the
 * user, and logs its kind and message first.
 */
#include "services/auth/transport_error_mapping.h"

#include "core/logging/auth_logger.h"

namespace tolvo {

BackendException mapTransportError(const BackendError& error, const std::string& fallback,
                                   const TransportErrorTexts& texts) {
    AuthLogger::shared().logApiError(backendErrorKindName(error.kind), error.message);
    // Tested before the missing-response case, which would otherwise report a time-out without an
    // answer as a failed connection.
    if (error.isTimeout()) return NetworkException("Connection timed out. Please check your internet and try again.");
    if (error.kind == BackendErrorKind::connectionError) {
        const auto cause = error.cause.empty() ? std::string("Unknown connection error") : error.cause;
        AuthLogger::shared().logApiError("connectionError", std::nullopt, cause);
        return NetworkException("Unable to connect. Please check your internet connection.");
    }
    if (!error.response) return NetworkException("Unable to connect. Please check your internet connection.");
    // Used for 400, 422, 401, 404, 409 and unlisted statuses; 403, 429 and the listed 5xx statuses
    // have fixed texts. Status 418, for example, gives a ServerException with this message.
    const auto message = error.response->textMember("error").value_or(fallback);
    switch (error.response->statusCode) {
        case 400:
        case 422:
            return ValidationException(message);
        case 401:
        case 404:
        case 409:
            return AuthException(message);
        case 403:
            return AuthException("Access denied. Please sign in again.");
        case 429:
            return NetworkException(texts.tooManyAttempts);
        case 500:
        case 502:
        case 503:
        case 504:
            return ServerException(texts.serverTrouble);
        default:
            return ServerException(message);
    }
}

}  // namespace tolvo
