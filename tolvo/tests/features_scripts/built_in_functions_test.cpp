/*
 * Evaluates built-in function calls inside double braces and plain variable references, comparing
 * the complete output text. Functions with a fixed answer sit in a table; random and time-based
 * ones are checked by shape, range or spread instead. The same Case type feeds a second table for
 * script text, and the last test sends a whole request through the substitution to see which
 * fields are resolved and which are left.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "features/scripts/domain/services/built_in_functions_service.h"
#include "features/scripts/domain/services/request_substitution.h"
#include "testing/param_names.h"

namespace tolvo {
namespace {

struct Case {
    std::string text;
    std::string expected;
};

class BuiltInFunctions : public ::testing::TestWithParam<Case> {};

TEST_P(BuiltInFunctions, EvaluateCalls) {
    // An unquoted argument that names a variable stands for its value: $md5(token) hashes secret,
    // while the quoted 'token' is taken as written.
    const OrderedTextMap vars{{"token", "secret"}, {"five", "5"}};
    EXPECT_EQ(BuiltInFunctionsService::instance().process(GetParam().text, vars), GetParam().expected);
}

// Input that cannot be decoded, such as %%% or the lone byte %E9, comes back as the argument. Too
// few arguments give empty text, but an unknown name, or $uuid with parentheses, stays in place
// with its arguments respaced, so ( a , b) becomes (a, b).
INSTANTIATE_TEST_SUITE_P(
    Table, BuiltInFunctions,
    ::testing::Values(Case{"{{$md5(hello)}}", "5d41402abc4b2a76b9719d911017c592"},
                      Case{"{{$SHA256(hello)}}", "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"},
                      Case{"{{$base64(hello)}}", "aGVsbG8="}, Case{"{{$base64Decode(aGVsbG8=)}}", "hello"},
                      Case{"{{$base64Decode(%%%)}}", "%%%"}, Case{"{{$urlEncode(hello world)}}", "hello%20world"},
                      Case{"{{$urlEncode(\u00e9)}}", "%C3%A9"}, Case{"{{$urlDecode(a%20b+c)}}", "a b+c"},
                      Case{"{{$urlDecode(%E9)}}", "%E9"}, Case{"{{$md5(token)}}", "5ebe2294ecd0e0f08eab7690d2a6ee69"},
                      Case{"{{$base64('token')}}", "dG9rZW4="}, Case{"{{$md5()}}", ""},
                      Case{"{{$hmacSha256(one)}}", ""},
                      Case{"{{$hmacSha256(message, key)}}",
                           "6e9ef29b75fffc5b7abae527d58fdadb2fe42e7219011976917343065f58ed4a"},
                      Case{"{{$uuid()}}", "{{$uuid()}}"}, Case{"{{$Other( a , b)}}", "{{$Other(a, b)}}"},
                      Case{"{{$md5(a)b)}}", "{{$md5(a)b)}}"}, Case{"{{$randomInt(five, five)}}", "5"},
                      Case{"no functions {{x}}", "no functions {{x}}"}),
    [](const auto& info) { return testkit::rowName(info.index, info.param.text); });

TEST(BuiltInFunctions, BareFormsGetAFreshValueEach) {
    auto& s = BuiltInFunctionsService::instance();
    const auto out = s.process("{{$uuid}} {{$UUID}}", {});
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // Two 36-character ids and a blank. The assert also keeps substr(37) below within the text.
    ASSERT_EQ(out.size(), 73u);
    EXPECT_TRUE(std::regex_match(out.substr(0, 36), uuid));
    EXPECT_NE(out.substr(0, 36), out.substr(37));
    EXPECT_TRUE(std::regex_match(s.process("{{$isoDate}}", {}),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z)")));
    // Ten digits means seconds; milliseconds would have thirteen.
    EXPECT_TRUE(std::regex_match(s.process("{{$timestamp}}", {}), std::regex(R"(\d{10})")));
}

TEST(BuiltInFunctions, RandomIntRanges) {
    auto& s = BuiltInFunctionsService::instance();
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) {
        // Reversed bounds are swapped, so this draws 1 to 6; with 300 draws the chance of missing
        // a value is negligible.
        const int v = std::stoi(s.process("{{$randomInt(6, 1)}}", {}));
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 6);
        seen.insert(std::to_string(v));
        const int single = std::stoi(s.process("{{$randomInt(5)}}", {}));
        EXPECT_LE(single, 1000);
        // A bound that is not a number must still end in a number: stoi would throw if the call
        // came back unresolved.
        const int word = std::stoi(s.process("{{$randomInt(low, 3)}}", {}));
        EXPECT_LE(word, 3);
    }
    EXPECT_EQ(seen.size(), 6u);
    // The span exceeds 32 bits, and the generator refuses it instead of wrapping.
    EXPECT_THROW(s.generateRandomInt(0, 5000000000), std::invalid_argument);
}

TEST(BuiltInFunctions, CatalogueListsFifteenFunctions) {
    const auto all = BuiltInFunctionsService::supportedFunctions();
    ASSERT_EQ(all.size(), 15u);
    // Position counts here: an entry added before randomInt shifts the index.
    EXPECT_EQ(all[4].syntax, "{{$randomInt}} or {{$randomInt(1, 100)}}");
    EXPECT_EQ(all.back().toString(), "BuiltInFunction(hmacSha512: HMAC-SHA512 signature)");
}

class ScriptTextResolution : public ::testing::TestWithParam<Case> {};

TEST_P(ScriptTextResolution, ReplacesReferencesOnce) {
    const OrderedTextMap vars{{"host", "api.test"}, {"inner", "{{host}}"}};
    // Values are not resolved again: inner yields {{host}}, and that text stays.
    EXPECT_EQ(resolveScriptText(GetParam().text, vars, BuiltInFunctionsService::instance()), GetParam().expected);
}

// An unknown name becomes empty, and with a blank before the dollar sign $uuid ends up empty too
// instead of being evaluated; empty braces stay.
INSTANTIATE_TEST_SUITE_P(Table, ScriptTextResolution,
                         ::testing::Values(Case{"{{host}}/users", "api.test/users"},
                                           Case{"{{ host }}/users", "api.test/users"}, Case{"a{{nope}}b", "ab"},
                                           Case{"{{ $uuid}}", ""}, Case{"{{}}", "{{}}"}, Case{"{{inner}}", "{{host}}"},
                                           Case{"", ""}),
                         [](const auto& info) { return testkit::rowName(info.index, info.param.text); });

TEST(ScriptSubstitution, ResolvesEveryPartTheRulesName) {
    RequestData r;
    r.url = "https://{{host}}/x/{{seg}}";
    r.headers = {Header{.key = "{{name}}", .value = "{{v}}", .active = false},
                 Header::makeAuto("AutoHeaderType.x", "A", "{{v}}")};
    r.params = {Param{.key = "p", .value = "{{v}}"}};
    r.body.type = BodyType::formData;
    // In a File row the key is resolved but the path is kept as it stands; a Text row has its
    // value resolved.
    r.body.formData = {BodyFormData{.key = "{{name}}", .type = "File", .value = "/tmp/{{v}}"},
                       BodyFormData{.key = "t", .type = "Text", .value = "{{v}}"}};
    r.auth.type = AuthType::basic;
    r.auth.username = "{{v}}";
    // Not a field that basic auth uses, so the result drops it.
    r.auth.token = "stored bearer";
    const OrderedTextMap vars{{"host", "api.test"}, {"name", "N"}, {"v", "1"}, {"seg", "a b"}};
    const RequestData out = substituteScriptVariables(r, vars, BuiltInFunctionsService::instance());
    EXPECT_EQ(out.url, "https://api.test/x/a%20b");  // the blank of a value survives the URL's cleaning
    EXPECT_EQ(out.headers[0].key, "N");
    EXPECT_FALSE(out.headers[0].active);
    EXPECT_TRUE(out.headers[1].isAuto);
    EXPECT_EQ(out.headers[1].value, "1");
    EXPECT_EQ(out.params[0].value, "1");
    EXPECT_EQ(out.body.formData[0].key, "N");
    EXPECT_EQ(out.body.formData[0].value, "/tmp/{{v}}");
    EXPECT_EQ(out.body.formData[1].value, "1");
    EXPECT_EQ(out.auth.username, "1");
    EXPECT_EQ(out.auth.token, "");

    // With jwt the secret passes through with its braces.
    r.auth = Auth{.type = AuthType::jwt, .jwtSecret = "{{v}}"};
    EXPECT_EQ(substituteScriptVariables(r, vars, BuiltInFunctionsService::instance()).auth.jwtSecret, "{{v}}");
}

}  // namespace
}  // namespace tolvo
