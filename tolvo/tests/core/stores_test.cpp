/*
 * Checks the preference stores and the credential stores through their common interfaces.
 * Preferences are written and read back directly, with the same samples for the memory store and
 * the file store, so both must agree on types. Credential calls return futures holding a Result,
 * so most lines wait first and then look at success or error. The fallback store is tested with a
 * memory store in the keychain's role, which can be told to fail.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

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
    // The comma inside an item and the list of one are the hard cases for a settings file: commas
    // separate list items there, and a single item reads back from QSettings as plain text.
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
    // A value of another kind counts as absent: the text "Ada" is no number and -42 is no flag.
    EXPECT_EQ(store.getInt("name"), std::nullopt);
    EXPECT_EQ(store.getBool("count"), std::nullopt);
}

TEST(PreferencesStoreTest, InMemoryStoreKeepsTypedValues) {
    InMemoryPreferencesStore store;
    writeSamples(store);
    expectSamples(store);
    store.remove("name");
    EXPECT_FALSE(store.contains("name"));
    // Six samples were written and one removed.
    EXPECT_EQ(store.keys().size(), 5u);
}

TEST(PreferencesStoreTest, SettingsStoreReadsTypedValuesBackFromItsFile) {
    testkit::TempDir dir;
    const QString path = QString::fromStdString(dir.file("prefs.ini").string());
    {
        SettingsPreferencesStore store(path);
        writeSamples(store);
        expectSamples(store);
        // Writes the file out before the block ends, so the second store has to read its values
        // from disk.
        store.sync();
    }
    SettingsPreferencesStore reopened(path);
    expectSamples(reopened);
    // This key was never written; removing it must do no harm.
    reopened.remove("DebugSettings.apiEnvironment");
    reopened.remove("name");
    EXPECT_FALSE(reopened.contains("name"));
}

// The file is written anew (a new file put in its place) at each change; a value it holds
// already, as read from it or as set in this run, leaves it as it is, and a changed one does not.
TEST(PreferencesStoreTest, SettingsStoreWritesItsFileOnlyWhenAValueChanges) {
    testkit::TempDir dir;
    const std::string file = dir.file("prefs.ini").string();
    const QString path = QString::fromStdString(file);
    {
        SettingsPreferencesStore store(path);
        writeSamples(store);
        store.setString("flag_text", "false");
        store.sync();
    }
    // A replaced file has a new inode, so this detects a rewrite even when size and time stay the
    // same. It gives 0 when the file cannot be read.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    struct Case {
        const char* what;
        std::function<void(PreferencesStore&)> set;
        bool rewrites;
    };
    // The cases share one file and build on each other, so their order matters: flag_text must
    // still hold "false" when it is set as a flag, and only later becomes "no". Setting ratio to 0
    // must count as a change, although 0.25 cut to a whole number would also be 0.
    const std::vector<Case> cases = {
        {"the same text", [](PreferencesStore& s) { s.setString("name", "Ada"); }, false},
        {"the same flag", [](PreferencesStore& s) { s.setBool("auto_update_enabled", false); }, false},
        {"a flag as the text it is kept as", [](PreferencesStore& s) { s.setBool("flag_text", false); }, false},
        {"the same number", [](PreferencesStore& s) { s.setInt("count", -42); }, false},
        {"the same list",
         [](PreferencesStore& s) {
             s.setStringList("recent", {"a", "b,c"});
         },
         false},
        {"another text", [](PreferencesStore& s) { s.setString("name", "Grace"); }, true},
        {"another flag", [](PreferencesStore& s) { s.setBool("auto_update_enabled", true); }, true},
        {"a text where a flag was", [](PreferencesStore& s) { s.setString("flag_text", "no"); }, true},
        {"another number", [](PreferencesStore& s) { s.setInt("count", 42); }, true},
        {"a whole number in place of a fraction", [](PreferencesStore& s) { s.setInt("ratio", 0); }, true},
        {"a new key", [](PreferencesStore& s) { s.setString("fresh", ""); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = inode();
        {
            // A fresh store for each case has to compare with what it reads from the file, not
            // with values remembered from the case before.
            SettingsPreferencesStore store(path);
            c.set(store);
            store.sync();
        }
        EXPECT_EQ(inode() != before, c.rewrites);
    }
    SettingsPreferencesStore reopened(path);
    EXPECT_EQ(reopened.getString("name"), "Grace");
    EXPECT_EQ(reopened.getBool("auto_update_enabled"), true);
    EXPECT_EQ(reopened.getString("flag_text"), "no");
    EXPECT_EQ(reopened.getInt("count"), 42);
    EXPECT_EQ(reopened.getInt("ratio"), 0);
    EXPECT_EQ(reopened.getString("fresh"), "");
    EXPECT_EQ(reopened.getStringList("recent"), (std::vector<std::string>{"a", "b,c"}));
}

TEST(CredentialStoreTest, InMemoryStoreReadsWritesRemovesAndFailsOnRequest) {
    InMemoryCredentialStore store;
    // There are two layers here: the Result tells whether the read worked, and the optional inside
    // it whether the key exists. A missing key is a success without a value.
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
    // The store works on this very `keychain` object, since failWith() below changes its
    // behaviour, so `keychain` is declared first and outlives it.
    FallbackCredentialStore store(keychain, [&](const Error& why) { told.push_back(why.message); });
    EXPECT_EQ(store.read("kept").wait().value(), "before");
    EXPECT_FALSE(store.inMemory());

    keychain.failWith(Error{"keychain", "No keychain service available"});
    // The keychain refuses this write, but the caller still sees success because the secret is
    // kept in memory. From here on inMemory() is true and later calls use the memory copy.
    ASSERT_TRUE(store.write("token", "s3cret").wait().has_value());
    EXPECT_TRUE(store.inMemory());
    EXPECT_EQ(store.read("token").wait().value(), "s3cret");
    ASSERT_TRUE(store.write("user", "7").wait().has_value());
    ASSERT_TRUE(store.remove("token").wait().has_value());
    EXPECT_EQ(store.read("token").wait().value(), std::nullopt);
    EXPECT_EQ(store.read("user").wait().value(), "7");
    // Several calls followed the failure, but the callback ran only for the first.
    EXPECT_EQ(told, (std::vector<std::string>{"No keychain service available"}));
    // Nothing of the run went to the keychain once it failed.
    keychain.failWith(std::nullopt);
    // The keychain works again by now, so a missing value means that it was never written there.
    EXPECT_EQ(keychain.peek("user"), std::nullopt);
}

// The account code reads its tokens on worker threads and waits there. A keychain job begun on such
// a thread would never finish; the store's answer must come whatever the keychain says (a value,
// nothing, or its error where no keychain service runs).
TEST(CredentialStoreTest, TheKeychainAnswersACallerOnAWorkerThread) {
    KeychainCredentialStore store(QStringLiteral("Tolvo tests"));
    // Shared with the worker, so the flag stays valid for as long as either side holds it.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    startOnThreadPool([&store, answered] {
        (void)store.read("tolvo-test-never-written").wait();
        (void)store.remove("tolvo-test-never-written").wait();
        answered->store(true);
    });
    // This thread keeps turning the event loop while the worker blocks in wait(). The flag is set
    // only after both the read and the remove have answered; their results are ignored, as they
    // depend on the machine.
    EXPECT_TRUE(runEventLoopUntil([&] { return answered->load(); }, 60000));
}

}  // namespace
}  // namespace tolvo
