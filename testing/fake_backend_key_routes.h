#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/fake_backend.h"

namespace tolvo::testkit {

// The workspace keys of the fake backend. Each workspace has numbered key
// versions; a bundle ("workspace_data") seals them for one caller under the
// transport key derived from the caller's access token, client-secret digest
// ("X-Client-Secret-Hash"), user id and the workspace id, as the backend does.
//
// Routes (installed at construction, newest wins over FakeOrganizations'):
//   GET /api/v0/collections/hierarchy?workspace_id=N  -> {"success":true,
//       "data":{"collections":[]}, "workspace_data": <bundle>} (404 without keys)
//   GET /api/v0/workspaces/N/encryption-status        -> every version it knows
// Sync routes of other files add `workspaceDataFor(call, id)` to their answers.
class FakeWorkspaceKeys {
public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr std::string_view derivationInfoPrefix = "tolvo-ws-transport-key-1:";

    explicit FakeWorkspaceKeys(FakeBackend& backend);

    // A fresh random key as the next version, made current; answers the version.
    std::int64_t rotate(std::int64_t workspaceId);
    void addVersion(std::int64_t workspaceId, std::int64_t version, const Bytes& key, bool current);
    Bytes key(std::int64_t workspaceId, std::int64_t version) const;
    std::int64_t currentVersion(std::int64_t workspaceId) const;
    // A withheld version is listed by the encryption status but left out of bundles.
    void withhold(std::int64_t workspaceId, std::int64_t version, bool withheld = true);
    void setEncryptionEnabled(std::int64_t workspaceId, bool enabled);
    // Encrypted: the workspace has a key and its encryption is on.
    bool encrypted(std::int64_t workspaceId) const;
    bool hasKeys(std::int64_t workspaceId) const;
    void remove(std::int64_t workspaceId);
    // Who may read a workspace's keys and status; without it, anyone signed in.
    void setAccess(std::function<bool(std::int64_t workspaceId, std::int64_t userId)> mayRead);

    // The keys as JSON, and back (the backend holds the keys it hands out).
    nlohmann::json saveState() const;
    void loadState(const nlohmann::json& state);

    // The bundle for this caller; none when the workspace has no keys.
    std::optional<std::string> seal(const std::string& accessToken, const std::string& clientSecretHash,
                                    std::int64_t userId, std::int64_t workspaceId) const;
    // The bundle for the caller of a route (bearer token, digest header, user);
    // none without keys or without the digest header.
    std::optional<std::string> workspaceDataFor(const FakeBackend::Call& call, std::int64_t workspaceId) const;
    // Seals any JSON text (malformed bundles in tests).
    std::string sealText(const std::string& plain, const std::string& accessToken, const std::string& clientSecretHash,
                         std::int64_t userId, std::int64_t workspaceId) const;
    static Bytes transportKey(const std::string& accessToken, const std::string& clientSecretHash, std::int64_t userId,
                              std::int64_t workspaceId);

    int bundlesServed() const;

private:
    struct Space {
        std::map<std::int64_t, Bytes> versions;
        std::int64_t current = 0;
        std::set<std::int64_t> withheld;
        bool encryptionEnabled = true;
    };

    void installRoutes(FakeBackend& backend);
    // Answers 404 itself and gives false when the caller may not read the workspace.
    bool mayRead(FakeBackend::Call& call, std::int64_t workspaceId) const;

    mutable std::mutex mutex_;
    std::function<bool(std::int64_t, std::int64_t)> access_;
    std::map<std::int64_t, Space> spaces_;
    mutable int served_ = 0;
    FakeBackend::Scope scope_;  // last: the routes that refer to this go first
};

}  // namespace tolvo::testkit
