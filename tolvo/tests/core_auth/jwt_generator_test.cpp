/*
 * Checks JwtGenerator through its two entry points: generateToken, which gives a token or an
 * error, and validateConfiguration, which gives lists of errors and warnings. The failure table
 * sends each bad input to both, so the two have to refuse the same things even though they word
 * them differently.
 */
#include <gtest/gtest.h>

#include "core/auth/auth_crypto.h"
#include "core/auth/jwt_generator.h"

namespace tolvo {
namespace {

TEST(Jwt, TokenIsCompactAndSignedWithTheNamedHmac) {
    const JwtGenerator jwt;
    // The algorithm is named in lower case and the payload has uneven spaces. As the whole token
    // is compared, a change in how either is written into it alters both its segment and the
    // signature.
    const auto r = jwt.generateToken("hs512", false, "{ \"sub\": \"1\",  \"a\": [1, 2] }", "secret");
    ASSERT_TRUE(r.success) << r.error.value_or("");
    // The signature computed with `openssl dgst -sha512 -hmac secret -binary`, then base64url.
    EXPECT_EQ(*r.token,
              "eyJhbGciOiJoczUxMiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxIiwiYSI6WzEsMl19."
              "YvnNdwvG5pVETDTgZJrxlHSw4qszab6i5oMDjkD_zOSwwthVoV2sAQzD4sAIsqjzKYT71o4Nz2yMipC3i4rI4w");
}

TEST(Jwt, FailuresAndValidationMessages) {
    const JwtGenerator jwt;
    struct Case {
        std::string payload, secret;
        bool base64;
        std::string generationErrorPrefix;
        std::vector<std::string> validationErrors;
    };
    const std::vector<Case> cases{
        {"{}", "", false, "Secret is required", {"Secret is required"}},
        {"", "s", false, "Invalid JSON payload: ", {"Payload is required"}},
        {"[1]", "s", false, "Invalid JSON payload: ", {"Payload must be a JSON object"}},
        {"{nope", "s", false, "Invalid JSON payload: ", {"Invalid JSON payload"}},
        {"{}", "abcde", true, "Invalid secret: Invalid Base64 secret: ", {"Invalid Base64 encoded secret"}},
    };
    for (const auto& c : cases) {
        const auto r = jwt.generateToken("HS256", c.base64, c.payload, c.secret);
        EXPECT_FALSE(r.success);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves the parser's own wording free.
        EXPECT_EQ(r.error->rfind(c.generationErrorPrefix, 0), 0u) << *r.error;
        const auto v = jwt.validateConfiguration("HS256", c.base64, c.payload, c.secret);
        EXPECT_EQ(v.errors, c.validationErrors);
        EXPECT_FALSE(v.isValid);
    }
    // Five bytes is merely short: it yields a warning, and warnings leave isValid true.
    const auto shortSecret = jwt.validateConfiguration("HS256", false, "{}", "short");
    EXPECT_TRUE(shortSecret.isValid);
    ASSERT_EQ(shortSecret.warnings.size(), 1u);
    EXPECT_EQ(shortSecret.warnings[0].rfind("Secret is shorter than recommended (5 bytes). ", 0), 0u);
}

TEST(Jwt, Base64UrlSecretsDecodeLikeTheirPaddedForm) {
    // The URL alphabet writes - and _ for + and /, and the missing = is implied by the length:
    // three characters need one to make four.
    EXPECT_EQ(JwtGenerator::prepareSecret("-_8", true), JwtGenerator::prepareSecret("+/8=", true));
    const auto empty = JwtGenerator().generateToken("", false, "{}", "k");
    ASSERT_TRUE(empty.success);
    EXPECT_EQ(empty.token->substr(0, empty.token->find('.')),
              auth_crypto::base64Url(toBytes(R"({"alg":"","typ":"JWT"})")));
}

}  // namespace
}  // namespace tolvo
