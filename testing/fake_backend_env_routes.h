#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/fake_backend.h"
#include "testing/fake_state.h"

namespace tolvo::testkit {

// The environment batch push and pull endpoints of the fake backend over an
// in-memory store. Ids are the ones the client sends; every write moves the
// server clock (milliseconds) on by one, and a pull returns what changed after
// its `since`. Made on a running FakeBackend; lives no longer than it.
class FakeEnvironments {
public:
    explicit FakeEnvironments(FakeBackend& backend, std::int64_t startMs = 1767225600000);

    // Server-side data, as another device would have pushed it.
    void addEnvironment(std::int64_t workspaceId, std::int64_t id, const std::string& name,
                        std::optional<std::string> description = std::nullopt);
    void addVariable(std::int64_t environmentId, std::int64_t id, const std::string& key, const std::string& value,
                     const std::string& type = "default", bool enabled = true, std::int64_t displayOrder = 0);
    void renameEnvironment(std::int64_t id, const std::string& name);
    void deleteEnvironment(std::int64_t id);
    void deleteVariable(std::int64_t id);
    // Text handed out as "workspace_data" by the pulls of a workspace.
    void setWorkspaceData(std::int64_t workspaceId, std::string data);
    // The sealed keys for the caller of a pull, in place of the texts above.
    void setWorkspaceDataProvider(
        std::function<std::optional<std::string>(const FakeBackend::Call&, std::int64_t workspaceId)> provider);
    // Who may pull and push a workspace's environments; without it, anyone signed in.
    void setAccess(WorkspaceAccess access);
    // Forgets the workspace's environments and variables.
    void removeWorkspace(std::int64_t workspaceId);
    // Runs while a push is handled, before its changes are stored.
    void onPush(std::function<void()> hook);

    std::optional<nlohmann::json> environment(std::int64_t id) const;  // live rows only
    std::optional<nlohmann::json> variable(std::int64_t id) const;
    std::int64_t serverTime() const;

    // The store as JSON, and back.
    nlohmann::json saveState() const;
    void loadState(const nlohmann::json& state);

private:
    struct Env {
        std::int64_t id = 0, workspaceId = 0, version = 1, createdAt = 0, updatedAt = 0;
        std::string name;
        std::optional<std::string> description;
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Env, id, workspaceId, version, createdAt, updatedAt, name,
                                                    description)
    };
    struct Var {
        std::int64_t id = 0, environmentId = 0, displayOrder = 0, version = 1, createdAt = 0, updatedAt = 0;
        std::string key, value, type;
        bool enabled = true;
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Var, id, environmentId, displayOrder, version, createdAt, updatedAt,
                                                    key, value, type, enabled)
    };
    struct Tombstone {
        std::int64_t id = 0, workspaceId = 0, deletedAt = 0;
        std::string entityType;
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Tombstone, id, workspaceId, deletedAt, entityType)
    };

    void installRoutes(FakeBackend& backend);
    WorkspaceAccess accessRule() const;
    nlohmann::json pull(const FakeBackend::Call& call, std::int64_t workspaceId, std::int64_t since) const;
    nlohmann::json apply(std::int64_t workspaceId, const nlohmann::json& change);
    nlohmann::json applyEnvironment(std::int64_t workspaceId, const std::string& op, std::int64_t id,
                                    const nlohmann::json& data);
    nlohmann::json applyVariable(std::int64_t workspaceId, const std::string& op, std::int64_t id,
                                 const nlohmann::json& data);
    nlohmann::json envJson(const Env& env) const;
    nlohmann::json varJson(const Var& var) const;
    bool nameTaken(std::int64_t workspaceId, const std::string& name, std::int64_t except) const;
    void removeEnvironment(std::int64_t id);
    void removeVariable(std::int64_t id);
    std::int64_t tick() { return ++now_; }

    mutable std::mutex mutex_;
    std::int64_t now_;
    std::map<std::int64_t, Env> envs_;
    std::map<std::int64_t, Var> vars_;
    std::vector<Tombstone> tombstones_;
    std::map<std::int64_t, std::string> workspaceData_;
    std::function<void()> onPush_;
    std::function<std::optional<std::string>(const FakeBackend::Call&, std::int64_t)> workspaceDataProvider_;
    WorkspaceAccess access_;
    FakeBackend::Scope scope_;  // last: the routes that refer to this go first
};

}  // namespace tolvo::testkit
