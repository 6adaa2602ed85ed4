/*
 * Pins down, with tables of inputs and expected answers, what counts as a secret: a value that is
 * more than variable references, the password part of a URL, and names that mark their value as
 * secret. The checks are plain functions of their arguments, and the tests keep no state between
 * them. Near misses stand beside the matches, so a rule made wider or narrower fails on a named
 * row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/secrets/secret_rules.h"

namespace {

using namespace tolvo::common;

// A proxy password, a certificate passphrase or a masked auth value stays in a written file only
// when it names variables and nothing else; the masking also lets a scheme word stand beside them.
TEST(SecretRules, ReferencesAloneHoldNoSecret) {
    // The two flags are the answers expected from onlyReferences and onlyPlaceholders. They differ
    // just where a scheme word leads the references.
    struct Row {
        const char* value;
        bool references, placeholders;
    };
    // Spaces and tabs may surround references, but a newline may not, and blank text passes
    // neither check. A scheme word counts in any case but must come first: "basic {{c}}" is a
    // placeholder, "{{a}} Bearer" is not.
    const Row rows[] = {
        {"{{proxyPassword}}", true, true},
        {" {{a}}\t{{b}} ", true, true},
        {"{{a}}{{b}}", true, true},
        {"Bearer {{token}}", false, true},
        {"basic {{c}}", false, true},
        {"", false, false},
        {" \t", false, false},
        {"pw", false, false},
        {"{{user}}:{{pass}}", false, false},
        {"{{}}", false, false},  // an empty reference names nothing: it is text
        {"{{a}} Bearer", false, false},
        {" Token\t{{t}} {{u}}", false, true},
        {"{{open", false, false},
        {"x{{a}}", false, false},
        {"{{a}}x", false, false},
        {"{{a}}\n", false, false},
        {"Bearer abc{{token}}", false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(onlyReferences(row.value), row.references) << '"' << row.value << '"';
        EXPECT_EQ(onlyPlaceholders(row.value), row.placeholders) << '"' << row.value << '"';
    }
}

TEST(SecretRules, TheUrlPasswordIsFoundWhereTheMaskingFindsIt) {
    // The password starts after the first colon of the user part and runs to the last @ before the
    // host, so "u:a@b@host" gives "a@b". Percent escapes stay undecoded. An empty password counts
    // as none, as does a lookalike after ? or #, or text without "://".
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"http://u:pw@host/p", "pw"},
        {"https://u:p%40ss:x@h:8080/a?b=c", "p%40ss:x"},
        {"http://u:a@b@host", "a@b"},
        {"{{base}}://u:{{pw}}@h", "{{pw}}"},
        {"http://u@host", std::nullopt},
        {"http://u:@host", std::nullopt},
        {"http://host/p?x=u:pw@y", std::nullopt},
        {"u:pw@host", std::nullopt},
        {"http://host#u:pw@x", std::nullopt},
    };
    for (const auto& [url, password] : rows) {
        const std::string text(url);
        const auto span = urlPasswordSpan(text);
        ASSERT_EQ(span.has_value(), password.has_value()) << url;
        if (span) {
            EXPECT_EQ(text.substr(span->offset, span->length), *password) << url;
        }
    }
}

TEST(SecretRules, NamesTheMaskingHidesAreSecretToEveryReader) {
    EXPECT_TRUE(isSecretVariableName("apiKey"));
    EXPECT_TRUE(isSecretVariableName("db_password"));
    // A short word such as pin counts as a word of the name, not as any run of letters: userPin is
    // secret, while shipping, which also contains "pin", is not.
    EXPECT_TRUE(isSecretVariableName("userPin"));
    EXPECT_FALSE(isSecretVariableName("baseUrl"));
    EXPECT_FALSE(isSecretVariableName("shipping"));
    EXPECT_TRUE(isSecretHeaderName("X-Api-Key"));
    EXPECT_TRUE(isSecretHeaderName("Authorization"));
    EXPECT_FALSE(isSecretHeaderName("Accept"));
    EXPECT_TRUE(isSecretParamName("api_key"));
    EXPECT_FALSE(isSecretParamName("page"));
    EXPECT_TRUE(isSecretAuthField("consumerSecret"));
    // Auth fields have their own check, in which even the plain name value is secret.
    EXPECT_TRUE(isSecretAuthField("value"));
    EXPECT_FALSE(isSecretAuthField("username"));
}

// A variable row is secret by its mark, in any case, or by its name.
TEST(SecretRules, AVariableIsSecretByItsMarkOrByItsName) {
    // Each row holds the mark, the name and the expected answer. "Secret" decides for baseUrl
    // although that name is harmless, and "SECRET" does so with no name at all.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"default", "apiKey", true}, {"Secret", "baseUrl", true},   {"SECRET", "", true},
        {"default", "x-otp", true},  {"default", "baseUrl", false}, {"", "spinner", false},
    };
    for (const auto& [type, name, secret] : cases)
        EXPECT_EQ(isSecretVariable(type, name), secret) << type << " " << name;
}

}  // namespace
