#include <gtest/gtest.h>

#include "internal/template/template.h"

namespace {

using namespace tolvo::cli::templating;

TEST(Resolve, ReplacesKnownNamesAndKeepsTheRestAsWritten) {
    const Variables vars{{"host", "h"},   {"empty", ""}, {"other", "{{host}}"},
                         {"{a", "brace"}, {"", "blank"}, {"two words", "tw"}};
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"{{host}}/api", "h/api"},
        {"{{ host }}", "h"},
        {"{{\t\nhost\xE3\x80\x80}}", "h"},  // Unicode white space is trimmed too
        {"{{Host}}", "{{Host}}"},
        {"x{{empty}}y", "xy"},
        {"{{other}}", "{{host}}"},  // one pass only
        {"{{}}", "{{}}"},
        {"{{ }}", "blank"},
        {"{{{a}}}", "brace}"},
        {"{{a}b}}", "{{a}b}}"},
        {"{{ two words }}", "tw"},
        {"{{$randomInt}}", "{{$randomInt}}"},
        {"{{host", "{{host"},
    };
    for (const auto& c : cases) EXPECT_EQ(Resolve(c.in, vars), c.out) << c.in;
}

TEST(FindUnresolved, ListsMissingNamesInOrderWithRepeats) {
    EXPECT_EQ(FindUnresolved("{{a}} {{b}} {{ a }}", {}), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(FindUnresolved("{{a}}{{empty}}{{$randomInt}}", {{"a", "1"}, {"empty", ""}}),
              (std::vector<std::string>{"$randomInt"}));
    EXPECT_TRUE(FindUnresolved("no refs {{}}", {}).empty());
}

TEST(EnsureProtocol, AddsTheSchemeByTheLeadingText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"h/api", "https://h/api"},
        {"localhost:3000/x", "http://localhost:3000/x"},
        {"127.0.0.1/x", "http://127.0.0.1/x"},
        {"ws://h", "ws://h"},
        {"wss://h", "wss://h"},
        {"http://h", "http://h"},
        {"https://h", "https://h"},
        {"ftp://h", "https://ftp://h"},
        {"HTTP://h", "https://HTTP://h"},
        {"{{host}}/users", "{{host}}/users"},
        {"", "https://"},
    };
    for (const auto& c : cases) EXPECT_EQ(EnsureProtocol(c.in), c.out) << c.in;
}

}  // namespace
