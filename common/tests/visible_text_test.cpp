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
        {"caf\u00E9 \u540D\u524D \U0001F600 \u200D", false, "caf\u00E9 \u540D\u524D \U0001F600 \u200D"},
        {"bad \xFF byte", false, "bad \uFFFD byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(withControlsShown(c.in, c.keepLineBreaks), c.shown) << c.in;
}

}  // namespace
