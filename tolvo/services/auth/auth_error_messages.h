#pragma once

#include <string>

#include "core/validation/auth_error_types.h"

namespace tolvo {

// The one sentence the account screens show for a failed operation.
class AuthErrorMessages {
public:
    static std::string getUserFriendlyMessage(const std::string& error, AuthOperation operation);
    // A short one-line sentence that is no exception text or stack trace.
    static bool isServerMessage(const std::string& text);
    // First character in upper case; the empty text stays empty.
    static std::string capitalizeFirst(const std::string& text);
};

}  // namespace tolvo
