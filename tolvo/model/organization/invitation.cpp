#include "model/organization/invitation.h"

namespace tolvo {

using namespace api;

namespace {

std::string flag(bool value) {
    return value ? "true" : "false";
}

template <class I>
void readCommon(I& i, const Json& json) {
    i.id = requiredInt(json, "id");
    i.invitedEmail = requiredText(json, "invited_email");
    i.role = requiredText(json, "role");
    i.createdBy = requiredInt(json, "created_by");
    i.expiresAt = requiredText(json, "expires_at");
    i.isUsed = requiredBool(json, "is_used");
    i.createdAt = requiredText(json, "created_at");
}

template <class I>
Json writeCommon(const I& i, Json code) {
    return {{"id", i.id},          {"code", std::move(code)},   {"invited_email", i.invitedEmail},
            {"role", i.role},      {"created_by", i.createdBy}, {"expires_at", i.expiresAt},
            {"is_used", i.isUsed}, {"created_at", i.createdAt}};
}

}  // namespace

SentInvitation SentInvitation::fromJson(const Json& json) {
    SentInvitation i;
    readCommon(i, json);
    i.code = requiredText(json, "code");
    return i;
}

Json SentInvitation::toJson() const {
    return writeCommon(*this, code);
}

bool SentInvitation::isExpired(TimePoint now) const {
    const auto expiry = expiresAtDateTime();
    return !expiry || now > *expiry;
}

bool SentInvitation::isPending(TimePoint now) const {
    return !isUsed && !isExpired(now);
}

std::string SentInvitation::toString() const {
    return "SentInvitation(id: " + std::to_string(id) + ", invitedEmail: " + invitedEmail + ", role: " + role +
           ", isUsed: " + flag(isUsed) + ")";
}

std::string CreatedInvitation::toString() const {
    return "CreatedInvitation(id: " + std::to_string(id) + ", invitedEmail: " + invitedEmail + ", role: " + role +
           ", code: " + code + ")";
}

PendingInvitation PendingInvitation::fromJson(const Json& json) {
    PendingInvitation i;
    readCommon(i, json);
    i.code = optionalText(json, "code");
    const Json& org = requiredObjectMember(json, "org");
    i.org = {requiredInt(org, "id"), requiredText(org, "name")};
    const Json& inviter = requiredObjectMember(json, "inviter");
    i.inviter = {requiredInt(inviter, "user_id"), requiredText(inviter, "full_name"), requiredText(inviter, "email")};
    return i;
}

Json PendingInvitation::toJson() const {
    Json json = writeCommon(*this, orNull(code));
    json["org"] = {{"id", org.id}, {"name", org.name}};
    json["inviter"] = {{"user_id", inviter.userId}, {"full_name", inviter.fullName}, {"email", inviter.email}};
    return json;
}

std::string PendingInvitation::toString() const {
    return "PendingInvitation(id: " + std::to_string(id) + ", org: " + org.name + ", invitedEmail: " + invitedEmail +
           ", role: " + role + ", isUsed: " + flag(isUsed) + ")";
}

CreateInvitationResponse CreateInvitationResponse::fromJson(const Json& json) {
    return {requiredBool(json, "success"), CreatedInvitation::fromJson(requiredObjectMember(json, "data")),
            requiredText(json, "message")};
}

Json BulkCreateInvitationsRequest::toJson() const {
    Json items = Json::array();
    for (const auto& i : invitations) items.push_back(i.toJson());
    return {{"invitations", items}};
}

std::string BulkInvitationFailure::mapFailureReason(const std::string& code) {
    static const std::vector<std::pair<std::string, std::string>> words = {
        {"already_member", "Already a member"},
        {"already_invited", "Invitation already pending"},
        {"org_limit_reached", "Organization member limit reached"},
        {"invalid_email", "Invalid email address"},
        {"invalid_role", "Invalid role"},
        {"self_invite", "Cannot invite yourself"},
    };
    for (const auto& [c, text] : words)
        if (c == code) return text;
    return code;
}

BulkCreateInvitationsResponse BulkCreateInvitationsResponse::fromJson(const Json& body) {
    const Json* data = present(body, "data");
    const Json& source = data ? requireObject(*data, "\"data\"") : body;
    BulkCreateInvitationsResponse r;
    const Json* successes = present(source, "success");
    if (!successes) successes = present(source, "successful");
    if (successes) {
        if (!successes->is_array()) throw ApiRecordError("successes are not a list");
        for (const auto& s : *successes)
            r.successes.push_back({requiredText(s, "email"), requiredInt(s, "id"), requiredText(s, "code")});
    }
    if (const Json* failed = present(source, "failed")) {
        if (!failed->is_array()) throw ApiRecordError("\"failed\" is not a list");
        for (const auto& f : *failed)
            r.failures.push_back({requiredText(f, "email"), BulkInvitationFailure::mapFailureReason(
                                                                optionalText(f, "reason").value_or("unknown"))});
    }
    r.message = optionalText(source, "message").value_or("");
    return r;
}

JoinedOrganizationInfo JoinedOrganizationInfo::fromJson(const Json& json) {
    JoinedOrganizationInfo o;
    o.id = requiredInt(json, "id");
    o.name = requiredText(json, "name");
    o.domain = optionalText(json, "domain");
    o.myRole = optionalText(json, "my_role");
    o.memberCount = optionalInt(json, "member_count");
    o.type = optionalText(json, "type");
    if (const Json* active = present(json, "is_active")) {
        if (!active->is_boolean()) throw ApiRecordError("\"is_active\" is not a boolean");
        o.isActive = active->get<bool>();
    }
    o.ownerId = optionalInt(json, "owner_id");
    o.createdAt = optionalText(json, "created_at");
    o.updatedAt = optionalText(json, "updated_at");
    return o;
}

Json JoinedOrganizationInfo::toJson() const {
    return {{"id", id},
            {"name", name},
            {"domain", orNull(domain)},
            {"my_role", orNull(myRole)},
            {"member_count", orNull(memberCount)},
            {"type", orNull(type)},
            {"is_active", orNull(isActive)},
            {"owner_id", orNull(ownerId)},
            {"created_at", orNull(createdAt)},
            {"updated_at", orNull(updatedAt)}};
}

JoinOrganizationData JoinOrganizationData::fromJson(const Json& json) {
    return {JoinedOrganizationInfo::fromJson(requiredObjectMember(json, "organization")),
            optionalText(json, "message")};
}

}  // namespace tolvo
