/*
 * Checks that the highlighter gives the expected scopes to short samples of script, JSON, GraphQL
 * and XML. The first five tests go through scopesOf, which highlights a whole sample and returns
 * the scope list of one piece of it, and mostly through innermost, which takes the last scope of
 * that list. The last two look at the tokens themselves: they must join up without gaps under each
 * grammar listed, and broken UTF-16 must be coloured like its replacement text.
 */
#include <gtest/gtest.h>

#include "presentation/widgets/code_editor/language_grammars.h"

namespace tolvo {
namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// The scopes of the first occurrence of `piece` in `text` (every character of it must agree).
QStringList scopesOf(const LanguageGrammar& grammar, const QString& text, const QString& piece, int occurrence = 0) {
    Highlighter h(grammar);
    const auto tokens = h.highlight(text);
    int at = -1;
    // Each round searches from one past the last hit, so occurrence 0 gives the first match and 1
    // the second. Starting from -1 makes the first search begin at offset 0.
    for (int i = 0; i <= occurrence; ++i) at = static_cast<int>(text.indexOf(piece, at + 1));
    EXPECT_GE(at, 0) << qPrintable(piece);
    QStringList first;
    for (int i = at; i < at + piece.size(); ++i) {
        for (const auto& t : tokens) {
            if (i < t.start || i >= t.start + t.length) continue;
            // The first character sets the scopes that the rest of the piece must share. If it has
            // none, the list stays empty, which is how the tests below recognise plain text.
            if (i == at) first = t.scopes;
            EXPECT_EQ(t.scopes, first) << "character " << i << " of " << qPrintable(piece);
        }
    }
    return first;
}

QString innermost(const QStringList& scopes) {
    // Plain text has no scopes, and back() on an empty list is undefined, so that case gives a
    // null string.
    return scopes.isEmpty() ? QString() : scopes.back();
}

TEST(LanguageModesTest, ScriptColoursLumoKeywordsDeclarationsAndReferences) {
    const auto js = langLumoScript();
    const QString code =
        q("let total = 1;\nlumo.test('ok {{x}}');\nlist.map(qq => qq);\nsend({{host}});\n// {{note}}\n");
    EXPECT_EQ(innermost(scopesOf(js, code, q("let"))), q("keyword"));
    EXPECT_EQ(innermost(scopesOf(js, code, q("total"))), q("variable"));
    EXPECT_EQ(innermost(scopesOf(js, code, q("lumo"))), q("built_in"));
    EXPECT_TRUE(scopesOf(js, code, q(".test")).isEmpty());  // a name after a dot stays plain
    // The reference must not split the string: scopesOf compares all ten characters, quotes and
    // braces included.
    EXPECT_EQ(innermost(scopesOf(js, code, q("'ok {{x}}'"))), q("string"));
    EXPECT_EQ(innermost(scopesOf(js, code, q("{{host}}"))), q("variable"));
    // The first "qq" is the parameter before the arrow; its use after the arrow is not looked at.
    EXPECT_EQ(innermost(scopesOf(js, code, q("qq"))), q("params"));
    EXPECT_EQ(innermost(scopesOf(js, code, q("// {{note}}"))), q("comment"));
}

TEST(LanguageModesTest, ScriptFunctionsClassesNumbersAndMultiLineComments) {
    const auto js = langLumoScript();
    const QString code = q("function add(a, b) {\n  return 0x1F + 2n;\n}\n/* one\n two */ class Box {}\n");
    EXPECT_EQ(innermost(scopesOf(js, code, q("function"))), q("keyword"));
    EXPECT_EQ(innermost(scopesOf(js, code, q("add"))), q("title"));
    // The comma and the blank between the two names must carry the same scopes as the names.
    EXPECT_EQ(innermost(scopesOf(js, code, q("a, b"))), q("params"));
    EXPECT_EQ(innermost(scopesOf(js, code, q("return"))), q("keyword"));
    EXPECT_EQ(innermost(scopesOf(js, code, q("0x1F"))), q("number"));
    // The n suffix counts as part of the number, as the 0x prefix does above.
    EXPECT_EQ(innermost(scopesOf(js, code, q("2n"))), q("number"));
    EXPECT_EQ(innermost(scopesOf(js, code, q(" two */"))), q("comment"));  // the comment spans two lines
    EXPECT_EQ(innermost(scopesOf(js, code, q("Box"))), q("title"));
}

TEST(LanguageModesTest, JsonKeysValuesLiteralsAndBareReferences) {
    const auto json = langLumoJson();
    const QString code =
        q("{\n  \"name\": \"x {{y}}\",\n  \"ok\": true,\n  \"n\": -1.5e3,\n  \"t\": {{token}},\n  "
          "oops\n  \"after\": null\n}");
    // The quotes belong to the key. A string before a colon is an attr, while the one after it
    // stays a string, even with a reference inside.
    EXPECT_EQ(innermost(scopesOf(json, code, q("\"name\""))), q("attr"));
    EXPECT_EQ(innermost(scopesOf(json, code, q("\"x {{y}}\""))), q("string"));
    // contains() accepts the literal scope at any depth, so this holds even if a narrower scope
    // lies inside it.
    EXPECT_TRUE(scopesOf(json, code, q("true")).contains(q("literal")));
    EXPECT_EQ(innermost(scopesOf(json, code, q("-1.5e3"))), q("number"));
    EXPECT_EQ(innermost(scopesOf(json, code, q("{{token}}"))), q("variable"));
    EXPECT_EQ(innermost(scopesOf(json, code, q("\"after\""))), q("attr"));  // a stray word stops nothing
    EXPECT_EQ(innermost(scopesOf(json, code, q("{"))), q("punctuation"));
}

TEST(LanguageModesTest, GraphQLVariablesTypesDirectivesAndSpreads) {
    const auto gql = langGraphQL();
    const QString code = q("query Get($id: ID!, $list: [String]) @cached {\n  ...Fields\n  user(id: $id) { name }\n}");
    EXPECT_EQ(innermost(scopesOf(gql, code, q("$id"))), q("variable"));
    // The trailing "!" and, in the next check, the square brackets are coloured with the type and
    // not as separate marks.
    EXPECT_EQ(innermost(scopesOf(gql, code, q("ID!"))), q("type"));
    EXPECT_EQ(innermost(scopesOf(gql, code, q("[String]"))), q("type"));
    EXPECT_EQ(innermost(scopesOf(gql, code, q("@cached"))), q("meta"));
    EXPECT_EQ(innermost(scopesOf(gql, code, q("..."))), q("keyword"));
    EXPECT_EQ(innermost(scopesOf(gql, code, q("query"))), q("keyword"));
    EXPECT_TRUE(scopesOf(gql, q("{ a: {{b}} }"), q("{{b}}")).isEmpty());  // no references in GraphQL
}

TEST(LanguageModesTest, XmlReferencesInTextTagsAndAttributes) {
    const auto xml = langLumoXml();
    const QString code = q("<?xml version=\"1.0\"?>\n<root id=\"r\"><item>{{value}}</item><!-- c --></root>");
    EXPECT_EQ(innermost(scopesOf(xml, code, q("{{value}}"))), q("variable"));
    EXPECT_EQ(innermost(scopesOf(xml, code, q("root"))), q("name"));
    EXPECT_EQ(innermost(scopesOf(xml, code, q("id"))), q("attr"));
    EXPECT_EQ(innermost(scopesOf(xml, code, q("\"r\""))), q("string"));
    EXPECT_EQ(innermost(scopesOf(xml, code, q("<!-- c -->"))), q("comment"));
    EXPECT_EQ(innermost(scopesOf(xml, code, q("<?"))), q("meta"));
}

TEST(LanguageModesTest, TokensCoverEveryLineAndGrammarsAreChosenByName) {
    for (const auto& grammar : {langLumoScript(), langLumoJson(), langLumoXml(), langGraphQL(), plainTextGrammar()}) {
        Highlighter h(grammar);
        // Unclosed quotes, an unclosed reference, a template, a regex and an emoji: input that
        // leaves constructs open must still be tokenised to its end.
        const QString text = q("odd \"unterminated\n<a b='{{x'>\n`tpl ${a}` /re/g # é😀\n");
        int covered = 0;
        for (const auto& t : h.highlight(text)) {
            // A token has to begin where the one before it ended, so a gap or an overlap fails
            // here. The sum after the loop catches text missing at the end. Lengths are UTF-16
            // units, so the emoji counts as 2.
            EXPECT_EQ(t.start, covered);
            covered += t.length;
        }
        EXPECT_EQ(covered, text.size()) << qPrintable(grammar.name);
    }
    // GQL and html are further names for the GraphQL and XML grammars; a language without a
    // grammar, such as YAML, falls back to plain text.
    EXPECT_EQ(grammarForLanguage(q("GQL")).name, q("GraphQL"));
    EXPECT_EQ(grammarForLanguage(q("YAML")).name, plainTextGrammar().name);
    EXPECT_EQ(grammarForLanguage(q("html")).name, langLumoXml().name);
}

// Text typed or pasted may hold a lone surrogate, which the pattern library must never see
// unchecked: it is coloured as U+FFFD would be, and the tokens still cover it unit for unit.
TEST(LanguageModesTest, ALoneSurrogateIsColouredAsTheReplacementCharacter) {
    // High then low would form one emoji. The samples hold one half alone, both in reverse order,
    // or one between letters, so none contains a valid pair.
    const QChar high(0xD83D), low(0xDE00);
    for (const QString& odd : {QString(high), QString(low), QString(low) + high, q("a") + high + q("b")}) {
        QString replaced = odd;
        // U+FFFD takes one UTF-16 unit, just like a surrogate half, so both texts keep the same
        // length and their token offsets can be compared directly.
        for (QChar& c : replaced)
            if (c.isSurrogate()) c = QChar::ReplacementCharacter;
        // The odd text sits in a key and in a value; the member after them shows whether colouring
        // goes on correctly.
        const QString with = q("{\"k") + odd + q("\": \"v") + odd + q("\", \"n\": 1}\n");
        const QString plain = q("{\"k") + replaced + q("\": \"v") + replaced + q("\", \"n\": 1}\n");
        Highlighter a(langLumoJson()), b(langLumoJson());
        const auto got = a.highlight(with);
        const auto want = b.highlight(plain);
        // Ends the test when the counts differ, because the loop indexes both lists by the size of
        // the first.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, want[i].start);
            EXPECT_EQ(got[i].length, want[i].length);
            EXPECT_EQ(got[i].scopes, want[i].scopes);
        }
    }
}

}  // namespace
}  // namespace tolvo
