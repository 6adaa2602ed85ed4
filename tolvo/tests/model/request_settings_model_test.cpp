/*
 * Pins the JSON contract of RequestSettingsModel: which value a missing key takes, the exact text
 * that is written, which odd inputs are tolerated and which throw RecordReadError. Short texts go
 * through read(), and the outcome is checked field by field or against a whole record with
 * operator==. An empty object must read as a default-constructed record, so a changed default also
 * has to be changed in the expected map text and in the field checks. The cases share no state and
 * can run in any order.
 */
#include "model/request_settings_model.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

RequestSettingsModel read(const char* json) {
    return RequestSettingsModel::fromJson(json);
}

TEST(RequestSettingsModelTest, EmptyObjectIsTheDefaultRecord) {
    // Equality with a default-constructed record would still hold if a default changed in the
    // struct itself, so the checks below it pin the actual numbers and enum values.
    RequestSettingsModel settings = read("{}");
    EXPECT_EQ(settings, RequestSettingsModel{});
    EXPECT_EQ(settings.httpConfiguration.connectionTimeout, 30);
    EXPECT_EQ(settings.httpConfiguration.maxRedirects, 10);
    EXPECT_TRUE(settings.securityConfiguration.sslVerification);
    EXPECT_EQ(settings.securityConfiguration.tlsVersion.minimum, TLSVersion::tls12);
    // The extra parentheses keep the commas of the braced list from being taken as separators
    // between macro arguments.
    EXPECT_EQ(settings.retryConfiguration.retryConditions.statusCodes, (std::vector<std::int64_t>{500, 502, 503, 504}));
    EXPECT_EQ(settings.retryConfiguration.backoffStrategy, BackoffStrategy::exponential);
    EXPECT_EQ(settings.performanceConfiguration.cachePolicy, CachePolicy::defaultPolicy);
    EXPECT_FALSE(settings.sectionModes.hasOverrides());
}

TEST(RequestSettingsModelTest, DefaultMapHasAllKeysInOrder) {
    // The adjacent raw literals join into one string, so key order, spacing and the nulls for
    // absent ids and times all count. The two retryInterval keys are separate settings with
    // different defaults: 1 under httpConfiguration and 1000 under retryConfiguration.
    EXPECT_EQ(RequestSettingsModel{}.toJson(),
              R"({"id":null,"requestId":null,"collectionId":null,"inheritanceMode":"system",)"
              R"("sectionModes":{"httpMode":"system","securityMode":"system","proxyMode":"system",)"
              R"("headersMode":"system","retryMode":"system","performanceMode":"system"},)"
              R"("httpConfiguration":{"connectionTimeout":30,"requestTimeout":30,"totalTimeout":30,"maxRetries":0,)"
              R"("retryInterval":1,"followRedirects":true,"maxRedirects":10},)"
              R"("securityConfiguration":{"sslVerification":true,"clientCertificate":{"enabled":false,)"
              R"("certificatePath":"","keyPath":"","passphrase":"","format":"PEM"},)"
              R"("tlsVersion":{"minimum":"tls12","maximum":"tls13"},"maxResponseSizeMB":0},)"
              R"("proxyConfiguration":{"enabled":false,"type":"http","host":"","port":0,)"
              R"("authentication":{"enabled":false,"username":"","password":""},"bypassList":[]},)"
              R"("headerConfiguration":{"customHeaders":[],"overrideDefaultHeaders":false},)"
              R"("retryConfiguration":{"enabled":false,"maxRetries":3,"retryInterval":1000,)"
              R"("backoffStrategy":"exponential","retryConditions":{"statusCodes":[500,502,503,504],)"
              R"("networkErrors":true,"timeoutErrors":true}},)"
              R"("performanceConfiguration":{"priority":"normal","cachePolicy":"defaultPolicy",)"
              R"("compressionEnabled":true,"keepAlive":true},"createdAt":null,"updatedAt":null})");
}

TEST(RequestSettingsModelTest, FilledRecordRoundTrips) {
    RequestSettingsModel settings;
    // The values set here differ from the defaults, so a field that is dropped while writing or
    // reading comes back as its default and breaks the equality below.
    settings.id = 11;
    settings.requestId = 12;
    settings.inheritanceMode = InheritanceMode::override;
    settings.sectionModes.proxyMode = InheritanceMode::collection;
    settings.proxyConfiguration = {true, ProxyType::socks5, "proxy", 1080, {true, "u", "p"}, {"localhost", "*.corp"}};
    settings.headerConfiguration.customHeaders = {{"X-A", "1", false}};
    settings.retryConfiguration.retryConditions.statusCodes = {429};
    // The time ends in 123 milliseconds; a round trip that kept whole seconds would return
    // 1741168800000 and fail.
    settings.createdAt = fromEpochMilliseconds(1741168800123);
    RequestSettingsModel back = RequestSettingsModel::fromJson(settings.toJson());
    EXPECT_EQ(back, settings);
    EXPECT_EQ(back.toMap()["createdAt"], 1741168800123);
}

