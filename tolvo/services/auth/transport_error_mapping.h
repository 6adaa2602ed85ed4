#pragma once

#include <string>

#include "network/backend/backend_exceptions.h"
#include "network/backend/backend_types.h"

namespace tolvo {

// The fixed texts in which the two sign-in services differ.
struct TransportErrorTexts {
    std::string tooManyAttempts;
    std::string serverTrouble;
};

// The backend exception for a transport error of the client: time-outs and connection
// failures by kind, answers by status with the answer's "error" text (else `fallback`). The
// transport's own sentence of a failed connection goes to the log, not to the user.
BackendException mapTransportError(const BackendError& error, const std::string& fallback,
                                   const TransportErrorTexts& texts);

}  // namespace tolvo
