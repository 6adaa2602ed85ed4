#include "presentation/bloc/auth/email_verification_bloc.h"

#include "core/logging/auth_logger.h"
#include "presentation/bloc/auth/account_session_snapshot.h"
#include "presentation/bloc/auth/auth_error_mapper.h"
#include "presentation/bloc/failures/backend_failure.h"
#include "repository/auth/auth_token_model.h"
#include "services/auth/auth_error_messages.h"

namespace tolvo {

namespace {

const AuthLogger& logger() {
    return AuthLogger::shared();
}

template <class T>
T valueOrThrowing(BackendOutcome<T> outcome) {
    return valueOrThrow(std::move(outcome));
}

}  // namespace

AccountStepFailure accountStepFailure(std::exception_ptr failure, AuthOperation operation, bool validationIsTyped) {
    const auto friendly = [operation](const std::string& text) {
        return AuthErrorMessages::getUserFriendlyMessage(text, operation);
    };
    if (const auto e = backendFailureOf(failure)) {
        if (e->type == BackendExceptionType::auth)
            return {friendly(e->message), AuthErrorMapper::getErrorType(e->message)};
        if (e->type == BackendExceptionType::network) return {friendly(e->message), AuthErrorType::networkError};
        if (e->type == BackendExceptionType::validation && validationIsTyped)
            return {friendly(e->message), AuthErrorType::validationError};
        return {friendly(e->toString()), AuthErrorType::unknown};
    }
    return {friendly(errorDetail(failure)), AuthErrorType::unknown};
}

EmailVerificationBloc::EmailVerificationBloc(std::shared_ptr<AuthApiService> api,
                                             std::shared_ptr<AuthUserProfileRepository> profiles,
                                             std::shared_ptr<AuthTokenRepository> tokens, const Clock& clock,
                                             QObject* parent)
    : Bloc(EmailVerificationInitial{}, parent),
      api_(std::move(api)),
      profiles_(std::move(profiles)),
      tokens_(std::move(tokens)),
      clock_(clock) {}

void EmailVerificationBloc::on(const SendVerificationEmailRequested&) {
    work([tokens = tokens_] { return tokens->getAccessToken(); },
         [this](std::optional<std::string> token) {
             if (!token) {
                 logger().warning("Send verification email failed - no access token",
                                  "_onSendVerificationEmailRequested");
                 return emitState(EmailVerificationError{
                     AuthErrorMessages::getUserFriendlyMessage("not authenticated", AuthOperation::emailVerification),
                     AuthErrorType::sessionExpired});
             }
             logger().info("Sending verification email", "_onSendVerificationEmailRequested");
             emitState(EmailVerificationInProgress{});
             work([api = api_, token = *token] { return valueOrThrowing(api->sendVerificationEmail(token)); },
                  [this](SendVerificationEmailResponse answer) {
                      logger().logVerificationEmailSent(answer.data.message);
                      emitState(VerificationEmailSent{answer.data.message});
                  },
                  [this](std::exception_ptr failure) {
                      logger().logEmailVerificationError(LogError(errorDetail(failure)));
                      const auto f = accountStepFailure(failure, AuthOperation::emailVerification);
                      emitState(EmailVerificationError{f.message, f.errorType});
                  });
         },
         [](std::exception_ptr) {});
}

void EmailVerificationBloc::on(const VerifyEmailRequested& e) {
    logger().logEmailVerificationStarted();
    emitState(EmailVerificationInProgress{});
    work(
        [api = api_, profiles = profiles_, tokens = tokens_, clock = &clock_, e] {
            valueOrThrowing(api->verifyEmail({e.email, e.code}));
            logger().logEmailVerificationSuccess();
            auto snapshot = readSessionSnapshot(*profiles, *tokens);
            if (!snapshot) throw BackendCallError(AuthException("Failed to update user verification status"));
            profiles->updateProfile(snapshot->user.id, std::nullopt, true);
            snapshot->user.emailVerified = true;
            snapshot->user.updatedAt = localExpiryText(clock->now());
            return *snapshot;
        },
        [this](SessionSnapshot s) {
            emitState(EmailVerificationCompleted{s.user, s.accessToken, s.expiresAt});
        },
        [this](std::exception_ptr failure) {
            logger().logEmailVerificationError(LogError(errorDetail(failure)));
            const auto f = accountStepFailure(failure, AuthOperation::emailVerification);
            emitState(EmailVerificationError{f.message, f.errorType});
        });
}

void EmailVerificationBloc::on(const SkipEmailVerification&) {
    logger().logVerificationSkipped();
    work([profiles = profiles_, tokens = tokens_] { return readSessionSnapshot(*profiles, *tokens); },
         [this](std::optional<SessionSnapshot> s) {
             if (!s) {
                 logger().warning("Skip verification failed - missing auth data", "_onSkipEmailVerification");
                 return emitState(EmailVerificationError{
                     AuthErrorMessages::getUserFriendlyMessage("session error", AuthOperation::emailVerification),
                     AuthErrorType::sessionExpired});
             }
             emitState(EmailVerificationSkipped{s->user, s->accessToken, s->expiresAt});
         },
         // A profile row that cannot be read leaves the state as it is.
         [](std::exception_ptr) {});
}

}  // namespace tolvo
