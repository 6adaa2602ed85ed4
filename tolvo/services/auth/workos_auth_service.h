/*
 * Offers email, password, magic-link and OAuth operations as methods that take a request record
 * and return a typed response or a failure value. They all go through the private template run,
 * which is steered by a Call record and uses one shared HTTP client.
 */
#pragma once

#include <functional>
#include <memory>

#include "model/auth/workos_records.h"
#include "network/backend/app_dio_client.h"
#include "network/backend/backend_exceptions.h"

namespace tolvo {

// The client of the hosted sign-in endpoints the backend fronts. Each call
// blocks until the answer is in (call it from a worker). Stateless.
class WorkOSAuthService {
public:
    // Sent as redirect_uri by getOAuthUrl; the custom scheme leads the browser back to the app.
    static constexpr const char* kRedirectUri = "tolvo:///auth/callback";

    // The client must not be null: run dereferences it without a check.
    explicit WorkOSAuthService(std::shared_ptr<AppDioClient> client) : client_(std::move(client)) {}

    BackendOutcome<WorkOSAuthResponse> signIn(const WorkOSSignInRequest& request);
    BackendOutcome<WorkOSSignUpResponse> signUp(const WorkOSSignUpRequest& request);
    BackendOutcome<WorkOSAuthResponse> verifyEmail(const WorkOSVerifyEmailRequest& request);
    BackendOutcome<WorkOSMessageResponse> resendVerificationEmail(const ResendVerificationRequest& request);
    BackendOutcome<ForgotPasswordResponse> forgotPassword(const WorkOSForgotPasswordRequest& request);
    BackendOutcome<WorkOSMessageResponse> resetPassword(const WorkOSResetPasswordRequest& request);
    BackendOutcome<MagicLinkSentResponse> sendMagicLink(const SendMagicLinkRequest& request);
    BackendOutcome<WorkOSAuthResponse> verifyMagicLink(const MagicLinkVerifyRequest& request);
    BackendOutcome<OAuthUrlResponse> getOAuthUrl(const GetOAuthUrlRequest& request);

    static BackendException handleDioError(const BackendError& error, const std::string& fallback);

private:
    // Filled by position in the source, so the order of the fields is part of its contract.
    struct Call {
        std::string operation;
        std::string method;
        std::string path;
        // None for a request without a body, as in getOAuthUrl.
        std::optional<nlohmann::json> body;
        QueryParameters query;
        // Compared for equality; another 2xx status is not a success.
        int expectedStatus = 200;
        // Fallback when the send itself fails.
        std::string transportText;
        // Shown when an answer arrived but could not be parsed.
        std::string otherText;
    };
    template <class Data>
    BackendOutcome<ApiResponse<Data>> run(const Call& call);

    std::shared_ptr<AppDioClient> client_;
};

}  // namespace tolvo
