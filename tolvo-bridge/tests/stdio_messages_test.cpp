/*
 * Tests both directions of the bridge's stdio traffic: StdinReader cuts a descriptor's bytes into
 * trimmed messages, and ClientOutput sends each message as one line. jsonAsOneLine is checked here
 * too, since a message holding a line feed would break that framing.
 */
#include "stdio_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace tolvo::bridge {
namespace {

// Reads every message from `input` (fed through a pipe by a thread of its own) until input ends.
std::vector<std::string> readAll(const std::string& input) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // A pipe holds only a limited amount, so writing a large input on the reading thread would
    // block for ever. Closing the write end is what lets the reader see the end of input.
    std::thread feeder([&] {
        std::string_view rest(input);
        while (!rest.empty()) {
            const ssize_t n = ::write(fds[1], rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<size_t>(n));
        }
        ::close(fds[1]);
    });
    StdinReader reader(fds[0]);
    std::vector<std::string> out;
    for (;;) {
        auto message = reader.readMessage();
        // Only the end of input stops the loop; any other error is recorded in its place and
        // reading goes on.
        if (!message && message.error().endOfInput) break;
        out.push_back(message ? std::move(*message) : "ERROR: " + message.error().message);
    }
    feeder.join();
    ::close(fds[0]);
    return out;
}

TEST(StdinReaderTest, SkipsBlankLinesTrimsAndDropsAnUnfinishedLastLine) {
    // The bytes of U+00A0; the E3 80 80 below are U+3000. The "d" after those is a separate
    // literal because a hex escape would take it as one more digit.
    const std::string nbsp = "\xC2\xA0";
    EXPECT_EQ(readAll("a\n\n   \n\t b \r\n" + nbsp + "c" + nbsp + "\n\xE3\x80\x80" + "d\nunfinished"),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(readAll(""), std::vector<std::string>{});
}

TEST(StdinReaderTest, RefusesLinesOverSixtyFourMebibytesAndGoesOnWithTheNextLine) {
    std::string input;
    input.reserve(3 * kMaxMessageSize + 16);
    input.append(kMaxMessageSize, 'x').append("\n");
    // One byte over the limit, so the line is refused. The z line is longer still, with two spaces
    // on each side, but passes because these do not count.
    input.append(kMaxMessageSize + 1, 'y').append("\n  ");
    input.append(kMaxMessageSize, 'z').append("  \nnext\n");
    const auto messages = readAll(input);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].size(), kMaxMessageSize);
    EXPECT_EQ(messages[1], "ERROR: message exceeds maximum size 67108864");
    EXPECT_EQ(messages[2].size(), kMaxMessageSize);
    EXPECT_EQ(messages[3], "next");
}

TEST(StdioWriterTest, EachMessageIsOneWriteEndingInALineFeed) {
    // Keeps each write apart, so a line feed sent in a second call would show up as an extra
    // entry.
    struct Recorder : ByteWriter {
        std::expected<void, Error> write(std::string_view bytes) override {
            writes.emplace_back(bytes);
            return {};
        }
        std::vector<std::string> writes;
    } recorder;
    ClientOutput output(recorder);
    ASSERT_TRUE(output.writeToClient(R"({"id":1})"));
    ASSERT_TRUE(output.writeToClient(""));
    EXPECT_EQ(recorder.writes, (std::vector<std::string>{"{\"id\":1}\n", "\n"}));
}

TEST(JsonAsOneLineTest, RemovesOnlyTheSpaceBetweenTokens) {
    // Numbers keep their spelling, as in 1.50 and -0, and spaces inside strings stay. An escaped
    // quote does not end a string, but a quote after an escaped backslash does. Two documents in
    // one text are refused.
    const struct {
        const char* text;
        const char* line;  // nullptr: not JSON
    } cases[] = {
        {"{\n  \"a\": [1,\r\n\t2],\n  \"s\": \"x y\\n \\\" z\"\n}\n", R"({"a":[1,2],"s":"x y\n \" z"})"},
        {R"({"id":1,"result":{"text":"  spaced  \\"}})", R"({"id":1,"result":{"text":"  spaced  \\"}})"},
        {"  [1.50, -0, 2e5]  ", "[1.50,-0,2e5]"},
        {"<html><body>502 Bad Gateway</body></html>", nullptr},
        {"", nullptr},
        {"{\"a\":1}\n{\"b\":2}", nullptr},
    };
    for (const auto& c : cases) {
        const auto line = jsonAsOneLine(c.text);
        if (c.line)
            EXPECT_EQ(line, std::optional<std::string>(c.line)) << c.text;
        else
            EXPECT_EQ(line, std::nullopt) << c.text;
    }
}

}  // namespace
}  // namespace tolvo::bridge
