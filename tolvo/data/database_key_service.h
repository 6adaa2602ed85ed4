#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "data/connection.h"
#include "data/database_log.h"
#include "data/workspace_type.h"

namespace tolvo {

// What the key derivation needs of the device: its identifier, else its computer name.
struct DeviceIdentity {
    std::string deviceId;
    std::string computerName;
};

// Test seam of the plaintext conversion: called with each step's name before it runs
// ("export", "move_plaintext_aside", "move_encrypted_in", "delete_backup"); throwing fails that step.
using ConversionStepHook = std::function<void(std::string_view step)>;

// Derives the 256-bit keys of the workspace and account databases on this device and turns
// an older plaintext database file into an encrypted one. Keys are never stored: each call
// derives them again (HMAC-SHA256 under the build's key-derivation secret of
// "<device id>:<scope>[:<identifier>]").
class DatabaseKeyService {
public:
    using DeviceReader = std::function<DeviceIdentity()>;

    // The shared service, reading the device through the platform information.
    static DatabaseKeyService& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(DatabaseKeyService* object);

    DatabaseKeyService(DeviceReader reader, DatabaseLog& log, std::string derivationSecret = defaultDerivationSecret());

    // 64 lowercase hex digits.
    std::string getOrCreateWorkspaceKey(WorkspaceType type, std::string_view identifier);
    std::string getOrCreateAuthKey();

    // Converts `file` in place into an SQLCipher file under `key` when it is a plaintext SQLite
    // file; first recovers what an interrupted earlier conversion left behind. `checkFirst` runs
    // before anything is converted and may refuse the plaintext file by throwing. Throws the
    // failed step's error after restoring the plaintext file.
    static void migrateToEncryptedIfNeeded(const std::filesystem::path& file, std::string_view key,
                                           DatabaseLog& log = DatabaseLog::shared(),
                                           const ConversionStepHook& hook = {},
                                           const std::function<void()>& checkFirst = {});

    // Opens the database at `file` under `key`: refuses a database it could not write
    // (db::DatabaseNotWritableError), recovers an interrupted conversion, runs `check` (which
    // may refuse the file by throwing) on a plaintext file before converting it and on the
    // encrypted file, then keys the connection. Every encrypted database file opens through here.
    static db::Connection openEncrypted(const std::filesystem::path& file, std::string_view key,
                                        DatabaseLog& log = DatabaseLog::shared(),
                                        const std::function<void()>& check = {});

    static bool isUnencryptedSqlite(const std::filesystem::path& file, DatabaseLog& log = DatabaseLog::shared());

    // The key statement's literal for a raw key: "x'<64 hex digits>'" in double quotes.
    static std::string rawKeyLiteral(std::string_view hexKey);

    static std::string defaultDerivationSecret();

    std::string deriveKey(std::string_view deviceId, std::string_view scope, std::string_view identifier) const;
    std::string deviceId();

private:
    DeviceReader reader_;
    DatabaseLog& log_;
    std::string secret_;
    std::mutex mutex_;
    std::optional<std::string> deviceId_;
};

}  // namespace tolvo
