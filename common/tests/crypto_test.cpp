/*
 * Checks base64 text, digests, keyed digests and random identifiers against fixed expected values
 * and rules of shape. The tests share no state, so they can run in any order. The last one forks:
 * the child draws one identifier and sends it through a pipe, and the parent collects it, waits
 * for the child and compares it with its own draws.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "common/crypto/digest.h"
#include "common/text/base64.h"

namespace {

using namespace tolvo::common;

TEST(Base64, EncodesAndDecodesStrictlyWithPadding) {
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foo"), "Zm9v");
    EXPECT_EQ(base64Encode("\xC3\xA9"), "w6k=");
    // Bytes FB FF split into the six-bit values 62, 63 and 60, which gives "-_8": the first two
    // are where the URL alphabet differs from the plain one, and no padding is written.
    EXPECT_EQ(base64UrlEncode("\xFB\xFF"), "-_8");
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy", {.skipLineBreaks = true}), "foobar");
    EXPECT_FALSE(base64Decode("Zm9v\r\nYmFy").has_value());
    EXPECT_EQ(base64Decode("Zg=="), "f");
    EXPECT_EQ(base64Decode(""), "");
    // In order: padding missing, padding short, one digit alone, a space, a foreign character,
    // padding in front, and data after padding.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm 9v", "Zm9v!", "=Zm9", "Zg==Zg=="})
        EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
}

TEST(Base64, DecodesUnpaddedTextWhenPaddingIsOptional) {
    EXPECT_EQ(base64Decode("Zg", {.paddingOptional = true}), "f");
    EXPECT_EQ(base64Decode("Zm8", {.paddingOptional = true}), "fo");
    EXPECT_EQ(base64Decode("Zm8=", {.paddingOptional = true}), "fo");
    // Optional padding may be absent but not wrong. A single digit carries six bits, too few for a
    // byte.
    for (const char* bad : {"Z", "Zm8==", "Zg=x", "Zm 9"})
        EXPECT_FALSE(base64Decode(bad, {.paddingOptional = true}).has_value()) << bad;
}

TEST(Digests, MatchKnownValues) {
    EXPECT_EQ(digestHex(Digest::md5, ""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(digestHex(Digest::sha1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(digestHex(Digest::sha256, ""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digestHex(Digest::sha512, "abc").size(), 128u);
    // SHA-512/256 starts from its own initial values, so cutting a SHA-512 result to 32 bytes
    // would not match.
    EXPECT_EQ(digestHex(Digest::sha512_256, "abc"), "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23");
    EXPECT_EQ(hmacHex(Digest::sha256, "key", "The quick brown fox jumps over the lazy dog"),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
    EXPECT_EQ(hmacHex(Digest::sha256, "", ""), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Digests, StreamedPiecesGiveTheDigestOfTheWhole) {
    Hasher hasher(Digest::sha256);
    hasher.update("ab");
    // An empty piece in the middle must leave the running state as it was.
    hasher.update("");
    hasher.update("c");
    EXPECT_EQ(hasher.finish(), digest(Digest::sha256, "abc"));
}

TEST(Uuid, IsVersionFourInLowerCase) {
    for (int i = 0; i < 20; ++i) {
        const std::string u = uuidV4();
        // Stops the test on a wrong length, since the checks below index into the text.
        ASSERT_EQ(u.size(), 36u);
        // With groups of 8, 4, 4, 4 and 12 digits joined by hyphens, index 14 opens the third
        // group, which holds the version. Index 19 opens the fourth, whose top bits 10 allow 8, 9,
        // a or b.
        EXPECT_EQ(u[14], '4');
        EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
        EXPECT_EQ(u.find_first_of("ABCDEF"), std::string::npos);
    }
}

TEST(Uuid, NeverRepeatsAcrossManyDrawsOrAFork) {
    std::set<std::string> seen;
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(seen.insert(uuidV4()).second) << "draw " << i;

    // The parent holds random bytes it has not used yet; the child must not hand out the same.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither returns into the test runner nor flushes
    // output buffers copied from the parent.
    if (child == 0) {
        const std::string u = uuidV4();
        const bool written = ::write(pipe[1], u.data(), u.size()) == static_cast<ssize_t>(u.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string fromChild(36, '\0');
    std::size_t got = 0;
    // A pipe read may return fewer bytes than asked. The parent has closed its own write end, so a
    // child that ends early gives end of file here instead of an endless wait.
    while (got < fromChild.size()) {
        const auto n = ::read(pipe[0], fromChild.data() + got, fromChild.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 36u);
    // Drawn after the fork, so that random bytes copied into both processes would show up as two
    // equal identifiers.
    const std::string fromParent = uuidV4();
    EXPECT_NE(fromChild, fromParent);
    EXPECT_FALSE(seen.contains(fromChild));
}

}  // namespace
