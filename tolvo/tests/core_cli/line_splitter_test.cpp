/*
 * Feeds LineSplitter the chunks a pipe might give and compares the lines that come out. Line ends
 * and characters may be cut between two chunks, so the splitter has to carry state from one feed
 * to the next, and finish hands over a last line that has no end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cli/cli_child.h"

namespace tolvo::testing {
namespace {

using detail::LineSplitter;

// The output in the chunks the pipe gave, and the lines that come out of it.
std::vector<std::string> split(const std::vector<std::string>& chunks) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    const auto take = [&](std::string line) { lines.push_back(std::move(line)); };
    for (const auto& chunk : chunks) splitter.feed(chunk, take);
    splitter.finish(take);
    return lines;
}

TEST(LineSplitterTest, LinesEndAtEveryKindOfLineEndAlsoAcrossReads) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split({"a\nb\n"}), (Lines{"a", "b"}));
    EXPECT_EQ(split({"a\r\nb\rc"}), (Lines{"a", "b", "c"}));
    EXPECT_EQ(split({"a\r", "\nb"}), (Lines{"a", "b"}));  // "\r\n" split between two reads
    // The first CR ends "a". The second is no LF, so it ends an empty line, and the LF after it
    // only completes that pair.
    EXPECT_EQ(split({"a\r", "\r\n"}), (Lines{"a", ""}));
    EXPECT_EQ(split({"a\n\nb"}), (Lines{"a", "", "b"}));
    EXPECT_EQ(split({"{\"ty", "pe\":", "\"result\"}\n{"}), (Lines{"{\"type\":\"result\"}", "{"}));
    EXPECT_EQ(split({"", "x", ""}), (Lines{"x"}));
    EXPECT_EQ(split({"\xC3", "\xA9\n"}), (Lines{"\xC3\xA9"}));  // a character split between reads
}

TEST(LineSplitterTest, ALineThatIsNotUtf8IsRefused) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    const auto take = [&](std::string line) { lines.push_back(std::move(line)); };
    splitter.feed("ok\n", take);
    // The byte FF cannot occur in UTF-8. The line delivered before it stays delivered.
    EXPECT_THROW(splitter.feed("bad \xFF\n", take), std::runtime_error);
    EXPECT_EQ(lines, std::vector<std::string>{"ok"});
    LineSplitter tail;
    // C3 starts a two-byte character, so feed has to wait for more; only finish can tell that
    // nothing follows.
    tail.feed("\xC3", take);
    EXPECT_THROW(tail.finish(take), std::runtime_error);
}

}  // namespace
}  // namespace tolvo::testing
