/*
 * Checks that an encrypted monitoring payload becomes a config, that the result is cached, and
 * that damaged input gives nothing. The helper seals JSON under a key made from a fixed hash, and
 * the fixture's service obtains the same hash through a callback that counts its calls. That count
 * shows whether a second request was served from the cache.
 */
#include "core/security/monitoring_credential_service.h"

#include <gtest/gtest.h>

#include "core/security/aes_gcm.h"

namespace tolvo {
namespace {

const std::string kSecretHash = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Lays the payload out as nonce, cipher text and tag in one base64 string. Passing another hash
// seals it under a key the service does not have.
std::string encrypt(const std::string& json, const std::string& hash = kSecretHash) {
    const Bytes key = *hexToBytes(hash);
    const Bytes nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes payload = nonce;
    auto sealed = AesGcm::encrypt(key, nonce, Bytes(json.begin(), json.end()));
    payload.insert(payload.end(), sealed->begin(), sealed->end());
    return base64Encode(payload);
}

class MonitoringCredentialServiceTest : public ::testing::Test {
protected:
    // hashCalls is declared after the service and set to 0 once the service exists, so the
    // callback must not run during the service's construction.
    MonitoringCredentialService service{[this] {
        ++hashCalls;
        return makeReadyFuture(Result<std::string>(kSecretHash));
    }};
    int hashCalls = 0;

    std::optional<MonitoringConfig> process(const std::string& data) {
        return service.processMonitoringData(data).wait();
    }
};

TEST_F(MonitoringCredentialServiceTest, DecryptsOnceAndServesTheCacheForTheSameInput) {
    const auto data =
        encrypt(R"({"loki_url":"https://logs.example/loki/api/v1/push","loki_username":"u","loki_password":"p"})");
    auto config = process(data);
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->isValid());
    EXPECT_EQ(config->toString(), "MonitoringConfig(lokiUrl: https://logs.example/loki/api/v1/push, lokiUsername: u)");
    EXPECT_EQ(process(data), config);
    EXPECT_EQ(hashCalls, 1);
    // Empty input returns the cached config, and nothing once clear() has dropped it.
    EXPECT_EQ(process(""), config);
    service.clear();
    EXPECT_EQ(process(""), std::nullopt);
}

TEST_F(MonitoringCredentialServiceTest, BadPayloadsYieldNothing) {
    auto tampered = *base64Decode(encrypt(R"({"loki_url":"x","loki_username":"u","loki_password":"p"})"));
    // Flips one bit in the last byte, which belongs to the tag, so authentication fails although
    // the cipher text is intact.
    tampered.back() ^= 1;
    const std::vector<std::string> bad = {
        base64Encode(Bytes(28, 7)),  // nonce and tag without cipher text
        base64Encode(tampered),
        "not base64 !!",
        encrypt("[1, 2]"),
        encrypt(R"({"loki_url": 5})"),
        encrypt(R"({"loki_url":"x"})", std::string(64, 'f')),  // another key
    };
    for (const auto& data : bad) EXPECT_EQ(process(data), std::nullopt) << data;
}

TEST_F(MonitoringCredentialServiceTest, MissingFieldsGiveAnInvalidConfig) {
    // A null field is read as an empty string and still yields a config, unlike the number for
    // loki_url above, which yields none.
    auto config = process(encrypt(R"({"loki_url":"x","loki_username":"u","loki_password":null})"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->lokiPassword, "");
    EXPECT_FALSE(config->isValid());
}

}  // namespace
}  // namespace tolvo
