/*
 * Tests the way from a sealed workspace bundle to installed keys: deriving the transport key,
 * decoding and decrypting the bundle, reading its JSON and handing the keys to memory and
 * database. The fake backend seals with its own derivation, so a bundle opens only if both sides
 * agree on token, digest, user and workspace. Sealing arbitrary text lets the tests get past the
 * cipher and reach the payload checks behind it.
 */
#include <gtest/gtest.h>

#include "tests/services_sync_keys/key_path_fixture.h"

namespace tolvo {
namespace {

using testing::EventLog;
using testing::KeyPathFixture;

Bytes hex(const std::string& digits) {
    return hexToBytes(digits).value();
}

std::string withoutPadding(std::string text) {
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

// Turns standard base64 into the URL alphabet, where "+" becomes "-" and "/" becomes "_", and
// drops the padding.
std::string urlSafe(std::string text) {
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return withoutPadding(text);
}

struct TransportKeyTest : ::testing::Test {
    KeyPathFixture f;
    const std::int64_t ws = KeyPathFixture::workspaceId;

    // Uses the very values the service derives its key from, so the text passes authentication
    // whatever it contains.
    std::string sealed(const std::string& plain) {
        return f.fakeKeys.sealText(plain, f.token, KeyPathFixture::secretHash, f.user.id, ws);
    }
    // The default of 32 bytes is the length the service accepts; other lengths make keys it has to
    // skip.
    std::string keyText(std::uint8_t fill, std::size_t length = 32) { return base64Encode(Bytes(length, fill)); }
};

TEST(TransportKeyDerivation, HkdfFollowsTheStandardTestVector) {
    // RFC 5869, test case 1.
    const auto okm =
        TransportKeyService::hkdfSha256(hex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"),
                                        hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42);
    EXPECT_EQ(okm, hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
}

TEST_F(TransportKeyTest, DerivesTheBackendsKeyAndKeepsItForAnHour) {
    const auto key = f.transport.deriveTransportKey(f.token, KeyPathFixture::secretHash, f.user.id, ws);
    // The expected key comes from the fake backend's derivation, not from a second call to the
    // service.
    EXPECT_EQ(key, testkit::FakeWorkspaceKeys::transportKey(f.token, KeyPathFixture::secretHash, f.user.id, ws));
    // The cache key leaves the digest out: within the hour the cached key answers.
    EXPECT_EQ(f.transport.deriveTransportKey(f.token, "other-digest", f.user.id, ws), key);
    // One second past the hour, so the cached key has expired and the other digest finally counts.
    f.clock.advance(std::chrono::seconds(3601));
    EXPECT_NE(f.transport.deriveTransportKey(f.token, "other-digest", f.user.id, ws), key);
    // The line above cached a key made from the other digest; without clearing, the next call
    // would answer that one.
    f.transport.clearCache();
    EXPECT_EQ(f.transport.deriveTransportKey(f.token, KeyPathFixture::secretHash, f.user.id, ws), key);
    // Token, digest and user are the same, so only the workspace id can make this key differ, in
    // the cache as well as in the derivation.
    EXPECT_NE(f.transport.deriveTransportKey(f.token, KeyPathFixture::secretHash, f.user.id, ws + 1), key);
}

TEST_F(TransportKeyTest, ADeliveredBundleInstallsAndStoresItsKeys) {
    f.fakeKeys.rotate(ws);
    f.fakeKeys.rotate(ws);
    EventLog events;
    const auto data = f.fakeKeys.seal(f.token, KeyPathFixture::secretHash, f.user.id, ws).value();
    EXPECT_TRUE(f.transport.processWorkspaceData(f.token, data, f.user.id, ws));
    EXPECT_EQ(f.manager.getKeyVersion(ws), 2);
    EXPECT_EQ(f.manager.getKeyForVersion(ws, 1), f.fakeKeys.key(ws, 1));
    EXPECT_EQ(f.manager.getKey(ws), f.fakeKeys.key(ws, 2));
    // Versions are listed from the highest down, though the backend created 1 first.
    EXPECT_EQ(f.db->getAvailableKeyVersions(ws), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(f.db->getEncryptionKey(ws), f.fakeKeys.key(ws, 2));
    EXPECT_EQ(f.keys.getKeyVersion(ws), 2);
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"EncryptionKeyFetchSucceeded(workspace: 41, versions: [2, 1])"}));
}

TEST_F(TransportKeyTest, BundleTextsDecodeInBothAlphabetsWithOrWithoutPadding) {
    // Plain texts whose bundle lengths leave every remainder after dropping "=".
    for (const std::string plain : {R"({"keys":{}})", R"({"keys":{} })", R"({"keys":{}  })"}) {
        // The texts have 11, 12 and 13 characters. With the 28 bytes of IV and tag the bundles are
        // 39, 40 and 41 bytes long, which leave 0, 1 and 2 when divided by 3 and so need no, two
        // and one "=".
        const auto text = sealed(plain);
        for (const auto& form : {text, withoutPadding(text), urlSafe(text)}) {
            EXPECT_TRUE(f.transport.processWorkspaceData(f.token, form, f.user.id, ws)) << form;
        }
    }
}

TEST_F(TransportKeyTest, BadBundlesFailWithTheirReason) {
    // 28 bytes would be an IV and a tag with nothing between them, so 29 is the shortest bundle
    // that gets as far as the cipher.
    const auto shortBundle = [](std::size_t n) { return base64Encode(Bytes(n, 7)); };
    // The other digest gives another transport key, which the cipher notices only as a failed
    // authentication.
    const auto wrongDigest = f.fakeKeys.sealText(R"({"keys":{}})", f.token, "another-installation", f.user.id, ws);
    struct Case {
        std::string data;
        std::string text;
    } cases[] = {
        {"***", "TransportKeyException: workspace_data is not valid base64"},
        {shortBundle(28), "TransportKeyException: Encrypted payload too short (missing IV or tag)"},
        // 29 bytes pass the length check and reach the cipher.
        {shortBundle(29), "TransportKeyException: Failed to decrypt workspace_data (Authentication failed)"},
        {wrongDigest, "TransportKeyException: Failed to decrypt workspace_data (Authentication failed)"},
        {sealed("1"), "TransportKeyException: Decrypted payload has invalid keys format"},
        {sealed(R"({"keys":[]})"), "TransportKeyException: Decrypted payload has invalid keys format"},
        {sealed(R"({"keys":{"v1":5}})"), "TransportKeyException: Decrypted payload has invalid keys format"},
        {sealed(R"({"current_version":"2"})"), "TransportKeyException: Decrypted payload has invalid keys format"},
        {sealed(R"({"keys":{"v1":"%%%"}})"),
         "TransportKeyException: Failed to process workspace_data (Key v1 is not valid base64)"},
    };
    // The cases follow the order of processing: base64, length, cipher, JSON shape and last the
    // text of a single key. Each must stop at its own stage, as the exact message shows.
    for (const auto& c : cases) {
        try {
            f.transport.processWorkspaceData(f.token, c.data, f.user.id, ws);
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.text;
        } catch (const TransportKeyException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    // Checked after all cases, so a key installed by any of the rejected bundles would be seen
    // here.
    EXPECT_FALSE(f.manager.hasKey(ws));
}

TEST_F(TransportKeyTest, VersionNamesAndTheCurrentVersionDecideHowKeysAreInstalled) {
    struct Case {
        std::string payload;
        std::optional<std::int64_t> current;        // in memory afterwards
        std::vector<std::int64_t> loaded;           // highest first
        std::optional<std::uint8_t> keyOfVersion2;  // fill byte
    } cases[] = {
        // No "current_version": version 1 is current.
        {R"({"keys":{"1":")" + keyText(1) + R"("}})", 1, {1}, std::nullopt},
        // "v2" and "2" are one version; the later wins. A short key is skipped.
        {R"({"keys":{"v2":")" + keyText(2) + R"(","2":")" + keyText(3) + R"(","v4":")" + keyText(4, 16) +
             R"("},"current_version":2})",
         2,
         {2},
         3},
        // A current version without a usable key changes no current version.
        {R"({"keys":{"v1":")" + keyText(1) + R"(","v2":")" + keyText(2) + R"("},"current_version":5})",
         std::nullopt,
         {2, 1},
         2},
        // Nothing usable: nothing installed, and still a success.
        {R"({"keys":{"v1":")" + keyText(1, 31) + R"("},"current_version":1})", std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case starts without keys; otherwise the third would still see the current version 2
        // of the second and not an empty one.
        f.manager.clearAllKeys();
        EXPECT_TRUE(f.transport.processWorkspaceData(f.token, sealed(c.payload), f.user.id, ws)) << c.payload;
        // In the third case versions 1 and 2 are loaded, but 5 is named as current and has no key,
        // so there is no current version at all.
        EXPECT_EQ(f.manager.getKeyVersion(ws), c.current) << c.payload;
        EXPECT_EQ(f.manager.getAvailableVersions(ws), c.loaded) << c.payload;
        if (c.keyOfVersion2) {
            // In the second case "v2" carries fill byte 2 and "2" carries 3. Both mean version 2,
            // so the key has to be 32 bytes of 3, and this holds only if the members are read in
            // the order they were written.
            EXPECT_EQ(f.manager.getKeyForVersion(ws, 2), Bytes(32, *c.keyOfVersion2));
        }
    }
}

}  // namespace
}  // namespace tolvo
