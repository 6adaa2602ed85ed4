/*
 * Checks the text helpers of tolvo::common, mostly by comparing literal input with literal output,
 * refused input included. Each test stands alone, with no fixture or shared state. The UTF-8 and
 * UTF-16 conversions are further compared with plain reference converters on pseudo-random text
 * whose seed is fixed, so every run of one build sees the same texts. Where a reader reports a
 * position, the tests also check what it left unread.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/text/ascii_case.h"
#include "common/text/hex.h"
#include "common/text/json_layout.h"
#include "common/text/json_string.h"
#include "common/text/percent.h"
#include "common/text/shell_word.h"
#include "common/text/utf8.h"

namespace {

using namespace tolvo::common;

TEST(AsciiCase, MapsOnlyAsciiLetters) {
    EXPECT_EQ(asciiLower("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
    EXPECT_EQ(asciiUpper("get \xC3\xA9"), "GET \xC3\xA9");
    EXPECT_TRUE(equalsIgnoringAsciiCase("Accept", "aCCEPT"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("Accept", "Accepts"));
    // É and é differ in a letter outside ASCII, so they stay unequal: 0x89 and 0xA9 are compared
    // as they are.
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
}

TEST(Percent, EncodesEverythingButUnreservedCharacters) {
    EXPECT_EQ(percentEncode("a b/c~d*\xC3\xA9"), "a%20b%2Fc~d%2A%C3%A9");
    EXPECT_EQ(percentEncode("a b/c", {.keepSlash = true}), "a%20b/c");
    // Once a space is written as a plus, a literal plus has to become %2B, or decoding could not
    // tell the two apart.
    EXPECT_EQ(percentEncode("a b+c", {.spaceAsPlus = true}), "a+b%2Bc");
}

TEST(Percent, DecodesStrictlyOrLeniently) {
    EXPECT_EQ(percentDecode("a%20b%2fc+d"), "a b/c+d");
    EXPECT_EQ(percentDecode("a+b", true), "a b");
    for (const char* bad : {"%", "%4", "%zz", "a%2"}) {
        EXPECT_FALSE(percentDecode(bad).has_value()) << bad;
        EXPECT_EQ(percentDecodeLenient(bad), bad);
    }
    // The first percent sign is followed by "+%", which is no pair of digits, and stays; the plus
    // then becomes a space and %41 becomes A.
    EXPECT_EQ(percentDecodeLenient("100%+%41", true), "100% A");
}

// A command line shown to copy must mean the same to the shell: paths with blanks, quotes or
// shell characters are quoted, plain ones left readable.
TEST(ShellWord, QuotesWhatTheShellWouldReadOtherwise) {
    // A quote cannot be escaped inside single quotes, so the one in "it's" closes them, adds an
    // escaped quote and opens them again. The empty text needs its own pair of quotes, or the
    // shell would see no argument at all.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/ci-smoke/runners/ci-smoke.runner.yaml", "/tmp/ci-smoke/runners/ci-smoke.runner.yaml"},
        {"dev", "dev"},
        {"My Suite", "'My Suite'"},
        {"it's", "'it'\\''s'"},
        {"<runners/*.runner.yaml>", "'<runners/*.runner.yaml>'"},
        {"$HOME", "'$HOME'"},
        {"", "''"},
    };
    for (const auto& [text, word] : cases) EXPECT_EQ(tolvo::common::shellWord(text), word) << text;
}

TEST(Hex, EncodesAndDecodesPairs) {
    EXPECT_EQ(hexLower("\x01\xAB"), "01ab");
    EXPECT_EQ(hexUpper("\x01\xAB"), "01AB");
    EXPECT_EQ(hexDecode("01aB"), std::string("\x01\xAB"));
    EXPECT_FALSE(hexDecode("abc").has_value());
    EXPECT_FALSE(hexDecode("zz").has_value());
}

TEST(Utf8, DecodesWellFormedSequencesOnly) {
    const auto euro = decodeUtf8("\xE2\x82\xAC", 0);
    EXPECT_TRUE(euro.valid);
    EXPECT_EQ(euro.rune, U'\u20AC');
    EXPECT_EQ(euro.width, 3u);
    // Overlong, surrogate, past U+10FFFF, truncated.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"}) {
        const auto r = decodeUtf8(bad, 0);
        EXPECT_FALSE(r.valid) << bad;
        // A failed decode still has width 1, so a loop that adds the width moves on past a bad
        // byte; the reference converter below depends on that.
        EXPECT_EQ(r.width, 1u);
        EXPECT_EQ(r.rune, kReplacementRune);
        EXPECT_FALSE(isValidUtf8(bad));
    }
}

TEST(Utf8, RepairsEachByteOrEachMaximalSubpart) {
    EXPECT_EQ(toValidUtf8("ok \xE2\x82\xAC"), "ok \xE2\x82\xAC");
    // E2 82 begins a three-byte sequence that z cuts short: by default each of the two bytes gets
    // its own U+FFFD, while maximalSubpart gives one for both.
    EXPECT_EQ(toValidUtf8("a\xE2\x82z"), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_EQ(toValidUtf8("a\xE2\x82z", Utf8Repair::maximalSubpart), "a\xEF\xBF\xBDz");
    EXPECT_EQ(toValidUtf8("\xF0\x9F\x98", Utf8Repair::maximalSubpart), "\xEF\xBF\xBD");
    EXPECT_EQ(toValidUtf8("\xC0\xAF", Utf8Repair::maximalSubpart), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // Stray bytes read as Latin-1; the valid sequences beside them stay as they are.
    EXPECT_EQ(toValidUtf8("r\xE9sum\xC3\xA9 \xFF", Utf8Repair::latin1), "r\xC3\xA9sum\xC3\xA9 \xC3\xBF");
}

TEST(Utf8, ConvertsToUtf16WithSurrogatePairs) {
    EXPECT_EQ(toUtf16("a\xF0\x9F\x98\x80\xFF"), std::u16string(u"a\U0001F600\uFFFD"));
}

TEST(Utf8, ConvertsFromUtf16WithUnpairedSurrogatesReplaced) {
    EXPECT_EQ(fromUtf16(u"a\U0001F600\u00E9"), "a\xF0\x9F\x98\x80\xC3\xA9");
    // In order: a high half followed by a letter, a low half with no high half before it, a proper
    // pair, and a high half at the very end. Only the pair survives, as U+1F600.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00, 0xD83D};
    EXPECT_EQ(fromUtf16(std::u16string_view(lone, 7)),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_EQ(fromUtf16(std::u16string_view(u"c\0d", 3)), std::string("c\0d", 3));
}

// Texts of ASCII runs of every length between pieces that are no ASCII (well formed or not, at
// either end or alone): both conversions and the validity check give what going one code point at
// a time gives.
TEST(Utf8, ConvertsAsOneCodePointAtATimeWhereverAsciiRunsStartAndEnd) {
    const auto oneAtATime16 = [](std::string_view text) {
        std::u16string out;
        for (std::size_t at = 0; at < text.size();) {
            const auto r = decodeUtf8(text, at);
            at += r.width;
            // For U+1F600 the offset is 0xF600: its upper bits give 0x3D and so 0xD83D, its lower
            // ten bits 0x200 and so 0xDE00.
            if (r.rune >= 0x10000) {
                out += static_cast<char16_t>(0xD800 + ((r.rune - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((r.rune - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(r.rune);
            }
        }
        return out;
    };
    const auto oneAtATime8 = [](std::u16string_view units) {
        std::string out;
        for (std::size_t i = 0; i < units.size(); ++i) {
            char32_t c = units[i];
            // Combines a pair only if a low half really follows; the ++i then consumes that half,
            // so the loop does not read it again as a lone one. D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            else if (c >= 0xD800 && c <= 0xDFFF)
                c = kReplacementRune;
            appendUtf8(out, c);
        }
        return out;
    };
    // Well-formed sequences of two, three and four bytes, then malformed ones, then NUL and 0x7F,
    // the two ends of the ASCII range. NUL is built by count, since a string made from a literal
    // would end at it.
    const std::vector<std::string> pieces{"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",   "\xFF", "\xF0\x9F\x98",
                                          "\xC0\xAF", "\xED\xA0\x80", std::string(1, '\0'), "\x7F"};
    const std::vector<std::u16string> unitPieces{u"\u00E9",
                                                 u"\u20AC",
                                                 u"\U0001F600",
                                                 std::u16string(1, 0xD800),
                                                 std::u16string(1, 0xDC00),
                                                 std::u16string(1, u'\0'),
                                                 u"\u0080"};
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t below) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The low eight
        // bits are dropped from the result because they repeat with short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        std::u16string units;
        const auto parts = next(6);
        for (std::uint32_t p = 0; p < parts; ++p) {
            // A run may have length zero, which puts two pieces side by side: D800 and DC00 can
            // then meet as a valid pair, U+10000, and must be converted as one code point.
            const std::string run(next(20), static_cast<char>('a' + next(26)));
            text += run;
            units += std::u16string(run.begin(), run.end());
            if (next(3) > 0) text += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
            if (next(3) > 0) units += unitPieces[next(static_cast<std::uint32_t>(unitPieces.size()))];
        }
        EXPECT_EQ(toUtf16(text), oneAtATime16(text)) << testing::PrintToString(text);
        EXPECT_EQ(fromUtf16(units), oneAtATime8(units)) << round;
        // Once repaired, text survives the trip to UTF-16 and back unchanged; without the repair,
        // replaced bytes would differ from the input.
        EXPECT_EQ(fromUtf16(toUtf16(toValidUtf8(text))), toValidUtf8(text)) << testing::PrintToString(text);
        bool valid = true;
        for (std::size_t at = 0; at < text.size() && valid; at += decodeUtf8(text, at).width)
            valid = decodeUtf8(text, at).valid;
        EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(text);
    }
}

TEST(Utf8, CountsUtf16UnitsAsTheConversionMakesThem) {
    for (const char* text : {"", "abc", "\xC3\xA9t\xC3\xA9", "a\xF0\x9F\x98\x80\xFF", "\xF0\x9F\x98", "\xE2\x82z\xC0"})
        EXPECT_EQ(utf16Length(text), toUtf16(text).size()) << text;
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);
}

// JSON strings and numbers are read as a JSON parser reads them, and what follows is left where it was.
TEST(JsonString, ReadsStringsAndNumbersAsAParserReadsThemAndRefusesWhatItRefuses) {
    const struct {
        std::string text;
        bool read;
        std::string value;
    } cases[] = {
        {R"("plain" ,)", true, "plain"},
        {R"("a\"b\\c\/d\b\f\n\r\t" ,)", true, "a\"b\\c/d\b\f\n\r\t"},
        {R"("\u00e9\u20AC" ,)", true, "\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00" ,)", true, "\xF0\x9F\x98\x80"},
        {R"("caf\u00e9 \u0000" ,)", true, std::string("caf\xC3\xA9 \0", 7)},
        {R"("lone \ud83d" ,)", false, {}},
        {R"("low first \ude00" ,)", false, {}},
        {R"("short \u12" ,)", false, {}},
        {R"("bad \x41" ,)", false, {}},
        {"\"tab\tinside\"", false, {}},
        {R"("no end)", false, {}},
        {R"(no quote)", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t at = 0;
        // Filled beforehand, so that a reader that appended instead of replacing would fail the
        // comparison.
        std::string out = "left over";
        ASSERT_EQ(readJsonString(c.text, at, out), c.read);
        // The reader of a text only looked at reads it alike, in place when it has no escape.
        std::size_t nameAt = 0;
        std::string scratch;
        std::string_view name;
        ASSERT_EQ(readJsonName(c.text, nameAt, scratch, name), c.read);
        if (!c.read) continue;
        EXPECT_EQ(out, c.value);
        EXPECT_EQ(c.text.substr(at), " ,");
        EXPECT_EQ(name, c.value);
        EXPECT_EQ(nameAt, at);
        const bool inPlace = c.text.find('\\') == std::string::npos;
        // Without a backslash the name has to point into the text itself, right after the opening
        // quote; with one it has to point elsewhere, as the decoded text differs from the written
        // one.
        EXPECT_EQ(name.data() == c.text.data() + 1, inPlace);
    }
    // Each row holds the text, whether it is a number, whether it is whole (no fraction and no
    // exponent), and what is left unread. 2e-3 is well formed but not whole.
    for (const auto& [text, well, whole, rest] :
         std::vector<std::tuple<std::string, bool, bool, std::string>>{{"0,", true, true, ","},
                                                                       {"-12 ", true, true, " "},
                                                                       {"1.5]", true, false, "]"},
                                                                       {"2e-3}", true, false, "}"},
                                                                       {"-0.0E+1", true, false, ""},
                                                                       {"01", false, false, ""},
                                                                       {"-", false, false, ""},
                                                                       {"1.", false, false, ""},
                                                                       {"1e+", false, false, ""}}) {
        SCOPED_TRACE(text);
        std::size_t at = 0;
        bool isWhole = false;
        ASSERT_EQ(scanJsonNumber(text, at, isWhole), well);
        if (!well) continue;
        EXPECT_EQ(isWhole, whole);
        EXPECT_EQ(text.substr(at), rest);
    }
    // The position is that of the backslash. One half of a surrogate pair is returned as it is,
    // neither joined nor refused.
    EXPECT_EQ(jsonEscapedUnit(R"(x\uD83Dy)", 1), 0xD83D);
    EXPECT_EQ(jsonEscapedUnit(R"(\u00g0)", 0), -1);
}

TEST(JsonLayout, ReindentsWithoutChangingAToken) {
    // The first number has more digits than a double can hold, so it passes only if tokens are
    // copied and not converted. The last row has brackets and a comma inside a string, which must
    // not count as structure.
    const struct {
        const char* text;
        const char* laidOut;
    } cases[] = {
        {R"({"n":12345678901234567890123,"e":1e2,"f":-0.10E-3})",
         "{\n  \"n\": 12345678901234567890123,\n  \"e\": 1e2,\n  \"f\": -0.10E-3\n}"},
        {R"({"a":1,"a":2})", "{\n  \"a\": 1,\n  \"a\": 2\n}"},
        {R"(["\u00e9\"\/\\", "Zo\u00eb", "Zoë"])", "[\n  \"\\u00e9\\\"\\/\\\\\",\n  \"Zo\\u00eb\",\n  \"Zoë\"\n]"},
        {" { \"z\" : [ ] , \"o\" : { } , \"l\" : [ true , false , null ] } ",
         "{\n  \"z\": [],\n  \"o\": {},\n  \"l\": [\n    true,\n    false,\n    null\n  ]\n}"},
        {"[[1,[2]],{\"k\":{\"d\":0}}]",
         "[\n  [\n    1,\n    [\n      2\n    ]\n  ],\n  {\n    \"k\": {\n      \"d\": 0\n    }\n  }\n]"},
        {"\xEF\xBB\xBF 7 ", "7"},
        {"\"{\\\"x\\\": 1, [}\"", "\"{\\\"x\\\": 1, [}\""},
    };
    for (const auto& c : cases) {
        const auto laidOut = reindentJson(c.text);
        ASSERT_TRUE(laidOut) << c.text;
        EXPECT_EQ(*laidOut, c.laidOut) << c.text;
        EXPECT_EQ(reindentJson(*laidOut), laidOut) << "laying out twice changes nothing: " << c.text;
    }
}

TEST(JsonLayout, RefusesWhatIsNotOneJsonValue) {
    // A second value, a trailing comma, a mismatched bracket and an input of nothing but blanks
    // are refused just as a malformed token is.
    for (const char* text :
         {"",      "  ",  "{",       "[1,]",        "{\"a\":1,}",      "{'a':1}",   "{a:1}",    "01",  "1.",
          ".5",    "-",   "1e",      "+1",          "[1 2]",           "{\"a\" 1}", "{\"a\":}", "1 2", "tru",
          "nulls", "\"a", "\"\\x\"", "\"\\u12g4\"", "\"tab\tinside\"", "[}",        "{]",       "]",   "{\"a\":1}}"})
        EXPECT_FALSE(reindentJson(text)) << text;
}

TEST(JsonLayout, LaysOutAnyDepth) {
    const std::size_t depth = 200000;
    // With this many nested arrays, one stack frame per level could exhaust the stack.
    const auto laidOut = reindentJson(std::string(depth, '[') + std::string(depth, ']'));
    ASSERT_TRUE(laidOut);
    // A line per bracket (the innermost pair is "[]"), none indented past 64 levels.
    EXPECT_LT(laidOut->size(), depth * 2 * (2 + 128));
    // At two spaces a level, the cap of 64 levels is 128 spaces: that indent has to occur, and one
    // of 129 must not.
    EXPECT_NE(laidOut->find("\n" + std::string(128, ' ') + "["), std::string::npos);
    EXPECT_EQ(laidOut->find(std::string(129, ' ')), std::string::npos);
    EXPECT_FALSE(reindentJson(std::string(200000, '[')));
}

}  // namespace
