/*
 * Checks which workspace database DatabaseManager hands out and what a logout does to it and to
 * the account data. The fixture builds a manager on a factory that returns a fake account
 * database, and installs a recording sink as the target of the logging facade. Tests then drive
 * the manager and read the outcome from three places: its current database, the counters of the
 * fakes and the recorded lines.
 */
#include <gtest/gtest.h>

#include "core/logging/log_sink.h"
#include "data/database_manager.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

// Sees what the logging facade hands on: "<component> <function> <message>".
class RecordingSink final : public LogSink {
public:
    bool isReady() const override { return true; }
    void log(const std::string& category, const std::string& component, const std::string& function, LogLevel,
             const std::string& message, std::optional<LogMetadata> metadata) override {
        std::lock_guard lock(mutex);
        // A line is category/component, function and message, then the metadata as JSON if there
        // is some, parted by spaces. The level is not kept, so no test here can check it.
        lines.push_back(category + "/" + component + " " + function + " " + message +
                        (metadata ? " " + metadata->dump() : ""));
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class FakeAccountDatabase final : public AccountDatabase {
public:
    void clearUserData() override {
        // Counted before the throw, so a failing call counts as well.
        ++clears;
        if (fail) throw std::runtime_error("disk full");
    }
    int clears = 0;
    bool fail = false;
};

struct DatabaseManagerTest : ::testing::Test {
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<FakeAccountDatabase> account = std::make_shared<FakeAccountDatabase>();
    int created = 0;
    // The factory hands out the one fake that the fixture keeps, so a test can set fail or read
    // clears on the very object the manager uses. What it captures is declared above, so it is
    // built before the manager and destroyed after it.
    DatabaseManager manager{[this] {
                                ++created;
                                return account;
                            },
                            DatabaseLog::shared()};

    void SetUp() override { setLogSink(sink); }
    // The sink outlasts a single test unless it is taken out again here.
    void TearDown() override { setLogSink(nullptr); }
    bool logged(const std::string& needle) {
        std::lock_guard lock(sink->mutex);
        for (const auto& line : sink->lines) {
            if (line.find(needle) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(DatabaseManagerTest, LogoutClearsAccountDataAndForgetsTheCurrentDatabase) {
    testing::WorkspaceFixture f;
    manager.setCurrentDb(f.open());
    EXPECT_TRUE(manager.currentDbOrNull());
    manager.logout();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(account->clears, 1);
    EXPECT_FALSE(manager.currentDbOrNull());
    try {
        manager.currentDb();
        FAIL() << "expected a state error";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(),
                     "No active workspace database. Call switchToPersonal() or switchToOrganization() first.");
    }
    EXPECT_TRUE(logged("data/Database logout Logging out..."));
    EXPECT_TRUE(logged("data/Database closeAllOrgDatabases Closed all organization databases"));
    EXPECT_TRUE(logged("data/Database logout Logout complete"));
    EXPECT_EQ(manager.authDb(), manager.authDb());
    // Logout already had the account database made; authDb() gives that one back and does not call
    // the factory again.
    EXPECT_EQ(created, 1);
}

TEST_F(DatabaseManagerTest, CurrentDatabaseFollowsTheContextThatWasOpened) {
    testing::WorkspaceFixture f;
    const auto personal = f.open(WorkspaceType::personal, "42");
    const auto organization = f.open(WorkspaceType::organization, "7_user_42");
    manager.setCurrentDb(personal);
    EXPECT_EQ(manager.currentDb(), personal);
    manager.setCurrentDb(organization);
    EXPECT_EQ(manager.currentDb()->type(), WorkspaceType::organization);
    manager.setCurrentDb(nullptr);
    EXPECT_THROW(manager.currentDb(), StateError);
}

TEST_F(DatabaseManagerTest, FailedLogoutKeepsTheCurrentDatabase) {
    testing::WorkspaceFixture f;
    manager.setCurrentDb(f.open());
    account->fail = true;
    // The account data is cleared before the current database is forgotten, so an error there
    // leaves the current one set.
    EXPECT_THROW(manager.logout(), std::runtime_error);
    EXPECT_TRUE(manager.currentDbOrNull());
    EXPECT_FALSE(logged("Logout complete"));
}

TEST_F(DatabaseManagerTest, LeftoverOperationsFailOrOnlyWarn) {
    EXPECT_THROW(manager.personalDb(), StateError);
    EXPECT_THROW(manager.switchToPersonal(), StateError);
    EXPECT_THROW(manager.switchToOrganization("7"), StateError);
    // Unlike the calls above, this one returns normally without a personal database, and the log
    // line is the only sign.
    manager.deleteOrgDatabase("7");
    EXPECT_TRUE(
        logged("data/Database deleteOrgDatabase Cannot delete org database: Personal database not initialized"));
}

TEST_F(DatabaseManagerTest, EncryptionLinesGoThroughTheEncryptionLogger) {
    DatabaseKeyService keys([] { return DeviceIdentity{"dev", ""}; }, DatabaseLog::shared());
    keys.deviceId();
    EXPECT_TRUE(
        logged(R"(encryption/EncryptionHealth logEncryptionAction Encryption action {"action":"device_id_resolved"})"));
}

}  // namespace
}  // namespace tolvo
