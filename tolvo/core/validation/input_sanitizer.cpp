/*
 * Cleans e-mail addresses and names by rewriting them, and separately reports suspicious text
 * without changing it. The functions share no state and do not call each other. The static
 * patterns are compiled once, on first use.
 */
#include "core/validation/input_sanitizer.h"

#include <QRegularExpression>
#include <QString>

namespace tolvo {

namespace {

QRegularExpression caseless(const char* pattern) {
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption);
}

}  // namespace

std::string InputSanitizer::sanitizeEmail(const std::string& email) {
    if (email.empty()) return email;
    static const QRegularExpression space(QStringLiteral("\\s"));
    return QString::fromStdString(email).toLower().trimmed().remove(space).toStdString();
}

std::string InputSanitizer::sanitizeName(const std::string& name) {
    if (name.empty()) return name;
    // Keeping \p{M} lets an accent stored as a separate combining mark survive along with its
    // letter.
    static const QRegularExpression notAllowed(QStringLiteral("[^\\p{L}\\p{M}\\s\\-']"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    // Folding has to follow the removal, which can bring spaces together: "Ann 2 Lee" first
    // becomes "Ann" and "Lee" with two spaces between, then "Ann Lee".
    return QString::fromStdString(name).trimmed().remove(notAllowed).replace(runs, QStringLiteral(" ")).toStdString();
}

bool InputSanitizer::containsMaliciousPatterns(const std::string& text) {
    if (text.empty()) return false;
    // One match is enough to flag the text.
    static const QRegularExpression patterns[] = {
        caseless("('\\s*(or|and)\\s*')"),
        caseless("(--|\\;|\\/\\*|\\*\\/)"),
        caseless("(union\\s+select|drop\\s+table|delete\\s+from)"),
        caseless("<script"),
        caseless("javascript:"),
        caseless("onerror\\s*="),
        caseless("onclick\\s*="),
    };
    const QString q = QString::fromStdString(text);
    for (const auto& p : patterns) {
        if (p.match(q).hasMatch()) return true;
    }
    return text.find("..") != std::string::npos || text.find('~') != std::string::npos ||
           text.find('\0') != std::string::npos;
}

}  // namespace tolvo
