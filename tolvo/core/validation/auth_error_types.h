#pragma once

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

std::string toString(AuthErrorType type);       // "AuthErrorType.networkError"
std::string toString(AuthOperation operation);  // "AuthOperation.login"

}  // namespace tolvo
