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

// The collection-tree sync endpoints of the fake backend (preflight, batch
// pull with a cursor, batch push) over an in-memory store of collections,
// folders and requests per workspace, shared by every client of the backend.
//
// Server time is a counter in milliseconds that every write moves on by one;
// an entity's "updated_at" is the time of its last write, and a pull answers
// every change after its "since" with the time of the newest write as its
// "server_timestamp". Values are stored as pushed (encrypted ones stay opaque).
// Made on a running FakeBackend; lives no longer than it.
class FakeSyncServer {
public:
    static constexpr std::int64_t maxChangesPerPush = 200;

    explicit FakeSyncServer(FakeBackend& backend);

    // Roles: "owner", "admin", "editor" may push; "viewer" may only pull.
    void addWorkspace(std::int64_t workspaceId, bool encryptionEnabled = false,
                      std::optional<std::int64_t> keyVersion = std::nullopt);
    void addMember(std::int64_t workspaceId, std::int64_t userId, const std::string& role = "editor");
    void removeMember(std::int64_t workspaceId, std::int64_t userId);
    bool hasWorkspace(std::int64_t workspaceId) const;
    // Forgets the workspace with everything synced into it.
    void removeWorkspace(std::int64_t workspaceId);

    // The store (workspaces, their members and entities, the server time) as JSON, and back.
    nlohmann::json saveState() const;
    void loadState(const nlohmann::json& state);
    void setEncryption(std::int64_t workspaceId, bool enabled, std::optional<std::int64_t> keyVersion);
    // The preflight's "config" object (directives) and "monitoring_data" text.
    void setConfig(std::int64_t workspaceId, nlohmann::json config);
    void setMonitoringData(std::int64_t workspaceId, std::optional<std::string> data);
    // The wrapped keys a pull delivers to its caller ("workspace_data"); none when it answers nothing.
    // It sees the request (bearer, "X-Client-Secret-Hash", user): FakeWorkspaceKeys::workspaceDataFor fits.
    using WorkspaceDataProvider =
        std::function<std::optional<std::string>(FakeBackend::Call& call, std::int64_t workspaceId)>;
    void setWorkspaceDataProvider(WorkspaceDataProvider provider);
    // Where the preflight's encryption state comes from (enabled, current key version); without
    // it, from `addWorkspace` and `setEncryption`.
    using EncryptionSource = std::function<std::pair<bool, std::optional<std::int64_t>>(std::int64_t workspaceId)>;
    void setEncryptionSource(EncryptionSource source);
    // A verdict of the test's own for a pushed change: a reason rejects it.
    void setRejectRule(
        std::function<std::optional<std::string>(std::int64_t workspaceId, const nlohmann::json& change)> rule);

    // Writes as another client would: `record` holds "id" and the entity's fields.
    std::int64_t putEntity(std::int64_t workspaceId, const std::string& entityType, nlohmann::json record);
    void deleteEntity(std::int64_t workspaceId, std::int64_t id);

    // The stored entity as a pull sends it (none when unknown or deleted).
    std::optional<nlohmann::json> entity(std::int64_t workspaceId, std::int64_t id) const;
    std::vector<nlohmann::json> entities(std::int64_t workspaceId, const std::string& entityType) const;
    bool isDeleted(std::int64_t workspaceId, std::int64_t id) const;
    std::int64_t serverTime() const;
    // Changes of every push so far, as they arrived.
    std::vector<nlohmann::json> pushedChanges() const;

private:
    struct Entity {
        std::int64_t workspaceId = 0;
        std::string type;
        nlohmann::json data;
        std::int64_t createdAt = 0;
        std::int64_t updatedAt = 0;
        std::optional<std::int64_t> deletedAt;
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Entity, workspaceId, type, data, createdAt, updatedAt, deletedAt)
    };
    struct Space {
        std::map<std::int64_t, std::string> roles;  // user id -> role
        bool encryptionEnabled = false;
        std::optional<std::int64_t> keyVersion;
        nlohmann::json config;  // null: none
        std::optional<std::string> monitoringData;
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Space, roles, encryptionEnabled, keyVersion, config, monitoringData)
    };

    void installRoutes(FakeBackend& backend);
    // The caller's role, or answers 404/403 itself and gives none.
    std::optional<std::string> roleOrAnswer(FakeBackend::Call& call, std::int64_t workspaceId) const;
    nlohmann::json preflightData(std::int64_t workspaceId, const Space& space, const std::string& role) const;
    nlohmann::json pullData(FakeBackend::Call& call, std::int64_t workspaceId, std::int64_t since) const;
    nlohmann::json applyChange(std::int64_t workspaceId, const nlohmann::json& change);
    std::optional<std::string> refusal(std::int64_t workspaceId, const nlohmann::json& change) const;
    std::optional<std::string> parentRefusal(std::int64_t workspaceId, const nlohmann::json& data) const;
    bool isLive(std::int64_t workspaceId, std::int64_t id, const std::string& type) const;
    void write(std::int64_t workspaceId, std::int64_t id, const std::string& type, nlohmann::json data);
    void tombstone(std::int64_t workspaceId, std::int64_t id);
    static nlohmann::json recordOf(std::int64_t id, const Entity& e);

    mutable std::recursive_mutex mutex_;
    std::int64_t clock_ = 1767225600000;
    std::map<std::int64_t, Space> spaces_;
    std::map<std::int64_t, Entity> entities_;  // ids are unique across workspaces
    WorkspaceDataProvider workspaceData_;
    EncryptionSource encryption_;
    std::function<std::optional<std::string>(std::int64_t, const nlohmann::json&)> rejectRule_;
    std::vector<nlohmann::json> pushed_;
    FakeBackend::Scope scope_;  // last: the routes that refer to this go first
};

}  // namespace tolvo::testkit
