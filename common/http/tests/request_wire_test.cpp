#include "common/http/request_wire.h"

#include <gtest/gtest.h>

#include <map>

#include "common/http/unresolved_references.h"

namespace tolvo::http_wire {
namespace {

// Each reference of `text` replaced by its value from `values` through `form`; others stay.
std::string resolved(const std::string& text, ValueForm form, const std::map<std::string, std::string>& values) {
    std::string out = text;
    for (const auto& [name, value] : values) {
        const std::string reference = "{{" + name + "}}";
        for (auto at = out.find(reference); at != std::string::npos; at = out.find(reference)) {
            const std::string put = form(value);
            out.replace(at, reference.size(), put);
        }
    }
    return out;
}

// The query written in the URL and in the rows is one, compared as written, and a value goes into
// the URL's own query as it goes into a row: its "+", "&" and blanks arrive as they are.
TEST(RequestWire, TheUrlsQueryAndTheRowsAreOneAndEachPairIsResolvedAsARow) {
    const std::map<std::string, std::string> values{
        {"base", "http://h.test"}, {"v", "z+w v"}, {"amp", "x+y&z"}, {"path", "a b"}};
    const auto row = [](std::string key, std::string value) { return QueryRow{.key = key, .value = value}; };
    const struct {
        const char* url;
        std::vector<QueryRow> rows;
        const char* sent;
    } cases[] = {
        // The rows repeat the URL's query as written: sent once, though the value holds a "+".
        {"{{base}}/q?res={{v}}", {row("res", "{{v}}")}, "http://h.test/q?res=z%2Bw%20v"},
        // Only in the URL: the value as a row's, so a server reads "z+w v", not "z w v".
        {"{{base}}/q?res={{v}}", {}, "http://h.test/q?res=z%2Bw%20v"},
        // An "&" of a value adds no parameter of its own.
        {"{{base}}/q?a={{amp}}&b=1", {row("a", "{{amp}}"), row("b", "1")}, "http://h.test/q?a=x%2By%26z&b=1"},
        {"{{base}}/q?a={{amp}}&b=1", {}, "http://h.test/q?a=x%2By%26z&b=1"},
        // A query the rows do not repeat goes ahead of them.
        {"{{base}}/q?first={{v}}", {row("then", "1")}, "http://h.test/q?first=z%2Bw%20v&then=1"},
        // A value in the path keeps its blank, escaped as URL text.
        {"{{base}}/{{path}}?k=1", {row("k", "1")}, "http://h.test/a%20b?k=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parts = resolvedUrlRows(
            c.url, c.rows, [&](const std::string& text, ValueForm form) { return resolved(text, form, values); });
        EXPECT_EQ(sendUrl(cleanUrlText(parts.base), parts.rows), c.sent);
    }
}

TEST(RequestWire, EveryReferenceWithoutAValueIsNamedOnceAndBuiltInsAreNoVariables) {
    const auto known = [](std::string_view name) { return name == "base" || name == "empty"; };
    EXPECT_EQ(unresolvedReferences({"{{base}}/a?x={{ nowhere }}", "{{token}}", "{{nowhere}}", "{{$guid}}", "{{empty}}"},
                                   known),
              (std::vector<std::string>{"nowhere", "token"}));
    EXPECT_TRUE(unresolvedReferences({"{{base}}", "no reference", "{{ unclosed", "{{}}"}, known).empty());
    EXPECT_EQ(unresolvedReferencesText({"nowhere"}, true), "unresolved variable {{nowhere}}: it has no value");
    EXPECT_EQ(unresolvedReferencesText({"a", "b"}, true), "unresolved variables {{a}}, {{b}}: they have no value");
    EXPECT_EQ(unresolvedReferencesText({"a"}), "unresolved variable {{a}}");
}

}  // namespace
}  // namespace tolvo::http_wire
