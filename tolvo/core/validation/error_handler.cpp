/*
 * Gives account error kinds and operations their text names, and checks the name, e-mail and
 * password fields of the account forms. Each validator tests its rules in a fixed order and
 * returns at the first failure, so the order decides which message the user sees. The values are
 * judged as given and never changed.
 */
#include "core/validation/error_handler.h"

#include "core/validation/auth_error_types.h"

#include <QRegularExpression>
#include <QString>

namespace tolvo {

std::string toString(AuthErrorType type) {
    // The enum value is the index, so this list must keep the order of AuthErrorType: networkError
    // is 3 and finds the fourth entry. A new enumerator needs its name at the same position.
    static const char* names[] = {"accountInactive",    "emailExists", "invalidCredentials",
                                  "networkError",       "serverError", "sessionExpired",
                                  "tokenRefreshFailed", "unknown",     "validationError"};
    return std::string("AuthErrorType.") + names[static_cast<int>(type)];
}

std::string toString(AuthOperation operation) {
    static const char* names[] = {"login",
                                  "signup",
                                  "forgotPassword",
                                  "resetPassword",
                                  "verifyCode",
                                  "emailVerification",
                                  "joinOrganization",
                                  "tokenRefresh"};
    return std::string("AuthOperation.") + names[static_cast<int>(operation)];
}

std::optional<std::string> ErrorHandler::validateName(const std::optional<std::string>& value) {
    if (!value || value->empty()) return "Name is required";
    const QString name = QString::fromStdString(*value);
    // Trimming serves only the measurement: " Al " counts as 2 and fails, and a name of spaces
    // alone counts as 0 and gets this message, not the one above.
    if (name.trimmed().size() < 3) return "Name must be at least 3 characters";
    static const QRegularExpression allowed(QStringLiteral("^[a-zA-Z\\s\\-']+$"));
    if (!allowed.match(name).hasMatch()) return "Name can only contain letters, spaces, hyphens, and apostrophes";
    return std::nullopt;
}

std::optional<std::string> ErrorHandler::validateEmail(const std::optional<std::string>& value) {
    if (!value || value->empty()) return "Email is required";
    // The pattern is anchored at the start and nothing is trimmed, so a leading space fails. The
    // domain must end in a dot and at least two letters.
    static const QRegularExpression email(QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    if (!email.match(QString::fromStdString(*value)).hasMatch()) return "Please enter a valid email address";
    return std::nullopt;
}

std::optional<std::string> ErrorHandler::validatePassword(const std::optional<std::string>& value, bool strict) {
    if (!value || value->empty()) return "Password is required";
    const QString password = QString::fromStdString(*value);
    // size() counts UTF-16 units, so an emoji may count as two or more.
    if (password.size() < 10) return "Password must be at least 10 characters";
    // Outside strict mode only presence and length matter: "abcdefgh12" passes here but would fail
    // the uppercase rule below.
    if (!strict) return std::nullopt;
    auto has = [&](const char* pattern) {
        return QRegularExpression(QString::fromUtf8(pattern)).match(password).hasMatch();
    };
    if (!has("[A-Z]")) return "Password must contain at least one uppercase letter";
    if (!has("[a-z]")) return "Password must contain at least one lowercase letter";
    if (!has("[0-9]")) return "Password must contain at least one number";
    // Only the listed characters count; a hyphen or an underscore does not satisfy this rule.
    if (!has("[!@#$%^&*(),.?\":{}|<>]")) return "Password must contain at least one special character";
    return std::nullopt;
}

}  // namespace tolvo
