// The program stops (the process ends at once) at each step of turning a plaintext database file
// into an encrypted one; the next opens recover it. Both kinds of database file go through it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "data/auth_database.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

using testing::WorkspaceFixture;
namespace fs = std::filesystem;

const char* const kSteps[] = {"export", "move_plaintext_aside", "move_encrypted_in", "delete_backup"};

// Ends the process in the middle of the conversion, as a crash or a kill would.
void convertUntil(const fs::path& file, const std::string& key, DatabaseLog& log, const std::string& stopAt) {
    DatabaseKeyService::migrateToEncryptedIfNeeded(file, key, log, [&](std::string_view step) {
        if (step == stopAt) ::_exit(0);
    });
    ::_exit(1);  // the step was never reached
}

void expectOnlyTheEncryptedFile(const fs::path& file, testing::RecordingLog& log) {
    EXPECT_FALSE(DatabaseKeyService::isUnencryptedSqlite(file, log));
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
    EXPECT_FALSE(fs::exists(file.string() + ".encrypting"));
}

TEST(InterruptedConversionDeathTest, AccountDatabaseLosesNoRowAtAnyStep) {
    for (const std::string step : kSteps) {
        SCOPED_TRACE(step);
        WorkspaceFixture f;  // its directory and keys; the account file sits beside the workspace files
        AuthDatabaseOptions options;
        options.directory = [&] { return f.dir.path(); };
        options.keys = &f.keys;
        options.log = &f.log;
        options.clock = &Clock::system();
        const auto file = f.dir.path() / AuthDatabase::kFileName;
        {
            auto plain = db::Connection::open(file);
            for (const auto& statement : AuthDatabase::allSchemaEntities()) plain.execute(statement);
            plain.execute(
                "INSERT INTO users (id, email, full_name, created_at, local_updated_at) VALUES (7, 'a@b.c', 'Ada', "
                "'yesterday', 0)");
            plain.execute("PRAGMA user_version = 1");
        }
        EXPECT_EXIT(convertUntil(file, f.keys.getOrCreateAuthKey(), f.log, step), ::testing::ExitedWithCode(0), "");
        for (int open = 1; open <= 2; ++open) {
            SCOPED_TRACE("open " + std::to_string(open));
            AuthDatabase db(options);
            const auto user = db.getCurrentUser();
            ASSERT_TRUE(user.has_value());
            EXPECT_EQ(user->fullName, "Ada");
            db.database().close();
            expectOnlyTheEncryptedFile(file, f.log);
        }
    }
}

TEST(InterruptedConversionDeathTest, WorkspaceDatabaseLosesNoRowAtAnyStep) {
    for (const std::string step : kSteps) {
        SCOPED_TRACE(step);
        WorkspaceFixture f;
        std::string script;
        for (const auto& s : db::WorkspaceSchema::creationStatements()) script += s + ";\n";
        script += "INSERT INTO workspaces (id, name, created_at, updated_at) VALUES (5, 'Old', 1, 1);";
        script += "PRAGMA user_version = " + std::to_string(db::WorkspaceSchema::version) + ";";
        const auto file = f.writePlaintext(script);
        EXPECT_EXIT(convertUntil(file, f.key(), f.log, step), ::testing::ExitedWithCode(0), "");
        for (int open = 1; open <= 2; ++open) {
            SCOPED_TRACE("open " + std::to_string(open));
            auto db = f.open();
            const auto workspaces = db->getAllWorkspaces();
            ASSERT_EQ(workspaces.size(), 1u);
            EXPECT_EQ(workspaces.front().name, "Old");
            db->closeConnection();
            expectOnlyTheEncryptedFile(file, f.log);
        }
    }
}

}  // namespace
}  // namespace tolvo
