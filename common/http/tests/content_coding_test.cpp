/*
 * Compresses known text in memory with zlib, Brotli and Zstandard and checks that ContentDecoder
 * gives the text back, or names the failure when the bytes are cut short or corrupt. The helpers
 * build the bodies, and decode() takes one decoder through feed, finish, failure and failureText
 * in that order. The first test repeats its table with three piece sizes, because a transfer may
 * split a stream at any byte. The others cover bodies that need no decoding and the limit on
 * decoded size.
 */
#include "common/http/content_coding.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <limits>
#include <random>

namespace tolvo::http_wire {
namespace {

// The largest size there is, so no body in these cases reaches it; the last test sets a real limit
// instead.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// `text` compressed by zlib with `windowBits` (16 + 15: gzip, 15: the zlib format, -15: raw deflate).
std::string zlibbed(const std::string& text, int windowBits) {
    // The zeroed stream leaves zlib's allocator hooks null, which makes it use its own allocator.
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound reads the stream's settings, so it has to come after deflateInit2. The room it
    // gives lets the single Z_FINISH call below complete the stream without a loop.
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts off the unused zeros, which would otherwise follow the stream as extra body bytes.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string brotlied(const std::string& text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    // Goes in as the room available and comes back as the length written.
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

std::string zstded(const std::string& text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
}

std::string randomBytes(std::size_t n) {
    // The fixed seed gives the same bytes on every run, so the malformed cases are repeatable. The
    // cast below keeps the low 8 bits of each 32-bit number.
    std::mt19937 random(7);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

// Fed in pieces of `piece` bytes, as a transfer hands them over.
struct Decoded {
    // Both flags start true: a body of no bytes never enters the feed loop, and `finished` keeps
    // its default when a feed fails. Test `fed && finished`, since `finished` alone says nothing
    // after a failed feed.
    bool fed = true;
    bool finished = true;
    std::string body;
    ContentDecoder::Failure failure = ContentDecoder::Failure::none;
    std::string text;
};
Decoded decode(const std::string& coding, const std::string& bytes, std::size_t piece = 7) {
    ContentDecoder decoder(coding, kNoLimit);
    Decoded out;
    // Stops at the first piece the decoder refuses. substr shortens the last piece: 300 bytes in
    // pieces of 7 end with 6 bytes from offset 294.
    for (std::size_t at = 0; at < bytes.size() && out.fed; at += piece)
        out.fed = decoder.feed(std::string_view(bytes).substr(at, piece), out.body);
    if (out.fed) out.finished = decoder.finish();
    out.failure = decoder.failure();
    out.text = decoder.failureText();
    return out;
}

TEST(ContentDecoder, AWholeBodyDecodesAndOneCutShortOrCorruptIsNamed) {
    // The loop leaves a trailing comma that the final 0 closes, so the text is valid JSON of 1,522
    // bytes.
    std::string json = R"({"row":"compressed","items":[)";
    for (int i = 0; i < 400; ++i) json += std::to_string(i) + ",";
    json += "0]}";
    const std::string gzip = zlibbed(json, 16 + MAX_WBITS);
    const std::string br = brotlied(json);
    const std::string zstd = zstded(json);
    using F = ContentDecoder::Failure;
    // Each row is a header value, the body sent under it and the expected outcome. The two-member
    // gzip splits the text at byte 100, so decoding has to go on past the end of the first stream.
    // "gzip, br" is Brotli around gzip, because the header lists codings in the order they were
    // applied.
    const struct {
        const char* name;
        std::string coding;
        std::string bytes;
        F failure;  // none: `json` comes out
        const char* text;
    } cases[] = {
        {"gzip", "gzip", gzip, F::none, ""},
        {"gzip of two members", "x-gzip",
         zlibbed(json.substr(0, 100), 16 + MAX_WBITS) + zlibbed(json.substr(100), 16 + MAX_WBITS), F::none, ""},
        {"deflate in the zlib format", "deflate", zlibbed(json, MAX_WBITS), F::none, ""},
        {"deflate raw, as some servers send it", "Deflate", zlibbed(json, -MAX_WBITS), F::none, ""},
        {"br", "br", br, F::none, ""},
        {"zstd", "zstd", zstd, F::none, ""},
        {"two codings, undone last first", "gzip, br", brotlied(gzip), F::none, ""},
        {"identity is no coding", "identity", json, F::none, ""},
        {"gzip cut in half", "gzip", gzip.substr(0, gzip.size() / 2), F::cutShort,
         "the gzip body ends before its compressed stream does: the response is incomplete"},
        {"br cut short", "br", br.substr(0, br.size() - 3), F::cutShort,
         "the br body ends before its compressed stream does: the response is incomplete"},
        {"zstd cut short", "zstd", zstd.substr(0, zstd.size() - 4), F::cutShort,
         "the zstd body ends before its compressed stream does: the response is incomplete"},
        {"random bytes as br", "br", randomBytes(300), F::malformed, "the body is not in its Content-Encoding (br)"},
        {"random bytes as gzip", "gzip", randomBytes(300), F::malformed,
         "the body is not in its Content-Encoding (gzip)"},
        {"random bytes as zstd", "zstd", randomBytes(300), F::malformed,
         "the body is not in its Content-Encoding (zstd)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pieces of 1 put a boundary between every two bytes, headers and trailers included; 1 <<
        // 20 is larger than each body here, so it arrives whole.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            const auto d = decode(c.coding, c.bytes, piece);
            EXPECT_EQ(d.failure, c.failure) << piece;
            EXPECT_EQ(d.text, c.text);
            if (c.failure == F::none) {
                EXPECT_TRUE(d.fed && d.finished);
                EXPECT_EQ(d.body, json);
            } else {
                // A bad body may be refused by feed or only noticed by finish, depending on where
                // the pieces fall, so the two are checked together.
                EXPECT_FALSE(d.fed && d.finished);
            }
        }
    }
}

TEST(ContentDecoder, ABodyOfNoBytesOrOfACodingNotKnownStaysAsItCame) {
    // A HEAD answer or a 204 names its coding and has no body at all.
    EXPECT_TRUE(decode("gzip", "").finished);
    // The coding has no decoder here, so the bytes pass through and this counts as success.
    const auto unknown = decode("compress", "raw bytes");
    EXPECT_TRUE(unknown.fed && unknown.finished);
    EXPECT_EQ(unknown.body, "raw bytes");
    EXPECT_FALSE(ContentDecoder("", kNoLimit).decodes());
    EXPECT_FALSE(ContentDecoder("identity", kNoLimit).decodes());
}

TEST(ContentDecoder, DecodingStopsSoonAfterTheLimitWhateverTheBytesDecodeTo) {
    // 64 MiB of one letter shrinks to well under the 1 MiB limit, so only counting decoded bytes
    // can stop it.
    const std::string bomb = zlibbed(std::string(64 * 1024 * 1024, 'a'), 16 + MAX_WBITS);
    ContentDecoder decoder("gzip", 1024 * 1024);
    std::string out;
    // Passing the limit is no failure of feed: it returns true and leaves more than 1 MiB in
    // `out`. The upper bound of 2 MiB shows that decoding stopped early, even with the whole input
    // given in one call.
    EXPECT_TRUE(decoder.feed(bomb, out));
    EXPECT_GT(out.size(), 1024u * 1024u);
    EXPECT_LT(out.size(), 2u * 1024u * 1024u);
}

}  // namespace
}  // namespace tolvo::http_wire
