#include <gtest/gtest.h>

#include "core/credential_store.h"
#include "core/event_loop.h"
#include "core/keychain_credential_store.h"
#include "core/preferences_store.h"
#include "core/settings_preferences_store.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

void writeSamples(PreferencesStore& store) {
    store.setString("name", "Ada");
    store.setBool("auto_update_enabled", false);
    store.setInt("count", -42);
    store.setDouble("ratio", 0.25);
    store.setStringList("recent", {"a", "b,c"});
    store.setStringList("single", {"only"});
}

void expectSamples(const PreferencesStore& store) {
    EXPECT_EQ(store.getString("name"), "Ada");
    EXPECT_EQ(store.getBool("auto_update_enabled"), false);
    EXPECT_EQ(store.getInt("count"), -42);
    EXPECT_EQ(store.getDouble("ratio"), 0.25);
    EXPECT_EQ(store.getStringList("recent"), (std::vector<std::string>{"a", "b,c"}));
    EXPECT_EQ(store.getStringList("single"), (std::vector<std::string>{"only"}));
    EXPECT_EQ(store.getString("missing"), std::nullopt);
    EXPECT_EQ(store.getInt("name"), std::nullopt);
    EXPECT_EQ(store.getBool("count"), std::nullopt);
}

TEST(PreferencesStoreTest, InMemoryStoreKeepsTypedValues) {
    InMemoryPreferencesStore store;
    writeSamples(store);
    expectSamples(store);
    store.remove("name");
    EXPECT_FALSE(store.contains("name"));
    EXPECT_EQ(store.keys().size(), 5u);
}

TEST(PreferencesStoreTest, SettingsStoreReadsTypedValuesBackFromItsFile) {
    testkit::TempDir dir;
    const QString path = QString::fromStdString(dir.file("prefs.ini").string());
    {
        SettingsPreferencesStore store(path);
        writeSamples(store);
        expectSamples(store);
        store.sync();
    }
    SettingsPreferencesStore reopened(path);
    expectSamples(reopened);
    reopened.remove("DebugSettings.apiEnvironment");
    reopened.remove("name");
    EXPECT_FALSE(reopened.contains("name"));
}

TEST(CredentialStoreTest, InMemoryStoreReadsWritesRemovesAndFailsOnRequest) {
    InMemoryCredentialStore store;
    EXPECT_EQ(store.read("token").wait().value(), std::nullopt);
    ASSERT_TRUE(store.write("token", "s3cret").wait().has_value());
    EXPECT_EQ(store.read("token").wait().value(), "s3cret");
    ASSERT_TRUE(store.remove("token").wait().has_value());
    EXPECT_EQ(store.peek("token"), std::nullopt);

    store.failWith(Error{"keychain", "locked"});
    // A copy: the outcome lives in the future, which goes at the end of the statement.
    const auto failed = store.write("token", "x").wait();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "locked");
}

// Without a working system keychain the session lives in memory for the run, and says so once.
TEST(CredentialStoreTest, AFailingKeychainLeavesTheSecretsOfThisRunInMemory) {
    InMemoryCredentialStore keychain;
    ASSERT_TRUE(keychain.write("kept", "before").wait().has_value());
    std::vector<std::string> told;
    FallbackCredentialStore store(keychain, [&](const Error& why) { told.push_back(why.message); });
    EXPECT_EQ(store.read("kept").wait().value(), "before");
    EXPECT_FALSE(store.inMemory());

    keychain.failWith(Error{"keychain", "No keychain service available"});
    ASSERT_TRUE(store.write("token", "s3cret").wait().has_value());
    EXPECT_TRUE(store.inMemory());
    EXPECT_EQ(store.read("token").wait().value(), "s3cret");
    ASSERT_TRUE(store.write("user", "7").wait().has_value());
    ASSERT_TRUE(store.remove("token").wait().has_value());
    EXPECT_EQ(store.read("token").wait().value(), std::nullopt);
    EXPECT_EQ(store.read("user").wait().value(), "7");
    EXPECT_EQ(told, (std::vector<std::string>{"No keychain service available"}));
    // Nothing of the run went to the keychain once it failed.
    keychain.failWith(std::nullopt);
    EXPECT_EQ(keychain.peek("user"), std::nullopt);
}

// The account code reads its tokens on worker threads and waits there. A keychain job begun on such
// a thread would never finish; the store's answer must come whatever the keychain says (a value,
// nothing, or its error where no keychain service runs).
TEST(CredentialStoreTest, TheKeychainAnswersACallerOnAWorkerThread) {
    KeychainCredentialStore store(QStringLiteral("Tolvo tests"));
    auto answered = std::make_shared<std::atomic<bool>>(false);
    startOnThreadPool([&store, answered] {
        (void)store.read("tolvo-test-never-written").wait();
        (void)store.remove("tolvo-test-never-written").wait();
        answered->store(true);
    });
    EXPECT_TRUE(runEventLoopUntil([&] { return answered->load(); }, 60000));
}

}  // namespace
}  // namespace tolvo
