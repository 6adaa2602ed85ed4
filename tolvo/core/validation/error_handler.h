#pragma once

#include <optional>
#include <string>

namespace tolvo {

// Validators of the account forms: the message of the first failed rule, or
// nothing when the value is valid. (The notices that show errors belong to
// the screens.)
struct ErrorHandler {
    static constexpr const char* kVerificationCodeSent = "Verification code sent to your email";

    static std::optional<std::string> validateName(const std::optional<std::string>& value);
    static std::optional<std::string> validateWorSpaceName(const std::optional<std::string>& value) {
        return validateName(value);
    }
    static std::optional<std::string> validateEmail(const std::optional<std::string>& value);
    // `strict` in sign-up mode.
    static std::optional<std::string> validatePassword(const std::optional<std::string>& value, bool strict);
};

}  // namespace tolvo