TEST(RequestSettingsModelTest, LenientEnumsAndPartialSections) {
    // Enum names are matched with their case, so "Override" counts as unknown. Unknown names, and
    // even a number, fall back to the default instead of throwing, unlike the other wrong kinds in
    // WrongKindsFail.
    EXPECT_EQ(read(R"({"inheritanceMode":"Override"})").inheritanceMode, InheritanceMode::system);
    EXPECT_EQ(read(R"({"inheritanceMode":2})").inheritanceMode, InheritanceMode::system);
    EXPECT_EQ(read(R"({"proxyConfiguration":{"type":"socks4"}})").proxyConfiguration.type, ProxyType::http);
    // A section may be given in part at any depth shown here: only minimum is in the text, and
    // maximum keeps its default of tls13.
    RequestSettingsModel tls = read(R"({"securityConfiguration":{"tlsVersion":{"minimum":"tls13"}}})");
    EXPECT_EQ(tls.securityConfiguration.tlsVersion.minimum, TLSVersion::tls13);
    EXPECT_EQ(tls.securityConfiguration.tlsVersion.maximum, TLSVersion::tls13);
    RequestSettingsModel http = read(R"({"httpConfiguration":{"connectionTimeout":45}})");
    HttpConfiguration expected;
    expected.connectionTimeout = 45;
    EXPECT_EQ(http.httpConfiguration, expected);
    // A header without "enabled" is switched on, while one without "value" is refused in
    // WrongKindsFail.
    EXPECT_TRUE(read(R"({"headerConfiguration":{"customHeaders":[{"key":"k","value":"v"}]}})")
                    .headerConfiguration.customHeaders.at(0)
                    .enabled);
    // One section that differs from system is enough for hasOverrides().
    EXPECT_TRUE(read(R"({"sectionModes":{"performanceMode":"override"}})").sectionModes.hasOverrides());
}

TEST(RequestSettingsModelTest, WrongKindsFail) {
    // Values are not converted between kinds. 3e1 equals 30 but is written as a floating-point
    // number, so it is refused just like 30.5, and 1 does not pass for true. List elements are
    // checked too, not only the list itself.
    const char* cases[] = {
        "[]",
        R"({"httpConfiguration":{"connectionTimeout":"30"}})",
        R"({"httpConfiguration":{"connectionTimeout":30.5}})",
        R"({"httpConfiguration":{"connectionTimeout":3e1}})",
        R"({"httpConfiguration":[]})",
        R"({"securityConfiguration":{"sslVerification":1}})",
        R"({"headerConfiguration":{"customHeaders":{}}})",
        R"({"headerConfiguration":{"customHeaders":[1]}})",
        R"({"headerConfiguration":{"customHeaders":[{"key":"k"}]}})",
        R"({"proxyConfiguration":{"bypassList":"localhost"}})",
        R"({"proxyConfiguration":{"bypassList":[1]}})",
        R"({"retryConfiguration":{"retryConditions":{"statusCodes":["500"]}}})",
        R"({"id":"1"})",
        R"({"createdAt":1.5})",
    };
    // Streaming the text names the failing case, and EXPECT_THROW lets the loop go on to the
    // remaining ones.
    for (const char* json : cases) EXPECT_THROW(read(json), RecordReadError) << json;
}

TEST(RequestSettingsModelTest, CopyWithKeepsIdsAndTimes) {
    RequestSettingsModel settings = read(R"({"id":1,"requestId":2,"createdAt":5})");
    // Designated initializers must follow the declaration order of the fields, so collectionId has
    // to stay before inheritanceMode.
    RequestSettingsModel copy = settings.copyWith({.collectionId = 3, .inheritanceMode = InheritanceMode::collection});
    EXPECT_EQ(copy.id, 1);
    EXPECT_EQ(copy.requestId, 2);
    EXPECT_EQ(copy.collectionId, 3);
    EXPECT_EQ(copy.createdAt, settings.createdAt);
    // An empty optional in the patch means "not given", so copyWith cannot clear an id: requestId
    // stays 2.
    EXPECT_EQ(settings.copyWith({.requestId = std::nullopt}).requestId, 2);
    // The text holds the ids and the modes only; createdAt is set in this record but does not
    // appear.
    EXPECT_EQ(copy.toString(),
              "RequestSettingsModel(id: 1, requestId: 2, collectionId: 3, inheritanceMode: InheritanceMode.collection, "
              "sectionModes: SectionInheritanceModes(http: system, security: system, proxy: system, headers: system, "
              "retry: system, performance: system))");
}

}  // namespace
}  // namespace tolvo
