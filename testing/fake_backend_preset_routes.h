#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "testing/fake_backend.h"
#include "testing/fake_state.h"

namespace tolvo::testkit {

// The runner preset sync endpoints of the fake backend ("batch-sync" and "batch-pull" under
// /api/v0/workspaces/{id}/runner-presets), over an in-memory store with a growing change
// stamp as the cursor. Made on a running FakeBackend; lives no longer than it.
class FakeRunnerPresets {
public:
    explicit FakeRunnerPresets(FakeBackend& backend);

    // A server-side edit: stores the preset (server JSON form, "id" required) and stamps it.
    void put(std::int64_t workspaceId, nlohmann::json preset);
    // A server-side deletion, announced to later pulls.
    void remove(std::int64_t workspaceId, std::int64_t presetId);
    std::optional<nlohmann::json> preset(std::int64_t workspaceId, std::int64_t presetId) const;
    std::size_t count(std::int64_t workspaceId) const;

    // Changes naming this collection or folder fail with "PARENT_DELETED".
    void deleteParent(std::int64_t nodeId);
    // Upserts of new presets beyond this many per workspace fail with "LIMIT_EXCEEDED".
    void setLimit(std::size_t maxPresets);
    // Pulls with a cursor above 0 and below `stamp` are answered 410.
    void expireCursorsBelow(std::int64_t stamp);
    std::int64_t stamp() const;
    // Batch-sync calls number `first` to `first + times - 1` (counting from 1) answer 500.
    void failSyncCalls(int first, int times);
    int syncCalls() const;

    // Who may pull and push a workspace's presets; without it, anyone signed in.
    void setAccess(WorkspaceAccess access);
    // Forgets the workspace's presets.
    void removeWorkspace(std::int64_t workspaceId);

    // The store as JSON, and back.
    nlohmann::json saveState() const;
    void loadState(const nlohmann::json& state);

private:
    struct Stored {
        nlohmann::json preset;
        std::int64_t stamp = 0;
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Stored, preset, stamp)
    };
    struct Workspace {
        std::map<std::int64_t, Stored> presets;
        std::map<std::int64_t, std::int64_t> deleted;  // id -> stamp
        NLOHMANN_DEFINE_TYPE_INTRUSIVE_WITH_DEFAULT(Workspace, presets, deleted)
    };

    bool nextSyncCallFails();
    WorkspaceAccess accessRule() const;
    nlohmann::json sync(std::int64_t workspaceId, const nlohmann::json& body);
    nlohmann::json pull(std::int64_t workspaceId, std::int64_t since) const;
    nlohmann::json applyChange(Workspace& ws, std::size_t index, const nlohmann::json& change);
    void store(Workspace& ws, std::int64_t workspaceId, nlohmann::json preset);

    mutable std::mutex mutex_;
    std::map<std::int64_t, Workspace> workspaces_;
    std::set<std::int64_t> deletedParents_;
    std::optional<std::size_t> limit_;
    std::int64_t expiredBelow_ = 0;
    std::int64_t stamp_ = 1000;
    int syncCalls_ = 0;
    int failFirst_ = 0;
    int failTimes_ = 0;
    WorkspaceAccess access_;
    FakeBackend::Scope scope_;  // last: the routes that refer to this go first
};

}  // namespace tolvo::testkit
