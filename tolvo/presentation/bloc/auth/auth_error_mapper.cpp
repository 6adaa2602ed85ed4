#include "presentation/bloc/auth/auth_error_mapper.h"

#include <QString>

#include "services/auth/auth_error_messages.h"

namespace tolvo {

namespace {

std::string lower(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

AuthErrorType AuthErrorMapper::getErrorType(const std::string& error) {
    const auto text = lower(error);
    if (has(text, "invalid") && has(text, "password")) return AuthErrorType::invalidCredentials;
    if (has(text, "account") && has(text, "not active")) return AuthErrorType::accountInactive;
    if (has(text, "email") && has(text, "exists")) return AuthErrorType::emailExists;
    if (has(text, "expired")) return AuthErrorType::sessionExpired;
    return AuthErrorType::unknown;
}

std::string AuthErrorMapper::getJoinOrgErrorMessage(const std::string& error) {
    const auto text = lower(error);
    if (has(text, "invalid") || has(text, "not found")) return "Invalid invitation code. Please check and try again.";
    if (has(text, "expired")) return "This invitation has expired. Please request a new one.";
    if (has(text, "used") || has(text, "already")) return "This invitation has already been used.";
    if (has(text, "email") && has(text, "mismatch")) return "This invitation was sent to a different email address.";
    if (has(text, "member")) return "You are already a member of this organization.";
    if (AuthErrorMessages::isServerMessage(error) || error.empty()) return error;
    return "Failed to join organization. Please try again.";
}

}  // namespace tolvo
