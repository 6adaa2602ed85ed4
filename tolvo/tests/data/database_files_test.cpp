/*
 * Checks how workspace database files get their keys, their names and their encrypted form.
 * DatabaseKeyService derives a key from the device identity, the scope and an identifier, and
 * WorkspaceDatabase opens its file with that key at the first statement. A plaintext file found at
 * the path is converted: an encrypted copy is made as ".encrypting", the plaintext is moved to
 * ".bak", the copy is moved in and the backup deleted. The conversion tests stop that sequence
 * through a hook, or lay out the files a stopped run leaves, and then check that no rows are lost.
 * Comparing the first 16 bytes with kSqliteHeader tells plaintext from encrypted files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "common/crypto/digest.h"
#include "data/workspace_files.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

using testing::WorkspaceFixture;
namespace fs = std::filesystem;

const std::string kSecret = DatabaseKeyService::defaultDerivationSecret();

// Expected keys computed with `openssl dgst -sha256 -hmac key-derivation-test-secret` over the texts.
const std::string kTestSecret = "key-derivation-test-secret";

TEST(DatabaseKeys, DeriveFromDeviceScopeAndIdentifier) {
    // Only the length of the built-in secret is checked; the keys below rest on kTestSecret, so
    // that they can be worked out again outside the program.
    EXPECT_EQ(kSecret.size(), 27u);
    testing::RecordingLog log;
    DatabaseKeyService keys([] { return DeviceIdentity{"dev-1", "host"}; }, log, kTestSecret);
    EXPECT_EQ(keys.getOrCreateAuthKey(), "d101fe40e3ea7ef8b4ad7cdbf011de6f9c5c857362c16cd2b196bf174e7baf8f");
    EXPECT_EQ(keys.getOrCreateWorkspaceKey(WorkspaceType::local, ""),
              "d1dcea37fbeefa60596094ed5b2c13ac1640f3ce9bcb37b7d740427af7ef9549");
    EXPECT_EQ(keys.getOrCreateWorkspaceKey(WorkspaceType::personal, "42"),
              "fa3a8772475c7f0c15c52fd8c79cd712ca07e0b45ed2100af5059222a73bc019");
    EXPECT_EQ(keys.getOrCreateWorkspaceKey(WorkspaceType::organization, "7_user_42"),
              "f0c3b53ae56a9f580473a4dc4998097ae7535bc5ff7dbe8bae6950774e8e6610");
    // One identifier in two scopes must not give one key, which shows that the scope goes into the
    // derivation too.
    EXPECT_NE(keys.getOrCreateWorkspaceKey(WorkspaceType::personal, "42"),
              keys.getOrCreateWorkspaceKey(WorkspaceType::organization, "42"));
}

TEST(DatabaseKeys, DeviceIdentifierFallsBackToComputerNameThenUnknownDevice) {
    testing::RecordingLog log;
    DatabaseKeyService byName([] { return DeviceIdentity{"", "my-pc"}; }, log);
    EXPECT_EQ(byName.deviceId(), "my-pc");
    EXPECT_TRUE(log.has("action device_id_resolved"));

    int reads = 0;
    DatabaseKeyService failing(
        [&]() -> DeviceIdentity {
            ++reads;
            throw std::runtime_error("no device information");
        },
        log, kTestSecret);
    EXPECT_EQ(failing.getOrCreateAuthKey(), "fb43591d9b3333e9821e3f42c93240de5f7f2a8c37852a0c19ba6f35f895b7a9");
    EXPECT_EQ(failing.getOrCreateAuthKey(), "fb43591d9b3333e9821e3f42c93240de5f7f2a8c37852a0c19ba6f35f895b7a9");
    // Two keys, one read: the fallback is kept like a real identity. Were the device asked again
    // and did it answer, the key would change in mid-run and no longer fit files made with the
    // first.
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(log.has("error get_device_id"));
}

TEST(DatabaseFiles, NamesFollowContextAndHashedIdentifier) {
    // Only personal and organization names carry the hash: "42" becomes 73475cb40a568e8d, which
    // goes behind tolvo_p_. The local name is fixed.
    EXPECT_EQ(hashIdentifier("42"), "73475cb40a568e8d");
    EXPECT_EQ(hashedFileName(WorkspaceType::local, "local"), "tolvo_local.db");
    EXPECT_EQ(hashedFileName(WorkspaceType::personal, "42"), "tolvo_p_73475cb40a568e8d.db");
    EXPECT_EQ(hashedFileName(WorkspaceType::organization, "7_user_42"), "tolvo_o_0e7f0b76d197949c.db");
    WorkspaceFixture f;
    EXPECT_EQ(WorkspaceDatabase::organization("7", "42", f.options())->type(), WorkspaceType::organization);
}

TEST(DatabaseFiles, ADatabaseWithoutItsKeyServiceLogOrClockIsNotBuilt) {
    WorkspaceFixture f;
    const std::vector<std::pair<std::string, std::function<void(WorkspaceDatabase::Options&)>>> missing = {
        {"keys", [](WorkspaceDatabase::Options& o) { o.keys = nullptr; }},
        {"log", [](WorkspaceDatabase::Options& o) { o.log = nullptr; }},
        {"clock", [](WorkspaceDatabase::Options& o) { o.clock = nullptr; }},
    };
    for (const auto& [what, drop] : missing) {
        auto options = f.options();
        drop(options);
        EXPECT_THROW(WorkspaceDatabase::local(options), std::invalid_argument) << what;
    }
}

TEST(DatabaseFiles, FactoriesTouchNoFileUntilTheFirstStatement) {
    WorkspaceFixture f;
    auto db = f.open(WorkspaceType::personal, "42");
    EXPECT_FALSE(fs::exists(f.file(WorkspaceType::personal, "42")));
    db->getAllWorkspaces();
    EXPECT_TRUE(fs::exists(f.file(WorkspaceType::personal, "42")));
}

TEST(DatabaseFiles, FileIsEncryptedAndOpensOnlyWithItsKey) {
    WorkspaceFixture f;
    {
        auto db = f.open();
        testing::addWorkspace(*db, 1, "Secret workspace");
        // Closing writes the log back into the file. Otherwise the search below could miss the
        // text just because the row was still in the log.
        db->closeConnection();
    }
    EXPECT_NE(testing::first16Bytes(f.file()), testing::kSqliteHeader);
    EXPECT_EQ(testkit::readFile(f.file()).find("Secret workspace"), std::string::npos);

    EXPECT_EQ(f.open()->getAllWorkspaces().size(), 1u);

    DatabaseKeyService otherDevice([] { return DeviceIdentity{"another-device", ""}; }, DatabaseLog::shared());
    auto options = f.options();
    options.keys = &otherDevice;
    // Same type and identifier, hence the same file tolvo_local.db, but a key derived from another
    // device. The options hold a plain pointer to otherDevice, which is declared earlier and so
    // outlives this database.
    WorkspaceDatabase wrongKey(WorkspaceType::local, "local", options);
    EXPECT_THROW(wrongKey.getAllWorkspaces(), db::DatabaseError);
    // The failed opening sticks: later statements fail the same way without a new attempt.
    EXPECT_THROW(wrongKey.getWorkspace(1), db::DatabaseError);
}

TEST(DatabaseFiles, StatementsRacingToOpenOpenTheFileOnce) {
    WorkspaceFixture f;
    auto db = f.open();
    std::vector<std::thread> callers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            db->getAllWorkspaces();
            ++answered;
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(answered.load(), 8);
    // Opening runs one BEGIN IMMEDIATE and the reads run none, so the number of these lines is the
    // number of openings. The threads are joined first, so the trace is complete.
    const auto trace = f.takeTrace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), std::string("BEGIN IMMEDIATE")), 1);
}

TEST(DatabaseFiles, ClosedDatabaseRefusesStatements) {
    WorkspaceFixture f;
    auto db = f.open();
    db->getAllWorkspaces();
    db->closeConnection();
    EXPECT_THROW(db->getAllWorkspaces(), StateError);
}

TEST(PlaintextConversion, ConvertsOnceKeepingRowsAndVersion) {
    WorkspaceFixture f;
    std::string script;
    for (const auto& s : db::WorkspaceSchema::creationStatements()) script += s + ";\n";
    script +=
        "INSERT INTO workspaces (id, name, created_at, updated_at) VALUES (5, 'Old', 1700000000, 1700000000);"
        "PRAGMA user_version = 3;";
    const auto file = f.writePlaintext(script);
    ASSERT_EQ(testing::first16Bytes(file), testing::kSqliteHeader);

    auto db = f.open();
    ASSERT_EQ(db->getAllWorkspaces().size(), 1u);
    EXPECT_EQ(db->getAllWorkspaces().front().name, "Old");
    EXPECT_NE(testing::first16Bytes(file), testing::kSqliteHeader);
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
    EXPECT_FALSE(fs::exists(file.string() + ".encrypting"));
    EXPECT_TRUE(f.log.has("action db_migration_started"));
    EXPECT_TRUE(f.log.has("action db_migration_complete"));
    // A database without its version would be taken for a new one and get the creation statements.
    // No CREATE in the trace shows that user_version came over with the rows.
    for (const auto& sql : f.takeTrace()) EXPECT_EQ(sql.find("CREATE"), std::string::npos) << sql;
}

TEST(PlaintextConversion, PathWithQuotesIsBoundNotPasted) {
    testkit::TempDir dir;
    // The single quote would end an SQL string literal early if the path were pasted into a
    // statement.
    const auto folder = dir.path() / "it's \"quoted\"";
    fs::create_directories(folder);
    const auto file = folder / "plain.db";
    {
        auto conn = db::Connection::open(file);
        testing::execScript(conn.handle(), "CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('kept');");
    }
    DatabaseKeyService keys([] { return DeviceIdentity{"d", ""}; }, DatabaseLog::shared());
    const auto key = keys.getOrCreateAuthKey();
    DatabaseKeyService::migrateToEncryptedIfNeeded(file, key);
    EXPECT_NE(testing::first16Bytes(file), testing::kSqliteHeader);
    auto conn = db::Connection::open(file);
    conn.execute("PRAGMA key = " + DatabaseKeyService::rawKeyLiteral(key) + ";");
    EXPECT_EQ(std::get<std::string>(conn.query("SELECT x FROM t").rows.at(0).at(0)), "kept");
}

TEST(PlaintextConversion, FailureAtAnyStepLeavesThePlaintextFileAtItsPath) {
    for (const std::string failingStep : {"export", "move_plaintext_aside", "move_encrypted_in"}) {
        SCOPED_TRACE(failingStep);
        WorkspaceFixture f;
        const auto file = f.writePlaintext("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('kept');");
        // The hook is called with the name of a step, and throwing from it stands for a failure
        // there. At "move_encrypted_in" the plaintext file has already left its path, so it has to
        // be brought back before the exception reaches the caller.
        const auto hook = [&](std::string_view step) {
            if (step == failingStep) throw std::runtime_error("interrupted at " + failingStep);
        };
        EXPECT_THROW(DatabaseKeyService::migrateToEncryptedIfNeeded(file, f.key(), f.log, hook), std::runtime_error);
        EXPECT_EQ(testing::first16Bytes(file), testing::kSqliteHeader);
        EXPECT_FALSE(fs::exists(file.string() + ".encrypting"));
        EXPECT_FALSE(fs::exists(file.string() + ".bak"));
        EXPECT_TRUE(f.log.has("error db_migration"));
    }
}

TEST(PlaintextConversion, LeftoversOfAnInterruptedRunAreRecovered) {
    const std::string plain = "CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('kept');";
    struct Case {
        std::string name;
        bool keepFile;    // the database path still holds the plaintext file
        bool bak;         // a ".bak" holds the plaintext copy
        bool encrypting;  // a stale ".encrypting" is there
    };
    for (const auto& c : {Case{"stale temporary beside plaintext", true, false, true},
                          Case{"stopped between the two moves", false, true, true},
                          Case{"stopped after the first move", false, true, false}}) {
        SCOPED_TRACE(c.name);
        WorkspaceFixture f;
        const auto file = f.writePlaintext(plain);
        // Now the only copy of the rows is the backup, so the conversion has to put it back first
        // and not delete it as a leftover.
        if (c.bak) fs::rename(file, file.string() + ".bak");
        // This text is no database, so moving it into place would lose the rows; the file has to
        // be made anew.
        if (c.encrypting) std::ofstream(file.string() + ".encrypting") << "half-written";
        DatabaseKeyService::migrateToEncryptedIfNeeded(file, f.key(), f.log);
        auto conn = db::Connection::open(file);
        conn.execute("PRAGMA key = " + DatabaseKeyService::rawKeyLiteral(f.key()) + ";");
        EXPECT_EQ(std::get<std::string>(conn.query("SELECT x FROM t").rows.at(0).at(0)), "kept");
        EXPECT_FALSE(fs::exists(file.string() + ".bak"));
        EXPECT_FALSE(fs::exists(file.string() + ".encrypting"));
    }
}

TEST(PlaintextConversion, BackupLeftByAFailedDeleteIsRemovedOnTheNextOpen) {
    WorkspaceFixture f;
    const auto file = f.writePlaintext("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('secret');");
    DatabaseKeyService::migrateToEncryptedIfNeeded(file, f.key(), f.log, [](std::string_view step) {
        // By this step the encrypted file is in place, so the failure is logged and the conversion
        // still counts as complete; no exception gets out, unlike at the earlier steps.
        if (step == "delete_backup") throw std::runtime_error("file in use");
    });
    EXPECT_TRUE(f.log.has("error delete_backup_file"));
    EXPECT_TRUE(f.log.has("action db_migration_complete"));
    ASSERT_TRUE(fs::exists(file.string() + ".bak"));
    // Nothing is left to convert, yet this run must still delete the backup, which holds the rows
    // unencrypted. With the encrypted database at its path the backup is surplus; with no file
    // there it is the only copy.
    DatabaseKeyService::migrateToEncryptedIfNeeded(file, f.key(), f.log);
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
}

TEST(PlaintextConversion, ShortMissingAndEncryptedFilesAreNotPlaintext) {
    WorkspaceFixture f;
    // These 13 characters begin like a SQLite header but fall short of its 16 bytes.
    const auto shortFile = f.dir.write("short.db", "SQLite format");
    EXPECT_FALSE(DatabaseKeyService::isUnencryptedSqlite(shortFile, f.log));
    EXPECT_FALSE(DatabaseKeyService::isUnencryptedSqlite(f.dir.file("missing.db"), f.log));
    // A header that cannot be read gives the answer false and a log line, not an exception.
    EXPECT_TRUE(f.log.has("error read_file_header"));
    DatabaseKeyService::migrateToEncryptedIfNeeded(shortFile, f.key(), f.log);
    EXPECT_EQ(testkit::readFile(shortFile), "SQLite format");
}

}  // namespace
}  // namespace tolvo
