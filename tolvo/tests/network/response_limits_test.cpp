// What a send keeps of a response that is too big or not a whole HTTP response: a body past the
// cap is cut to its exact beginning and marked, received and decoded bytes both count, and a
// broken head says what the server did.
#include <gtest/gtest.h>

#include <array>

#include "send_fixture.h"
#include "testing/raw_reply_server.h"

namespace tolvo::testkit {
namespace {

constexpr std::size_t kCap = static_cast<std::size_t>(kDefaultResponseBodyCapBytes);

char patternByte(std::size_t i) {
    return static_cast<char>('a' + i % 4);
}

// Deflate bits, least significant first; Huffman codes go most significant bit first.
class BitWriter {
public:
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) put((value >> i) & 1u);
    }
    void code(std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) put((value >> i) & 1u);
    }
    std::string finish() {
        if (used_ > 0) out_.push_back(static_cast<char>(current_));
        return out_;
    }

private:
    void put(std::uint32_t bit) {
        current_ |= bit << used_;
        if (++used_ == 8) {
            out_.push_back(static_cast<char>(current_));
            current_ = 0;
            used_ = 0;
        }
    }
    std::string out_;
    std::uint32_t current_ = 0;
    int used_ = 0;
};

std::uint32_t crc32(std::uint32_t crc, char byte) {
    crc ^= static_cast<unsigned char>(byte);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    return crc;
}

const std::string kGzipHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);

// A gzip body of some 700 KB that decodes to "abcd" repeated past `decoded` bytes: four
// literals, then copies of 258 bytes from 4 back, in one block of the fixed codes.
std::string gzipBomb(std::size_t decoded) {
    BitWriter w;
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed codes
    for (std::size_t i = 0; i < 4; ++i) w.code(0x30 + static_cast<unsigned char>(patternByte(i)), 8);
    std::size_t length = 4;
    for (; length < decoded; length += 258) {
        w.code(0xC0 + 5, 8);  // length 258
        w.code(3, 5);         // distance 4
    }
    w.code(0, 7);  // end of block
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) crc = crc32(crc, patternByte(i));
    crc ^= 0xFFFFFFFFu;
    std::string body = kGzipHeader + w.finish();
    for (std::uint32_t v : {crc, static_cast<std::uint32_t>(length)})
        for (int b = 0; b < 4; ++b) body.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    return body;
}

// Serves bodies around the cap: plain with and without a length, and gzip bodies whose decoded
// size or whose wire size passes it (of a type the server does not compress again).
struct BigBodyServer : LoopbackServer {
    BigBodyServer() {
        auto patterned = [](std::size_t size) {
            return [size](const httplib::Request&, httplib::Response& res) {
                res.set_content_provider(size, "text/plain", [](size_t offset, size_t length, httplib::DataSink& sink) {
                    std::string piece(std::min<size_t>(length, 1 << 20), '\0');
                    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = patternByte(offset + i);
                    return sink.write(piece.data(), piece.size());
                });
            };
        };
        http().Get("/over", patterned(kCap + 4096));
        http().Get("/exact", patterned(kCap));
        http().Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain",
                                             [sent = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
                                                 std::string piece(1 << 20, '\0');
                                                 for (std::size_t i = 0; i < piece.size(); ++i)
                                                     piece[i] = patternByte(sent + i);
                                                 sent += piece.size();
                                                 if (!sink.write(piece.data(), piece.size())) return false;
                                                 if (sent > 2 * kCap)
                                                     sink.done();  // a client that reads on gets it all
                                                 return true;
                                             });
        });
        http().Get("/bomb", [bomb = gzipBomb(kCap + 1024 * 1024)](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(bomb, "application/octet-stream");
        });
        // Empty stored blocks: every 5 bytes on the wire decode to nothing.
        http().Get("/empty-blocks", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_chunked_content_provider("application/octet-stream",
                                             [sent = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
                                                 std::string piece = sent == 0 ? kGzipHeader : std::string();
                                                 static const std::string block("\x00\x00\x00\xff\xff", 5);
                                                 while (piece.size() < (1 << 20)) piece += block;
                                                 sent += piece.size();
                                                 if (!sink.write(piece.data(), piece.size())) return false;
                                                 if (sent > 2 * kCap) sink.done();
                                                 return true;
                                             });
        });
        start();
    }
};

bool isPatternPrefix(const std::string& body) {
    for (std::size_t i = 0; i < body.size(); ++i)
        if (body[i] != patternByte(i)) return false;
    return true;
}

TEST(ResponseSizeCap, ABodyPastTheCapIsCutToItsExactBeginningAndMarked) {
    BigBodyServer server;
    SendFixture fx;
    for (const char* path : {"/over", "/stream", "/bomb"}) {
        SCOPED_TRACE(path);
        const auto r = fx.send(getRequest(server.baseUrl() + path));
        EXPECT_FALSE(r.errorRecord);
        EXPECT_EQ(r.statusCode, 200);
        EXPECT_TRUE(r.response.bodyTruncated);
        EXPECT_EQ(r.response.body.size(), kCap);
        EXPECT_TRUE(isPatternPrefix(r.response.body));
    }
    const auto exact = fx.send(getRequest(server.baseUrl() + "/exact"));
    EXPECT_FALSE(exact.response.bodyTruncated);
    EXPECT_EQ(exact.response.body.size(), kCap);
}

