/*
 * Converts the failures of a sign-in into a WorkOSAuthError, which carries a type, a sentence for
 * the user, an optional email and technical details. For a backend exception the refusal code
 * decides first and the exception's type second; a transport error has no such code and is judged
 * by its kind. Texts that do not read like a sentence for people are replaced by a fixed one,
 * while the details keep the original for diagnosis.
 */
#include "services/auth/workos_auth_error.h"

#include <QString>

#include <vector>

#include "services/auth/auth_error_messages.h"

namespace tolvo {

namespace {

struct CodeRule {
    const char* code;
    WorkOSAuthErrorType type;
    const char* message;  // nullptr: the backend's own sentence
};

// The backend's refusal codes; what a refusal means never depends on the words of its text.
const std::vector<CodeRule>& codeRules() {
    using T = WorkOSAuthErrorType;
    // Codes are compared exactly, including case. Several codes may share a type, as
    // ACCOUNT_EXISTS and EMAIL_EXISTS do, so the type does not tell which code arrived.
    static const std::vector<CodeRule> all{
        {"INVALID_CREDENTIALS", T::invalidCredentials, "Invalid email or password"},
        {"ACCOUNT_EXISTS", T::accountExists, "An account with this email already exists"},
        {"EMAIL_EXISTS", T::accountExists, "An account with this email already exists"},
        {"ACCOUNT_NOT_FOUND", T::accountNotFound, "No account found with this email"},
        {"USER_NOT_FOUND", T::accountNotFound, "No account found with this email"},
        {"ACCOUNT_DISABLED", T::accountDisabled, "This account has been disabled"},
        {"ACCOUNT_SUSPENDED", T::accountDisabled, "This account has been disabled"},
        {"ACCOUNT_LOCKED", T::accountLocked, nullptr},
        {"WEAK_PASSWORD", T::weakPassword, nullptr},
        {"EMAIL_NOT_VERIFIED", T::verificationRequired, "Please verify your email first."},
        {"INVALID_CODE", T::magicLinkInvalid, "Invalid or expired code. Please check and try again."},
        {"CODE_EXPIRED", T::verificationCodeExpired, "Code has expired. Please request a new one."},
        {"INVALID_SESSION", T::stateExpired, "Sign in session expired. Please try again."},
        {"INVALID_STATE", T::invalidState, "Sign in session expired. Please try again."},
        {"RATE_LIMITED", T::rateLimited, "Too many attempts. Please wait and try again."},
        {"TOO_MANY_REQUESTS", T::rateLimited, "Too many attempts. Please wait and try again."},
    };
    return all;
}

// A sentence meant for people, not a program's error text.
bool isServerMessage(const std::string& text) {
    return !text.empty() && AuthErrorMessages::isServerMessage(text);
}

// The message is shown if it passes the sentence test, with its first letter raised; "Exception:
// bad state" fails it and gives the fixed text. The technical details are kept in both cases.
WorkOSAuthError unknownError(const std::string& message, const std::string& technicalDetails,
                             std::optional<std::string> email) {
    return {WorkOSAuthErrorType::unknown,
            isServerMessage(message) ? AuthErrorMessages::capitalizeFirst(message)
                                     : "Something went wrong. Please try again.",
            std::move(email), technicalDetails};
}

}  // namespace

std::string workOSAuthErrorTypeText(WorkOSAuthErrorType type) {
    // Indexed by the enumerator's numeric value, so the order must follow the enum's declaration.
    // There are 20 names, for values 0 to 19; a new enumerator needs its name at the same
    // position, or later names shift and the last index runs past the array.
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

// A failure of this program's own (a session that could not be stored, an answer it cannot use).
WorkOSAuthError WorkOSAuthError::fromMessage(const std::string& message, const std::string& technicalDetails,
                                             std::optional<std::string> email) {
    return unknownError(message, technicalDetails, std::move(email));
}

// A known code outranks the type: RATE_LIMITED on an exception of type server gives rateLimited,
// not serverError. An exception with an empty or unlisted code goes on to the switch.
WorkOSAuthError WorkOSAuthError::fromException(const BackendException& e, std::optional<std::string> email) {
    for (const auto& rule : codeRules()) {
        if (e.code != rule.code) continue;
        // Rules without a message, such as WEAK_PASSWORD, use the backend's text because it can
        // say what the fixed sentences cannot. Moving `email` inside the loop is fine, since the
        // function returns here.
        return {rule.type, rule.message ? rule.message : AuthErrorMessages::capitalizeFirst(e.message),
                std::move(email), e.toString()};
    }
    switch (e.type) {
        // The user sees a fixed sentence; the exception's own text survives in the details.
        case BackendExceptionType::network:
            return {WorkOSAuthErrorType::networkError, "Unable to connect. Check your internet connection.",
                    std::move(email), e.toString()};
        case BackendExceptionType::server:
            return {WorkOSAuthErrorType::serverError,
                    isServerMessage(e.message) ? e.message : "Server error. Please try again.", std::move(email),
                    e.toString()};
        // Auth and validation exceptions without a listed code end here with type unknown, though
        // their own text is still shown when it passes the sentence test.
        default:
            return unknownError(e.message, e.toString(), std::move(email));
    }
}

// For errors straight from the client. An answer with a bad status counts as a server error
// whatever the status is; the remaining kinds, time-outs included, count as network errors.
WorkOSAuthError WorkOSAuthError::fromException(const BackendError& e, std::optional<std::string> email) {
    const auto details = "DioException [" + backendErrorKindName(e.kind) + "]: " + e.message;
    if (e.kind == BackendErrorKind::badResponse)
        return {WorkOSAuthErrorType::serverError, "Server error. Please try again.", std::move(email), details};
    return {WorkOSAuthErrorType::networkError, "Unable to connect. Check your internet connection.", std::move(email),
            details};
}

// Lets an error that is already converted pass through with its type, message and details
// unchanged. A given email replaces the stored one; without one the stored email stays.
WorkOSAuthError WorkOSAuthError::fromException(const WorkOSAuthError& e, std::optional<std::string> email) {
    WorkOSAuthError same = e;
    if (email) same.email = std::move(email);
    return same;
}

}  // namespace tolvo
