/*
 * Picks the sentence to show for an error text by looking for known phrases in it. The lower-cased
 * text is tried against the table of the running operation, then against a table common to all
 * operations. If neither knows it, the original text is shown when it reads like a sentence for
 * people, and otherwise a fixed sentence for the operation is used. The tables are constant data,
 * so wording changes are made there and not in the matching code.
 */
#include "services/auth/auth_error_messages.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace tolvo {

namespace {

// One message and the phrases that lead to it. Patterns must be written in lower case, because the
// text is lowered before the search and a capital letter here would never match.
struct Row {
    std::vector<const char*> patterns;
    const char* message;
};
using Table = std::vector<Row>;

// Shared by the reset, code and email verification tables, so a phrase added here takes effect in
// all three.
const std::vector<const char*> kCodePatterns{"invalid code",   "code expired", "expired code", "code invalid",
                                             "incorrect code", "wrong code",   "invalid otp",  "otp expired"};
constexpr const char* kCodeMessage = "This code is invalid or has expired. Please request a new one.";

// The first call builds all the tables, since their declarations come before the switch; later
// calls just return a reference. Initialization of local statics is thread-safe.
const Table& tableFor(AuthOperation operation) {
    // Within a table the rows are tried from top to bottom. "Error: Invalid password" contains
    // "invalid password" and so gives the first message.
    static const Table login{
        {{"invalid credentials", "invalid email or password", "incorrect password", "wrong password",
          "password is incorrect", "invalid password", "authentication failed", "login failed"},
         "The email or password you entered is incorrect. Please try again."},
        {{"user not found", "account not found", "no account", "does not exist", "email not found", "no user"},
         "We couldn't find an account with this email. Please check and try again."},
        {{"account inactive", "account disabled", "account suspended", "account blocked", "deactivated"},
         "Your account has been deactivated. Please contact support for help."},
        {{"email not verified", "verify your email", "verification required", "unverified email"},
         "Please verify your email address before signing in."},
    };
    // "Password must contain a digit" matches "password must" and asks for a stronger password;
    // the general validation row comes last so that the specific ones get their chance.
    static const Table signup{
        {{"already exists", "already registered", "email taken", "email in use", "duplicate email", "email already",
          "account exists"},
         "This email is already registered. Try signing in instead."},
        {{"invalid email", "email format", "valid email", "email invalid"}, "Please enter a valid email address."},
        {{"password too weak", "weak password", "password strength", "password requirements", "password must"},
         "Please choose a stronger password."},
        {{"name required", "invalid name", "name too short", "name too long"}, "Please enter a valid name."},
        {{"validation error", "validation failed", "invalid input", "invalid data"},
         "Please check your information and try again."},
    };
    // The second row takes rate-limit texts before the common table can, so that the message
    // speaks of the reset link.
    static const Table forgotPassword{
        {{"user not found", "account not found", "no account", "does not exist", "email not found", "no user"},
         "We couldn't find an account with this email."},
        {{"too many requests", "rate limit", "try again later", "wait before"},
         "Please wait a few minutes before requesting another reset link."},
    };
    static const Table resetPassword{
        {kCodePatterns, kCodeMessage},
        {{"password validation", "password too weak", "weak password", "password requirements"},
         "Please choose a stronger password."},
        {{"same password", "previous password", "different password"},
         "Your new password must be different from your previous password."},
    };
    // "Code not found" holds none of the shared code phrases and therefore reaches the second row.
    static const Table verifyCode{
        {kCodePatterns, kCodeMessage},
        {{"not found", "no code"}, "No verification code found. Please request a new one."},
    };
    static const Table emailVerification{
        {kCodePatterns, kCodeMessage},
        {{"already verified", "email verified", "verification complete"}, "Your email is already verified."},
        {{"too many attempts", "rate limit", "try again later"},
         "Too many attempts. Please wait a few minutes and try again."},
    };
    // These patterns are short, so row order matters more than elsewhere: "Invitation not found or
    // expired" fits the first two rows and gets the first message.
    static const Table joinOrganization{
        {{"invalid code", "not found", "invalid invitation"}, "Invalid invitation code. Please check and try again."},
        {{"expired"}, "This invitation has expired. Please request a new one."},
        {{"used", "already"}, "This invitation has already been used."},
        {{"email", "mismatch"}, "This invitation was sent to a different email address."},
        {{"member"}, "You are already a member of this organization."},
    };
    static const Table tokenRefresh{
        {{"session expired", "token expired", "refresh failed", "invalid token", "token invalid"},
         "Your session has ended. Please sign in again."},
        {{"not authenticated", "unauthenticated", "unauthorized", "auth required"}, "Please sign in to continue."},
    };
    // Serves a value outside the enumerators, leaving the common table and the fallback to decide.
    // The switch has no default, which lets compilers warn when a new enumerator is not handled.
    static const Table none;
    switch (operation) {
        case AuthOperation::login:
            return login;
        case AuthOperation::signup:
            return signup;
        case AuthOperation::forgotPassword:
            return forgotPassword;
        case AuthOperation::resetPassword:
            return resetPassword;
        case AuthOperation::verifyCode:
            return verifyCode;
        case AuthOperation::emailVerification:
            return emailVerification;
        case AuthOperation::joinOrganization:
            return joinOrganization;
        case AuthOperation::tokenRefresh:
            return tokenRefresh;
    }
    return none;
}

// Consulted after the operation's own table, so a phrase listed in both takes the operation's
// wording. Status numbers are matched as plain text: "HTTP 503" contains "503" and gives the
// server message.
const Table& commonTable() {
    static const Table common{
        {{"too many attempts", "too many requests", "rate limit", "try again later", "slow down"},
         "Too many attempts. Please wait a few minutes and try again."},
        {{"timeout", "timed out", "connection timeout", "request timeout"},
         "Connection timed out. Please check your internet and try again."},
        {{"connection error", "network error", "no internet", "no connection", "connection failed",
          "connection refused", "unable to connect", "socketexception", "failed to connect"},
         "Unable to connect. Please check your internet connection."},
        {{"server error", "internal server", "500", "502", "503", "504", "bad gateway", "service unavailable",
          "gateway timeout"},
         "Our servers are having trouble. Please try again in a moment."},
        {{"maintenance", "under maintenance", "temporarily unavailable"},
         "Service is temporarily unavailable. Please try again later."},
    };
    return common;
}

// The last resort, used when no phrase matched and the text is not fit to show. The line after the
// switch covers values outside the enumerators.
std::string fallbackFor(AuthOperation operation) {
    switch (operation) {
        case AuthOperation::login:
            return "Unable to sign in. Please try again.";
        case AuthOperation::signup:
            return "Unable to create account. Please try again.";
        case AuthOperation::forgotPassword:
            return "Unable to send reset link. Please try again.";
        case AuthOperation::resetPassword:
            return "Unable to reset password. Please try again.";
        case AuthOperation::verifyCode:
            return "Unable to verify code. Please try again.";
        case AuthOperation::emailVerification:
            return "Unable to verify email. Please try again.";
        case AuthOperation::joinOrganization:
            return "Unable to join organization. Please try again.";
        case AuthOperation::tokenRefresh:
            return "Your session has ended. Please sign in again.";
    }
    return "Something went wrong. Please try again.";
}

// A plain substring search, so a phrase may stand anywhere in the text. An empty text matches none
// of the patterns.
bool matchesAny(const std::string& text, const std::vector<const char*>& patterns) {
    return std::ranges::any_of(patterns, [&](const char* p) { return text.find(p) != std::string::npos; });
}

// The first row that fits wins, which makes the order of rows their priority. An empty result
// tells the caller to go on to the next stage.
std::optional<std::string> firstMatch(const Table& table, const std::string& text) {
    for (const auto& row : table)
        if (matchesAny(text, row.patterns)) return row.message;
    return std::nullopt;
}

}  // namespace

