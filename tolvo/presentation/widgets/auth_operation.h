#pragma once

namespace tolvo {

// The account operations whose failures the sign-in screens report.
enum class AuthOperation {
    login,
    signup,
    forgotPassword,
    resetPassword,
    verifyCode,
    emailVerification,
    joinOrganization,
    tokenRefresh,
    other,
};

}  // namespace tolvo
