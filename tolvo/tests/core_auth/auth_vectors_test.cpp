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
    for (const auto& [text, digest] : cases) EXPECT_EQ(hexOf(md4(auth_crypto::toBytes(text))), digest) << text;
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

TEST(Digest, QopAlgorithmAndParsingRules) {
    auto challenge = [](const std::string& params) { return DigestAuthService::parseChallenge("Digest " + params); };
    const auto noQop = challenge(R"(realm="r", nonce="n")");
    ASSERT_TRUE(noQop);
    const auto plain = DigestAuthService::computeResponseWithCnonce(*noQop, "GET", "p", "/", "u", "c");
    EXPECT_FALSE(plain.qop);
    EXPECT_EQ(plain.response,
              DigestAuthService::hash(
                  DigestAuthService::hash("u:r:p", "MD5") + ":n:" + DigestAuthService::hash("GET:/", "MD5"), "MD5"));
    EXPECT_EQ(DigestAuthService::toHeaderValue(plain).find("cnonce"), std::string::npos);

    struct QopCase {
        std::string qop;
        std::optional<std::string> chosen;
    };
    for (const auto& c :
         std::vector<QopCase>{{"auth-int, auth", "auth"}, {"auth-int", "auth-int"}, {"AUTH", std::nullopt}}) {
        const auto ch = challenge(R"(realm="r", nonce="n", qop=")" + c.qop + "\"");
        EXPECT_EQ(DigestAuthService::computeResponseWithCnonce(*ch, "GET", "p", "/", "u", "c").qop, c.chosen) << c.qop;
    }
    const auto sess = challenge(R"(realm="r", nonce="n", algorithm=sha-256-SESS)");
    const auto sessData = DigestAuthService::computeResponseWithCnonce(*sess, "GET", "p", "/", "u", "c");
    EXPECT_EQ(sessData.algorithm, "SHA-256-sess");
    const std::string ha1 = DigestAuthService::hash(DigestAuthService::hash("u:r:p", "SHA-256") + ":n:c", "SHA-256");
    EXPECT_EQ(sessData.response,
              DigestAuthService::hash(ha1 + ":n:" + DigestAuthService::hash("GET:/", "SHA-256"), "SHA-256"));

    EXPECT_FALSE(DigestAuthService::parseChallenge(R"(Basic realm="r")"));
    EXPECT_FALSE(challenge(R"(realm="r")"));
    EXPECT_EQ(challenge(R"(realm="a\"b", nonce="n")")->realm, "a\\");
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
