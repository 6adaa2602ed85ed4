/*
 * Derives a 64-digit hexadecimal key for a database from the device's identity, a scope and an
 * identifier, and opens the file under such a key. Keys are recomputed on demand rather than
 * stored, so the same inputs must keep giving the same key. Opening goes through a fixed order:
 * the path must be writable, an interrupted conversion is repaired, a plaintext file is converted,
 * the caller's check runs, and then the connection is opened and keyed. A conversion works through
 * two sibling files, ".encrypting" and ".bak", and which of them exist tells the next open how far
 * it got.
 */
#include "data/database_key_service.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include "common/crypto/digest.h"
#include "core/installed_instance.h"
#include "core/platform_info.h"
#include "data/connection.h"
#include "data/database_damage.h"
#include "data/database_error.h"

#ifndef TOLVO_DB_KEY_DERIVATION_SECRET
#error "TOLVO_DB_KEY_DERIVATION_SECRET must be set by the build"
#endif

namespace tolvo {

namespace fs = std::filesystem;

namespace {

bool isHexKey(std::string_view key) {
    return key.size() == 64 && key.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Errors are swallowed, so cleanup inside a catch block cannot replace the exception being
// handled.
void removeIfExists(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Appends to the whole name instead of replacing the extension: "a.db" becomes "a.db.bak". The
// result stays in the same folder, so the renames below do not cross file systems.
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    return fs::path(path.string() + std::string(suffix));
}

// True when `file` opens under `key` and its schema can be read.
bool opensWithKey(const fs::path& file, std::string_view key) {
    try {
        auto conn = db::Connection::open(file);
        conn.execute("PRAGMA key = " + DatabaseKeyService::rawKeyLiteral(key) + ";");
        // Setting a key does not test it; a wrong one shows at the first read, which this query
        // forces.
        conn.query("SELECT count(*) FROM sqlite_master");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Puts right what an interrupted conversion left: a plaintext file parked as ".bak" with no
// database at the path goes back to the path (and is converted again); a ".bak" beside a
// finished encrypted file is the plaintext copy the last step failed to delete.
void recoverInterruptedConversion(const fs::path& file, std::string_view key, DatabaseLog& log) {
    const auto backup = withSuffix(file, ".bak");
    const auto temporary = withSuffix(file, ".encrypting");
    std::error_code error;
    // This is the state between the two renames of a conversion. The export is dropped even if it
    // was complete, because the conversion starts over from the plaintext.
    if (!fs::exists(file) && fs::exists(backup)) {
        fs::rename(backup, file, error);
        if (error) throw std::runtime_error("cannot restore " + backup.string() + ": " + error.message());
        removeIfExists(temporary);
        log.encryptionAction("db_migration_recovered", {{"path", file.string()}});
        return;
    }
    // The plaintext copy goes once the file has proved readable under this key; otherwise recovery
    // leaves both files alone.
    if (fs::exists(file) && fs::exists(backup) && !DatabaseKeyService::isUnencryptedSqlite(file, log) &&
        opensWithKey(file, key)) {
        removeIfExists(backup);
        removeIfExists(temporary);
        log.encryptionAction("db_migration_recovered", {{"path", file.string()}});
    }
}

void exportEncryptedCopy(const fs::path& file, const fs::path& temporary, std::string_view key,
                         const ConversionStepHook& hook) {
    auto plain = db::Connection::open(file);  // closed on every path when it leaves scope
    // sqlcipher_export does not carry user_version over, so it is read here and set on the copy
    // afterwards.
    const auto version = plain.query("PRAGMA user_version;");
    const std::int64_t userVersion = version.rows.empty() ? 0 : std::get<std::int64_t>(version.rows.front().front());
    if (hook) hook("export");
    // Path and key are bound values: neither can change what the statement does.
    const std::vector<db::SqlValue> attach{temporary.string(), "x'" + std::string(key) + "'"};
    plain.execute("ATTACH DATABASE ? AS encrypted KEY ?;", attach);
    plain.query("SELECT sqlcipher_export('encrypted');");
    plain.execute("PRAGMA encrypted.user_version = " + std::to_string(userVersion) + ";");
    // Detaching closes the encrypted copy before the caller renames it.
    plain.execute("DETACH DATABASE encrypted;");
}

}  // namespace

// An installed object is looked up on every call and wins over the built-in one. The lambda runs
// when deviceId() first needs it, not while the service is constructed.
DatabaseKeyService& DatabaseKeyService::instance() {
    if (auto* installed = InstalledInstance<DatabaseKeyService>::installed()) return *installed;
    static DatabaseKeyService service(
        [] {
            const auto device = LinuxPlatformInfo::shared().deviceInformation();
            if (!device) throw std::runtime_error(device.error().message);
            return DeviceIdentity{device->deviceId, device->computerName};
        },
        DatabaseLog::shared());
    return service;
}

void DatabaseKeyService::install(DatabaseKeyService* object) {
    InstalledInstance<DatabaseKeyService>::install(object);
}

DatabaseKeyService::DatabaseKeyService(DeviceReader reader, DatabaseLog& log, std::string derivationSecret)
    : reader_(std::move(reader)), log_(log), secret_(std::move(derivationSecret)) {}

std::string DatabaseKeyService::defaultDerivationSecret() {
    return TOLVO_DB_KEY_DERIVATION_SECRET;
}

// An empty device id gives way to the computer name. The first result is cached under the lock,
// and later calls return it without asking the reader again.
std::string DatabaseKeyService::deviceId() {
    std::lock_guard lock(mutex_);
    if (deviceId_) return *deviceId_;
    try {
        const auto identity = reader_();
        deviceId_ = identity.deviceId.empty() ? identity.computerName : identity.deviceId;
        log_.encryptionAction("device_id_resolved", {});
    } catch (const std::exception& error) {
        log_.encryptionOperationError("get_device_id", error.what());
        deviceId_ = "unknown-device";
    }
    return *deviceId_;
}

// For device "d1", scope "org" and identifier "42" the message is "d1:org:42"; with no identifier
// it is "d1:org". Any change to this format or to the secret yields other keys, and existing files
// no longer open. The SHA-256 HMAC in hexadecimal has the 64 digits isHexKey demands.
std::string DatabaseKeyService::deriveKey(std::string_view deviceId, std::string_view scope,
                                          std::string_view identifier) const {
    std::string message = std::string(deviceId) + ":" + std::string(scope);
    if (!identifier.empty()) message += ":" + std::string(identifier);
    return common::hmacHex(common::Digest::sha256, secret_, message);
}

std::string DatabaseKeyService::getOrCreateWorkspaceKey(WorkspaceType type, std::string_view identifier) {
    switch (type) {
        case WorkspaceType::personal:
            return deriveKey(deviceId(), "personal", identifier);
        case WorkspaceType::organization:
            return deriveKey(deviceId(), "org", identifier);
        case WorkspaceType::local:
            break;
    }
    // The identifier is ignored here: local workspaces on one device share one key.
    return deriveKey(deviceId(), "local", "local");
}

std::string DatabaseKeyService::getOrCreateAuthKey() {
    return deriveKey(deviceId(), "auth", "");
}

// The x'...' form makes SQLCipher take the digits as the key itself rather than as a passphrase.
// The digits are checked first because they become part of SQL text.
std::string DatabaseKeyService::rawKeyLiteral(std::string_view hexKey) {
    if (!isHexKey(hexKey)) throw std::invalid_argument("a database key is 64 hexadecimal digits");
    return "\"x'" + std::string(hexKey) + "'\"";
}

db::Connection DatabaseKeyService::openEncrypted(const fs::path& file, std::string_view key, DatabaseLog& log,
                                                 const std::function<void()>& check) {
    // SQLite opens a database it cannot write read-only, without a word: every save would fail.
    db::requireWritableDatabase(file);
    // Also when no file is at the path: its plaintext may be parked as ".bak" by a conversion
    // that stopped half-way, and opening the path first would make an empty database there.
    migrateToEncryptedIfNeeded(file, key, log, {}, check);
    // For a plaintext file this is the second run: the first saw it before conversion, this one
    // sees the encrypted result.
    if (check) check();
    auto connection = db::Connection::open(file);
    // The key must come before any statement that reads the file.
    connection.execute("PRAGMA key = " + rawKeyLiteral(key) + ";");
    return connection;
}

// False means "not shown to be plaintext": a file shorter than 16 bytes or one that cannot be
// opened also gives false, the latter with a log entry.
bool DatabaseKeyService::isUnencryptedSqlite(const fs::path& file, DatabaseLog& log) {
    static constexpr char header[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                        'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + file.string());
        char bytes[16] = {};
        in.read(bytes, sizeof bytes);
        if (in.gcount() < 16) return false;
        return std::equal(bytes, bytes + 16, header);
    } catch (const std::exception& error) {
        log.encryptionOperationError("read_file_header", error.what());
        return false;
    }
}

void DatabaseKeyService::migrateToEncryptedIfNeeded(const fs::path& file, std::string_view key, DatabaseLog& log,
                                                    const ConversionStepHook& hook,
                                                    const std::function<void()>& checkFirst) {
    if (!isHexKey(key)) throw std::invalid_argument("a database key is 64 hexadecimal digits");
    // Two database objects on one file (the local database can be opened twice) convert it once.
    static std::mutex conversions;
    std::lock_guard lock(conversions);
    // Runs before the existence test, since it may put the parked plaintext back at the path.
    recoverInterruptedConversion(file, key, log);
    if (!fs::exists(file) || !isUnencryptedSqlite(file, log)) return;
    if (checkFirst) checkFirst();

    log.encryptionAction("db_migration_started", {{"path", file.string()}});
    const auto temporary = withSuffix(file, ".encrypting");
    const auto backup = withSuffix(file, ".bak");
    try {
        // A leftover export would be attached as an existing database, and its tables would
        // collide with the new ones.
        removeIfExists(temporary);
        removeIfExists(backup);
        exportEncryptedCopy(file, temporary, key, hook);
        if (hook) hook("move_plaintext_aside");
        // The plaintext is moved, not deleted, so until the encrypted file is in place one rename
        // brings it back.
        fs::rename(file, backup);
        if (hook) hook("move_encrypted_in");
        fs::rename(temporary, file);
    } catch (const std::exception& error) {
        log.encryptionOperationError("db_migration", error.what());
        removeIfExists(temporary);
        std::error_code ignored;
        // Needed when the second rename failed; after an earlier failure the file is still at its
        // path.
        if (!fs::exists(file) && fs::exists(backup)) fs::rename(backup, file, ignored);
        throw;
    }
    try {
        if (hook) hook("delete_backup");
        // A failure here is logged and not passed on: the encrypted file is already in place, and
        // the next open retries the removal.
        fs::remove(backup);
    } catch (const std::exception& error) {
        log.encryptionOperationError("delete_backup_file", error.what());
    }
    log.encryptionAction("db_migration_complete", {{"path", file.string()}});
}

}  // namespace tolvo
