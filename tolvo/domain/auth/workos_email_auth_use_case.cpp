/*
 * Handles the e-mail and password account from sign-up to password reset. Sign-in, sign-up and
 * verification share one path: call the service, check that the answer is complete, store the
 * session, then choose the result. A sign-up that needs verification stores no session and instead
 * keeps a pending token and address in memory, which verifyEmail and resendVerificationEmail
 * depend on. The mutex guards those two values and is not held during service calls.
 */
#include "domain/auth/workos_email_auth_use_case.h"

#include <QString>

#include "core/logging/auth_logger.h"
#include "utils/device_info_collector.h"

namespace tolvo {

namespace {

const AuthLogger& logger() {
    return AuthLogger::shared();
}

WorkOSAuthError fixed(WorkOSAuthErrorType type, std::string message) {
    return WorkOSAuthError{type, std::move(message), {}, {}};
}

}  // namespace

// Failing to get a device UUID does not stop the request; an empty one is passed on instead.
DeviceInfo collectDeviceInfo(AuthTokenRepository& tokens, const PlatformInfo& platform) {
    const auto uuid = tokens.getOrCreateDeviceUuid().value_or("");
    return DeviceInfo::fromMap(DeviceInfoCollector::getDeviceInfo(platform, uuid));
}

WorkOSEmailAuthUseCase::WorkOSEmailAuthUseCase(WorkOSAuthService& service, AuthTokenRepository& tokens,
                                               AuthUserProfileRepository& profiles, const PlatformInfo& platform,
                                               const Clock& clock)
    : service_(service), tokens_(tokens), sessions_(tokens, profiles, clock), platform_(platform), clock_(clock) {}

// A single word such as "Ada" gives ("Ada", ""), and an empty name gives two empty texts. Blanks
// inside the rest are kept as typed, since the parts are joined with the same character they were
// split at.
std::pair<std::string, std::string> WorkOSEmailAuthUseCase::splitFullName(const std::string& fullName) {
    const auto parts = QString::fromStdString(fullName).trimmed().split(QLatin1Char(' '));
    const auto first = parts.value(0).toStdString();
    if (parts.size() < 2) return {first, ""};
    return {first, parts.mid(1).join(QLatin1Char(' ')).toStdString()};
}

SignInOutcome<WorkOSAuthResult> WorkOSEmailAuthUseCase::signIn(const std::string& email, const std::string& password) {
    logger().logSignInStarted();
    // Each failure after the start was logged goes through this, so the log has an outcome for the
    // attempt and the caller gets the same error.
    const auto fail = [&](const WorkOSAuthError& e) -> SignInOutcome<WorkOSAuthResult> {
        logger().logSignInError(LogError(e.toString()));
        return std::unexpected(e);
    };
    const auto answer = service_.signIn({email, password, collectDeviceInfo(tokens_, platform_)});
    if (!answer) return fail(WorkOSAuthError::fromException(answer.error(), email));
    const auto& data = answer->data;
    // A successful call can still lack the user or a token. Without all three no session can be
    // stored, so it counts as wrong credentials.
    if (!data.user || !data.accessToken || !data.refreshToken)
        return fail(fixed(WorkOSAuthErrorType::invalidCredentials, "Invalid email or password"));
    if (auto stored = sessions_.store(*data.user, *data.accessToken, *data.refreshToken, data.expiresIn); !stored)
        return fail(WorkOSAuthError::fromMessage(stored.error(), stored.error(), email));
    logger().logSignInSuccess();
    try {
        // Sign-in passes true so that a live ownership offer is reported; the sign-up and
        // verification paths pass false and skip it. An absent new-user flag counts as false.
        return SessionStore::chooseResult(data, true, data.isNewUser.value_or(false), clock_);
    } catch (const std::exception& e) {
        return fail(WorkOSAuthError::fromMessage(e.what(), e.what(), email));
    }
}

SignInOutcome<WorkOSAuthResult> WorkOSEmailAuthUseCase::signUp(const std::string& email, const std::string& fullName,
                                                               const std::string& password) {
    logger().logSignUpStarted();
    const auto fail = [&](const WorkOSAuthError& e) -> SignInOutcome<WorkOSAuthResult> {
        logger().logSignUpError(LogError(e.toString()));
        return std::unexpected(e);
    };
    const auto [first, last] = splitFullName(fullName);
    const auto answer = service_.signUp({email, password, first, last, collectDeviceInfo(tokens_, platform_)});
    if (!answer) return fail(WorkOSAuthError::fromException(answer.error(), email));
    const auto& data = answer->data;
    // This branch comes first: while verification is required nothing goes to the session store,
    // even if the answer also holds a user.
    if (data.requiresVerification) {
        logger().logSignUpSuccess(true);
        {
            std::lock_guard lock(mutex_);
            pendingAuthToken_ = data.pendingAuthToken;
            // The address in the answer wins over the one typed, and later errors for this
            // verification are built with it.
            pendingEmail_ = data.email.value_or(email);
        }
        // Without the token verifyEmail has nothing to send with the code, so this ends as a
        // failure rather than as a pending result.
        if (!data.pendingAuthToken)
            return fail(WorkOSAuthError::fromMessage("The sign-up answer has no pending auth token", "", email));
        return PendingVerificationResult{*data.pendingAuthToken, pendingEmail_.value_or(email), data.message};
    }
    if (data.user && data.accessToken) {
        // Tested apart from the user and access token, so that this case gets its own error
        // instead of the general one at the end.
        if (!data.refreshToken)
            return fail(WorkOSAuthError::fromMessage("The sign-up answer has no refresh token", "", email));
        if (auto stored = sessions_.store(*data.user, *data.accessToken, *data.refreshToken, data.expiresIn); !stored)
            return fail(WorkOSAuthError::fromMessage(stored.error(), stored.error(), email));
        logger().logSignUpSuccess(false);
        // chooseResult reads a WorkOSAuthData, so the fields it needs are copied over. The refresh
        // token is already stored and not read there, and the ownership stays unset because false
        // is passed for it.
        WorkOSAuthData asAuth;
        asAuth.user = data.user;
        asAuth.accessToken = data.accessToken;
        asAuth.expiresIn = data.expiresIn;
        asAuth.personalWorkspace = data.personalWorkspace;
        asAuth.pendingInvitation = data.pendingInvitation;
        try {
            return SessionStore::chooseResult(asAuth, false, true, clock_);
        } catch (const std::exception& e) {
            return fail(WorkOSAuthError::fromMessage(e.what(), e.what(), email));
        }
    }
    // Reached when the answer neither asks for verification nor holds both a user and an access
    // token.
    return fail(fixed(WorkOSAuthErrorType::serverError, "Signup failed. Please try again."));
}

SignInOutcome<WorkOSAuthResult> WorkOSEmailAuthUseCase::verifyEmail(const std::string& code) {
    // Works on a copy, so a cancel during the request does not change the token being sent.
    const auto token = pendingAuthToken();
    if (!token)
        return std::unexpected(
            fixed(WorkOSAuthErrorType::verificationRequired, "No pending verification. Please sign up first."));
    logger().logEmailVerificationStarted();
    // Copied before the request, because the pending address is cleared further down and the error
    // paths after that still need it.
    const auto email = pendingEmail();
    const auto fail = [&](const WorkOSAuthError& e) -> SignInOutcome<WorkOSAuthResult> {
        logger().logEmailVerificationError(LogError(e.toString()));
        return std::unexpected(e);
    };
    const auto answer = service_.verifyEmail({code, *token, collectDeviceInfo(tokens_, platform_)});
    if (!answer) return fail(WorkOSAuthError::fromException(answer.error(), email));
    const auto& data = answer->data;
    // A rejected code returns before the pending values are cleared, so the user can try another
    // code with the same token.
    if (!data.user || !data.accessToken || !data.refreshToken)
        return fail(
            fixed(WorkOSAuthErrorType::invalidVerificationCode, "Invalid verification code. Please try again."));
    {
        std::lock_guard lock(mutex_);
        pendingAuthToken_.reset();
        pendingEmail_.reset();
    }
    if (auto stored = sessions_.store(*data.user, *data.accessToken, *data.refreshToken, data.expiresIn); !stored)
        return fail(WorkOSAuthError::fromMessage(stored.error(), stored.error(), email));
    logger().logEmailVerificationSuccess();
    try {
        // The account was just created by the sign-up being verified, hence the fixed true for a
        // new user.
        return SessionStore::chooseResult(data, false, true, clock_);
    } catch (const std::exception& e) {
        return fail(WorkOSAuthError::fromMessage(e.what(), e.what(), email));
    }
}

SignInOutcome<void> WorkOSEmailAuthUseCase::resendVerificationEmail() {
    const auto token = pendingAuthToken();
    if (!token)
        return std::unexpected(
            fixed(WorkOSAuthErrorType::verificationRequired, "No pending verification. Please sign up first."));
    logger().info("Resending verification email", "resendVerificationEmail");
    // The pending token is only read here and stays the same, so verifyEmail goes on using it
    // after a resend.
    const auto answer = service_.resendVerificationEmail({*token});
    if (!answer) {
        const auto e = WorkOSAuthError::fromException(answer.error(), pendingEmail());
        logger().logVerificationEmailResendError(LogError(e.toString()));
        return std::unexpected(e);
    }
    logger().logVerificationEmailResent();
    return {};
}

// Needs no earlier call and changes no state in this object; success means only that the service
// accepted the request.
SignInOutcome<void> WorkOSEmailAuthUseCase::forgotPassword(const std::string& email) {
    logger().logForgotPasswordRequested();
    const auto answer = service_.forgotPassword({email});
    if (!answer) {
        const auto e = WorkOSAuthError::fromException(answer.error(), email);
        logger().logForgotPasswordError(LogError(e.toString()));
        return std::unexpected(e);
    }
    logger().logForgotPasswordSuccess();
    return {};
}

// No session is stored, so the user still has to sign in with the new password. The address is not
// known here, which is why the error is built without one.
SignInOutcome<void> WorkOSEmailAuthUseCase::resetPassword(const std::string& token, const std::string& newPassword) {
    logger().logPasswordResetStarted();
    const auto answer = service_.resetPassword({token, newPassword});
    if (!answer) {
        const auto e = WorkOSAuthError::fromException(answer.error());
        logger().logPasswordResetError(LogError(e.toString()));
        return std::unexpected(e);
    }
    logger().logPasswordResetSuccess();
    return {};
}

// Both values go under one lock. Afterwards verifyEmail and resendVerificationEmail refuse until a
// new sign-up sets a token.
void WorkOSEmailAuthUseCase::cancelPendingVerification() {
    logger().logVerificationCancelled();
    std::lock_guard lock(mutex_);
    pendingAuthToken_.reset();
    pendingEmail_.reset();
}

std::optional<std::string> WorkOSEmailAuthUseCase::pendingEmail() const {
    std::lock_guard lock(mutex_);
    return pendingEmail_;
}

std::optional<std::string> WorkOSEmailAuthUseCase::pendingAuthToken() const {
    std::lock_guard lock(mutex_);
    return pendingAuthToken_;
}

}  // namespace tolvo
