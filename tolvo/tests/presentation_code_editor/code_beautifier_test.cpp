/*
 * Tests the text functions behind the code editor: choosing a language by name, swapping {{...}}
 * references for placeholders and back, formatting, judging validity and counting. Formatting and
 * validity are mostly covered by two tables, where each row becomes one run of a parameterised
 * test. Results are compared exactly, so indentation and a final line break matter.
 */
#include <gtest/gtest.h>

#include "presentation/widgets/code_editor/code_beautifier.h"
#include "presentation/widgets/code_editor/code_editor_utils.h"

namespace tolvo {
namespace {

// Decodes UTF-8, so "é" becomes one UTF-16 unit and an emoji two, which the character count at the
// end depends on.
QString q(const char* s) {
    return QString::fromUtf8(s);
}

TEST(CodeLanguageConfigTest, MatchesExactlyThenIgnoringCaseElseText) {
    EXPECT_EQ(CodeLanguageConfig::getLanguageFromString(q("JSON")), CodeLanguage::json);
    EXPECT_EQ(CodeLanguageConfig::getLanguageFromString(q("json")), CodeLanguage::json);
    EXPECT_EQ(CodeLanguageConfig::getLanguageFromString(q("graphQL")), CodeLanguage::graphql);
    // A name must match as a whole: starting with "json" is not enough, and the fallback is plain
    // text rather than an error.
    EXPECT_EQ(CodeLanguageConfig::getLanguageFromString(q("Json5")), CodeLanguage::text);
}

TEST(EnvVarPlaceholderTest, QuotedModeQuotesOnlyReferencesOutsideStringsAndRestoresThem) {
    const QString text = q(R"({"a": {{num}}, "b": "x{{y}}", "c": {{a}b}}})");
    const auto hidden = EnvVarPlaceholder::replaceWithPlaceholders(text);
    // References 0 and 2 stand where JSON needs a value, so they get quotes of their own.
    // Reference 1 already sits inside a string, where added quotes would end it early.
    EXPECT_EQ(hidden.text, q(R"({"a": "__LUMO_ENV_0__", "b": "x__LUMO_ENV_1__", "c": "__LUMO_ENV_2__"})"));
    ASSERT_EQ(hidden.placeholders.size(), 3u);
    EXPECT_EQ(hidden.placeholders[2].second, q("{{a}b}}"));  // quoted mode runs to the next "}}"
    // Restoring must also remove the quotes that were added around references 0 and 2, or the text
    // would not come back equal.
    EXPECT_EQ(EnvVarPlaceholder::restoreFromPlaceholders(hidden.text, hidden.placeholders), text);
}

TEST(EnvVarPlaceholderTest, EscapedQuotesDoNotEndAStringAndTheTenthPlaceholderIsNotTheFirst) {
    // If the escaped quote ended the string, the quoting would flip: {{x}} would gain quotes and
    // {{y}} would be taken as inside a string.
    const auto hidden = EnvVarPlaceholder::replaceWithPlaceholders(q(R"("a\"{{x}}" {{y}})"));
    EXPECT_EQ(hidden.text, q(R"("a\"__LUMO_ENV_0__" "__LUMO_ENV_1__")"));

    QString many;
    // Eleven references reach index 10, whose placeholder begins like that of index 1. Replacing
    // by that shared beginning would leave a stray "0" behind.
    for (int i = 0; i < 11; ++i) many += q("{{v") + QString::number(i) + q("}} ");
    const auto unquoted = EnvVarPlaceholder::replaceWithPlaceholders(many, false);
    EXPECT_TRUE(unquoted.text.startsWith(q("__LUMO_ENV_0__ __LUMO_ENV_1__")));
    EXPECT_EQ(EnvVarPlaceholder::restoreFromPlaceholders(unquoted.text, unquoted.placeholders), many);
}

// The name becomes part of the test's name, so it must be unique in its table and use only
// letters, digits and underscores.
struct BeautifyCase {
    const char* name;
    CodeLanguage language;
    const char* input;
    const char* expected;
};

class BeautifyTest : public ::testing::TestWithParam<BeautifyCase> {};

TEST_P(BeautifyTest, FormatsAsTheLanguageWants) {
    const BeautifyCase& c = GetParam();
    EXPECT_EQ(CodeBeautifier::beautifyCode(q(c.input), c.language), q(c.expected));
}

// JSON with bare keys, single quotes or trailing commas is repaired, while "hello" comes back as
// it was. Tokens are copied as written: the 23-digit number is not rounded, 1e2 stays 1e2 and the
// repeated key appears twice. In GraphQL a brace inside a string adds no indentation. Crossed XML
// tags leave the text alone, but a broken attribute still gets line breaks around the tags. Blank
// input is not even trimmed.
INSTANTIATE_TEST_SUITE_P(
    Languages, BeautifyTest,
    ::testing::Values(
        BeautifyCase{"JsonWithReferences", CodeLanguage::json, R"({"a":{{num}},"b":"x{{y}}"})",
                     "{\n  \"a\": {{num}},\n  \"b\": \"x{{y}}\"\n}"},
        BeautifyCase{"JsonKeepsKeyOrderAndEmptyContainers", CodeLanguage::json, R"({"z":[],"a":{},"m":[1,2.5]})",
                     "{\n  \"z\": [],\n  \"a\": {},\n  \"m\": [\n    1,\n    2.5\n  ]\n}"},
        BeautifyCase{"JsonRepaired", CodeLanguage::json, "{a: [1, 2,], 'b': 'x', c: 3,}",
                     "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": \"x\",\n  \"c\": 3\n}"},
        BeautifyCase{"JsonTokensAsWritten", CodeLanguage::json, R"({"n":12345678901234567890123,"n":1e2})",
                     "{\n  \"n\": 12345678901234567890123,\n  \"n\": 1e2\n}"},
        BeautifyCase{"JsonBeyondRepair", CodeLanguage::json, "hello", "hello"},
        BeautifyCase{"JavaScriptFunction", CodeLanguage::javascript, "function add(a,b){return a+b;}",
                     "function add(a, b) {\n  return a+b;\n}"},
        BeautifyCase{"TextBlankLines", CodeLanguage::text, "one\r\n\r\n\r\n\r\n\r\n\r\ntwo\r\n", "one\n\ntwo"},
        BeautifyCase{"GraphQLOneLine", CodeLanguage::graphql, "  query { user { id } }  ", "query { user { id } }"},
        BeautifyCase{"GraphQLLines", CodeLanguage::graphql, "query {\nuser(name: \"x{\") {\nid\n}\n}",
                     "query {\n  user(name: \"x{\") {\n    id\n  }\n}"},
        BeautifyCase{"GraphQLComment", CodeLanguage::graphql, "query {\n# note\nid\n}", "query {\n  # note\n  id\n}"},
        BeautifyCase{"XmlPretty", CodeLanguage::xml, "<a><b>x</b><c/></a>", "<a>\n  <b>x</b>\n  <c />\n</a>"},
        BeautifyCase{"XmlMismatchUnchanged", CodeLanguage::xml, "<a><b></a></b>", "<a><b></a></b>"},
        BeautifyCase{"XmlSyntaxErrorGetsLineBreaks", CodeLanguage::xml, "<a><b>x</b><c d=></c></a>",
                     "\n<a>\n\n<b>x</b>\n\n\n<c d=>\n</c>\n\n</a>\n"},
        BeautifyCase{"XmlWithReference", CodeLanguage::html, "<p>{{name}}</p>", "<p>{{name}}</p>"},
        BeautifyCase{"Blank", CodeLanguage::json, "   \n ", "   \n "}),
    [](const auto& info) { return std::string(info.param.name); });

// Formatting must be stable, so that a caller comparing the text before and after sees no edit.
// This case needs no row; the table's runs carry the Languages prefix, which keeps the suite names
// apart.
TEST(BeautifyTest, AlreadyFormattedJsonComesBackEqual) {
    const QString formatted = q("{\n  \"a\": 1\n}");
    EXPECT_EQ(CodeBeautifier::beautifyCode(formatted, CodeLanguage::json), formatted);
}

struct ValidityCase {
    const char* name;
    CodeLanguage language;
    const char* text;
    bool valid;
};

class ValidatorTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(ValidatorTest, JudgesTheText) {
    const ValidityCase& c = GetParam();
    EXPECT_EQ(CodeEditorUtils::isValidCode(q(c.text), c.language), c.valid);
}

// References pass as values in JSON and as text in markup. In HTML, br needs no closing tag, but a
// div cannot close itself. JavaScript is judged by bracket totals outside strings and comments:
// ")(" ends level and passes, while "f(1, 2;" ends with one parenthesis open. GraphQL and plain
// text pass even with unbalanced brackets.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidatorTest,
    ::testing::Values(ValidityCase{"JsonUnquotedReference", CodeLanguage::json, R"({"a": {{token}}})", true},
                      ValidityCase{"JsonMissingValue", CodeLanguage::json, R"({"a": })", false},
                      ValidityCase{"JsonWhitespace", CodeLanguage::json, "  \n ", true},
                      ValidityCase{"HtmlNested", CodeLanguage::html, "<div><br><p>x</p></div>", true},
                      ValidityCase{"HtmlSpanLeftOpen", CodeLanguage::html, "<div><span></div>", false},
                      ValidityCase{"HtmlSelfClosingDiv", CodeLanguage::html, "<div/>", false},
                      ValidityCase{"HtmlDoctype", CodeLanguage::html, "<!DOCTYPE html><p>{{x}}</p>", true},
                      ValidityCase{"XmlGood", CodeLanguage::xml, "<a><b>{{v}}</b></a>", true},
                      ValidityCase{"XmlMismatch", CodeLanguage::xml, "<a><b></a>", false},
                      ValidityCase{"XmlTextOnly", CodeLanguage::xml, "just text", false},
                      ValidityCase{"JsBraceInString", CodeLanguage::javascript, "const s = '}';", true},
                      ValidityCase{"JsParenInComment", CodeLanguage::javascript, "f(); // (", true},
                      ValidityCase{"JsMissingParen", CodeLanguage::javascript, "f(1, 2;", false},
                      ValidityCase{"JsOpenTemplate", CodeLanguage::javascript, "const t = `abc", false},
                      ValidityCase{"JsOnlyFinalCountsMatter", CodeLanguage::javascript, ")(", true},
                      ValidityCase{"JsBlockComment", CodeLanguage::javascript, "/* a\n [ */ x();", true},
                      ValidityCase{"GraphQLAlways", CodeLanguage::graphql, "{{{", true},
                      ValidityCase{"TextAlways", CodeLanguage::text, "(((", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodeEditorUtilsTest, CountsLinesCharactersAndWords) {
    EXPECT_EQ(CodeEditorUtils::getWordCount(q(R"({"name": "John Smith"})")), 3);
    // The fields are lines, characters and words: two line breaks make three lines, and both
    // breaks count among the four characters. Empty text still has one line.
    EXPECT_EQ(CodeEditorUtils::getCodeStats(q("a\nb\n")), (CodeStats{3, 4, 2}));
    EXPECT_EQ(CodeEditorUtils::getCodeStats(QString()), (CodeStats{1, 0, 0}));
    EXPECT_EQ(CodeEditorUtils::getCodeStats(q("é😀")).characters, 3);  // UTF-16 code units
    EXPECT_EQ(CodeEditorUtils::formatCount(999), q("999"));
    EXPECT_EQ(CodeEditorUtils::formatCount(1000), q("1.0K"));
    // The unit is chosen before rounding: 999999 is below a million, so it is divided by 1000 and
    // 999.999 rounds up to 1000.0.
    EXPECT_EQ(CodeEditorUtils::formatCount(999999), q("1000.0K"));
    EXPECT_EQ(CodeEditorUtils::formatCount(2345678), q("2.3M"));
}

}  // namespace
}  // namespace tolvo
