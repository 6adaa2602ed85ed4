#include <gtest/gtest.h>

#include <ctime>

#include "core/auth/auth_crypto.h"
#include "core/auth/digest_auth_service.h"
#include "core/auth/md4.h"
#include "core/auth/ntlm_auth_service.h"
#include "core/auth/request_signers.h"

namespace tolvo {
namespace {

std::string hexOf(const Bytes& b) {
    return auth_crypto::toHex(b);
}

std::string headerValue(const SignedHeaders& headers, const std::string& name) {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return {};
}

TEST(Md4, Rfc1320TestSuite) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(hexOf(md4(toBytes(text))), digest) << text;
}

TEST(Digest, Rfc2617Example) {
    const auto challenge = DigestAuthService::parseChallenge(
        R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")");
    ASSERT_TRUE(challenge);
    const auto data = DigestAuthService::computeResponseWithCnonce(*challenge, "GET", "Circle Of Life",
                                                                   "/dir/index.html", "Mufasa", "0a4f113b");
    EXPECT_EQ(data.response, "6629fae49393a05397450978507c4ef1");
    EXPECT_EQ(DigestAuthService::toHeaderValue(data),
              R"(Digest username="Mufasa", realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
              R"(uri="/dir/index.html", response="6629fae49393a05397450978507c4ef1", algorithm=MD5, qop=auth, )"
              R"(nc=00000001, cnonce="0a4f113b", opaque="5ccc069c403ebaf9f0171e9517f40e41")");
}

// RFC 7616 section 3.9.1: the same request under MD5 and SHA-256.
TEST(Digest, Rfc7616Example) {
    const std::string params =
        R"(realm="http-auth@example.org", qop="auth, auth-int", nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
        R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";
    const std::string cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
    const std::pair<const char*, const char*> cases[] = {
        {"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
        {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
    };
    for (const auto& [algorithm, response] : cases) {
        const auto challenge =
            DigestAuthService::parseChallenge("Digest " + params + ", algorithm=" + std::string(algorithm));
        ASSERT_TRUE(challenge);
        const auto data = DigestAuthService::computeResponseWithCnonce(*challenge, "GET", "Circle of Life",
                                                                       "/dir/index.html", "Mufasa", cnonce);
        EXPECT_EQ(data.response, response) << algorithm;
        EXPECT_EQ(DigestAuthService::toHeaderValue(data),
                  std::string(R"(Digest username="Mufasa", realm="http-auth@example.org", )"
                              R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", uri="/dir/index.html", )") +
                      "response=\"" + response + "\", algorithm=" + algorithm +
                      R"(, qop=auth, nc=00000001, cnonce="f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", )"
                      R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")");
    }
}

// Expected responses computed by hand with `openssl dgst` from the definitions of RFC 7616
// (HA1, the -sess HA1, HA2 with the body hash for auth-int, the response with and without qop).
TEST(Digest, VariantsAgainstIndependentVectors) {
    struct Case {
        const char* name;
        const char* params;
        const char* method;
        const char* uri;
        const char* username;
        const char* body;
        const char* response;
        std::optional<std::string> cnonceSent;
    } cases[] = {
        {"no qop", R"(realm="r", nonce="n")", "GET", "/", "u", "", "f23121ca97143c6b358da620220c83b4", std::nullopt},
        {"MD5-sess without qop", R"(realm="r", nonce="n", algorithm=MD5-sess)", "GET", "/a?b=1", "u", "",
         "29f3c1c22b5e873c797484d588394c85", "c0ffee"},
        {"SHA-256-sess", R"(realm="r", nonce="n", qop="auth", algorithm=sha-256-SESS)", "GET", "/", "u", "",
         "187ef3f6448e4f6efc079b68a4789ba3b6b8fbdda20ca6fabe4c2a93a6897565", "c0ffee"},
        {"auth-int hashes the body", R"(realm="r", nonce="n", qop="auth-int")", "POST", "/submit", "u", R"({"a":1})",
         "2c4bd708599fa5605b78a5b937f1db24", "c0ffee"},
        {"SHA-512-256", R"(realm="r", nonce="n", qop="auth", algorithm=SHA-512-256)", "GET", "/", "u", "",
         "62ce73e7031ec7b482485d0d2c232d6d39986fa7d0dfb843d3d80cd8ab2554ca", "c0ffee"},
        {"quote and backslash in the user name", R"(realm="r", nonce="n", qop="auth")", "GET", "/", "a\"b\\c", "",
         "d4bdc43fd76307ec1c143c5c6cf22ae4", "c0ffee"},
        {"non-ASCII user name", R"(realm="r", nonce="n", qop="auth")", "GET", "/", "J\u00e4s\u00f8n Doe", "",
         "4c66210bb09c59d7a7256302240149e0", "c0ffee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto challenge = DigestAuthService::parseChallenge(std::string("Digest ") + c.params);
        ASSERT_TRUE(challenge);
        const auto data = DigestAuthService::computeResponseWithCnonce(*challenge, c.method, "p", c.uri, c.username,
                                                                       "c0ffee", c.body);
        EXPECT_EQ(data.response, c.response);
        EXPECT_EQ(data.cnonce, c.cnonceSent);
        const auto header = DigestAuthService::toHeaderValue(data);
        EXPECT_EQ(header.find("cnonce=\"c0ffee\"") != std::string::npos, c.cnonceSent.has_value()) << header;
    }
}

TEST(Digest, HeaderValuesAreQuotedStrings) {
    const auto challenge = DigestAuthService::parseChallenge(R"(Digest realm="a\"b\\c", nonce="n\"1", opaque="o")");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->realm, "a\"b\\c");
    EXPECT_EQ(challenge->nonce, "n\"1");
    const auto quotes = DigestAuthService::computeResponseWithCnonce(*challenge, "GET", "p", "/x", "me\"", "c");
    EXPECT_EQ(DigestAuthService::toHeaderValue(quotes),
              R"(Digest username="me\"", realm="a\"b\\c", nonce="n\"1", uri="/x", response=")" + quotes.response +
                  R"(", algorithm=MD5, opaque="o")");
    const auto utf8 =
        DigestAuthService::computeResponseWithCnonce(*challenge, "GET", "p", "/x", "J\u00e4s\u00f8n Doe", "c");
    EXPECT_EQ(
        DigestAuthService::toHeaderValue(utf8).rfind(R"(Digest username*=UTF-8''J%C3%A4s%C3%B8n%20Doe, realm=)", 0),
        0u);
}

TEST(Digest, QopChoiceAndParsingRules) {
    auto challenge = [](const std::string& params) { return DigestAuthService::parseChallenge("Digest " + params); };
    struct QopCase {
        std::string qop;
        std::optional<std::string> chosen;
    };
    for (const auto& c :
         std::vector<QopCase>{{"auth-int, auth", "auth"}, {"auth-int", "auth-int"}, {"AUTH", std::nullopt}}) {
        const auto ch = challenge(R"(realm="r", nonce="n", qop=")" + c.qop + "\"");
        EXPECT_EQ(DigestAuthService::computeResponseWithCnonce(*ch, "GET", "p", "/", "u", "c").qop, c.chosen) << c.qop;
    }
    EXPECT_EQ(DigestAuthService::normalizeAlgorithm("sha-256-SESS"), "SHA-256-sess");
    EXPECT_EQ(DigestAuthService::normalizeAlgorithm(std::nullopt), "MD5");
    EXPECT_FALSE(DigestAuthService::parseChallenge(R"(Basic realm="r")"));
    EXPECT_FALSE(challenge(R"(realm="r")"));
}

TEST(Ntlm, MessagesAndTheResponseKey) {
    // MS-NLMP's NTLMv2 example: user "User", domain "Domain", password "Password".
    EXPECT_EQ(hexOf(md4(NTLMAuthService::utf16LE("Password"))), "a4f49c406510bdcab6824ee7c30fd852");
    EXPECT_EQ(hexOf(NTLMAuthService::responseKey("Domain", "Password", "User")), "0c868a403bfd7a93a3001ef22ef02e3f");

    EXPECT_EQ(base64Decode(NTLMAuthService::buildNegotiateMessage(std::nullopt))->size(), 32u);
    const Bytes withDomain = *base64Decode(NTLMAuthService::buildNegotiateMessage("corp"));
    EXPECT_EQ(withDomain.size(), 36u);
    EXPECT_EQ(std::string(withDomain.begin() + 32, withDomain.end()), "CORP");
    EXPECT_EQ(withDomain[12], 0x07);
    EXPECT_EQ(withDomain[13], 0x82);

    Bytes type2{'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0};
    type2.resize(24, 0);
    for (int i = 0; i < 8; ++i) type2.push_back(static_cast<std::uint8_t>(i + 1));
    const auto shortChallenge = NTLMAuthService::parseChallenge(base64Encode(type2));
    ASSERT_TRUE(shortChallenge);
    EXPECT_TRUE(shortChallenge->targetInfo.empty());
    EXPECT_FALSE(NTLMAuthService::parseChallenge("not base64!"));
    type2[8] = 3;
    EXPECT_FALSE(NTLMAuthService::parseChallenge(base64Encode(type2)));

    const Bytes clientChallenge(8, 0xaa);
    const Bytes m =
        NTLMAuthService::authenticateMessageBytes(*shortChallenge, "Corp", "pw", "alice", clientChallenge, 0);
    auto le = [&](std::size_t at, int width) {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= std::uint32_t(m[at + i]) << (8 * i);
        return v;
    };
    EXPECT_EQ(le(12, 2), 24u);  // LMv2 response
    EXPECT_EQ(le(16, 4), 64u);
    EXPECT_EQ(le(24, 4), 88u);  // NTLMv2 response follows
    const std::size_t ntLength = le(20, 2);
    EXPECT_EQ(ntLength, 16u + 28u + 4u);  // proof, blob without target info, the appended zeros
    EXPECT_EQ(le(60, 4), 0x00088205u);
    const Bytes domain(m.begin() + le(32, 4), m.begin() + le(32, 4) + le(28, 2));
    EXPECT_EQ(domain, NTLMAuthService::utf16LE("Corp"));
}

TEST(Signers, AwsSignatureV4GetObjectExample) {
    std::tm when{};
    when.tm_year = 113;
    when.tm_mon = 4;
    when.tm_mday = 24;
    const SigningRequest request{
        "GET", "https://examplebucket.s3.amazonaws.com/test.txt", {{"Range", " bytes=0-9 "}}, std::nullopt};
    const auto headers =
        AWSSignatureService::signRequest("AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
                                         "us-east-1", "s3", std::nullopt, request, {timegm(&when), {}});
    EXPECT_EQ(headerValue(headers, "Authorization"),
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
              "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    EXPECT_EQ(headerValue(headers, "X-Amz-Date"), "20130524T000000Z");
    EXPECT_EQ(headerValue(headers, "X-Amz-Content-Sha256"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(headers.size(), 3u);
}

TEST(Signers, AwsSessionTokenPortAndOwnHeaders) {
    const SigningRequest request{
        "GET", "https://h.test:8443/a%20b", {{"host", "evil"}, {"X-AMZ-DATE", "x"}}, std::nullopt};
    const auto headers =
        AWSSignatureService::signRequest("AK", "SK", "eu-west-1", "execute-api", "TOKEN", request, {0, {}});
    EXPECT_EQ(headerValue(headers, "X-Amz-Security-Token"), "TOKEN");
    EXPECT_NE(headerValue(headers, "Authorization")
                  .find("SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-token"),
              std::string::npos);
    EXPECT_TRUE(
        AWSSignatureService::signRequest("AK", "SK", "r", "s", std::nullopt, {"GET", "/relative", {}, {}}).empty());
}

TEST(Signers, OAuth1CoreExampleAndRfc5849Normalisation) {
    const SigningRequest request{
        "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", {}, std::nullopt};
    const auto headers = OAuth1SignatureService::signRequest("dpf43f3p2l4k3l03", "kd94hf93k423kf44", "Photos",
                                                             "HMAC-SHA1", "nnch734d00sl2jdk", "pfkkdhi9sl3r4s00",
                                                             request, {1191242096, "kllo9940pd9333jh"});
    const std::string header = headerValue(headers, "Authorization");
    EXPECT_EQ(header.rfind("OAuth realm=\"Photos\", oauth_consumer_key=\"dpf43f3p2l4k3l03\"", 0), 0u);
    EXPECT_NE(header.find("oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\""), std::string::npos);

    // RFC 5849, 3.4.1.3.2.
    EXPECT_EQ(OAuth1SignatureService::normalizedParameters({{"b5", "=%3D"},
                                                            {"a3", "a"},
                                                            {"c@", ""},
                                                            {"a2", "r b"},
                                                            {"oauth_consumer_key", "9djdj82h48djs9d2"},
                                                            {"oauth_token", "kkk9d7dh3k39sjv7"},
                                                            {"oauth_signature_method", "HMAC-SHA1"},
                                                            {"oauth_timestamp", "137131201"},
                                                            {"oauth_nonce", "7d8f3e4a"},
                                                            {"c2", ""},
                                                            {"a3", "2 q"}}),
              "a2=r%20b&a3=2%20q&a3=a&b5=%3D%253D&c%40=&c2=&oauth_consumer_key=9djdj82h48djs9d2&oauth_nonce=7d8f3e4a&"
              "oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201&oauth_token=kkk9d7dh3k39sjv7");

    const auto plaintext = OAuth1SignatureService::signRequest("ck", "cs", std::nullopt, "PLAINTEXT", "", std::nullopt,
                                                               {"GET", "https://a.test/", {}, {}}, {1, "n"});
    const std::string plainHeader = headerValue(plaintext, "Authorization");
    EXPECT_NE(plainHeader.find("oauth_signature=\"cs%26\""), std::string::npos);
    EXPECT_EQ(plainHeader.find("oauth_token"), std::string::npos);
}

TEST(Signers, HawkSpecificationExamples) {
    const std::string key = "werxhqb98rpaxn39848xrunpaw3489ruxnpa98w4rxn";
    const SigningMoment moment{1353832234, "j4h3g2"};
    const auto get =
        HawkAuthService::signRequest("sha256", "some-app-ext-data", "dh37fgj492je", key,
                                     {"GET", "http://example.com:8000/resource/1?b=1&a=2", {}, {}}, moment);
    EXPECT_EQ(
        headerValue(get, "Authorization"),
        R"(Hawk id="dh37fgj492je", ts="1353832234", nonce="j4h3g2", mac="6R4rV5iE+NPoym+WwjeHzjAGXUtLNIxmo1vpMofpLAE=", ext="some-app-ext-data")");
    const auto post = HawkAuthService::signRequest("sha256", "some-app-ext-data", "dh37fgj492je", key,
                                                   {"POST",
                                                    "http://example.com:8000/resource/1?b=1&a=2",
                                                    {{"Content-Type", "text/plain; charset=utf-8"}},
                                                    "Thank you for flying Hawk"},
                                                   moment);
    const std::string header = headerValue(post, "Authorization");
    EXPECT_NE(header.find(R"(hash="Yi9LfIIFRtBEPt74PVmbTF/xVAwPn7ub15ePICfgnuY=")"), std::string::npos);
    EXPECT_NE(header.find(R"(mac="aSe1DERmZuRl3pI36/9BdZmnErTw3sNzOOAUlfeKjVw=")"), std::string::npos);
    EXPECT_TRUE(HawkAuthService::signRequest("sha256", {}, "id", "", {"GET", "http://a.test/", {}, {}}).empty());
}

}  // namespace
}  // namespace tolvo
