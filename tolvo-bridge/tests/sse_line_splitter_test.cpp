/*
 * Tests the two steps that turn an event stream into messages: SseLineSplitter joins chunks into
 * lines under a length limit, and sseMessageData picks the payload out of a line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sse_forwarder.h"

namespace tolvo::bridge {
namespace {

// Feeds the chunks in order and collects the lines. finish, which hands over a last line without a
// line feed, is called only if no feed was refused.
std::vector<std::string> split(const std::vector<std::string>& chunks, SseLineSplitter& splitter, bool* ok = nullptr) {
    std::vector<std::string> lines;
    const SseLineSplitter::LineHandler collect = [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    };
    bool fed = true;
    for (const auto& chunk : chunks) {
        if (!(fed = splitter.feed(chunk, collect))) break;
    }
    if (fed) splitter.finish(collect);
    if (ok != nullptr) *ok = fed;
    return lines;
}

TEST(SseLineSplitterTest, SplitsAtLineFeedsAcrossChunksAndDropsTheCarriageReturn) {
    SseLineSplitter splitter;
    // The chunks "\r" and "\n" together make one blank line, so a line end may be split between
    // reads.
    EXPECT_EQ(split({"event: mess", "age\r\ndata: {\"a\"", ":1}\n\n", "\r", "\ndata: last"}, splitter),
              (std::vector<std::string>{"event: message", "data: {\"a\":1}", "", "", "data: last"}));
}

TEST(SseLineSplitterTest, ALineWithItsLineFeedMayTakeTheLimitAndNoMore) {
    // The line feed counts: 7 characters and "\n" fill the limit of 8.
    SseLineSplitter fits(8);
    bool ok = false;
    EXPECT_EQ(split({"1234567\n"}, fits, &ok), std::vector<std::string>{"1234567"});
    EXPECT_TRUE(ok);

    SseLineSplitter tooLong(8);
    // 8 characters and a line feed make 9, and "next" is not delivered after the refusal.
    EXPECT_EQ(split({"1234", "5678\nnext\n"}, tooLong, &ok), std::vector<std::string>{});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(tooLong.tooLong());
}

TEST(SseLineSplitterTest, OnlyNonEmptyDataLinesCarryMessages) {
    // Exactly one space must follow "data:" and only that one is removed, so "data:  x" gives "
    // x".
    const struct {
        const char* line;
        std::optional<std::string> data;
    } cases[] = {
        {"data: {\"id\":1}", "{\"id\":1}"}, {"data:  x", " x"},
        {"data: ", std::nullopt},           {"data:", std::nullopt},
        {"data:{\"id\":1}", std::nullopt},  {": keepalive", std::nullopt},
        {"event: message", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto data = sseMessageData(c.line);
        EXPECT_EQ(data ? std::optional<std::string>(*data) : std::nullopt, c.data) << c.line;
    }
}

}  // namespace
}  // namespace tolvo::bridge
