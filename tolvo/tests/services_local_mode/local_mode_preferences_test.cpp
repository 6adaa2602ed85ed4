/*
 * Pins how long an import deferral lasts and which stored keys hold it and the skipped flag, using
 * an in-memory store and a clock the tests move by hand.
 */
#include "services/local_mode/local_mode_preferences.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"

namespace tolvo {
namespace {

struct LocalModePreferencesTest : ::testing::Test {
    InMemoryPreferencesStore store;
    FakeClock clock;
    // Declared after store and clock because members are initialised in declaration order and
    // prefs is built from both.
    LocalModePreferences prefs{store, clock};
};

TEST_F(LocalModePreferencesTest, DeferralLastsSevenDaysAndCanBeCleared) {
    EXPECT_FALSE(prefs.isImportDeferred());
    EXPECT_FALSE(prefs.getImportDeferredUntil());

    prefs.deferImport();
    EXPECT_EQ(store.getInt("local_mode_import_deferred_until"), clock.nowMs() + 604800000);
    EXPECT_TRUE(prefs.isImportDeferred());

    // Seven days are 604800 seconds. One second short of that the deferral still holds; at exactly
    // 604800 it is over, so the end moment itself no longer counts as deferred.
    clock.setNow(clock.now() + std::chrono::seconds(604799));
    EXPECT_TRUE(prefs.isImportDeferred());
    clock.setNow(clock.now() + std::chrono::seconds(1));
    EXPECT_FALSE(prefs.isImportDeferred());

    prefs.deferImport();
    prefs.clearDeferral();
    EXPECT_FALSE(prefs.isImportDeferred());
}

TEST_F(LocalModePreferencesTest, SkippedFlagDefaultsToFalseAndClearAllRemovesBothKeys) {
    EXPECT_FALSE(prefs.hasSkippedLocalImport());
    prefs.setSkippedLocalImport(true);
    prefs.deferImport();
    EXPECT_TRUE(prefs.hasSkippedLocalImport());
    EXPECT_EQ(store.getBool("local_mode_has_skipped_import"), true);

    prefs.clearAll();
    EXPECT_FALSE(store.contains("local_mode_has_skipped_import"));
    EXPECT_FALSE(store.contains("local_mode_import_deferred_until"));
}

}  // namespace
}  // namespace tolvo
