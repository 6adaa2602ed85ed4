#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/auth/auth_records.h"
#include "network/backend/app_dio_client.h"
#include "network/backend/backend_exceptions.h"

namespace tolvo {

// The backend's own account endpoints under "/api/v0/auth/". Each call blocks
// until the answer is in (call it from a worker) and gives the answer record
// or one backend exception. Stateless.
class AuthApiService {
public:
    explicit AuthApiService(std::shared_ptr<AppDioClient> client) : client_(std::move(client)) {}

    BackendOutcome<LoginResponse> login(const LoginRequest& request);
    BackendOutcome<RegisterResponse> registerUser(const RegisterRequest& request);
    BackendOutcome<RefreshTokenResponse> refreshToken(const RefreshTokenRequest& request);
    BackendOutcome<LogoutResponse> logout(const std::string& accessToken);
    BackendOutcome<ProfileResponse> getProfile(const std::string& accessToken);
    BackendOutcome<ProfileResponse> updateProfile(const std::string& accessToken, const UpdateProfileRequest& request);
    BackendOutcome<VerifyEmailResponse> verifyEmail(const VerifyEmailRequest& request);
    BackendOutcome<SendVerificationEmailResponse> sendVerificationEmail(const std::string& accessToken);
    BackendOutcome<VerifyCodeResponse> verifyCode(const VerifyCodeRequest& request);
    BackendOutcome<ForgotPasswordResponse> forgotPassword(const ForgotPasswordRequest& request);
    BackendOutcome<ResetPasswordResponse> resetPassword(const ResetPasswordRequest& request);
    BackendOutcome<SessionsResponse> getSessions(const std::string& accessToken);

    // The exception for a transport error, with `fallback` when the answer carries no "error".
    static BackendException handleDioError(const BackendError& error, const std::string& fallback);

private:
    struct Call {
        std::string method;
        std::string path;
        std::optional<nlohmann::json> body;
        std::optional<std::string> bearer;
        int expectedStatus = 200;
        BackendExceptionType refusal = BackendExceptionType::auth;
        std::string transportText;
        std::string fallback;
    };
    template <class Data>
    BackendOutcome<ApiResponse<Data>> run(const Call& call, const std::function<Data(const nlohmann::json&)>& read);

    std::shared_ptr<AppDioClient> client_;
};

}  // namespace tolvo
