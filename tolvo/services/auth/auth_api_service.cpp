/*
 * Turns account requests into HTTP calls and their answers into typed records or a
 * BackendException. The public methods do not send anything themselves: they fill in a Call with
 * the method, path, body, token, expected status and texts, and hand it to run with a function
 * that reads the "data" member. run then sorts failures three ways: an error reported by the
 * client, an answer that is not the expected success, and an answer that cannot be read.
 */
#include "services/auth/auth_api_service.h"

#include "core/logging/auth_logger.h"
#include "services/auth/transport_error_mapping.h"

namespace tolvo {

// The rules by kind and status live in mapTransportError; this adds the wording for status 429 and
// for 500, 502, 503 and 504.
BackendException AuthApiService::handleDioError(const BackendError& error, const std::string& fallback) {
    return mapTransportError(error, fallback,
                             {"Too many attempts. Please wait a few minutes and try again.",
                              "Our servers are having trouble. Please try again in a moment."});
}

// The last two strings of a Call are not interchangeable. `transportText` stands in when the
// client reports an error whose answer has no "error" text, while `fallback` is the message when
// reading the answer throws. `refusal` is the exception type for an answer that was read but is
// not the expected success.
template <class Data>
BackendOutcome<ApiResponse<Data>> AuthApiService::run(const Call& call,
                                                      const std::function<Data(const nlohmann::json&)>& read) {
    RequestOptions options;
    // A Call whose bearer is `{}` holds an empty optional, so no Authorization header is set here.
    if (call.bearer) options.headers.set("Authorization", "Bearer " + *call.bearer);
    const auto outcome = client_->send(client_->makeRequest(call.method, call.path, call.body, options));
    if (!outcome) return std::unexpected(handleDioError(outcome.error(), call.transportText));
    // The reader and the parsing of a refusal both run inside this block, so a missing or wrongly
    // typed member that makes either of them throw ends as a ServerException instead of escaping
    // to the caller.
    try {
        const auto& body = outcome->data;
        // Both the status and the flag must agree. The flag has to be the JSON boolean: the string
        // "true" or the number 1 does not compare equal. `contains` must come before the lookup,
        // because reading an absent key of a const object is undefined.
        if (outcome->statusCode == call.expectedStatus && body.is_object() && body.contains("success") &&
            body["success"] == true)
            return ApiResponse<Data>{true, read(json_fields::object(body, "data"))};
        // Reached, for example, by status 200 with "success": false, or by a success flag under a
        // status other than the expected one.
        const auto refusal = AuthErrorResponse::fromJson(body);
        return std::unexpected(BackendException{call.refusal, refusal.error});
    } catch (const std::exception&) {
        return std::unexpected(ServerException(call.fallback));
    }
}

namespace {

// Adapts a record's one-argument fromJson to the function type run takes. LoginData needs a second
// argument, so login and registerUser pass their own lambdas.
template <class T>
std::function<T(const nlohmann::json&)> reader() {
    return [](const nlohmann::json& j) { return T::fromJson(j); };
}

}  // namespace

// Shares LoginData with registerUser, but passes false where that method passes true.
BackendOutcome<LoginResponse> AuthApiService::login(const LoginRequest& r) {
    return run<LoginData>({"POST",
                           "/api/v0/auth/login",
                           r.toJson(),
                           {},
                           200,
                           BackendExceptionType::auth,
                           "Login failed",
                           "Unable to sign in. Please try again."},
                          [](const nlohmann::json& j) { return LoginData::fromJson(j, false); });
}

// Expects 201, not 200: an answer with status 200 is treated as a refusal even when its success
// flag is true.
BackendOutcome<RegisterResponse> AuthApiService::registerUser(const RegisterRequest& r) {
    return run<LoginData>({"POST",
                           "/api/v0/auth/register",
                           r.toJson(),
                           {},
                           201,
                           BackendExceptionType::auth,
                           "Registration failed",
                           "Unable to create account. Please try again."},
                          [](const nlohmann::json& j) { return LoginData::fromJson(j, true); });
}

BackendOutcome<RefreshTokenResponse> AuthApiService::refreshToken(const RefreshTokenRequest& r) {
    return run<RefreshTokenData>({"POST",
                                  "/api/v0/auth/refresh",
                                  r.toJson(),
                                  {},
                                  200,
                                  BackendExceptionType::auth,
                                  "Token refresh failed",
                                  "Your session has ended. Please sign in again."},
                                 reader<RefreshTokenData>());
}

// The token goes in the header and `std::nullopt` means that there is no body.
BackendOutcome<LogoutResponse> AuthApiService::logout(const std::string& token) {
    return run<MessageData>({"POST", "/api/v0/auth/logout", std::nullopt, token, 200, BackendExceptionType::auth,
                             "Logout failed", "Unable to sign out. Please try again."},
                            reader<MessageData>());
}

BackendOutcome<ProfileResponse> AuthApiService::getProfile(const std::string& token) {
    return run<User>({"GET", "/api/v0/auth/me", std::nullopt, token, 200, BackendExceptionType::auth,
                      "Failed to get profile", "Unable to load profile. Please try again."},
                     reader<User>());
}

// The one call here whose refusal is a validation exception; the others report auth.
BackendOutcome<ProfileResponse> AuthApiService::updateProfile(const std::string& token, const UpdateProfileRequest& r) {
    return run<User>({"PUT", "/api/v0/auth/me", r.toJson(), token, 200, BackendExceptionType::validation,
                      "Failed to update profile", "Unable to update profile. Please try again."},
                     reader<User>());
}

BackendOutcome<VerifyEmailResponse> AuthApiService::verifyEmail(const VerifyEmailRequest& r) {
    return run<VerifyEmailData>({"POST",
                                 "/api/v0/auth/email/verify",
                                 r.toJson(),
                                 {},
                                 200,
                                 BackendExceptionType::auth,
                                 "Failed to verify email",
                                 "Unable to verify email. Please try again."},
                                reader<VerifyEmailData>());
}

BackendOutcome<SendVerificationEmailResponse> AuthApiService::sendVerificationEmail(const std::string& token) {
    return run<SendVerificationEmailData>(
        {"POST", "/api/v0/auth/email/send-verification", std::nullopt, token, 200, BackendExceptionType::auth,
         "Failed to send verification email", "Unable to send verification email. Please try again."},
        reader<SendVerificationEmailData>());
}

BackendOutcome<VerifyCodeResponse> AuthApiService::verifyCode(const VerifyCodeRequest& r) {
    return run<VerifyCodeData>({"POST",
                                "/api/v0/auth/verify-code",
                                r.toJson(),
                                {},
                                200,
                                BackendExceptionType::auth,
                                "Failed to verify code",
                                "Unable to verify code. Please try again."},
                               reader<VerifyCodeData>());
}

BackendOutcome<ForgotPasswordResponse> AuthApiService::forgotPassword(const ForgotPasswordRequest& r) {
    return run<ForgotPasswordData>({"POST",
                                    "/api/v0/auth/password/forgot",
                                    r.toJson(),
                                    {},
                                    200,
                                    BackendExceptionType::auth,
                                    "Failed to send password reset code",
                                    "Unable to send reset link. Please try again."},
                                   reader<ForgotPasswordData>());
}

BackendOutcome<ResetPasswordResponse> AuthApiService::resetPassword(const ResetPasswordRequest& r) {
    return run<MessageData>({"POST",
                             "/api/v0/auth/password/reset",
                             r.toJson(),
                             {},
                             200,
                             BackendExceptionType::auth,
                             "Failed to reset password",
                             "Unable to reset password. Please try again."},
                            reader<MessageData>());
}

// The reader checks the list itself, since "data" holds an array beside a total and not a single
// record.
BackendOutcome<SessionsResponse> AuthApiService::getSessions(const std::string& token) {
    return run<SessionsData>({"GET", "/api/v0/auth/sessions", std::nullopt, token, 200, BackendExceptionType::auth,
                              "Failed to get sessions", "Unable to load sessions. Please try again."},
                             [](const nlohmann::json& j) {
                                 SessionsData d;
                                 // This exception is caught in run and becomes "Unable to load
                                 // sessions. Please try again." An empty array passes and gives an
                                 // empty list.
                                 if (!j.contains("sessions") || !j["sessions"].is_array())
                                     throw std::invalid_argument("sessions");
                                 // If reading one entry throws, the whole list is given up; no
                                 // partial result is returned.
                                 for (const auto& s : j["sessions"]) d.sessions.push_back(Session::fromJson(s));
                                 // Taken from the answer, not counted from the array, so it need
                                 // not equal `sessions.size()`.
                                 d.total = json_fields::integer(j, "total");
                                 return d;
                             });
}

}  // namespace tolvo
