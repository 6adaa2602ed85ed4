/*
 * Checks cookie records against length, character, domain, path and expiry rules and reports the
 * findings as text. validateCookie runs the single checks in turn and merges their lists; each
 * check can also be called alone. An error makes a result invalid, a warning does not. The checks
 * depend on the input, two switches set at construction and, for expiry, the current time, so
 * their order affects only the order of messages. The simple service at the end looks at the name
 * alone and can tidy a record before it is checked.
 */
#include "core/cookies/cookie_validation_service.h"

#include "common/json/ordered_json.h"
#include "core/cookies/cookie_log.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>

namespace tolvo {
namespace {

// The messages below spell out the length limits as fixed text, so a changed limit needs its
// message changed as well.
constexpr int maxNameLength = 255;
constexpr int maxValueLength = 4096;
constexpr int maxDomainLength = 255;
constexpr int maxPathLength = 1024;
constexpr int maxLabelLength = 63;
constexpr long long maxAgeLimit = 2147483647LL;
// Two years of 365 days: 730 * 86400 seconds.
constexpr std::chrono::seconds longExpiry{63072000};

// The array size must equal the number of entries. A size that is too large would leave empty
// strings at the end, and since every text contains the empty string, each name would then be
// reported.
const std::array<QString, 22>& forbiddenNameCharacters() {
    static const std::array<QString, 22> chars{
        QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\r"), QString(QChar(0)),
        QStringLiteral(";"), QStringLiteral(","),  QStringLiteral("="),  QStringLiteral("("),  QStringLiteral(")"),
        QStringLiteral("<"), QStringLiteral(">"),  QStringLiteral("@"),  QStringLiteral("["),  QStringLiteral("]"),
        QStringLiteral("{"), QStringLiteral("}"),  QStringLiteral("\\"), QStringLiteral("\""), QStringLiteral("/"),
        QStringLiteral("?"), QStringLiteral(":")};
    return chars;
}

// Entries are searched as substrings, and the caller reads the first unit of each for its message,
// so no entry may be empty. The size rule of the array above applies here too.
const std::array<QString, 15>& dangerousValueTexts() {
    static const std::array<QString, 15> texts{
        QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("\""), QStringLiteral("'"),  QStringLiteral("&"),
        QStringLiteral(" "),  QStringLiteral(","),  QStringLiteral(";"),  QStringLiteral("\\"), QStringLiteral("\n"),
        QStringLiteral("\r"), QStringLiteral("\t"), QString(QChar(0x0C)), QString(QChar(0x08)), QStringLiteral("\\0")};
    return texts;
}

// The expressions are compiled once, on first use, and then shared by later calls. They ignore
// case and may match anywhere in a value.
const std::vector<QRegularExpression>& suspiciousPatterns() {
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> p;
        for (const char* source : {R"(<script[^>]*>)", "javascript:", "vbscript:", "data:text/html", R"(onload\s*=)",
                                   R"(onerror\s*=)", R"(alert\s*\()"})
            p.emplace_back(QString::fromLatin1(source), QRegularExpression::CaseInsensitiveOption);
        return p;
    }();
    return patterns;
}

// Looked up by exact match after lower-casing and removal of leading dots, so entries must be
// lower case and start without a dot.
const QStringList& blockedDomains() {
    static const QStringList list{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0"),
                                  QStringLiteral("malicious-site.example"), QStringLiteral("phishing-site.example")};
    return list;
}

// Exact match as well: "co.uk" is refused as a cookie domain, while "shop.co.uk" is not a suffix
// and goes on to the other rules.
const QStringList& publicSuffixes() {
    static const QStringList list{
        QStringLiteral("com"),        QStringLiteral("org"),          QStringLiteral("net"),
        QStringLiteral("edu"),        QStringLiteral("gov"),          QStringLiteral("mil"),
        QStringLiteral("int"),        QStringLiteral("co.uk"),        QStringLiteral("com.au"),
        QStringLiteral("co.jp"),      QStringLiteral("github.io"),    QStringLiteral("herokuapp.com"),
        QStringLiteral("vercel.app"), QStringLiteral("blogspot.com"), QStringLiteral("wordpress.com")};
    return list;
}

const QStringList& broadTopLevelDomains() {
    static const QStringList list{QStringLiteral("com"), QStringLiteral("org"), QStringLiteral("net"),
                                  QStringLiteral("edu"), QStringLiteral("gov")};
    return list;
}

// Searched as substrings of the lower-cased name, so entries must be lower case. A name such as
// "monkey" counts as sensitive because it contains "key".
const std::array<const char*, 6> sensitiveWords{"session", "auth", "token", "csrf", "api", "key"};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string s(const QString& q) {
    return q.toStdString();
}

// Pads to four digits, so a tab is shown as 0009 and "<" as 003C.
std::string hex4(char16_t unit) {
    return s(QStringLiteral("%1").arg(unsigned(unit), 4, 16, QLatin1Char('0')).toUpper());
}

bool isIpv4(const QString& d) {
    static const QRegularExpression form(QStringLiteral(R"(^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$)"));
    if (!form.match(d).hasMatch()) return false;
    for (const QString& part : d.split(QLatin1Char('.')))
        if (part.toInt() > 255) return false;
    return true;
}

bool isDottedQuad(const QString& d) {
    static const QRegularExpression form(QStringLiteral(R"(^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$)"));
    return form.match(d).hasMatch();
}

// Four dotted number groups are decided by their range alone. Of IPv6, the full form with eight
// groups and the short forms "::1" and "::" are recognised.
bool isIpAddress(const QString& d) {
    if (isDottedQuad(d)) return isIpv4(d);
    static const QRegularExpression v6(QStringLiteral(R"(^([0-9a-fA-F]{1,4}:){7}[0-9a-fA-F]{1,4}$|^::1$|^::$)"));
    return v6.match(d).hasMatch();
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

CookieValidationResult CookieValidationResult::of(std::vector<std::string> errors, std::vector<std::string> warnings) {
    CookieValidationResult r;
    // Must be read before the move below, which takes the contents of the list.
    r.isValid = errors.empty();
    r.errors = std::move(errors);
    r.warnings = std::move(warnings);
    return r;
}

std::string CookieValidationResult::summary() const {
    if (isPerfect()) return "Cookie validation passed";
    // Reached with at least one warning, because a valid result without warnings has returned
    // above.
    if (isValid) return "Cookie validation passed with " + std::to_string(warnings.size()) + " warnings";
    return "Cookie validation failed with " + std::to_string(errors.size()) + " errors and " +
           std::to_string(warnings.size()) + " warnings";
}

tolvo::common::OrderedJson CookieValidationError::toJson() const {
    tolvo::common::OrderedJson j{{"cookieData", cookieData},
                                 {"message", message},
                                 {"severity", severity == ValidationSeverity::error ? "error" : "warning"}};
    // The key is written even when no field is known, with null as its value, so each finding has
    // the same four keys.
    j["field"] = field ? tolvo::common::OrderedJson(*field) : tolvo::common::OrderedJson(nullptr);
    return j;
}

CookieValidationResult CookieValidationService::validateCookie(const HttpCookieModel& cookie) const {
    std::vector<std::string> errors, warnings;
    try {
        // The name check yields no warnings, so its errors are all there is to merge.
        append(errors, validateCookieName(cookie.name).errors);
        const auto value = validateCookieValue(cookie.value);
        append(errors, value.errors);
        append(warnings, value.warnings);
        append(errors, validateDomain(cookie.domain).errors);
        append(errors, validatePath(cookie.path).errors);
        append(warnings, validateSecurityAttributes(cookie).warnings);
        const auto expiry = validateExpiration(cookie);
        append(errors, expiry.errors);
        append(warnings, expiry.warnings);
    } catch (const std::exception& e) {
        cookie_log::validationError(e.what());
        // The exception text becomes the only error, which makes the result invalid; warnings
        // gathered up to that point are kept.
        return CookieValidationResult::of({std::string("Validation failed: ") + e.what()}, warnings);
    }
    return CookieValidationResult::of(std::move(errors), std::move(warnings));
}

CookieValidationResult CookieValidationService::validateCookieName(const std::string& name) const {
    const QString n = q(name);
    // Returns at once, so an empty name gives a single message.
    if (n.isEmpty()) return CookieValidationResult::of({"Cookie name cannot be empty"});
    std::vector<std::string> errors;
    if (n.size() > maxNameLength) errors.push_back("Cookie name exceeds maximum length (255)");
    // Gives one error per distinct character, however often it occurs: "a;b;c" is reported once
    // for the semicolon.
    for (const QString& c : forbiddenNameCharacters())
        if (n.contains(c)) errors.push_back("Cookie name contains forbidden character: \"" + s(c) + "\"");
    for (qsizetype i = 0; i < n.size(); ++i) {
        const char16_t unit = n.at(i).unicode();
        // Printable ASCII passes, here 32 to 126. An "é" (233) fails, and a character outside the
        // basic plane takes two units and gives two errors. A tab is reported twice, once by the
        // list above and once here with its position.
        if (unit < 32 || unit > 126)
            errors.push_back("Cookie name contains invalid character at position " + std::to_string(i));
    }
    return CookieValidationResult::of(std::move(errors));
}

// An empty value passes without findings. Each rule adds to the lists and none returns early, so
// one value can collect several messages.
CookieValidationResult CookieValidationService::validateCookieValue(const std::string& value) const {
    const QString v = q(value);
    std::vector<std::string> errors, warnings;
    if (v.size() > maxValueLength) errors.push_back("Cookie value exceeds maximum length (4096)");
    // These two scans run in strict mode only. Otherwise a value with a space or a comma is
    // accepted.
    if (strictMode_) {
        for (const QString& t : dangerousValueTexts())
            if (v.contains(t))
                errors.push_back("Cookie value contains dangerous character: \"" + s(t) + "\" (U+" +
                                 hex4(t.at(0).unicode()) + ")");
        for (const auto& pattern : suspiciousPatterns())
            if (pattern.match(v).hasMatch())
                errors.push_back("Cookie value matches suspicious pattern (potential XSS): " + s(pattern.pattern()));
    }
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t unit = v.at(i).unicode();
        // A tab (9) is exempt. A line feed gives only this warning by default, while strict mode
        // adds an error from the list above.
        if (unit < 32 && unit != 9)
            warnings.push_back("Cookie value contains control character at position " + std::to_string(i) + " (U+" +
                               hex4(unit) + ")");
    }
    // The size test keeps a lone quote from serving as both the opening and the closing one. With
    // the outer pair removed, "a"b" still holds a quote and fails, while "ab" passes.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')) &&
        v.mid(1, v.size() - 2).contains(QLatin1Char('"')))
        errors.push_back("Quoted cookie value contains unescaped quotes");
    return CookieValidationResult::of(std::move(errors), std::move(warnings));
}

