#pragma once

// The organization records the backend exchanges with the signed-in user.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/api/api_fields.h"
#include "model/organization/member_role.h"

namespace tolvo {

struct Organization {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> domain;
    std::string type;
    std::optional<std::int64_t> ownerId;
    std::string myRole;
    std::int64_t memberCount = 0;
    std::int64_t workspaceCount = 0;
    bool isActive = true;
    bool isDisabled = false;
    std::optional<api::Json> settings;  // a JSON object
    std::string createdAt;
    std::string updatedAt;

    static Organization fromJson(const api::Json& json);
    api::Json toJson() const;

    MemberRole role() const { return memberRoleFromString(myRole); }
    bool isAdmin() const { return myRole == "admin" || myRole == "owner"; }
    // "Organization(id: 1, name: Acme, type: standard, role: owner, active: true, disabled: false)"
    std::string toString() const;
    bool operator==(const Organization&) const = default;
};

struct OrganizationMember {
    std::int64_t userId = 0;
    std::string userName;
    std::string userEmail;
    std::string role;
    std::string joinedAt;
    bool isDisabled = false;
    std::optional<std::string> disabledAt;
    std::optional<std::int64_t> disabledBy;

    static OrganizationMember fromJson(const api::Json& json);
    api::Json toJson() const;

    MemberRole memberRole() const { return memberRoleFromString(role); }
    std::string toString() const;
    bool operator==(const OrganizationMember&) const = default;
};

struct ListOrganizationMembers {
    std::vector<OrganizationMember> members;
    std::int64_t total = 0;
    std::int64_t activeCount = 0;
    std::int64_t disabledCount = 0;

    static ListOrganizationMembers fromJson(const api::Json& json);
    api::Json toJson() const;
};

struct ListOrganizationsData {
    std::vector<Organization> organizations;
    std::int64_t total = 0;

    static ListOrganizationsData fromJson(const api::Json& json);
    api::Json toJson() const;
};

// An answer envelope: "success" and one "data" payload.
template <class T>
struct DataEnvelope {
    bool success = false;
    T data;

    static DataEnvelope fromJson(const api::Json& json) {
        return {api::requiredBool(json, "success"), T::fromJson(api::requiredObjectMember(json, "data"))};
    }
};

using GetMembersResponse = DataEnvelope<ListOrganizationMembers>;
using ListOrganizationsResponse = DataEnvelope<ListOrganizationsData>;
using GetOrganizationResponse = DataEnvelope<Organization>;
using CreateOrganizationResponse = DataEnvelope<Organization>;
using UpdateOrganizationResponse = DataEnvelope<Organization>;

struct UpdateMemberRoleData {
    std::string message;
    static UpdateMemberRoleData fromJson(const api::Json& json) { return {api::requiredText(json, "message")}; }
    api::Json toJson() const { return {{"message", message}}; }
};
using UpdateMemberRoleResponse = DataEnvelope<UpdateMemberRoleData>;

struct DisableEnableMemberResponse {
    bool success = false;
    std::string message;
    static DisableEnableMemberResponse fromJson(const api::Json& json) {
        return {api::requiredBool(json, "success"), api::requiredText(json, "message")};
    }
    api::Json toJson() const { return {{"success", success}, {"message", message}}; }
    std::string toString() const {
        return "DisableEnableMemberResponse(success: " + std::string(success ? "true" : "false") +
               ", message: " + message + ")";
    }
};

// Body of creating and of updating an organization.
struct CreateOrganizationRequest {
    std::string name;
    std::optional<std::string> domain;
    api::Json toJson() const { return {{"name", name}, {"domain", api::orNull(domain)}}; }
};
using UpdateOrganizationRequest = CreateOrganizationRequest;

struct UpdateMemberRoleRequest {
    std::string role;
    api::Json toJson() const { return {{"role", role}}; }
};

}  // namespace tolvo