TEST(ResponseSizeCap, WhatArrivesOnTheWireIsCappedEvenWhenItDecodesToNothing) {
    BigBodyServer server;
    SendFixture fx;
    const auto r = fx.send(getRequest(server.baseUrl() + "/empty-blocks"));
    EXPECT_FALSE(r.errorRecord);
    EXPECT_TRUE(r.response.bodyTruncated);
    EXPECT_EQ(r.response.body, "");
}

TEST(ResponseSizeCap, TheSettingsOwnLimitStillRefusesInsteadOfCutting) {
    BigBodyServer server;
    SendFixture fx;
    RequestSettingsModel settings;
    settings.securityConfiguration.maxResponseSizeMB = 200;
    const auto over = fx.send(getRequest(server.baseUrl() + "/over"), settings);
    EXPECT_FALSE(over.response.bodyTruncated);
    EXPECT_EQ(over.response.body.size(), kCap + 4096);
    settings.securityConfiguration.maxResponseSizeMB = 50;
    const auto bomb = fx.send(getRequest(server.baseUrl() + "/bomb"), settings);
    EXPECT_EQ(bomb.statusMessage, "Unknown Error");
}

// What a faulty server sends is told as a failure of the exchange: its title and message (what
// the server did, not a guess at the user's network), and no status code, headers or body that
// would pass for the server's answer.
TEST(BrokenResponse, EachSaysWhatTheServerDidAndNoneHasAStatus) {
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    while (manyHeaders.size() < 400 * 1024) manyHeaders += "X-Filler: " + std::string(80, 'f') + "\r\n";
    const std::string malformed = "The server sent a malformed HTTP response: ";
    using Ending = RawReplyServer::Ending;
    const struct {
        const char* name;
        std::string reply;
        std::string title;
        std::string message;
        Ending ending = Ending::close;
    } cases[] = {
        {"cut off in a header", "HTTP/1.1 200 OK\r\nContent-Le", "Malformed Response",
         malformed + "the response head is incomplete."},
        {"cut off after the status line", "HTTP/1.1 200 OK\r\n", "Malformed Response",
         malformed + "the response head is incomplete."},
        {"a header line without end", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(300 * 1024, 'a'),
         "Malformed Response", malformed + "a header line is longer than 100 KB."},
        {"headers without end", manyHeaders, "Malformed Response",
         malformed + "the response head is larger than 256 KB."},
        {"no status line", "hello there\r\n\r\n", "Malformed Response", malformed + "it has no status line."},
        {"a status line of no HTTP version", "HTTP/1.1 abc OK\r\n\r\n", "Malformed Response",
         malformed + "its status line names no HTTP version."},
        {"a chunked body that is not chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n",
         "Malformed Response", malformed + "its chunked body is not valid chunked encoding."},
        {"a body shorter than its Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello",
         "Incomplete Response",
         "The server answered \"200 OK\" but closed the connection after 5 of the 100 body bytes its "
         "Content-Length announced: the response is incomplete."},
        {"a chunked body cut off", "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         "Incomplete Response",
         "The server answered \"404 Not Found\" but closed the connection before the end of the body (5 bytes "
         "received): the response is incomplete."},
        {"a connection closed without an answer", "", "Connection Error",
         "Connection error: the server closed the connection without sending a response."},
        {"a connection reset before the answer", "", "Connection Error",
         "Connection error: the server reset the connection before its response was complete.", Ending::reset},
        {"a connection reset during the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhel", "Connection Error",
         "Connection error: the server reset the connection before its response was complete.", Ending::reset},
    };
    SendFixture fx;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(c.reply, c.ending);
        const auto r = fx.send(getRequest(server.baseUrl() + "/"));
        EXPECT_TRUE(r.errorRecord);
        EXPECT_EQ(r.statusCode, 0);
        EXPECT_EQ(r.statusMessage, c.title);
        EXPECT_EQ(r.failure.value_or("<none>"), c.message);
        EXPECT_TRUE(r.response.body.empty());
        EXPECT_TRUE(r.response.headers.entries().empty());
        EXPECT_EQ(r.sizeKb, 0.0);
    }
    // A server that drops the connection once it has the head, while a large body still goes out.
    RawReplyServer dropsEarly("", RawReplyServer::Ending::reset);
    auto upload = getRequest(dropsEarly.baseUrl() + "/");
    upload.method = "POST";
    upload.body.type = BodyType::raw;
    upload.body.rawMode = "Text";
    upload.body.rawContent = std::string(64 * 1024 * 1024, 'u');
    const auto cut = fx.send(upload);
    EXPECT_EQ(cut.statusMessage, "Connection Error");
    const std::string said = cut.failure.value_or("");
    EXPECT_TRUE(said.starts_with("Connection error: the server ")) << said;
    EXPECT_TRUE(said.ends_with(" the connection while the request was being sent.")) << said;
    RawReplyServer whole("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const auto ok = fx.send(getRequest(whole.baseUrl() + "/"));
    EXPECT_EQ(ok.statusCode, 200);
    EXPECT_EQ(ok.response.body, "ok");
    EXPECT_FALSE(ok.failure);
}

}  // namespace
}  // namespace tolvo::testkit
