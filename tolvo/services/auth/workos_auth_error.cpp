#include "services/auth/workos_auth_error.h"

#include <QString>

#include <vector>

#include "services/auth/auth_error_messages.h"

namespace tolvo {

namespace {

struct Rule {
    std::vector<std::vector<const char*>> anyOf;  // each inner list: all must appear
    WorkOSAuthErrorType type;
    const char* message;  // nullptr: the extracted message itself
};

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool matches(const Rule& rule, const std::string& text) {
    for (const auto& all : rule.anyOf) {
        bool ok = true;
        for (const char* p : all) ok = ok && contains(text, p);
        if (ok) return true;
    }
    return false;
}

const std::vector<Rule>& rules() {
    using T = WorkOSAuthErrorType;
    static const std::vector<Rule> all{
        {{{"cancelled"}, {"canceled"}}, T::oauthCancelled, "Sign in was cancelled"},
        {{{"invalid", "state"}}, T::invalidState, "Sign in session expired. Please try again."},
        {{{"invalid or expired code"}}, T::magicLinkInvalid, "Invalid or expired code. Please check and try again."},
        {{{"invalid", "code"}}, T::magicLinkInvalid, "Invalid or expired code. Please check and try again."},
        {{{"expired", "code"}}, T::verificationCodeExpired, "Code has expired. Please request a new one."},
        {{{"expired"}}, T::stateExpired, "Sign in session expired. Please try again."},
        {{{"network"}, {"connection"}}, T::networkError, "Unable to connect. Check your internet connection."},
        {{{"rate"}, {"too many"}}, T::rateLimited, "Too many attempts. Please wait and try again."},
        {{{"invalid", "credentials"}}, T::invalidCredentials, "Invalid email or password"},
        {{{"password must"}, {"weak password"}, {"password too"}}, T::weakPassword, nullptr},
        {{{"already exists"}, {"email exists"}}, T::accountExists, "An account with this email already exists"},
        {{{"not found"}}, T::accountNotFound, "No account found with this email"},
        {{{"disabled"}}, T::accountDisabled, "This account has been disabled"},
        {{{"locked"}}, T::accountLocked, nullptr},
        {{{"server"}, {"500"}}, T::serverError, "Server error. Please try again."},
    };
    return all;
}

}  // namespace

std::string workOSAuthErrorTypeText(WorkOSAuthErrorType type) {
    static const char* names[] = {"invalidCredentials",
                                  "accountExists",
                                  "accountNotFound",
                                  "accountDisabled",
                                  "accountLocked",
                                  "weakPassword",
                                  "verificationRequired",
                                  "invalidVerificationCode",
                                  "verificationCodeExpired",
                                  "magicLinkInvalid",
                                  "magicLinkExpired",
                                  "magicLinkRateLimited",
                                  "oauthCancelled",
                                  "oauthFailed",
                                  "invalidState",
                                  "stateExpired",
                                  "networkError",
                                  "rateLimited",
                                  "serverError",
                                  "unknown"};
    return std::string("WorkOSAuthErrorType.") + names[static_cast<int>(type)];
}

WorkOSAuthError WorkOSAuthError::fromMessage(const std::string& message, const std::string& technicalDetails,
                                             std::optional<std::string> email) {
    const auto lower = QString::fromStdString(message).toLower().toStdString();
    WorkOSAuthError e;
    e.email = std::move(email);
    e.technicalDetails = technicalDetails;
    for (const auto& rule : rules()) {
        if (!matches(rule, lower)) continue;
        e.type = rule.type;
        e.message = rule.message ? rule.message : message;
        return e;
    }
    e.type = WorkOSAuthErrorType::unknown;
    e.message = AuthErrorMessages::isServerMessage(message) ? AuthErrorMessages::capitalizeFirst(message)
                                                            : "Something went wrong. Please try again.";
    return e;
}

WorkOSAuthError WorkOSAuthError::fromException(const BackendException& e, std::optional<std::string> email) {
    return fromMessage(e.message, e.toString(), std::move(email));
}

WorkOSAuthError WorkOSAuthError::fromException(const BackendError& e, std::optional<std::string> email) {
    return fromMessage(e.message, "DioException [" + backendErrorKindName(e.kind) + "]: " + e.message,
                       std::move(email));
}

WorkOSAuthError WorkOSAuthError::fromException(const WorkOSAuthError& e, std::optional<std::string> email) {
    return fromMessage(e.message, e.toString(), std::move(email));
}

}  // namespace tolvo
