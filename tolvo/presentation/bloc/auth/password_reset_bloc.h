#pragma once

#include <memory>
#include <string>
#include <variant>

#include "core/validation/auth_error_types.h"
#include "presentation/bloc/bloc.h"
#include "services/auth/auth_api_service.h"

namespace tolvo {

class RateLimiter;

struct ForgotPasswordRequested {
    std::string email;
};
struct VerifyResetCodeRequested {
    std::string email;
    std::string code;
};
struct ResetPasswordRequested {
    std::string email;
    std::string code;
    std::string newPassword;
};
using PasswordResetEvent = std::variant<ForgotPasswordRequested, VerifyResetCodeRequested, ResetPasswordRequested>;

struct PasswordResetInitial {
    bool operator==(const PasswordResetInitial&) const = default;
};
struct PasswordResetLoading {
    bool operator==(const PasswordResetLoading&) const = default;
};
struct VerifyCodeLoading {
    bool operator==(const VerifyCodeLoading&) const = default;
};
struct ForgotPasswordSuccess {
    std::string email;
    std::string message;
    bool operator==(const ForgotPasswordSuccess&) const = default;
};
struct VerifyCodeSuccess {
    std::string email;
    std::string code;
    bool operator==(const VerifyCodeSuccess&) const = default;
};
struct ResetPasswordSuccess {
    std::string message;
    bool operator==(const ResetPasswordSuccess&) const = default;
};
struct PasswordResetError {
    std::string message;
    AuthErrorType errorType = AuthErrorType::unknown;
    AuthOperation operation = AuthOperation::forgotPassword;
    // The backend answered that no account has this address (and nothing else went wrong).
    bool accountNotFound = false;
    bool operator==(const PasswordResetError&) const = default;
};
using PasswordResetState =
    std::variant<PasswordResetInitial, PasswordResetLoading, VerifyCodeLoading, ForgotPasswordSuccess,
                 VerifyCodeSuccess, ResetPasswordSuccess, PasswordResetError>;

// A password reset by mailed code: ask for the code, check it, set the new password. A password
// set anew ends the wait that failed sign-ins with the old one imposed on the address.
class PasswordResetBloc : public Bloc<PasswordResetBloc, PasswordResetEvent, PasswordResetState> {
public:
    explicit PasswordResetBloc(std::shared_ptr<AuthApiService> api, RateLimiter* signInLimits = nullptr,
                               QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const ForgotPasswordRequested& e);
    void on(const VerifyResetCodeRequested& e);
    void on(const ResetPasswordRequested& e);

    void fail(std::exception_ptr failure, AuthOperation operation);

    std::shared_ptr<AuthApiService> api_;
    RateLimiter* signInLimits_;
};

}  // namespace tolvo
