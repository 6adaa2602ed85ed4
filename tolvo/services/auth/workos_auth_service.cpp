#include "services/auth/workos_auth_service.h"

#include "core/logging/auth_logger.h"

namespace tolvo {

BackendException WorkOSAuthService::handleDioError(const BackendError& error, const std::string& fallback) {
    AuthLogger::shared().logApiError(backendErrorKindName(error.kind), error.message);
    if (error.isTimeout()) return NetworkException("Connection timed out. Please check your internet and try again.");
    if (error.kind == BackendErrorKind::connectionError) {
        AuthLogger::shared().logApiError("connectionError", std::nullopt,
                                         error.cause.empty() ? std::string("Unknown connection error") : error.cause);
        return NetworkException("Unable to connect. Please check your internet connection.");
    }
    if (!error.response) return NetworkException("Unable to connect. Please check your internet connection.");
    const auto message = error.response->textMember("error").value_or(fallback);
    switch (error.response->statusCode) {
        case 400:
        case 422: return ValidationException(message);
        case 401:
        case 404:
        case 409: return AuthException(message);
        case 403: return AuthException("Access denied. Please sign in again.");
        case 429: return NetworkException("Too many attempts. Please wait and try again.");
        case 500:
        case 502:
        case 503:
        case 504: return ServerException("Server error. Please try again in a moment.");
        default: return ServerException(message);
    }
}

template <class Data>
BackendOutcome<ApiResponse<Data>> WorkOSAuthService::run(const Call& call) {
    AuthLogger::shared().logApiRequest(call.operation);
    const auto outcome = client_->send(client_->makeRequest(call.method, call.path, call.body, {}, call.query));
    if (!outcome) return std::unexpected(handleDioError(outcome.error(), call.transportText));
    try {
        const auto& body = outcome->data;
        if (outcome->statusCode == call.expectedStatus && body.is_object() && body.contains("success") &&
            body["success"] == true)
            return ApiResponse<Data>{true, Data::fromJson(json_fields::object(body, "data"))};
        return std::unexpected(AuthException(AuthErrorResponse::fromJson(body).error));
    } catch (const std::exception&) {
        return std::unexpected(ServerException(call.otherText));
    }
}

namespace {
const std::string kBase = "/api/v0/auth/workos";
}

BackendOutcome<WorkOSAuthResponse> WorkOSAuthService::signIn(const WorkOSSignInRequest& r) {
    return run<WorkOSAuthData>({"signIn", "POST", kBase + "/email/login", r.toJson(), {}, 200, false,
                                "Sign in failed", "Unable to sign in. Please try again."});
}

BackendOutcome<WorkOSSignUpResponse> WorkOSAuthService::signUp(const WorkOSSignUpRequest& r) {
    return run<WorkOSSignUpData>({"signUp", "POST", kBase + "/email/register", r.toJson(), {}, 201, true,
                                  "Registration failed", "Unable to create account. Please try again."});
}

BackendOutcome<WorkOSAuthResponse> WorkOSAuthService::verifyEmail(const WorkOSVerifyEmailRequest& r) {
    return run<WorkOSAuthData>({"verifyEmail", "POST", kBase + "/email/verify", r.toJson(), {}, 200, false,
                                "Email verification failed", "Unable to verify email. Please try again."});
}

BackendOutcome<WorkOSMessageResponse> WorkOSAuthService::resendVerificationEmail(const ResendVerificationRequest& r) {
    return run<MessageData>({"resendVerificationEmail", "POST", kBase + "/email/resend-verification", r.toJson(), {},
                             200, false, "Failed to resend verification email",
                             "Unable to resend verification. Please try again."});
}

BackendOutcome<ForgotPasswordResponse> WorkOSAuthService::forgotPassword(const WorkOSForgotPasswordRequest& r) {
    return run<ForgotPasswordData>({"forgotPassword", "POST", kBase + "/password/forgot", r.toJson(), {}, 200, false,
                                    "Failed to send password reset", "Unable to reset password. Please try again."});
}

BackendOutcome<WorkOSMessageResponse> WorkOSAuthService::resetPassword(const WorkOSResetPasswordRequest& r) {
    return run<MessageData>({"resetPassword", "POST", kBase + "/password/reset", r.toJson(), {}, 200, true,
                             "Failed to reset password", "Unable to reset password. Please try again."});
}

BackendOutcome<MagicLinkSentResponse> WorkOSAuthService::sendMagicLink(const SendMagicLinkRequest& r) {
    return run<MagicLinkSentData>({"sendMagicLink", "POST", kBase + "/magic-link/send", r.toJson(), {}, 200, false,
                                   "Failed to send magic link", "Unable to send sign in link. Please try again."});
}

BackendOutcome<WorkOSAuthResponse> WorkOSAuthService::verifyMagicLink(const MagicLinkVerifyRequest& r) {
    return run<WorkOSAuthData>({"verifyMagicLink", "POST", kBase + "/magic-link/verify", r.toJson(), {}, 200, false,
                                "Failed to verify magic link", "Unable to verify code. Please try again."});
}

BackendOutcome<OAuthUrlResponse> WorkOSAuthService::getOAuthUrl(const GetOAuthUrlRequest& r) {
    return run<OAuthUrlData>({"getOAuthUrl (" + r.provider + ")",
                              "GET",
                              kBase + "/authorize",
                              std::nullopt,
                              {{"provider", r.provider}, {"redirect_uri", kRedirectUri}, {"state", r.state}},
                              200,
                              false,
                              "Failed to get OAuth URL",
                              "Unable to start OAuth. Please try again."});
}

}  // namespace tolvo
