#pragma once

#include <optional>
#include <string>

#include "network/backend/backend_exceptions.h"
#include "network/backend/backend_types.h"

namespace tolvo {

enum class WorkOSAuthErrorType {
    invalidCredentials,
    accountExists,
    accountNotFound,
    accountDisabled,
    accountLocked,
    weakPassword,
    verificationRequired,
    invalidVerificationCode,
    verificationCodeExpired,
    magicLinkInvalid,
    magicLinkExpired,
    magicLinkRateLimited,
    oauthCancelled,
    oauthFailed,
    invalidState,
    stateExpired,
    networkError,
    rateLimited,
    serverError,
    unknown,
};

std::string workOSAuthErrorTypeText(WorkOSAuthErrorType type);  // "WorkOSAuthErrorType.invalidCredentials"

// The one failure the sign-in flows hand to the sign-in screens.
struct WorkOSAuthError {
    WorkOSAuthErrorType type = WorkOSAuthErrorType::unknown;
    std::string message;
    std::optional<std::string> email;
    std::optional<std::string> technicalDetails;  // the text form of the failure it was made from

    // Classifies a backend's refusal by its code; a failure without a code by its kind (network,
    // server), showing the backend's own sentence when it gave one.
    static WorkOSAuthError fromException(const BackendException& e, std::optional<std::string> email = std::nullopt);
    static WorkOSAuthError fromException(const BackendError& e, std::optional<std::string> email = std::nullopt);
    static WorkOSAuthError fromException(const WorkOSAuthError& e, std::optional<std::string> email = std::nullopt);
    static WorkOSAuthError fromMessage(const std::string& message, const std::string& technicalDetails,
                                       std::optional<std::string> email = std::nullopt);

    std::string toString() const { return "WorkOSAuthError(" + workOSAuthErrorTypeText(type) + "): " + message; }
    bool operator==(const WorkOSAuthError&) const = default;
};

}  // namespace tolvo
