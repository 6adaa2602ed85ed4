#include "model/organization/organization.h"

namespace tolvo {

using namespace api;

std::string memberRoleName(MemberRole role) {
    switch (role) {
        case MemberRole::owner:
            return "owner";
        case MemberRole::admin:
            return "admin";
        case MemberRole::member:
            return "member";
    }
    return "member";
}

MemberRole memberRoleFromString(std::string_view text) {
    for (MemberRole role : {MemberRole::owner, MemberRole::admin, MemberRole::member})
        if (memberRoleName(role) == text) return role;
    return MemberRole::member;
}

Organization Organization::fromJson(const Json& json) {
    Organization o;
    o.id = requiredInt(json, "id");
    o.name = requiredText(json, "name");
    o.domain = optionalText(json, "domain");
    o.type = requiredText(json, "type");
    o.ownerId = optionalInt(json, "owner_id");
    o.myRole = requiredText(json, "my_role");
    o.memberCount = requiredInt(json, "member_count");
    o.workspaceCount = intOr(json, "workspace_count", 0);
    o.isActive = requiredBool(json, "is_active");
    o.isDisabled = boolOr(json, "is_disabled", false);
    if (const Json* settings = present(json, "settings")) o.settings = requireObject(*settings, "\"settings\"");
    o.createdAt = requiredText(json, "created_at");
    o.updatedAt = requiredText(json, "updated_at");
    return o;
}

Json Organization::toJson() const {
    return {{"id", id},
            {"name", name},
            {"domain", orNull(domain)},
            {"type", type},
            {"owner_id", orNull(ownerId)},
            {"my_role", myRole},
            {"member_count", memberCount},
            {"workspace_count", workspaceCount},
            {"is_active", isActive},
            {"is_disabled", isDisabled},
            {"settings", settings ? *settings : Json(nullptr)},
            {"created_at", createdAt},
            {"updated_at", updatedAt}};
}

OrganizationMember OrganizationMember::fromJson(const Json& json) {
    OrganizationMember m;
    m.userId = requiredInt(json, "user_id");
    m.userName = requiredText(json, "user_name");
    m.userEmail = requiredText(json, "user_email");
    m.role = requiredText(json, "role");
    m.joinedAt = requiredText(json, "joined_at");
    m.isDisabled = boolOr(json, "is_disabled", false);
    m.disabledAt = optionalText(json, "disabled_at");
    m.disabledBy = optionalInt(json, "disabled_by");
    return m;
}

Json OrganizationMember::toJson() const {
    return {{"user_id", userId},
            {"user_name", userName},
            {"user_email", userEmail},
            {"role", role},
            {"joined_at", joinedAt},
            {"is_disabled", isDisabled},
            {"disabled_at", orNull(disabledAt)},
            {"disabled_by", orNull(disabledBy)}};
}

ListOrganizationMembers ListOrganizationMembers::fromJson(const Json& json) {
    ListOrganizationMembers list;
    for (const Json& member : requiredArray(json, "members"))
        list.members.push_back(OrganizationMember::fromJson(member));
    list.total = requiredInt(json, "total");
    list.activeCount = intOr(json, "active_count", 0);
    list.disabledCount = intOr(json, "disabled_count", 0);
    return list;
}

Json ListOrganizationMembers::toJson() const {
    Json members = Json::array();
    for (const auto& m : this->members) members.push_back(m.toJson());
    return {{"members", members}, {"total", total}, {"active_count", activeCount}, {"disabled_count", disabledCount}};
}

ListOrganizationsData ListOrganizationsData::fromJson(const Json& json) {
    ListOrganizationsData data;
    for (const Json& org : requiredArray(json, "organizations"))
        data.organizations.push_back(Organization::fromJson(org));
    data.total = requiredInt(json, "total");
    return data;
}

Json ListOrganizationsData::toJson() const {
    Json orgs = Json::array();
    for (const auto& o : organizations) orgs.push_back(o.toJson());
    return {{"organizations", orgs}, {"total", total}};
}

}  // namespace tolvo

namespace tolvo {

namespace {
std::string flag(bool value) {
    return value ? "true" : "false";
}
}  // namespace

std::string Organization::toString() const {
    return "Organization(id: " + std::to_string(id) + ", name: " + name + ", type: " + type + ", role: " + myRole +
           ", active: " + flag(isActive) + ", disabled: " + flag(isDisabled) + ")";
}

std::string OrganizationMember::toString() const {
    return "OrganizationMember(userId: " + std::to_string(userId) + ", userName: " + userName + ", role: " + role +
           ", isDisabled: " + flag(isDisabled) + ")";
}

}  // namespace tolvo
