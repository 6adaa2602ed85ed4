#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "core/encryption/encryption_manager.h"
#include "core/error.h"

namespace tolvo {

// Encrypts single field values with the workspace's key.
class E2EFieldCrypto {
public:
    virtual ~E2EFieldCrypto() = default;
    // The value unchanged when empty or already encrypted.
    virtual Result<std::string> encrypt(const std::string& value, std::int64_t workspaceId) = 0;
    virtual bool hasKey(std::int64_t workspaceId) const = 0;
};

class E2EFieldCryptoImpl : public E2EFieldCrypto {
public:
    explicit E2EFieldCryptoImpl(EncryptionManager& manager) : manager_(manager) {}
    static E2EFieldCryptoImpl& shared();
    // The composition root installs the one it built at start-up; `shared()` returns it from then on.
    static void install(E2EFieldCryptoImpl* object);

    Result<std::string> encrypt(const std::string& value, std::int64_t workspaceId) override;
    bool hasKey(std::int64_t workspaceId) const override { return manager_.hasKey(workspaceId); }

private:
    EncryptionManager& manager_;
};

struct RejectedChange {
    tolvo::common::OrderedJson change;
    Error error;
};

// The changes that may be sent, each with its secret fields encrypted, and
// those that must stay pending because a field could not be encrypted.
struct EncryptedBatch {
    std::vector<tolvo::common::OrderedJson> changes;
    std::vector<RejectedChange> rejected;
};

// Encrypts the secret fields of pushed changes. Works on copies: the caller's
// changes (and the snapshots built from them) stay plain text.
class E2ERequestTransformer {
public:
    // `encryptionRequired` tells whether a workspace uses end-to-end
    // encryption; for such a workspace a missing key rejects the change
    // instead of sending its secrets in the clear.
    explicit E2ERequestTransformer(
        E2EFieldCrypto& crypto,
        std::function<bool(std::int64_t)> encryptionRequired = [](std::int64_t) { return true; });

    EncryptedBatch encryptBatchPush(const std::vector<tolvo::common::OrderedJson>& changes, std::int64_t workspaceId);
    Result<void> encryptEntity(tolvo::common::OrderedJson& data, std::int64_t workspaceId);
    Result<void> encryptVariableEntity(tolvo::common::OrderedJson& data, std::int64_t workspaceId);

private:
    Result<void> encryptArrayValues(tolvo::common::OrderedJson& items, std::int64_t workspaceId);
    Result<void> encryptText(tolvo::common::OrderedJson& field, std::int64_t workspaceId);
    Result<bool> mayLeaveUnencrypted(std::int64_t workspaceId, bool hasSecrets) const;

    E2EFieldCrypto& crypto_;
    std::function<bool(std::int64_t)> encryptionRequired_;
};

}  // namespace tolvo
