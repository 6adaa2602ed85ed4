/*
 * Converts the backend's account answers into typed records and the request records back into
 * JSON, and derives short texts such as initials or the time left on an invitation. The
 * json_fields helpers do the key checks: a null value counts as absent, and a missing or mistyped
 * key becomes std::invalid_argument. A nested object is fetched with object() and handed to its
 * own type's fromJson, so one bad key inside it ends the whole read and no half-filled record is
 * returned. DeviceInfo::fromMap falls back to defaults instead of throwing. Nothing is shared
 * between calls.
 */
#include "model/auth/auth_records.h"

#include <QDateTime>

#include <cctype>
#include <cmath>

namespace tolvo {

namespace json_fields {

namespace {
// Gives one message for absent, null and wrong-typed values. Being noreturn, it lets the readers
// go on to use j[key] straight after the check.
[[noreturn]] void missing(const char* key) {
    throw std::invalid_argument(std::string("missing or mistyped key: ") + key);
}
}  // namespace

bool has(const nlohmann::json& j, const char* key) {
    // The order of the tests matters: operator[] on a const json requires the key to exist, so
    // contains() has to come first, and a value that is not an object answers false instead of
    // failing.
    return j.is_object() && j.contains(key) && !j[key].is_null();
}

const nlohmann::json& object(const nlohmann::json& j, const char* key) {
    if (!has(j, key) || !j[key].is_object()) missing(key);
    return j[key];
}

std::string text(const nlohmann::json& j, const char* key) {
    if (!has(j, key) || !j[key].is_string()) missing(key);
    return j[key].get<std::string>();
}

std::optional<std::string> optionalText(const nlohmann::json& j, const char* key) {
    if (!has(j, key)) return std::nullopt;
    // Only absence and null give an empty optional. A value of another type, such as a number,
    // still throws, so a changed answer format is noticed.
    if (!j[key].is_string()) missing(key);
    return j[key].get<std::string>();
}

std::int64_t integer(const nlohmann::json& j, const char* key) {
    if (!has(j, key) || !j[key].is_number()) missing(key);
    const auto& v = j[key];
    // A JSON number written with a fraction or exponent is stored as a double; its fraction is
    // dropped towards zero, so 3600.0 gives 3600 and -2.7 gives -2.
    if (v.is_number_float()) return static_cast<std::int64_t>(std::trunc(v.get<double>()));
    return v.get<std::int64_t>();
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& j, const char* key) {
    if (!has(j, key)) return std::nullopt;
    // The presence test is repeated inside integer(); what that adds here is the type check, so a
    // text like "60" throws instead of reading as empty.
    return integer(j, key);
}

bool boolean(const nlohmann::json& j, const char* key) {
    if (!has(j, key) || !j[key].is_boolean()) missing(key);
    return j[key].get<bool>();
}

std::optional<bool> optionalBoolean(const nlohmann::json& j, const char* key) {
    if (!has(j, key)) return std::nullopt;
    return boolean(j, key);
}

}  // namespace json_fields

using namespace json_fields;

namespace {

// Keeps the key in the written object with a null value when there is no text, which
// optionalText() reads back as empty.
OrderedJson nullable(const std::optional<std::string>& v) {
    return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

std::string upperFirst(const std::string& s) {
    if (s.empty()) return s;
    // Goes through QString because std::string holds UTF-8 bytes: the first letter of "élan" takes
    // two bytes, and upper-casing a single byte would not give "Élan".
    auto q = QString::fromStdString(s);
    return (q.left(1).toUpper() + q.mid(1)).toStdString();
}

}  // namespace

DeviceInfo DeviceInfo::fromMap(const nlohmann::json& map) {
    // A missing, null or mistyped entry takes the fallback, so this reader does not throw on such
    // input, and a map that is no object yields all defaults. The fallbacks repeat the member
    // defaults in the header and need to change with them.
    const auto pick = [&](const char* key, const char* fallback) {
        return has(map, key) && map[key].is_string() ? map[key].get<std::string>() : std::string(fallback);
    };
    return {pick("deviceId", ""),         pick("deviceType", "desktop"), pick("os", "Unknown"),
            pick("osVersion", "Unknown"), pick("appVersion", "1.0.0"),   pick("deviceName", "Unknown Device")};
}

OrderedJson DeviceInfo::toJson() const {
    // The keys here are snake_case while fromMap() reads camelCase, so the two are not inverses:
    // feeding this output to fromMap() would recover only "os", the one key spelled the same in
    // both.
    return {{"device_id", deviceId},   {"device_type", deviceType}, {"os", os},
            {"os_version", osVersion}, {"app_version", appVersion}, {"device_name", deviceName}};
}

User User::fromJson(const nlohmann::json& j) {
    // Members are filled by position, so this list has to follow the declaration order in the
    // header; swapping email and full_name would still compile and mix them up. Braced lists are
    // evaluated left to right, so the exception names the first bad key in this order.
    return {integer(j, "id"),        text(j, "email"),      text(j, "full_name"),         boolean(j, "email_verified"),
            boolean(j, "is_active"), text(j, "created_at"), optionalText(j, "updated_at")};
}

OrderedJson User::toJson() const {
    return {{"id", id},
            {"email", email},
            {"full_name", fullName},
            {"email_verified", emailVerified},
            {"is_active", isActive},
            {"created_at", createdAt},
            {"updated_at", nullable(updatedAt)}};
}

std::string User::toString() const {
    return "User(id: " + std::to_string(id) + ", email: " + email + ", fullName: " + fullName +
           ", emailVerified: " + (emailVerified ? "true" : "false") + ", isActive: " + (isActive ? "true" : "false") +
           ")";
}

std::string User::initials() const {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // Splits at single spaces. The last piece is pushed before the loop ends, so parts has at
    // least one entry, an empty one for an empty name.
    while (true) {
        const auto blank = fullName.find(' ', start);
        parts.push_back(fullName.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    const auto first = [](const std::string& s) { return upperFirst(QString::fromStdString(s).left(1).toStdString()); };
    // Without a space there is one letter, "ada" giving "A", and an empty name gives "U".
    // Otherwise the first two pieces count: "Ada King Lovelace" gives "AK".
    if (parts.size() < 2) return fullName.empty() ? "U" : first(fullName);
    return QString::fromStdString(first(parts[0]) + first(parts[1])).toUpper().toStdString();
}

PersonalWorkspace PersonalWorkspace::fromJson(const nlohmann::json& j) {
    return {integer(j, "id"), text(j, "name"), text(j, "created_at")};
}

OrderedJson PersonalWorkspace::toJson() const {
    return {{"id", id}, {"name", name}, {"created_at", createdAt}};
}

TimePoint parseIsoTime(const std::string& text) {
    auto t = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    // The second attempt takes ISO texts that the format with milliseconds rejects; the time is
    // refused only when both fail.
    if (!t.isValid()) t = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!t.isValid()) throw std::invalid_argument("not an ISO-8601 time: " + text);
    return TimePoint(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

RegistrationPendingInvitation RegistrationPendingInvitation::fromJson(const nlohmann::json& j) {
    return {integer(j, "id"), integer(j, "org_id"),    text(j, "org_name"),
            text(j, "role"),  optionalText(j, "code"), text(j, "expires_at")};
}

OrderedJson RegistrationPendingInvitation::toJson() const {
    return {{"id", id},     {"org_id", orgId},        {"org_name", orgName},
            {"role", role}, {"code", nullable(code)}, {"expires_at", expiresAt}};
}

std::string RegistrationPendingInvitation::expiryText(TimePoint now) const {
    // Has to come first: past this point the remaining time is zero or more, so the truncating
    // casts below round down. An unreadable expiresAt throws from here.
    if (isExpired(now)) return "Expired";
    const auto left = expiresAtDateTime() - now;
    // Whole hours divided by 24, both rounding down: 47 hours left gives "Expires in 1 day", 23
    // hours 59 minutes gives 0 days and falls through to "Expires in 23 hours", and 59 minutes
    // gives "Expires soon".
    const auto days = std::chrono::duration_cast<std::chrono::hours>(left).count() / 24;
    if (days >= 1) return "Expires in " + std::to_string(days) + " day" + (days == 1 ? "" : "s");
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(left).count();
    if (hours < 1) return "Expires soon";
    return "Expires in " + std::to_string(hours) + " hour" + (hours == 1 ? "" : "s");
}

std::string RegistrationPendingInvitation::roleDisplayName() const {
    return upperFirst(role);
}

std::string RegistrationPendingInvitation::orgInitial() const {
    if (orgName.empty()) return "O";
    return QString::fromStdString(orgName).left(1).toUpper().toStdString();
}

std::string RegistrationPendingInvitation::toString() const {
    return "RegistrationPendingInvitation(id: " + std::to_string(id) + ", orgName: " + orgName + ", role: " + role +
           ", code: " + code.value_or("null") + ")";
}

LoginData LoginData::fromJson(const nlohmann::json& j, bool withWorkspace) {
    LoginData d;
    d.user = User::fromJson(object(j, "user"));
    d.accessToken = text(j, "access_token");
    d.refreshToken = text(j, "refresh_token");
    d.expiresIn = integer(j, "expires_in");
    // An absent or null invitation leaves the member empty, but one that is present has to be
    // complete, or the whole sign-in answer is refused.
    if (has(j, "pending_invitation"))
        d.pendingInvitation = RegistrationPendingInvitation::fromJson(object(j, "pending_invitation"));
    // With withWorkspace false the key is not looked at, so even a malformed workspace cannot make
    // that read fail.
    if (withWorkspace && has(j, "personal_workspace"))
        d.personalWorkspace = PersonalWorkspace::fromJson(object(j, "personal_workspace"));
    return d;
}

RefreshTokenData RefreshTokenData::fromJson(const nlohmann::json& j) {
    return {text(j, "access_token"), text(j, "refresh_token"), integer(j, "expires_in")};
}

VerifyEmailData VerifyEmailData::fromJson(const nlohmann::json& j) {
    return {text(j, "message"), integer(j, "user_id")};
}

SendVerificationEmailData SendVerificationEmailData::fromJson(const nlohmann::json& j) {
    return {text(j, "message"), integer(j, "expires_in_seconds")};
}

VerifyCodeData VerifyCodeData::fromJson(const nlohmann::json& j) {
    return {boolean(j, "valid"), text(j, "message")};
}

ForgotPasswordData ForgotPasswordData::fromJson(const nlohmann::json& j) {
    return {text(j, "message"), optionalText(j, "email"), optionalInteger(j, "expires_in_seconds")};
}

Session Session::fromJson(const nlohmann::json& j) {
    return {integer(j, "id"),
            integer(j, "user_id"),
            boolean(j, "is_current"),
            optionalText(j, "ip_address"),
            optionalText(j, "user_agent"),
            text(j, "created_at"),
            text(j, "last_active")};
}

OrderedJson Session::toJson() const {
    return {{"id", id},
            {"user_id", userId},
            {"is_current", isCurrent},
            {"ip_address", nullable(ipAddress)},
            {"user_agent", nullable(userAgent)},
            {"created_at", createdAt},
            {"last_active", lastActive}};
}

OrderedJson SessionsData::toJson() const {
    // Starting from an explicit array makes an empty session list come out as [] and not as null.
    OrderedJson list = OrderedJson::array();
    for (const auto& s : sessions) list.push_back(s.toJson());
    return {{"sessions", list}, {"total", total}};
}

AuthErrorResponse AuthErrorResponse::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("the error answer is no JSON object");
    const auto code = j.find("code");
    // The code is an extra: a missing or non-text one, such as 401, becomes an empty string, so
    // the error text still reaches the caller. The other two keys throw when bad.
    return {boolean(j, "success"), text(j, "error"),
            code != j.end() && code->is_string() ? code->get<std::string>() : std::string()};
}

std::string AuthErrorResponse::toString() const {
    return std::string("AuthErrorResponse(success: ") + (success ? "true" : "false") + ", error: " + error + ")";
}

OrderedJson LoginRequest::toJson() const {
    // The outer key "deviceInfo" is camelCase while the keys inside it are snake_case; both
    // spellings are part of the message sent.
    return {{"email", email}, {"password", password}, {"deviceInfo", deviceInfo.toJson()}};
}

OrderedJson RegisterRequest::toJson() const {
    return {{"email", email}, {"password", password}, {"full_name", fullName}, {"deviceInfo", deviceInfo.toJson()}};
}

namespace {
const char* codeTypeText(VerifyCodeType t) {
    // Whatever is not passwordReset maps to "email_verification", so a value added to the enum
    // needs its own case here or it would be sent under that text.
    return t == VerifyCodeType::passwordReset ? "password_reset" : "email_verification";
}
}  // namespace

OrderedJson VerifyCodeRequest::toJson() const {
    return {{"email", email}, {"code", code}, {"code_type", codeTypeText(codeType)}};
}

std::string VerifyCodeRequest::toString() const {
    return "VerifyCodeRequest(email: " + email + ", codeType: " + codeTypeText(codeType) + ")";
}

}  // namespace tolvo
