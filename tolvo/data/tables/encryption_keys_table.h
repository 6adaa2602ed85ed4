#pragma once

#include "data/table.h"

namespace tolvo::db {

// Every version of each workspace's field-encryption key (32 bytes); no reference to workspaces.
struct EncryptionKey {
    std::int64_t workspaceId = 0;
    std::int64_t keyVersion = 0;
    Bytes encryptedKey;
    bool isCurrent = false;
    DateTime fetchedAt;
    std::optional<DateTime> expiresAt;

    bool operator==(const EncryptionKey&) const = default;
};

struct EncryptionKeysCompanion {
    Value<std::int64_t> workspaceId;
    Value<std::int64_t> keyVersion;
    Value<Bytes> encryptedKey;
    Value<bool> isCurrent;
    Value<DateTime> fetchedAt;
    Value<std::optional<DateTime>> expiresAt;
    Value<std::int64_t> rowid;  // SQLite's hidden row id; no writer sets it

    bool operator==(const EncryptionKeysCompanion&) const = default;
};

struct EncryptionKeysTable : TableBase<EncryptionKeysTable, EncryptionKey, EncryptionKeysCompanion> {
    static constexpr std::string_view name = "encryption_keys";
    static constexpr std::string_view rowName = "EncryptionKey";
    static constexpr std::string_view companionName = "EncryptionKeysCompanion";
    static std::vector<std::string_view> primaryKey() { return {"workspace_id", "key_version"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("workspace_id", "workspaceId", &EncryptionKey::workspaceId, &EncryptionKeysCompanion::workspaceId),
            column("key_version", "keyVersion", &EncryptionKey::keyVersion, &EncryptionKeysCompanion::keyVersion),
            column("encrypted_key", "encryptedKey", &EncryptionKey::encryptedKey,
                   &EncryptionKeysCompanion::encryptedKey),
            column("is_current", "isCurrent", &EncryptionKey::isCurrent, &EncryptionKeysCompanion::isCurrent,
                   withDefault(boolDefault(false))),
            column("fetched_at", "fetchedAt", &EncryptionKey::fetchedAt, &EncryptionKeysCompanion::fetchedAt),
            column("expires_at", "expiresAt", &EncryptionKey::expiresAt, &EncryptionKeysCompanion::expiresAt));
        return all;
    }
};

}  // namespace tolvo::db
