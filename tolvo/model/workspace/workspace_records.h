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
    std::string name;
    std::optional<std::string> description;
    std::optional<std::int64_t> orgId;
    std::optional<std::int64_t> userId;
    std::optional<std::string> ownerOrgName;
    std::string workspaceType;  // "shared" or "non-shared"
    std::string myRole;
    std::optional<std::string> themeColor;
    std::int64_t memberCount = 0;
    std::optional<std::string> conflictResolutionMode;
    std::string createdAt;
    std::string updatedAt;
    std::optional<std::string> encryptionStatus;
    std::string syncMode = "cloud";

    static Workspace fromJson(const api::Json& json);
    api::Json toJson() const;
    WorkspaceRole role() const { return workspaceRoleFromString(myRole); }
    bool operator==(const Workspace&) const = default;
};

struct ListWorkspacesResponse {
    bool success = false;
    std::vector<Workspace> workspaces;  // "data"."workspaces", in the answer's order

    static ListWorkspacesResponse fromJson(const api::Json& json);
};

struct CreateWorkspaceRequest {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::int64_t> ownerOrgId;
    std::optional<std::string> themeColor;
    std::string workspaceType = "non-shared";
    std::optional<std::string> conflictResolutionMode;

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
};

}  // namespace tolvo
