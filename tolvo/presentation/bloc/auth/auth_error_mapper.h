#pragma once

#include <string>

#include "core/validation/auth_error_types.h"

namespace tolvo {

// Turns the error text of a failed account request into a kind to branch on, and the text of a
// failed organization join into a sentence for the user.
struct AuthErrorMapper {
    static AuthErrorType getErrorType(const std::string& error);
    static std::string getJoinOrgErrorMessage(const std::string& error);
};

}  // namespace tolvo
