/*
 * Checks that JavaScript text is cut into runs with a token class each, and that those runs join
 * back to the input unchanged. The table compares the runs left after blanks are dropped; the last
 * test keeps them, since it needs the full text.
 */
#include <gtest/gtest.h>

#include "features/scripts/presentation/utils/javascript_syntax_highlighter.h"
#include "testing/param_names.h"

namespace tolvo {
namespace {

using C = SyntaxTokenClass;
using Runs = std::vector<SyntaxRun>;

// The runs that are not blanks, as (text, class).
Runs significant(std::u16string_view code) {
    // Drops a run only when it is blank from end to end, so a comment or string keeps its inner
    // blanks.
    Runs out;
    for (auto& r : JavaScriptSyntaxHighlighter::highlight(code))
        if (r.text.find_first_not_of(u" \t\r\n") != std::u16string::npos) out.push_back(r);
    return out;
}

struct Case {
    std::u16string code;
    Runs expected;
};

class Highlighter : public ::testing::TestWithParam<Case> {};

TEST_P(Highlighter, ClassifiesTokens) {
    EXPECT_EQ(significant(GetParam().code), GetParam().expected);
}

// A slash divides after a name, is also an operator after return, and opens a regex after =, where
// one inside brackets does not end it. An unclosed string stops at the line break. 1.toString is a
// number and a dot, not a decimal; catch stays a keyword after a dot. After lumo and a dot, a name
// with a bracket right behind it is a function, while f ( stays base. >>>= comes as >>> and =.
INSTANTIATE_TEST_SUITE_P(
    Table, Highlighter,
    ::testing::Values(
        Case{u"a / b / c",
             {{u"a", C::base}, {u"/", C::operatorToken}, {u"b", C::base}, {u"/", C::operatorToken}, {u"c", C::base}}},
        Case{u"x = /[/]/g;",
             {{u"x", C::base}, {u"=", C::operatorToken}, {u"/[/]/g", C::regex}, {u";", C::punctuation}}},
        Case{u"return /2", {{u"return", C::keyword}, {u"/", C::operatorToken}, {u"2", C::number}}},
        Case{u"/* open", {{u"/* open", C::comment}}}, Case{u"'abc\nd", {{u"'abc", C::string}, {u"d", C::base}}},
        Case{u"`a${lumo.uuid()}b`",
             {{u"`a", C::string},
              {u"${", C::interpolation},
              {u"lumo", C::builtin},
              {u".", C::punctuation},
              {u"uuid", C::function},
              {u"(", C::bracket},
              {u")", C::bracket},
              {u"}", C::interpolation},
              {u"b`", C::string}}},
        Case{u"0x1Fn 0b101 0o17 1.5e-3 .5 10n",
             {{u"0x1Fn", C::number},
              {u"0b101", C::number},
              {u"0o17", C::number},
              {u"1.5e-3", C::number},
              {u".5", C::number},
              {u"10n", C::number}}},
        Case{u"1.toString", {{u"1", C::number}, {u".", C::punctuation}, {u"toString", C::property}}},
        Case{u"1_000", {{u"1", C::number}, {u"_000", C::base}}},
        Case{u"obj.catch(", {{u"obj", C::base}, {u".", C::punctuation}, {u"catch", C::keyword}, {u"(", C::bracket}}},
        Case{u"lumo.test( res.status f (",
             {{u"lumo", C::builtin},
              {u".", C::punctuation},
              {u"test", C::function},
              {u"(", C::bracket},
              {u"res", C::base},
              {u".", C::punctuation},
              {u"status", C::property},
              {u"f", C::base},
              {u"(", C::bracket}}},
        Case{u"a >>>= b ?? c #",
             {{u"a", C::base},
              {u">>>", C::operatorToken},
              {u"=", C::operatorToken},
              {u"b", C::base},
              {u"??", C::operatorToken},
              {u"c", C::base},
              {u"#", C::punctuation}}}),
    [](const auto& info) { return testkit::rowName(info.index, info.param.code); });

TEST(Highlighter, KeepsEveryCharacterAndStylesByTheme) {
    // Braces and a quoted } nest inside the template, next to an escaped quote, a comment and a
    // non-ASCII letter; a run lost or given twice would change the joined text.
    const std::u16string code = u"// c\nconst s = `x${ {a: '}'} }y` + \"q\\\"\" /* z */ é;";
    std::u16string joined;
    for (const auto& r : JavaScriptSyntaxHighlighter::highlight(code)) joined += r.text;
    EXPECT_EQ(joined, code);
    // Empty input still gives one run, not an empty list.
    EXPECT_EQ(JavaScriptSyntaxHighlighter::highlight(u""), (Runs{{u"", C::base}}));
    EXPECT_EQ(JavaScriptSyntaxHighlighter::style(C::keyword, true), (SyntaxStyle{0x569CD6, 600, false}));
    EXPECT_EQ(JavaScriptSyntaxHighlighter::style(C::comment, false), (SyntaxStyle{0x008000, 400, true}));
    EXPECT_EQ(JavaScriptSyntaxHighlighter::style(C::interpolation, false), (SyntaxStyle{0x0000FF, 400, false}));
}

}  // namespace
}  // namespace tolvo
