/*
 * Pins the text encodings, digests and UUIDs to fixed results. The tests share no state, so each
 * can fail or be changed alone.
 */
#include <gtest/gtest.h>

#include "internal/codec/codec.h"

namespace {

using namespace tolvo::cli::codec;

TEST(Base64, EncodesAndDecodesStrictlyWithPadding) {
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foo"), "Zm9v");
    EXPECT_EQ(base64Encode("\xC3\xA9"), "w6k=");
    // The bytes split into the six-bit groups 62, 63 and 60, the first two of which the URL
    // alphabet writes as "-" and "_"; the trailing "=" is dropped.
    EXPECT_EQ(base64UrlEncode("\xFB\xFF"), "-_8");
    // Line breaks are skipped, while the space in "Zm 9v" below is refused.
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(base64Decode("Zg=="), "f");
    EXPECT_EQ(base64Decode(""), "");
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm 9v", "Zm9v!", "=Zm9", "Zg==Zg=="})
        EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
}

TEST(Digests, MatchKnownValues) {
    EXPECT_EQ(digestHex(Digest::Md5, ""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(digestHex(Digest::Sha1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(digestHex(Digest::Sha256, ""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digestHex(Digest::Sha512, "abc").size(), 128u);
    EXPECT_EQ(hmacHex(Digest::Sha256, "key", "The quick brown fox jumps over the lazy dog"),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    EXPECT_EQ(hmacHex(Digest::Sha256, "", "").size(), 64u);
}

TEST(Uuid, IsVersionFourInLowerCase) {
    for (int i = 0; i < 20; ++i) {
        const std::string u = uuidV4();
        ASSERT_EQ(u.size(), 36u);
        EXPECT_EQ(u[14], '4');
        // The digit's top bits must be 10, which leaves 8 to b.
        EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
        EXPECT_EQ(u.find_first_of("ABCDEF"), std::string::npos);
    }
}

}  // namespace
