#pragma once

#include <stdexcept>

#include "network/backend/backend_exceptions.h"

namespace tolvo {

// A backend failure thrown through interfaces whose calls throw; `what()` is its text form
// ("NetworkException: ...") and `exception` keeps the kind.
class BackendCallError : public std::runtime_error {
public:
    explicit BackendCallError(BackendException e) : std::runtime_error(e.toString()), exception(std::move(e)) {}

    BackendException exception;
};

// The value, or the failure thrown as BackendCallError.
template <class T>
T valueOrThrow(BackendOutcome<T> outcome) {
    if (!outcome) throw BackendCallError(std::move(outcome.error()));
    if constexpr (!std::is_void_v<T>) return std::move(*outcome);
}

}  // namespace tolvo
