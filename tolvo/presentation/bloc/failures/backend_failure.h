#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "network/backend/backend_exceptions.h"
#include "services/account_link/backend_call_error.h"

namespace tolvo {

// The backend failure behind an exception that a state holder's work threw (a BackendCallError),
// or nothing for any other failure.
std::optional<BackendException> backendFailureOf(std::exception_ptr failure);

// The own message of the application's typed failures (a backend failure of any kind, an
// environment sync failure); nothing for any other failure.
std::optional<std::string> typedFailureMessage(std::exception_ptr failure);

// The detail of an unexpected failure: the own message of the application's typed failures (a
// backend failure of any kind, an environment sync failure), else the general sentence.
std::string typedFailureDetail(std::exception_ptr failure);

// The failure of an account list, details or member operation: an authentication, network,
// validation or server failure gives its own message and its kind ("auth", "network",
// "validation", "server"); anything else gives `prefix` followed by the typed detail, of kind
// "unknown".
struct AccountFailure {
    std::string message;
    std::string errorType;
};
AccountFailure accountFailureOf(std::exception_ptr failure, std::string_view prefix);

// "auth", "network", "validation", "server" or "notFound" text of a backend kind.
std::string backendKindText(BackendExceptionType type);

}  // namespace tolvo
