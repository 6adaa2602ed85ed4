#pragma once

#include <optional>
#include <string>

namespace tolvo {

// The kind of an account error that an error state carries.
enum class AuthErrorType {
    accountInactive,
    emailExists,
    invalidCredentials,
    networkError,
    serverError,
    sessionExpired,
    tokenRefreshFailed,
    unknown,
    validationError
};

// The account operation during which an error occurred.
enum class AuthOperation {
    login,
    signup,
    forgotPassword,
    resetPassword,
    verifyCode,
    emailVerification,
    joinOrganization,
    tokenRefresh
};

std::string toString(AuthErrorType type);   // "AuthErrorType.networkError"
std::string toString(AuthOperation operation);  // "AuthOperation.login"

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