// For login, "Quota reached for this team" matches neither table and is shown as it is, while an
// empty error falls through to "Unable to sign in. Please try again."
std::string AuthErrorMessages::getUserFriendlyMessage(const std::string& error, AuthOperation operation) {
    // QString lowers letters beyond ASCII too, where a byte-wise conversion would not handle UTF-8
    // text.
    const auto lower = QString::fromStdString(error).toLower().toStdString();
    if (auto m = firstMatch(tableFor(operation), lower)) return *m;
    if (auto m = firstMatch(commonTable(), lower)) return *m;
    // Tests the original text and not `lower`, because "Exception:" and "Instance of " are
    // compared with their capitals.
    if (isServerMessage(error)) return capitalizeFirst(error);
    return fallbackFor(operation);
}

// The limit of 300 counts UTF-16 units, not bytes, so 300 accented letters of two bytes each still
// pass. "#0 " and "Exception:" disqualify a text wherever they stand, "Instance of " just at its
// start.
bool AuthErrorMessages::isServerMessage(const std::string& text) {
    const auto length = QString::fromStdString(text).size();
    return length >= 1 && length <= 300 && text.find('\n') == std::string::npos &&
           text.find('\r') == std::string::npos && text.find("#0 ") == std::string::npos &&
           text.find("Exception:") == std::string::npos && !text.starts_with("Instance of ");
}

// Goes through QString so that a first letter of several bytes is changed as a whole: "é" becomes
// "É". The rest keeps its case, so "iPhone lost" becomes "IPhone lost".
std::string AuthErrorMessages::capitalizeFirst(const std::string& text) {
    if (text.empty()) return text;
    const auto q = QString::fromStdString(text);
    return (q.left(1).toUpper() + q.mid(1)).toStdString();
}

}  // namespace tolvo
