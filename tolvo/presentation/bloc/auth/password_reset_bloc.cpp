#include "presentation/bloc/auth/password_reset_bloc.h"

#include <QString>

#include "core/logging/auth_logger.h"
#include "core/validation/input_sanitizer.h"
#include "core/validation/rate_limiter.h"
#include "presentation/bloc/auth/email_verification_bloc.h"
#include "presentation/bloc/failures/backend_failure.h"
#include "services/account_link/backend_call_error.h"

namespace tolvo {

namespace {

const AuthLogger& logger() {
    return AuthLogger::shared();
}

}  // namespace

PasswordResetBloc::PasswordResetBloc(std::shared_ptr<AuthApiService> api, RateLimiter* signInLimits, QObject* parent)
    : Bloc(PasswordResetInitial{}, parent), api_(std::move(api)), signInLimits_(signInLimits) {}

namespace {

// The backend refuses a reset for an unknown address with a not-found answer ("User not found",
// "No account with this email", "Account does not exist"); timeouts, server trouble and other
// refusals are something else and must not be reported as a missing account.
bool isMissingAccount(std::exception_ptr failure) {
    const auto e = backendFailureOf(failure);
    if (!e || (e->type != BackendExceptionType::auth && e->type != BackendExceptionType::notFound)) return false;
    const auto text = QString::fromStdString(e->message).toLower();
    return text.contains(QStringLiteral("not found")) || text.contains(QStringLiteral("no account")) ||
           text.contains(QStringLiteral("does not exist")) || text.contains(QStringLiteral("doesn't exist"));
}

}  // namespace

void PasswordResetBloc::fail(std::exception_ptr failure, AuthOperation operation) {
    const auto f = accountStepFailure(failure, operation, operation == AuthOperation::resetPassword);
    emitState(PasswordResetError{f.message, f.errorType, operation, isMissingAccount(failure)});
}

void PasswordResetBloc::on(const ForgotPasswordRequested& e) {
    logger().logForgotPasswordRequested();
    emitState(PasswordResetLoading{});
    const auto email = InputSanitizer::sanitizeEmail(e.email);
    work([api = api_, email] { return valueOrThrow(api->forgotPassword({email})); },
         [this, email](ForgotPasswordResponse answer) {
             logger().logForgotPasswordSuccess();
             emitState(ForgotPasswordSuccess{email, answer.data.message});
         },
         [this](std::exception_ptr failure) {
             logger().logForgotPasswordError(LogError(errorDetail(failure)));
             fail(failure, AuthOperation::forgotPassword);
         });
}

void PasswordResetBloc::on(const VerifyResetCodeRequested& e) {
    logger().info("Verify reset code requested", "_onVerifyResetCodeRequested");
    emitState(VerifyCodeLoading{});
    const auto email = InputSanitizer::sanitizeEmail(e.email);
    work(
        [api = api_, email, code = e.code] {
            return valueOrThrow(api->verifyCode({email, code, VerifyCodeType::passwordReset}));
        },
        [this, email, code = e.code](VerifyCodeResponse answer) {
            if (answer.data.valid) {
                logger().logVerifyCodeSuccess();
                return emitState(VerifyCodeSuccess{email, code});
            }
            logger().logVerifyCodeError(LogError(answer.data.message));
            emitState(
                PasswordResetError{answer.data.message, AuthErrorType::invalidCredentials, AuthOperation::verifyCode});
        },
        [this](std::exception_ptr failure) {
            logger().logVerifyCodeError(LogError(errorDetail(failure)));
            fail(failure, AuthOperation::verifyCode);
        });
}

void PasswordResetBloc::on(const ResetPasswordRequested& e) {
    logger().logPasswordResetStarted();
    emitState(PasswordResetLoading{});
    const auto email = InputSanitizer::sanitizeEmail(e.email);
    work(
        [api = api_, email, code = e.code, password = e.newPassword] {
            return valueOrThrow(api->resetPassword({email, code, password}));
        },
        [this, email](ResetPasswordResponse answer) {
            logger().logPasswordResetSuccess();
            if (signInLimits_) signInLimits_->resetAttempts(email);
            emitState(ResetPasswordSuccess{answer.data.message});
        },
        [this](std::exception_ptr failure) {
            logger().logPasswordResetError(LogError(errorDetail(failure)));
            fail(failure, AuthOperation::resetPassword);
        });
}

}  // namespace tolvo