CookieValidationResult CookieValidationService::validateDomain(const std::string& domain) const {
    const QString d = q(domain);
    if (d.isEmpty()) return CookieValidationResult::of({"Cookie domain cannot be empty"});
    std::vector<std::string> errors, warnings;
    if (d.size() > maxDomainLength) errors.push_back("Cookie domain exceeds maximum length (255)");
    // The normalised copy serves the list lookups, the address test and the label split:
    // ".GitHub.io" becomes "github.io". The original text stays in use for the rules about leading
    // dots and hyphens.
    QString normalized = d.toLower();
    while (normalized.startsWith(QLatin1Char('.'))) normalized.remove(0, 1);
    if (blockSuspiciousDomains_ && blockedDomains().contains(normalized))
        errors.push_back("Cookie domain is blocked for security reasons: " + domain);
    if (publicSuffixes().contains(normalized))
        errors.push_back("Cookie domain is a public suffix and cannot accept cookies: " + domain);
    // The set has no colon, so "::1" gets this error in addition to the address warning further
    // down.
    static const QRegularExpression allowed(QStringLiteral(R"(^\.?[a-zA-Z0-9.-]+$)"));
    if (!allowed.match(d).hasMatch()) errors.push_back("Cookie domain contains invalid characters");
    if (d.contains(QStringLiteral("..")))
        errors.push_back("Cookie domain contains double dots (security risk): " + domain);
    if (d.startsWith(QLatin1Char('-')) || d.endsWith(QLatin1Char('-')))
        errors.push_back("Cookie domain cannot start or end with hyphen: " + domain);
    // The split also yields the empty piece before the dot, hence the 3: ".example.com" gives
    // three pieces and passes, ".com" gives two and fails.
    if (d.startsWith(QLatin1Char('.')) && d.split(QLatin1Char('.')).size() < 3)
        errors.push_back("Wildcard domain must have at least 2 labels after dot: " + domain);
    // The test uses the copy without leading dots, so ".127.0.0.1" is still recognised as an
    // address and its dot can be reported.
    if (isIpAddress(normalized)) {
        if (d.startsWith(QLatin1Char('.'))) errors.push_back("IP address domains cannot have leading dot: " + domain);
        warnings.push_back("Using IP addresses as cookie domains is not recommended");
    }
    static const QRegularExpression international(QStringLiteral("[а-яё]|[α-ω]|[а-я]"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // Such letters fail the ASCII pattern above too, so this warning comes on top of that error.
    if (international.match(d).hasMatch())
        warnings.push_back("Cookie domain contains potentially suspicious international characters");
    // Leading dots are already gone and leave no empty label. Positions count from 0: "a..b" has
    // an empty label at position 1, and "example.com." has one at position 2.
    const QStringList labels = normalized.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (labels[i].isEmpty())
            errors.push_back("Cookie domain contains empty label at position " + std::to_string(i));
        else if (labels[i].size() > maxLabelLength)
            errors.push_back("Cookie domain label exceeds 63 characters at position " + std::to_string(i) + ": " +
                             s(labels[i]));
    }
    // Applies to one name directly under a listed ending: ".example.com" has the two labels
    // "example" and "com" and is warned about, ".shop.example.com" has three and is not.
    if (d.startsWith(QLatin1Char('.')) && labels.size() == 2 && broadTopLevelDomains().contains(labels.last()))
        warnings.push_back("Cookie domain is very broad and may pose security risks: " + domain);
    return CookieValidationResult::of(std::move(errors), std::move(warnings));
}

CookieValidationResult CookieValidationService::validatePath(const std::string& path) const {
    const QString p = q(path);
    std::vector<std::string> errors, warnings;
    if (p.size() > maxPathLength) errors.push_back("Cookie path exceeds maximum length (1024)");
    // An empty path fails here, so no separate test for emptiness is needed.
    if (!p.startsWith(QLatin1Char('/'))) errors.push_back("Cookie path must start with \"/\"");
    // This is a warning only, so "/a/../b" stays valid.
    if (p.contains(QStringLiteral("../")) || p.contains(QStringLiteral("..\\")))
        warnings.push_back("Cookie path contains potential directory traversal");
    if (p.contains(QChar(0)) || p.contains(QLatin1Char('\n')) || p.contains(QLatin1Char('\r')))
        errors.push_back("Cookie path contains control characters");
    return CookieValidationResult::of(std::move(errors), std::move(warnings));
}

CookieValidationResult CookieValidationService::validateSecurityAttributes(const HttpCookieModel& cookie) const {
    std::vector<std::string> errors, warnings;
    // An unset attribute stays an empty optional, which equals none of the texts below. It
    // therefore skips both SameSite errors and gets the warning at the end instead.
    const std::optional<QString> sameSite =
        cookie.sameSite ? std::optional<QString>(q(*cookie.sameSite).toLower()) : std::nullopt;
    if (sameSite == QStringLiteral("none") && !cookie.secure)
        errors.push_back("SameSite=None requires Secure attribute to be set (RFC 6265bis requirement)");
    if (sameSite && *sameSite != QStringLiteral("strict") && *sameSite != QStringLiteral("lax") &&
        *sameSite != QStringLiteral("none"))
        errors.push_back("Invalid SameSite value: " + *cookie.sameSite + ". Must be Strict, Lax, or None");
    if (!cookie.secure) warnings.push_back("Cookie should use Secure attribute for HTTPS transmission");
    const QString lowerName = q(cookie.name).toLower();
    // A value of more than 50 units counts as sensitive whatever the name is.
    bool sensitive = q(cookie.value).size() > 50;
    for (const char* word : sensitiveWords) sensitive = sensitive || lowerName.contains(QLatin1String(word));
    if (!cookie.httpOnly && sensitive) warnings.push_back("Sensitive cookie should use HttpOnly attribute");
    if (!cookie.sameSite) warnings.push_back("Cookie should specify SameSite attribute for CSRF protection");
    return CookieValidationResult::of(std::move(errors), std::move(warnings));
}

// A cookie with neither attribute passes without findings. A Max-Age of 0 is accepted, -1 is an
// error.
CookieValidationResult CookieValidationService::validateExpiration(const HttpCookieModel& cookie) const {
    std::vector<std::string> errors, warnings;
    if (cookie.expires && cookie.maxAge)
        warnings.push_back("Cookie has both Expires and Max-Age attributes (Max-Age takes precedence)");
    if (cookie.maxAge && *cookie.maxAge < 0) errors.push_back("Cookie Max-Age cannot be negative");
    if (cookie.maxAge && *cookie.maxAge > maxAgeLimit)
        warnings.push_back("Cookie Max-Age is very large and may cause issues");
    // One clock reading serves both comparisons. An expiry exactly equal to it counts as neither
    // expired nor long.
    const CookieTime now = cookieNow();
    if (cookie.expires && *cookie.expires < now) warnings.push_back("Cookie is already expired");
    if (cookie.expires && *cookie.expires > now + longExpiry)
        warnings.push_back("Cookie has very long expiration (potential privacy concern)");
    return CookieValidationResult::of(std::move(errors), std::move(warnings));
}

// The returned text doubles as a status: getValidationMessage and isValid compare it with "valid",
// so that word must change in all places together. A name made up of white space counts as empty.
std::string SimpleCookieValidationService::validateCookie(const HttpCookieModel& cookie) {
    return q(cookie.name).trimmed().isEmpty() ? "Cookie name cannot be empty" : "valid";
}

std::string SimpleCookieValidationService::getValidationMessage(const HttpCookieModel& cookie) {
    const std::string reason = validateCookie(cookie);
    return reason == "valid" ? "Cookie is valid and ready to use" : reason;
}

// Works on a copy, so the argument is unchanged. A blank path becomes "/", while other paths keep
// their outer spaces. A blank name ends up empty, so the result can still fail validateCookie.
HttpCookieModel SimpleCookieValidationService::autoFixCookie(const HttpCookieModel& cookie) {
    HttpCookieModel fixed = cookie;
    if (q(fixed.path).trimmed().isEmpty()) fixed.path = "/";
    fixed.name = s(q(fixed.name).trimmed());
    fixed.domain = s(q(fixed.domain).trimmed());
    return fixed;
}

}  // namespace tolvo
