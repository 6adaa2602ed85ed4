#include <gtest/gtest.h>

#include "common/text/visible.h"

namespace {

using tolvo::common::withControlsShown;

TEST(VisibleText, ShowsEveryCharacterThatHidesOrTurnsTextAsAnEscape) {
    struct Case {
        std::string in;
        bool keepLineBreaks;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"Invoices \u202Etxt.exe\u202C safe", false, "Invoices \\u202Etxt.exe\\u202C safe"},
        {"a\u2066b\u2067c\u2068d\u2069e", false, "a\\u2066b\\u2067c\\u2068d\\u2069e"},
        {"\u200Eleft\u200Fright\u061Carabic", false, "\\u200Eleft\\u200Fright\\u061Carabic"},
        {"\u202A\u202B\u202D", false, "\\u202A\\u202B\\u202D"},
        {"line\u2028para\u2029", false, "line\\u2028para\\u2029"},
        {std::string("nul\0bell\x07"
                     "del\x7F",
                     13),
         false, "nul\\u0000bell\\u0007del\\u007F"},
        {"c1\u0085\u009B", false, "c1\\u0085\\u009B"},
        {"two\nlines\tand tab", false, "two\\u000Alines\\u0009and tab"},
        {"two\nlines\tand tab\r", true, "two\nlines\tand tab\\u000D"},
        {"caf\u00E9 \u540D\u524D \U0001F600", false, "caf\u00E9 \u540D\u524D \U0001F600"},
        // What draws nothing between two letters hides a word: a zero-width space, a joiner that
        // joins no pictographs, the word joiner, a byte order mark, a soft hyphen, a filler.
        {"to\u200Bken \u200D \u200Cx\u2060y\uFEFFz\u00ADw\u3164v", false,
         "to\\u200Bken \\u200D \\u200Cx\\u2060y\\uFEFFz\\u00ADw\\u3164v"},
        // Tag characters and runs of variation selectors carry text no one sees ("ASCII smuggling").
        {"ok\U000E0041\U000E0042", false, "ok\\u{E0041}\\u{E0042}"},
        {"a\uFE0F\uFE0F\U000E0100", false, "a\uFE0F\\uFE0F\\u{E0100}"},
        // An emoji stays one picture: a family joined by joiners, a heart with its selector, a flag.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F3F3\uFE0F\u200D\U0001F308", false,
         "\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F \U0001F3F3\uFE0F\u200D\U0001F308"},
        {"bad \xFF byte", false, "bad \uFFFD byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(withControlsShown(c.in, c.keepLineBreaks), c.shown) << c.in;
}

}  // namespace
