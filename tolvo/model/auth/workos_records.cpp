/*
 * Readers and writers for the WorkOS sign-in, sign-up and magic link records, built on the same
 * json_fields helpers as the other account records. The sign-in and sign-up answers are read
 * leniently about absence but strictly about type: a key may be missing or null, yet a wrong-typed
 * one throws std::invalid_argument. Callers therefore have to test each optional member before
 * using it.
 */
#include "model/auth/workos_records.h"

#include <QString>

namespace tolvo {

using namespace json_fields;

// Keeps the first eight characters at most, so "abcdefghijkl" becomes "abcdefgh...". An empty
// token gives "..." and does not throw, since position 0 is valid for any string.
std::string tokenPreview(const std::string& token) {
    return token.substr(0, 8) + "...";
}

std::string WorkOSSignUpRequest::fullName() const {
    // Trimming removes the joining space when one part is empty: "Ada" with no last name gives
    // "Ada", and two empty names give an empty text.
    return QString::fromStdString(firstName + " " + lastName).trimmed().toStdString();
}

OrderedJson WorkOSSignUpRequest::toJson() const {
    return {{"email", email},
            {"password", password},
            {"first_name", firstName},
            {"last_name", lastName},
            {"deviceInfo", deviceInfo.toJson()}};
}

OrderedJson SendMagicLinkRequest::toJson() const {
    // The key is written even without a redirect, with null as its value.
    return {{"email", email}, {"redirect_uri", redirectUri ? OrderedJson(*redirectUri) : OrderedJson(nullptr)}};
}

WorkOSPendingOwnership WorkOSPendingOwnership::fromJson(const nlohmann::json& j) {
    return {integer(j, "id"), integer(j, "org_id"), text(j, "org_name"), text(j, "expires_at")};
}

OrderedJson WorkOSPendingOwnership::toJson() const {
    return {{"id", id}, {"org_id", orgId}, {"org_name", orgName}, {"expires_at", expiresAt}};
}

namespace {

// Requires T to have a static fromJson taking just the JSON. Absent or null gives an empty
// optional; a present object has to satisfy T's own required keys, or its exception passes
// through.
template <class T>
std::optional<T> optionalObject(const nlohmann::json& j, const char* key) {
    if (!has(j, key)) return std::nullopt;
    return T::fromJson(object(j, key));
}

}  // namespace

WorkOSAuthData WorkOSAuthData::fromJson(const nlohmann::json& j) {
    // Needed because every key below is optional: has() answers false for a non-object, so an
    // array or a text would otherwise read as a valid but empty record.
    if (!j.is_object()) throw std::invalid_argument("data is no object");
    WorkOSAuthData d;
    d.user = optionalObject<User>(j, "user");
    d.accessToken = optionalText(j, "access_token");
    d.refreshToken = optionalText(j, "refresh_token");
    d.expiresIn = optionalInteger(j, "expires_in");
    d.isNewUser = optionalBoolean(j, "is_new_user");
    d.personalWorkspace = optionalObject<PersonalWorkspace>(j, "personal_workspace");
    d.pendingInvitation = optionalObject<RegistrationPendingInvitation>(j, "pending_invitation");
    d.pendingOwnership = optionalObject<WorkOSPendingOwnership>(j, "pending_ownership");
    return d;
}

WorkOSSignUpData WorkOSSignUpData::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("data is no object");
    WorkOSSignUpData d;
    d.user = optionalObject<User>(j, "user");
    d.accessToken = optionalText(j, "access_token");
    d.refreshToken = optionalText(j, "refresh_token");
    d.expiresIn = optionalInteger(j, "expires_in");
    d.pendingAuthToken = optionalText(j, "pending_auth_token");
    d.email = optionalText(j, "email");
    d.message = optionalText(j, "message");
    // Absent or null means no verification is needed; a non-boolean value still throws.
    d.requiresVerification = optionalBoolean(j, "requires_verification").value_or(false);
    d.personalWorkspace = optionalObject<PersonalWorkspace>(j, "personal_workspace");
    d.pendingInvitation = optionalObject<RegistrationPendingInvitation>(j, "pending_invitation");
    return d;
}

MagicLinkSentData MagicLinkSentData::fromJson(const nlohmann::json& j) {
    // Without a lifetime in the answer 600 seconds is assumed, while message and email are
    // required. Those two also reject a non-object, so no separate check is made.
    return {text(j, "message"), text(j, "email"), optionalInteger(j, "expires_in_seconds").value_or(600)};
}

}  // namespace tolvo
