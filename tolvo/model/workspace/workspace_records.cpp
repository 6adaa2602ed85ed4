#include "model/workspace/workspace_records.h"

namespace tolvo {

using namespace api;

std::string workspaceRoleName(WorkspaceRole role) {
    switch (role) {
        case WorkspaceRole::owner:
            return "owner";
        case WorkspaceRole::manager:
            return "manager";
        case WorkspaceRole::editor:
            return "editor";
        case WorkspaceRole::viewer:
            return "viewer";
    }
    return "viewer";
}

WorkspaceRole workspaceRoleFromString(std::optional<std::string_view> text) {
    if (text)
        for (auto role : {WorkspaceRole::owner, WorkspaceRole::manager, WorkspaceRole::editor, WorkspaceRole::viewer})
            if (workspaceRoleName(role) == *text) return role;
    return WorkspaceRole::viewer;
}

std::vector<WorkspaceRole> WorkspaceRolePermissions::getAddableRoles(WorkspaceRole actor) {
    switch (actor) {
        case WorkspaceRole::owner:
            return {WorkspaceRole::manager, WorkspaceRole::editor, WorkspaceRole::viewer};
        case WorkspaceRole::manager:
            return {WorkspaceRole::editor, WorkspaceRole::viewer};
        default:
            return {};
    }
}

std::vector<WorkspaceRole> WorkspaceRolePermissions::getAssignableRoles(WorkspaceRole actor, WorkspaceRole target) {
    if (target == WorkspaceRole::owner) return {};
    if (actor == WorkspaceRole::owner) return {WorkspaceRole::manager, WorkspaceRole::editor, WorkspaceRole::viewer};
    if (actor == WorkspaceRole::manager && target != WorkspaceRole::manager)
        return {WorkspaceRole::editor, WorkspaceRole::viewer};
    return {};
}

Workspace Workspace::fromJson(const Json& json) {
    Workspace w;
    w.id = requiredInt(json, "id");
    w.name = requiredText(json, "name");
    w.description = optionalText(json, "description");
    w.orgId = optionalInt(json, "org_id");
    w.userId = optionalInt(json, "user_id");
    w.ownerOrgName = optionalText(json, "owner_org_name");
    w.workspaceType = requiredText(json, "workspace_type");
    w.myRole = requiredText(json, "my_role");
    w.themeColor = optionalText(json, "theme_color");
    w.memberCount = requiredInt(json, "member_count");
    w.conflictResolutionMode = optionalText(json, "conflict_resolution_mode");
    w.createdAt = requiredText(json, "created_at");
    w.updatedAt = requiredText(json, "updated_at");
    w.encryptionStatus = optionalText(json, "encryption_status");
    w.syncMode = optionalText(json, "sync_mode").value_or("cloud");
    return w;
}

Json Workspace::toJson() const {
    return {{"id", id},
            {"name", name},
            {"description", orNull(description)},
            {"org_id", orNull(orgId)},
            {"user_id", orNull(userId)},
            {"owner_org_name", orNull(ownerOrgName)},
            {"workspace_type", workspaceType},
            {"my_role", myRole},
            {"theme_color", orNull(themeColor)},
            {"member_count", memberCount},
            {"conflict_resolution_mode", orNull(conflictResolutionMode)},
            {"created_at", createdAt},
            {"updated_at", updatedAt},
            {"encryption_status", orNull(encryptionStatus)},
            {"sync_mode", syncMode}};
}

std::string Workspace::toString() const {
    return "Workspace(id: " + std::to_string(id) + ", name: " + name + ", type: " + workspaceType +
           ", role: " + myRole + ", memberCount: " + std::to_string(memberCount) + ")";
}

WorkspaceMember WorkspaceMember::fromJson(const Json& json) {
    return {requiredInt(json, "user_id"), requiredText(json, "full_name"), requiredText(json, "email"),
            requiredText(json, "role"), requiredText(json, "joined_at")};
}

Json WorkspaceMember::toJson() const {
    return {{"user_id", userId}, {"full_name", userName}, {"email", email}, {"role", role}, {"joined_at", joinedAt}};
}

std::string WorkspaceMember::toString() const {
    return "WorkspaceMember(userId: " + std::to_string(userId) + ", userName: " + userName + ", role: " + role + ")";
}

GetWorkspaceResponse GetWorkspaceResponse::fromJson(const Json& json) {
    return {requiredBool(json, "success"), Workspace::fromJson(requiredObjectMember(json, "data"))};
}

GetWorkspaceMembersData GetWorkspaceMembersData::fromJson(const Json& json) {
    GetWorkspaceMembersData d;
    for (const Json& m : requiredArray(json, "members")) d.members.push_back(WorkspaceMember::fromJson(m));
    return d;
}

Json GetWorkspaceMembersData::toJson() const {
    Json list = Json::array();
    for (const auto& m : members) list.push_back(m.toJson());
    return {{"members", list}};
}

GetWorkspaceMembersResponse GetWorkspaceMembersResponse::fromJson(const Json& json) {
    return {requiredBool(json, "success"), GetWorkspaceMembersData::fromJson(requiredObjectMember(json, "data"))};
}

Json UpdateWorkspaceRequest::toJson() const {
    return {{"name", orNull(name)},
            {"description", orNull(description)},
            {"theme_color", orNull(themeColor)},
            {"workspace_type", orNull(workspaceType)},
            {"conflict_resolution_mode", orNull(conflictResolutionMode)}};
}

ListWorkspacesResponse ListWorkspacesResponse::fromJson(const Json& json) {
    ListWorkspacesResponse r;
    r.success = requiredBool(json, "success");
    for (const Json& w : requiredArray(requiredObjectMember(json, "data"), "workspaces"))
        r.workspaces.push_back(Workspace::fromJson(w));
    return r;
}

Json CreateWorkspaceRequest::toJson() const {
    return {{"name", name},
            {"description", orNull(description)},
            {"owner_org_id", orNull(ownerOrgId)},
            {"theme_color", orNull(themeColor)},
            {"workspace_type", workspaceType},
            {"conflict_resolution_mode", orNull(conflictResolutionMode)}};
}

CreateWorkspaceResponse CreateWorkspaceResponse::fromJson(const Json& json) {
    return {requiredBool(json, "success"), Workspace::fromJson(requiredObjectMember(json, "data")),
            requiredText(json, "message")};
}

EncryptionStatusResponse EncryptionStatusResponse::fromJson(const Json& json) {
    EncryptionStatusResponse r;
    r.workspaceId = requiredInt(json, "workspace_id");
    r.encryptionEnabled = boolOr(json, "encryption_enabled", false);
    r.totalKeyVersions = intOr(json, "total_key_versions", 0);
    r.currentVersion = intOr(json, "current_version", 1);
    (void)optionalInt(json, "oldest_version");
    if (const Json* versions = present(json, "key_versions")) {
        if (!versions->is_array()) throw ApiRecordError("\"key_versions\" is not a list");
        for (const Json& v : *versions) {
            if (!v.is_number()) throw ApiRecordError("\"key_versions\" holds a value that is not a number");
            r.keyVersions.push_back(v.get<std::int64_t>());
        }
    }
    return r;
}

}  // namespace tolvo
