/*
 * Turns each hosted sign-in operation into one HTTP exchange with a typed outcome. The public
 * methods only describe their endpoint in a Call record; run sends it, checks status and envelope,
 * and picks the kind of failure. A failure comes back as a value: a mapped transport error, the
 * backend's own refusal with its code, or a server error with the operation's fallback sentence.
 * No method leaves anything behind for another, so the order of calls matters only to the backend.
 */
#include "services/auth/workos_auth_service.h"

#include "core/logging/auth_logger.h"
#include "services/auth/transport_error_mapping.h"

namespace tolvo {

// Adds the sign-in wording for throttling and server trouble to the shared mapping; the caller
// supplies just the fallback. Being static, it also works on a BackendError that did not come from
// run.
BackendException WorkOSAuthService::handleDioError(const BackendError& error, const std::string& fallback) {
    return mapTransportError(
        error, fallback,
        {"Too many attempts. Please wait and try again.", "Server error. Please try again in a moment."});
}

// Data must have a static fromJson that accepts the envelope's "data" object. The template body
// lives in this source, so only code here can instantiate it.
template <class Data>
BackendOutcome<ApiResponse<Data>> WorkOSAuthService::run(const Call& call) {
    // Only the operation name is handed to the logger, so passwords and codes in the body are not
    // passed along.
    AuthLogger::shared().logApiRequest(call.operation);
    // The empty braces fill the parameter between body and query. Without them the query would
    // land in the wrong position.
    const auto outcome = client_->send(client_->makeRequest(call.method, call.path, call.body, {}, call.query));
    // A failed send ends here, before anything tries to read a body that does not exist.
    if (!outcome) return std::unexpected(handleDioError(outcome.error(), call.transportText));
    try {
        const auto& body = outcome->data;
        // The object and key checks must come before the lookup, because indexing a const JSON
        // value by a missing key is undefined. The status must match exactly: signUp expects 201,
        // so a 200 with "success": true is still read as a refusal. The text "true" does not count
        // as success either.
        if (outcome->statusCode == call.expectedStatus && body.is_object() && body.contains("success") &&
            body["success"] == true)
            return ApiResponse<Data>{true, Data::fromJson(json_fields::object(body, "data"))};
        // The backend's code travels with its sentence, so callers can tell refusals apart without
        // comparing text.
        const auto refusal = AuthErrorResponse::fromJson(body);
        return std::unexpected(AuthException(refusal.error, refusal.code));
    } catch (const std::exception&) {
        // Reached when the success data or the refusal cannot be parsed. The parser's message is
        // dropped and the user sees the operation's own sentence.
        return std::unexpected(ServerException(call.otherText));
    }
}

namespace {
// A std::string and not a bare literal, so that kBase + "/email/login" concatenates.
const std::string kBase = "/api/v0/auth/workos";
}

BackendOutcome<WorkOSAuthResponse> WorkOSAuthService::signIn(const WorkOSSignInRequest& r) {
    // The braces fill Call by position: operation, method, path, body, query, status, transport
    // text, other text. Swapping the last two still compiles but shows the wrong sentence for each
    // failure.
    return run<WorkOSAuthData>({"signIn",
                                "POST",
                                kBase + "/email/login",
                                r.toJson(),
                                {},
                                200,
                                "Sign in failed",
                                "Unable to sign in. Please try again."});
}

BackendOutcome<WorkOSSignUpResponse> WorkOSAuthService::signUp(const WorkOSSignUpRequest& r) {
    // The one operation here that expects 201, the status for a created resource.
    return run<WorkOSSignUpData>({"signUp",
                                  "POST",
                                  kBase + "/email/register",
                                  r.toJson(),
                                  {},
                                  201,
                                  "Registration failed",
                                  "Unable to create account. Please try again."});
}

BackendOutcome<WorkOSAuthResponse> WorkOSAuthService::verifyEmail(const WorkOSVerifyEmailRequest& r) {
    return run<WorkOSAuthData>({"verifyEmail",
                                "POST",
                                kBase + "/email/verify",
                                r.toJson(),
                                {},
                                200,
                                "Email verification failed",
                                "Unable to verify email. Please try again."});
}

BackendOutcome<WorkOSMessageResponse> WorkOSAuthService::resendVerificationEmail(const ResendVerificationRequest& r) {
    return run<MessageData>({"resendVerificationEmail",
                             "POST",
                             kBase + "/email/resend-verification",
                             r.toJson(),
                             {},
                             200,
                             "Failed to resend verification email",
                             "Unable to resend verification. Please try again."});
}

BackendOutcome<ForgotPasswordResponse> WorkOSAuthService::forgotPassword(const WorkOSForgotPasswordRequest& r) {
    return run<ForgotPasswordData>({"forgotPassword",
                                    "POST",
                                    kBase + "/password/forgot",
                                    r.toJson(),
                                    {},
                                    200,
                                    "Failed to send password reset",
                                    "Unable to reset password. Please try again."});
}

BackendOutcome<WorkOSMessageResponse> WorkOSAuthService::resetPassword(const WorkOSResetPasswordRequest& r) {
    return run<MessageData>({"resetPassword",
                             "POST",
                             kBase + "/password/reset",
                             r.toJson(),
                             {},
                             200,
                             "Failed to reset password",
                             "Unable to reset password. Please try again."});
}

BackendOutcome<MagicLinkSentResponse> WorkOSAuthService::sendMagicLink(const SendMagicLinkRequest& r) {
    return run<MagicLinkSentData>({"sendMagicLink",
                                   "POST",
                                   kBase + "/magic-link/send",
                                   r.toJson(),
                                   {},
                                   200,
                                   "Failed to send magic link",
                                   "Unable to send sign in link. Please try again."});
}

BackendOutcome<WorkOSAuthResponse> WorkOSAuthService::verifyMagicLink(const MagicLinkVerifyRequest& r) {
    // Parses the same data type as signIn and verifyEmail, so all three end in the same response.
    return run<WorkOSAuthData>({"verifyMagicLink",
                                "POST",
                                kBase + "/magic-link/verify",
                                r.toJson(),
                                {},
                                200,
                                "Failed to verify magic link",
                                "Unable to verify code. Please try again."});
}

BackendOutcome<OAuthUrlResponse> WorkOSAuthService::getOAuthUrl(const GetOAuthUrlRequest& r) {
    // A GET without a body: the input goes into the query, and the redirect address is the class
    // constant, not a field of the request. The provider is part of the logged name, so provider
    // "x" logs as "getOAuthUrl (x)".
    return run<OAuthUrlData>({"getOAuthUrl (" + r.provider + ")",
                              "GET",
                              kBase + "/authorize",
                              std::nullopt,
                              {{"provider", r.provider}, {"redirect_uri", kRedirectUri}, {"state", r.state}},
                              200,
                              "Failed to get OAuth URL",
                              "Unable to start OAuth. Please try again."});
}

}  // namespace tolvo
