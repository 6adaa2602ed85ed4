/*
 * Plain value types for account traffic, each carrying its own JSON conversion. Answers are built
 * by a static fromJson and can be wrapped in ApiResponse under a name per endpoint; requests are
 * filled in by the caller and turned into a body by toJson. A std::optional member in an answer
 * marks a key that may be absent or null. Member order is part of the contract, because several
 * readers fill their record by position. Times stay as the text received and are parsed only when
 * an invitation's expiry is asked for.
 */
#pragma once

// The records of the backend's account endpoints: what the services send and
// what they read back. Readers throw std::invalid_argument on a missing or
// mistyped required key; text forms never show a password, code or token.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/ordered_json.h"
#include "model/date_time.h"

namespace tolvo {

using OrderedJson = tolvo::common::OrderedJson;

namespace json_fields {
// Returns a reference into j, not a copy, so j has to outlive its use; passing a temporary would
// leave it dangling. The other readers return values.
const nlohmann::json& object(const nlohmann::json& j, const char* key);
std::string text(const nlohmann::json& j, const char* key);
std::optional<std::string> optionalText(const nlohmann::json& j, const char* key);
std::int64_t integer(const nlohmann::json& j, const char* key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& j, const char* key);
bool boolean(const nlohmann::json& j, const char* key);
std::optional<bool> optionalBoolean(const nlohmann::json& j, const char* key);
bool has(const nlohmann::json& j, const char* key);  // present and not null
}  // namespace json_fields

// The device description sent with sign-in requests.
struct DeviceInfo {
    // Has no descriptive default, unlike the members below: it stays empty until the caller or
    // fromMap() supplies an id.
    std::string deviceId;
    std::string deviceType = "desktop";
    std::string os = "Unknown";
    std::string osVersion = "Unknown";
    std::string appVersion = "1.0.0";
    std::string deviceName = "Unknown Device";

    static DeviceInfo fromMap(const nlohmann::json& map);
    OrderedJson toJson() const;
};

// The backend's record of a user.
struct User {
    std::int64_t id = 0;
    std::string email;
    std::string fullName;
    bool emailVerified = false;
    bool isActive = true;
    std::string createdAt;
    // Empty when the answer has no "updated_at" or a null one; toJson() then writes null and keeps
    // the key.
    std::optional<std::string> updatedAt;

    static User fromJson(const nlohmann::json& j);
    OrderedJson toJson() const;
    std::string toString() const;
    // One or two upper-case letters taken from fullName, or "U" when the name is empty.
    std::string initials() const;
    // Compares every member, timestamps included, so two reads of one user differ once updatedAt
    // has changed.
    bool operator==(const User&) const = default;
};

// All three keys are required when this is read. Whether a workspace exists at all is expressed by
// the optional that holds it, as in LoginData.
struct PersonalWorkspace {
    std::int64_t id = 0;
    std::string name;
    std::string createdAt;

    static PersonalWorkspace fromJson(const nlohmann::json& j);
    OrderedJson toJson() const;
};

// A time read from an ISO-8601 text (no zone: local time); throws std::invalid_argument otherwise.
TimePoint parseIsoTime(const std::string& text);

// An organisation's invitation that can arrive along with the sign-in or registration answer.
struct RegistrationPendingInvitation {
    std::int64_t id = 0;
    std::int64_t orgId = 0;
    std::string orgName;
    std::string role;
    std::optional<std::string> code;
    // Kept as received and not checked by fromJson(), so a malformed time is first noticed when
    // the expiry methods below parse it.
    std::string expiresAt;

    static RegistrationPendingInvitation fromJson(const nlohmann::json& j);
    OrderedJson toJson() const;
    // Parses the text anew on each call and throws std::invalid_argument when it is no ISO-8601
    // time, as do isExpired() and expiryText(), which rely on it.
    TimePoint expiresAtDateTime() const { return parseIsoTime(expiresAt); }
    // The comparison is strict, so at the exact expiry instant the invitation still counts as
    // valid and expiryText() says "Expires soon". The default argument is evaluated at each call;
    // passing now gives repeatable results.
    bool isExpired(TimePoint now = std::chrono::system_clock::now()) const { return now > expiresAtDateTime(); }
    std::string expiryText(TimePoint now = std::chrono::system_clock::now()) const;
    std::string roleDisplayName() const;
    std::string orgInitial() const;
    std::string toString() const;
};

// A session's tokens as sign-in and registration answer them.
struct LoginData {
    User user;
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
    std::optional<RegistrationPendingInvitation> pendingInvitation;
    std::optional<PersonalWorkspace> personalWorkspace;  // registration only

