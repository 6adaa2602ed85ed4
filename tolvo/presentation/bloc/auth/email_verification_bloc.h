#pragma once

#include <memory>
#include <string>
#include <variant>

#include "core/clock.h"
#include "core/validation/auth_error_types.h"
#include "model/auth/auth_records.h"
#include "presentation/bloc/bloc.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/auth/auth_user_profile_repository.h"
#include "services/auth/auth_api_service.h"

namespace tolvo {

struct SendVerificationEmailRequested {};
struct VerifyEmailRequested {
    std::string email;
    std::string code;
};
struct SkipEmailVerification {};
using EmailVerificationEvent =
    std::variant<SendVerificationEmailRequested, VerifyEmailRequested, SkipEmailVerification>;

struct EmailVerificationInitial {
    bool operator==(const EmailVerificationInitial&) const = default;
};
struct EmailVerificationInProgress {
    bool operator==(const EmailVerificationInProgress&) const = default;
};
struct VerificationEmailSent {
    std::string message;
    bool operator==(const VerificationEmailSent&) const = default;
};
struct EmailVerificationCompleted {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    bool operator==(const EmailVerificationCompleted&) const = default;
};
struct EmailVerificationSkipped {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    bool operator==(const EmailVerificationSkipped&) const = default;
};
struct EmailVerificationError {
    std::string message;
    AuthErrorType errorType = AuthErrorType::unknown;
    bool operator==(const EmailVerificationError&) const = default;
};
using EmailVerificationState =
    std::variant<EmailVerificationInitial, EmailVerificationInProgress, VerificationEmailSent,
                 EmailVerificationCompleted, EmailVerificationSkipped, EmailVerificationError>;

// Mails a fresh verification code to the signed-in account, checks a typed code, or lets the user
// go on without it. The shell hands a completed or skipped verification to AuthBloc.
class EmailVerificationBloc : public Bloc<EmailVerificationBloc, EmailVerificationEvent, EmailVerificationState> {
public:
    EmailVerificationBloc(std::shared_ptr<AuthApiService> api, std::shared_ptr<AuthUserProfileRepository> profiles,
                          std::shared_ptr<AuthTokenRepository> tokens, const Clock& clock, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const SendVerificationEmailRequested&);
    void on(const VerifyEmailRequested& e);
    void on(const SkipEmailVerification&);

    std::shared_ptr<AuthApiService> api_;
    std::shared_ptr<AuthUserProfileRepository> profiles_;
    std::shared_ptr<AuthTokenRepository> tokens_;
    const Clock& clock_;
};

// The error state of a failed account step: the user text for `operation` and the error's kind.
// A validation failure has its own kind only where `validationIsTyped`.
struct AccountStepFailure {
    std::string message;
    AuthErrorType errorType = AuthErrorType::unknown;
};
AccountStepFailure accountStepFailure(std::exception_ptr failure, AuthOperation operation,
                                      bool validationIsTyped = false);

}  // namespace tolvo
