/*
 * Checks how an EncryptionManager seals text per workspace and key version, and how it finds the
 * right key to open it again. Keys go in through setKey, which can move the current version, or
 * setKeyVersion, which adds a key without making it current. The fallback tests seal with a second
 * manager, so the one under test has to find the key among its loaded versions or through a loader
 * that records what it was asked for. Time comes from a FakeClock, so keys age when a test
 * advances it.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/encryption/encryption_errors.h"
#include "core/encryption/encryption_manager.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// Thirty-two bytes is a length setKey accepts; one byte less is refused below. Different fills
// make different keys, so opening with the wrong version fails authentication.
Bytes keyOf(std::uint8_t fill) {
    return Bytes(32, fill);
}

// Empty parts are kept, so n colons give n + 1 parts: "ENC:v2:kv5:a:b:c" has five colons and gives
// six. The base64 alphabet has no colon, so encoded parts stay whole.
std::vector<std::string> fields(const std::string& value) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto at = value.find(':'); at != std::string::npos; at = value.find(':', start)) {
        parts.push_back(value.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(value.substr(start));
    return parts;
}

class EncryptionManagerTest : public ::testing::Test {
protected:
    FakeClock clock;
    EncryptionManager manager{clock};
};

TEST_F(EncryptionManagerTest, EncryptsWithTheCurrentVersionAndOpensItAgain) {
    manager.setKey(7, keyOf(2), 2);
    manager.setKey(7, keyOf(5), 5);
    auto value = manager.encrypt("s3cr\xc3\xa9t", 7);
    auto parts = fields(value);
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0] + ":" + parts[1] + ":" + parts[2], "ENC:v2:kv5");
    EXPECT_EQ(base64Decode(parts[3])->size(), 12u);
    EXPECT_EQ(base64Decode(parts[5])->size(), 16u);
    // Equal results for equal text would mean a repeated IV, and would show an observer that two
    // secrets are the same.
    EXPECT_NE(manager.encrypt("s3cr\xc3\xa9t", 7), value);
    EXPECT_EQ(EncryptionManager::getPayloadKeyVersion(value), 5);
    EXPECT_EQ(manager.decryptWithVersion(value, 7, 5), "s3cr\xc3\xa9t");
    // Version 2 is loaded as well, so this fails on the wrong key and not for want of one:
    // decryptWithVersion uses the version it is given and does not go on to 5.
    EXPECT_THROW(manager.decryptWithVersion(value, 7, 2), AuthenticationFailedException);
    EXPECT_EQ(manager.getAvailableVersions(7), (std::vector<std::int64_t>{5, 2}));
}

TEST_F(EncryptionManagerTest, CurrentVersionWithoutItsKeyRefusesToEncrypt) {
    manager.setKey(7, keyOf(5), 5);
    manager.removeKey(7);
    // removeKey took version 5 away, and setKeyVersion does not make 2 current, so the workspace
    // now has a key but no current version.
    manager.setKeyVersion(7, keyOf(2), 2);
    EXPECT_EQ(manager.getKeyVersion(7), std::nullopt);
    EXPECT_EQ(fields(manager.encrypt("x", 7))[2], "kv2");  // highest loaded when no current version
    manager.setKey(7, keyOf(5), 5);
    EncryptionManager other{clock};
    // Keys belong to one workspace: the key of 9 does not help 8.
    other.setKeyVersion(9, keyOf(1), 1);
    EXPECT_THROW(other.encrypt("x", 8), KeyNotAvailableException);
}

// The second value has four parts. The third has five and a full 12-byte IV (sixteen base64
// characters), so its version is what gets refused. In the last, AAAA decodes to three bytes.
TEST_F(EncryptionManagerTest, MalformedValuesFailWithTheirReason) {
    manager.setKey(1, keyOf(1), 1);
    struct Case {
        std::string value;
        std::string text;
    } cases[] = {
        {"plain", "EncryptionException: Invalid encrypted format (Value does not start with ENC:)"},
        {"ENC:v2:a:b", "EncryptionException: Invalid encrypted format (Expected 5 or 6 components, got 4)"},
        {"ENC:v3:AAAAAAAAAAAAAAAA:AA==:AAAAAAAAAAAAAAAAAAAAAA==",
         "EncryptionException: Unsupported encryption version (Expected v2, got v3)"},
        {"ENC:v2:AAAA:AA==:AAAAAAAAAAAAAAAAAAAAAA==",
         "EncryptionException: Invalid IV size (Expected 12 bytes, got 3)"},
    };
    for (const auto& c : cases) {
        try {
            manager.decryptWithVersion(c.value, 1, 1);
            ADD_FAILURE() << c.value;
        } catch (const AuthenticationFailedException&) {
            // A broken format must not look like a wrong key: decryptWithFallback goes on to other
            // keys after an authentication failure, but passes a format error on at once.
            ADD_FAILURE() << "authentication failure for " << c.value;
        } catch (const EncryptionException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    EXPECT_THROW(manager.setKey(1, Bytes(31, 0), 2), EncryptionException);
    // The refused key would have been the higher version, yet 1 is still current: a failed setKey
    // does not move it.
    EXPECT_EQ(manager.getKeyVersion(1), 1);
}

TEST_F(EncryptionManagerTest, PruningKeepsTenVersionsAndNeverTheCurrentOne) {
    // Each setKey moves the current version up, so when 11 arrives, version 1 is neither current
    // nor among the ten newest and is dropped.
    for (int v = 1; v <= 11; ++v) manager.setKey(3, keyOf(v), v);
    EXPECT_FALSE(manager.hasKeyVersion(3, 1));
    EXPECT_EQ(manager.getAvailableVersions(3).size(), 10u);

    manager.setKey(4, keyOf(1), 1);
    // Version 1 stays current throughout. Of the twelve keys loaded, the ten newest are 3 to 12,
    // version 1 is kept on top of them, and 2 goes, which leaves eleven.
    for (int v = 2; v <= 12; ++v) manager.setKeyVersion(4, keyOf(v), v);
    EXPECT_TRUE(manager.hasKeyVersion(4, 1));
    EXPECT_FALSE(manager.hasKeyVersion(4, 2));
    EXPECT_EQ(manager.getAvailableVersions(4).size(), 11u);
}

TEST_F(EncryptionManagerTest, KeysGoStaleAfterAnHourOrWhenMarked) {
    // A workspace that has no key yet counts as stale.
    EXPECT_TRUE(manager.isKeyStale(1));
    manager.setKey(1, keyOf(1), 3);
    manager.setKey(1, keyOf(2), 2);  // an older version keeps 3 current but refreshes the key
    EXPECT_EQ(manager.getKeyVersion(1), 3);
    clock.advance(59min);
    EXPECT_FALSE(manager.isKeyStale(1));
    // The limit is inclusive: at exactly 60 minutes the key is stale.
    clock.advance(1min);
    EXPECT_TRUE(manager.isKeyStale(1));
    // Set anew so that its age is zero and the mark alone can make it stale.
    manager.setKey(1, keyOf(1), 3);
    manager.markKeyNeedsRefresh(1);
    EXPECT_TRUE(manager.isKeyStale(1));
    manager.clearAllKeys();
    EXPECT_TRUE(manager.loadedWorkspaceIds().empty());
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

// Values of workspace 3 sealed with key version v (key bytes all v).
struct FallbackTest : ::testing::Test {
    FakeClock clock;
    EncryptionManager manager{clock};
    std::vector<std::int64_t> asked;  // versions the loader was asked for
    std::set<std::int64_t> stored;    // versions the loader has

    std::string sealedWith(std::int64_t version, bool legacy = false) {
        // Sealing in a manager of its own keeps this key out of the one under test, which would
        // otherwise find it loaded.
        EncryptionManager other{clock};
        other.setKey(3, keyOf(static_cast<std::uint8_t>(version)), version);
        auto value = other.encrypt("plain \xff text", 3);
        // The older form has no version part. For version 4 this cuts the four characters ":kv4",
        // turning six parts into five.
        if (legacy) value.erase(value.find(":kv"), 3 + std::to_string(version).size());
        return value;
    }
    // An empty asked afterwards means that the loaded keys were enough; otherwise it holds the
    // loader's calls in order, including those it had no key for.
    std::string open(const std::string& value) {
        return manager.decryptWithFallback(value, 3,
                                           [this](std::int64_t, std::int64_t version) -> std::optional<Bytes> {
                                               asked.push_back(version);
                                               if (!stored.contains(version)) return std::nullopt;
                                               return keyOf(static_cast<std::uint8_t>(version));
                                           });
    }
};

TEST_F(FallbackTest, TriesTheValuesVersionThenCurrentThenLoadedThenStoredOnes) {
    struct Case {
        std::vector<std::int64_t> loaded;  // the last one set current
        std::set<std::int64_t> stored;
        std::int64_t sealedWith;
        bool legacy;
        std::vector<std::int64_t> asked;
    } cases[] = {
        {{2, 4}, {}, 4, false, {}},      // embedded version loaded: no loader call
        {{4}, {2}, 2, false, {2}},       // embedded version from the database
        {{3, 5}, {}, 3, false, {}},      // embedded version loaded but not current: tried first
        {{1, 5}, {}, 1, true, {}},       // legacy: current, then the other loaded ones
        {{5}, {2}, 2, true, {4, 3, 2}},  // legacy: older versions from the loader, newest first
        {{5}, {2}, 2, false, {2}},
    };
    for (const auto& c : cases) {
        // The cases share one manager, and a key left from an earlier case would spare the loader
        // a call this one expects.
        manager.clearAllKeys();
        asked.clear();
        stored = c.stored;
        for (auto v : c.loaded) manager.setKey(3, keyOf(static_cast<std::uint8_t>(v)), v);
        // The byte ff is not valid UTF-8 and comes back as the replacement character U+FFFD.
        EXPECT_EQ(open(sealedWith(c.sealedWith, c.legacy)), "plain \xef\xbf\xbd text");
        EXPECT_EQ(asked, c.asked) << c.sealedWith;
        EXPECT_TRUE(manager.hasKeyVersion(3, c.sealedWith));  // loaded versions stay
    }
}

TEST_F(FallbackTest, GivesUpWithASummaryAndPassesOtherErrorsAtOnce) {
    try {
        open(sealedWith(1, true));
        ADD_FAILURE();
    } catch (const AuthenticationFailedException& e) {
        EXPECT_STREQ(e.what(),
                     "EncryptionException: All key versions failed for workspace 3 "
                     "(Tried embedded=null, current=null, available=[])");
    }
    manager.setKey(3, keyOf(1), 1);
    manager.setKey(3, keyOf(3), 3);
    try {
        open(sealedWith(7));
        ADD_FAILURE();
    } catch (const AuthenticationFailedException& e) {
        EXPECT_STREQ(e.what(),
                     "EncryptionException: All key versions failed for workspace 3 "
                     "(Tried embedded=7, current=3, available=[3, 1])");
    }
    // asked was not cleared after the first open, so that one never called the loader: with no
    // embedded and no current version there was nothing to ask for. The second asks for the
    // embedded 7, then for 2, the one version below the current 3 that is not loaded.
    EXPECT_EQ(asked, (std::vector<std::int64_t>{7, 2}));
    asked.clear();
    // Had this error led to the fallback, the loader would have been asked for 2 again.
    EXPECT_THROW(open("ENC:v3:a:b:c:d"), EncryptionException);
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace tolvo
