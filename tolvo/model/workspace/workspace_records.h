#pragma once

// The workspace records the backend exchanges with the app.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/api/api_fields.h"
#include "model/workspace/workspace_role.h"

namespace tolvo {

// A workspace as the backend describes it (not the workspaces table row).
struct Workspace {
    std::int64_t id = 0;
    std::string name{};
    std::optional<std::string> description{};
    std::optional<std::int64_t> orgId{};
    std::optional<std::int64_t> userId{};
    std::optional<std::string> ownerOrgName{};
    std::string workspaceType{};  // "shared" or "non-shared"
    std::string myRole{};
    std::optional<std::string> themeColor{};
    std::int64_t memberCount = 0;
    std::optional<std::string> conflictResolutionMode{};
    std::string createdAt{};
    std::string updatedAt{};
    std::optional<std::string> encryptionStatus{};
    std::string syncMode = "cloud";

    static Workspace fromJson(const api::Json& json);
    api::Json toJson() const;
    WorkspaceRole role() const { return workspaceRoleFromString(myRole); }
    bool isShared() const { return workspaceType == "shared"; }
    bool isNonShared() const { return workspaceType == "non-shared"; }
    // "Workspace(id: 7, name: Team, type: shared, role: owner, memberCount: 3)"
    std::string toString() const;
    bool operator==(const Workspace&) const = default;
};

// A member of a shared workspace as the backend describes it (not the table row).
struct WorkspaceMember {
    std::int64_t userId = 0;
    std::string userName;  // "full_name"
    std::string email;
    std::string role;      // "owner", "manager", "editor" or "viewer"
    std::string joinedAt;  // ISO 8601

    static WorkspaceMember fromJson(const api::Json& json);
    api::Json toJson() const;
    // "WorkspaceMember(userId: 12, userName: Ada, role: editor)"
    std::string toString() const;
    bool operator==(const WorkspaceMember&) const = default;
};

// The answer of a single-workspace read or update: "success" and the workspace under "data".
struct GetWorkspaceResponse {
    bool success = false;
    Workspace data;

    static GetWorkspaceResponse fromJson(const api::Json& json);
    api::Json toJson() const { return {{"success", success}, {"data", data.toJson()}}; }
};
using UpdateWorkspaceResponse = GetWorkspaceResponse;

struct GetWorkspaceMembersData {
    std::vector<WorkspaceMember> members;

    static GetWorkspaceMembersData fromJson(const api::Json& json);
    api::Json toJson() const;
};

struct GetWorkspaceMembersResponse {
    bool success = false;
    GetWorkspaceMembersData data;

    static GetWorkspaceMembersResponse fromJson(const api::Json& json);
};

struct AddWorkspaceMemberRequest {
    std::int64_t userId = 0;
    std::string role;

    api::Json toJson() const { return {{"user_id", userId}, {"role", role}}; }
};

// Every key is written; a missing value as null.
struct UpdateWorkspaceRequest {
    std::optional<std::string> name{};
    std::optional<std::string> description{};
    std::optional<std::string> themeColor{};
    std::optional<std::string> workspaceType{};
    std::optional<std::string> conflictResolutionMode{};

    api::Json toJson() const;
};

struct ListWorkspacesResponse {
    bool success = false;
    std::vector<Workspace> workspaces;  // "data"."workspaces", in the answer's order

    static ListWorkspacesResponse fromJson(const api::Json& json);
};

struct CreateWorkspaceRequest {
    std::string name{};
    std::optional<std::string> description{};
    std::optional<std::int64_t> ownerOrgId{};
    std::optional<std::string> themeColor{};
    std::string workspaceType = "non-shared";
    std::optional<std::string> conflictResolutionMode{};

    api::Json toJson() const;
};

struct CreateWorkspaceResponse {
    bool success = false;
    Workspace data;
    std::string message;

    static CreateWorkspaceResponse fromJson(const api::Json& json);
};

struct UpdateWorkspaceMemberRoleRequest {
    std::string role;
    api::Json toJson() const { return {{"role", role}}; }
};

struct EncryptionStatusResponse {
    std::int64_t workspaceId = 0;
    bool encryptionEnabled = false;
    std::int64_t totalKeyVersions = 0;
    std::int64_t currentVersion = 1;
    std::vector<std::int64_t> keyVersions;

    static EncryptionStatusResponse fromJson(const api::Json& json);
    // "EncryptionStatusResponse(workspaceId: 7, enabled: true, versions: 2, current: 2)"
    std::string toString() const;
};

}  // namespace tolvo