    // withWorkspace tells the two answers apart: only when it is true is "personal_workspace"
    // read.
    static LoginData fromJson(const nlohmann::json& j, bool withWorkspace);
};

// Both tokens are required, so a refresh answer without a new refresh token is refused and does
// not leave an empty one in the record.
struct RefreshTokenData {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
    static RefreshTokenData fromJson(const nlohmann::json& j);
};

struct MessageData {
    std::string message;
    static MessageData fromJson(const nlohmann::json& j) { return {json_fields::text(j, "message")}; }
};

struct VerifyEmailData {
    std::string message;
    std::int64_t userId = 0;
    static VerifyEmailData fromJson(const nlohmann::json& j);
};

struct SendVerificationEmailData {
    std::string message;
    std::int64_t expiresInSeconds = 0;
    static SendVerificationEmailData fromJson(const nlohmann::json& j);
};

struct VerifyCodeData {
    // The verdict on the code itself, separate from the envelope's success flag; callers have to
    // look at this one to know whether the code was accepted.
    bool valid = false;
    std::string message;
    static VerifyCodeData fromJson(const nlohmann::json& j);
};

struct ForgotPasswordData {
    std::string message;
    std::optional<std::string> email;
    // Optional here, while SendVerificationEmailData requires the same key, so callers need a plan
    // for when no lifetime is given.
    std::optional<std::int64_t> expiresInSeconds;
    static ForgotPasswordData fromJson(const nlohmann::json& j);
};

struct Session {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    bool isCurrent = false;
    // The address and user agent may be unknown; toJson() writes null for them then.
    std::optional<std::string> ipAddress;
    std::optional<std::string> userAgent;
    std::string createdAt;
    std::string lastActive;
    static Session fromJson(const nlohmann::json& j);
    OrderedJson toJson() const;
};

struct SessionsData {
    std::vector<Session> sessions;
    // Stored on its own and not counted from sessions, so code that adds or removes a session has
    // to adjust it too.
    std::int64_t total = 0;
    OrderedJson toJson() const;
};

// The envelope of a successful answer.
template <class Data>
struct ApiResponse {
    // Aliases over the same payload, such as LoginResponse and RegisterResponse, are one type to
    // the compiler and cannot be used to tell overloads apart.
    bool success = true;
    Data data;
};

using LoginResponse = ApiResponse<LoginData>;
using RegisterResponse = ApiResponse<LoginData>;
using RefreshTokenResponse = ApiResponse<RefreshTokenData>;
using LogoutResponse = ApiResponse<MessageData>;
using ProfileResponse = ApiResponse<User>;
using VerifyEmailResponse = ApiResponse<VerifyEmailData>;
using SendVerificationEmailResponse = ApiResponse<SendVerificationEmailData>;
using VerifyCodeResponse = ApiResponse<VerifyCodeData>;
using ForgotPasswordResponse = ApiResponse<ForgotPasswordData>;
using ResetPasswordResponse = ApiResponse<MessageData>;
using SessionsResponse = ApiResponse<SessionsData>;

// A refusal: {"success": false, "error": "..."}; both keys required.
struct AuthErrorResponse {
    // Starts as false, the reverse of ApiResponse, so a default-built refusal does not read as a
    // success.
    bool success = false;
    std::string error;
    std::string code{};  // "code" when the answer has it as text
    static AuthErrorResponse fromJson(const nlohmann::json& j);
    OrderedJson toJson() const { return {{"success", success}, {"error", error}}; }
    std::string toString() const;
};

// ---- requests ----
struct LoginRequest {
    std::string email, password;
    DeviceInfo deviceInfo;
    OrderedJson toJson() const;
    // Prints the email alone. A secret member added to a request has to be kept out of its
    // toString() as well, since toJson() is the form that carries it.
    std::string toString() const { return "LoginRequest(email: " + email + ")"; }
};
struct RegisterRequest {
    std::string email, password, fullName;
    DeviceInfo deviceInfo;
    OrderedJson toJson() const;
    std::string toString() const { return "RegisterRequest(email: " + email + ", fullName: " + fullName + ")"; }
};
struct RefreshTokenRequest {
    std::string refreshToken;
    OrderedJson toJson() const { return {{"refresh_token", refreshToken}}; }
    std::string toString() const { return "RefreshTokenRequest(refreshToken: [REDACTED])"; }
};
struct UpdateProfileRequest {
    std::string fullName;
    OrderedJson toJson() const { return {{"full_name", fullName}}; }
    std::string toString() const { return "UpdateProfileRequest(fullName: " + fullName + ")"; }
};
struct VerifyEmailRequest {
    std::string email, code;
    OrderedJson toJson() const { return {{"email", email}, {"code", code}}; }
    std::string toString() const { return "VerifyEmailRequest(email: " + email + ")"; }
};
enum class VerifyCodeType { passwordReset, emailVerification };
struct VerifyCodeRequest {
    std::string email, code;
    // The default suits the password reset flow; a caller checking an email verification code has
    // to set this, or the request goes out as "password_reset".
    VerifyCodeType codeType = VerifyCodeType::passwordReset;
    OrderedJson toJson() const;
    std::string toString() const;
};
struct ForgotPasswordRequest {
    std::string email;
    OrderedJson toJson() const { return {{"email", email}}; }
    std::string toString() const { return "ForgotPasswordRequest(email: " + email + ")"; }
};
struct ResetPasswordRequest {
    std::string email, code, newPassword;
    OrderedJson toJson() const { return {{"email", email}, {"code", code}, {"new_password", newPassword}}; }
    std::string toString() const { return "ResetPasswordRequest(email: " + email + ")"; }
};

}  // namespace tolvo
