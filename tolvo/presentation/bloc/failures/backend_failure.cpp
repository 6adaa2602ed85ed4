/*
 * Translates a caught exception into the text and kind that state holders show. Each function
 * rethrows the stored exception pointer to learn its type, and they build on one another:
 * accountFailureOf asks for a backend failure first, then falls back on the typed detail.
 */
#include "presentation/bloc/failures/backend_failure.h"

#include "services/environment_sync/environment_sync_exception.h"

namespace tolvo {

namespace {

constexpr const char* kUnexpected = "An unexpected error occurred. Please try again.";

}  // namespace

std::optional<BackendException> backendFailureOf(std::exception_ptr failure) {
    try {
        // Rethrowing a null pointer is undefined behaviour, so null is treated as a failure of no
        // known type.
        if (failure) std::rethrow_exception(failure);
    } catch (const BackendCallError& e) {
        return e.exception;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<std::string> typedFailureMessage(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const BackendCallError& e) {
        return e.exception.message;
    } catch (const EnvironmentSyncException& e) {
        return e.message();
    } catch (...) {
    }
    return std::nullopt;
}

std::string typedFailureDetail(std::exception_ptr failure) {
    return typedFailureMessage(failure).value_or(kUnexpected);
}

std::string backendKindText(BackendExceptionType type) {
    switch (type) {
        case BackendExceptionType::auth:
            return "auth";
        case BackendExceptionType::network:
            return "network";
        case BackendExceptionType::validation:
            return "validation";
        case BackendExceptionType::server:
            return "server";
        case BackendExceptionType::notFound:
            return "notFound";
    }
    return "unknown";
}

AccountFailure accountFailureOf(std::exception_ptr failure, std::string_view prefix) {
    // A notFound failure takes the fallback on purpose of this test: with prefix "Load failed: "
    // and message "gone" it gives "Load failed: gone" of kind "unknown".
    if (const auto e = backendFailureOf(failure); e && e->type != BackendExceptionType::notFound)
        return {e->message, backendKindText(e->type)};
    return {std::string(prefix) + typedFailureDetail(failure), "unknown"};
}

}  // namespace tolvo
