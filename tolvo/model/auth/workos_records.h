/*
 * Models sign-in by password, magic link or OAuth, together with sign-up, email verification and
 * password reset. A caller fills a request and takes its body from toJson; an answer comes in
 * through fromJson, wrapped in ApiResponse by the aliases at the end. The verify and resend
 * requests carry a pendingAuthToken, and the sign-up answer has a field of the same name. toString
 * leaves out passwords and codes and shortens tokens, so a new field of that kind must be kept out
 * of it or go through tokenPreview.
 */
#pragma once

// Requests and answers of the hosted sign-in endpoints under "/api/v0/auth/workos/".

#include "model/auth/auth_records.h"

namespace tolvo {

// The first 8 characters of a token or state value, then "...".
std::string tokenPreview(const std::string& token);

struct WorkOSSignInRequest {
    std::string email, password;
    DeviceInfo deviceInfo;
    OrderedJson toJson() const {
        return {{"email", email}, {"password", password}, {"deviceInfo", deviceInfo.toJson()}};
    }
    std::string toString() const { return "WorkOSSignInRequest(email: " + email + ")"; }
};
struct WorkOSSignUpRequest {
    std::string email, password, firstName, lastName;
    DeviceInfo deviceInfo;
    std::string fullName() const;
    OrderedJson toJson() const;
    std::string toString() const { return "WorkOSSignUpRequest(email: " + email + ", name: " + fullName() + ")"; }
};
// The mixed key styles belong to the wire form: pending_auth_token stands beside a camelCase
// deviceInfo, so renaming one for consistency changes what is sent.
struct WorkOSVerifyEmailRequest {
    std::string code, pendingAuthToken;
    DeviceInfo deviceInfo;
    OrderedJson toJson() const {
        return {{"code", code}, {"pending_auth_token", pendingAuthToken}, {"deviceInfo", deviceInfo.toJson()}};
    }
    std::string toString() const { return "WorkOSVerifyEmailRequest(token: " + tokenPreview(pendingAuthToken) + ")"; }
};
struct ResendVerificationRequest {
    std::string pendingAuthToken;
    OrderedJson toJson() const { return {{"pending_auth_token", pendingAuthToken}}; }
    std::string toString() const { return "ResendVerificationRequest(token: " + tokenPreview(pendingAuthToken) + ")"; }
};
struct WorkOSForgotPasswordRequest {
    std::string email;
    OrderedJson toJson() const { return {{"email", email}}; }
    std::string toString() const { return "WorkOSForgotPasswordRequest(email: " + email + ")"; }
};
struct WorkOSResetPasswordRequest {
    std::string token, newPassword;
    OrderedJson toJson() const { return {{"token", token}, {"new_password", newPassword}}; }
    std::string toString() const { return "WorkOSResetPasswordRequest(token: " + tokenPreview(token) + ")"; }
};
struct SendMagicLinkRequest {
    std::string email;
    std::optional<std::string> redirectUri;
    OrderedJson toJson() const;
    std::string toString() const { return "SendMagicLinkRequest(email: " + email + ")"; }
};
struct MagicLinkVerifyRequest {
    std::string email, code;
    DeviceInfo deviceInfo;
    OrderedJson toJson() const { return {{"email", email}, {"code", code}, {"deviceInfo", deviceInfo.toJson()}}; }
    std::string toString() const { return "MagicLinkVerifyRequest(email: " + email + ")"; }
};
// Unlike the other requests here this one has no toJson, so the struct itself fixes no wire keys.
// toString omits the two code challenge fields.
struct GetOAuthUrlRequest {
    std::string provider{}, redirectUri{}, state{};
    std::optional<std::string> codeChallenge{}, codeChallengeMethod{};
    std::string toString() const {
        return "GetOAuthUrlRequest(provider: " + provider + ", state: " + tokenPreview(state) + ")";
    }
};

struct WorkOSPendingOwnership {
    std::int64_t id = 0;
    std::int64_t orgId = 0;
    std::string orgName;
    // Kept as text and parsed again at each expiry check, so a changed value counts from the next
    // call.
    std::string expiresAt;
    static WorkOSPendingOwnership fromJson(const nlohmann::json& j);
    OrderedJson toJson() const;
    TimePoint expiresAtDateTime() const { return parseIsoTime(expiresAt); }
    // The comparison is strict: with an expiry of 12:00:00, a check at exactly 12:00:00 gives
    // false. The default for now is taken afresh at each call, so pass one value to several checks
    // that must agree.
    bool isExpired(TimePoint now = std::chrono::system_clock::now()) const { return now > expiresAtDateTime(); }
};

// Every field is optional, so test each one before use; a value of this type may hold no tokens at
// all.
struct WorkOSAuthData {
    std::optional<User> user;
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    std::optional<std::int64_t> expiresIn;
    std::optional<bool> isNewUser;
    std::optional<PersonalWorkspace> personalWorkspace;
    std::optional<RegistrationPendingInvitation> pendingInvitation;
    std::optional<WorkOSPendingOwnership> pendingOwnership;

    static WorkOSAuthData fromJson(const nlohmann::json& j);
    // False both without an invitation and with an expired one. The presence test must come first,
    // because isExpired needs a value to work on.
    bool hasPendingInvitation(TimePoint now = std::chrono::system_clock::now()) const {
        return pendingInvitation && !pendingInvitation->isExpired(now);
    }
    bool hasPendingOwnership(TimePoint now = std::chrono::system_clock::now()) const {
        return pendingOwnership && !pendingOwnership->isExpired(now);
    }
};

struct WorkOSSignUpData {
    std::optional<User> user;
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    std::optional<std::int64_t> expiresIn;
    std::optional<std::string> pendingAuthToken;
    std::optional<std::string> email;
    std::optional<std::string> message;
    // A plain bool that starts as false, so unlike the optional fields around it, it cannot tell
    // "not stated" from "no".
    bool requiresVerification = false;
    std::optional<PersonalWorkspace> personalWorkspace;
    std::optional<RegistrationPendingInvitation> pendingInvitation;

    static WorkOSSignUpData fromJson(const nlohmann::json& j);
};

struct MagicLinkSentData {
    std::string message;
    std::string email;
    // A record built without a value gets 600 seconds, which is ten minutes.
    std::int64_t expiresInSeconds = 600;
    static MagicLinkSentData fromJson(const nlohmann::json& j);
};

struct OAuthUrlData {
    std::string authorizationUrl;
    std::string state;
    // The braces fill the members in declaration order. Both are strings, so swapping the two
    // declarations would swap their contents without a compile error.
    static OAuthUrlData fromJson(const nlohmann::json& j) {
        return {json_fields::text(j, "authorization_url"), json_fields::text(j, "state")};
    }
};

using WorkOSAuthResponse = ApiResponse<WorkOSAuthData>;
using WorkOSSignUpResponse = ApiResponse<WorkOSSignUpData>;
using WorkOSMessageResponse = ApiResponse<MessageData>;
using MagicLinkSentResponse = ApiResponse<MagicLinkSentData>;
using OAuthUrlResponse = ApiResponse<OAuthUrlData>;

}  // namespace tolvo
