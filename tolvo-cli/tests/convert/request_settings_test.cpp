// A request's own settings through the exchange file (export-tolvo, then convert, as the
// application's Export Collection and Import run them) and through Postman's
// protocolProfileBehavior: the entity stream carries them as a run request does.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "internal/convert/text_util.h"
#include "testing/temp_dir.h"

namespace {

using convert_tests::cli;
using convert_tests::linesOfType;
using convert_tests::streamLines;
using nlohmann::json;

// The request entities of a convert run, by name.
std::map<std::string, json> requestsByName(const std::string& out) {
    // A repeated name would replace the earlier request, so the names in a test must differ.
    std::map<std::string, json> byName;
    for (const auto& r : linesOfType(streamLines(out), "request")) byName[r["name"]] = r["data"];
    return byName;
}

// Looks at the top level of the collection only; items inside folders are not found.
json itemsByName(const json& file) {
    json byName = json::object();
    for (const auto& item : file["collection"]["items"]) byName[item["name"].get<std::string>()] = item;
    return byName;
}

// One row drives the whole round trip: `run` goes into the payload, `file` is expected in the
// exported file and `import` in the entity read back. A null `file` means that neither side has
// settings, and `import` is then not looked at.
struct SettingsRow {
    const char* name;
    json run;     // the settings members of the payload's request, as a run request carries them
    json file;    // the request item's "settings" in the exchange file (null: no "settings")
    json import;  // the entity's "settings" read back (null: none); the same as `run` unless given
};

TEST(RequestSettings, EachSettingGoesIntoTheExchangeFileAndComesBackAsARunCarriesIt) {
    // The file uses snake_case names and whole milliseconds where a run has seconds:
    // connectTimeout 2.5 becomes connect_timeout_ms 2500. Values equal to the defaults (30 second
    // timeouts, redirects followed, certificates verified) are left out, as are an empty bypass
    // list and an empty key path, which come back as [] and "". A zero timeout is no default and
    // stays. In the braces, a list of pairs that start with a string becomes an object and {503}
    // an array; an empty array needs json::array(), since {} gives null.
    const std::vector<SettingsRow> rows = {
        {"defaults", json::object(), nullptr, nullptr},
        // What the application writes for a request without settings of its own.
        {"defaults-written-out",
         {{"timeout", 30}, {"receiveTimeout", 30}, {"followRedirects", true}, {"verifySsl", true}},
         nullptr,
         nullptr},
        // Not a setting, but the request's own too: its folders' and collection's scripts stay out.
        {"skips-parents", {{"skipParentScripts", true}}, nullptr, nullptr},
        {"not-followed", {{"followRedirects", false}}, {{"follow_redirects", false}}, {}},
        {"two-hops", {{"maxRedirects", 2}}, {{"max_redirects", 2}}, {}},
        {"timed",
         {{"timeout", 5}, {"receiveTimeout", 0}, {"connectTimeout", 2.5}},
         {{"timeout_ms", 5000}, {"receive_timeout_ms", 0}, {"connect_timeout_ms", 2500}},
         {}},
        {"unverified-tls13",
         {{"verifySsl", false}, {"tlsVersion", {{"minimum", "tls13"}, {"maximum", "tls13"}}}},
         {{"verify_ssl", false}, {"tls_version", {{"minimum", "tls13"}, {"maximum", "tls13"}}}},
         {}},
        {"retried",
         {{"retry",
           {{"maxRetries", 2},
            {"retryInterval", 250},
            {"backoffStrategy", "linear"},
            {"statusCodes", {503}},
            {"networkErrors", false},
            {"timeoutErrors", true}}}},
         {{"retry",
           {{"max_retries", 2},
            {"retry_interval_ms", 250},
            {"backoff_strategy", "linear"},
            {"status_codes", {503}},
            {"network_errors", false},
            {"timeout_errors", true}}}},
         {}},
        // A password typed in stays out of the file; the reader gives its own.
        {"proxied",
         {{"proxy",
           {{"type", "http"},
            {"host", "127.0.0.1"},
            {"port", 3128},
            {"username", "ann"},
            {"password", "proxy-secret"},
            {"bypassList", {"localhost"}}}}},
         {{"proxy",
           {{"type", "http"},
            {"host", "127.0.0.1"},
            {"port", 3128},
            {"username", "ann"},
            {"bypass_list", {"localhost"}}}}},
         {{"proxy",
           {{"type", "http"},
            {"host", "127.0.0.1"},
            {"port", 3128},
            {"username", "ann"},
            {"password", ""},
            {"bypassList", {"localhost"}}}}}},
        // A reference is no secret: it goes as written.
        {"proxied-by-reference",
         {{"proxy",
           {{"type", "socks5"},
            {"host", "proxy.test"},
            {"port", 1080},
            {"username", "{{proxyUser}}"},
            {"password", "{{proxyPassword}}"},
            {"bypassList", json::array()}}}},
         {{"proxy",
           {{"type", "socks5"},
            {"host", "proxy.test"},
            {"port", 1080},
            {"username", "{{proxyUser}}"},
            {"password", "{{proxyPassword}}"}}}},
         {}},
        {"certified",
         {{"clientCertificate",
           {{"certificatePath", "/keys/c.pem"},
            {"keyPath", "/keys/k.pem"},
            {"passphrase", "cert-secret"},
            {"format", "PEM"}}}},
         {{"client_certificate",
           {{"certificate_path", "/keys/c.pem"}, {"key_path", "/keys/k.pem"}, {"format", "PEM"}}}},
         {{"clientCertificate",
           {{"certificatePath", "/keys/c.pem"}, {"keyPath", "/keys/k.pem"}, {"passphrase", ""}, {"format", "PEM"}}}}},
        {"certified-by-reference",
         {{"clientCertificate",
           {{"certificatePath", "c.p12"}, {"keyPath", ""}, {"passphrase", "{{certPass}}"}, {"format", "P12"}}}},
         {{"client_certificate", {{"certificate_path", "c.p12"}, {"passphrase", "{{certPass}}"}, {"format", "P12"}}}},
         {}},
        {"headed",
         {{"customHeaders",
           {{{"key", "X-Team"}, {"value", "{{team}}"}, {"enabled", true}},
            {{"key", "X-Off"}, {"value", "1"}, {"enabled", false}}}},
          {"overrideDefaultHeaders", true},
          {"cachePolicy", "noCache"},
          {"compression", false},
          {"maxResponseSizeMB", 3}},
         {{"custom_headers",
           {{{"key", "X-Team"}, {"value", "{{team}}"}, {"enabled", true}},
            {{"key", "X-Off"}, {"value", "1"}, {"enabled", false}}}},
          {"override_default_headers", true},
          {"cache_policy", "noCache"},
          {"compression", false},
          {"max_response_size_mb", 3}},
         {}},
    };
    json payload = {
        {"version", "1.0"},
        {"workspace", {{"id", 1}, {"name", "Team"}}},
        {"collections", {{{"id", 10}, {"name", "Settings"}, {"authType", "none"}, {"variables", json::array()}}}},
        {"requests", json::array()}};
    // Each request gets its own id, used as its sort position too, so the siblings have distinct
    // positions in row order.
    std::int64_t id = 100;
    for (const auto& row : rows) {
        json r = {{"id", id},
                  {"name", row.name},
                  {"method", "GET"},
                  {"url", std::string("http://127.0.0.1:9/") + row.name},
                  {"collectionId", 10},
                  {"folderId", nullptr},
                  {"bodyType", "none"},
                  {"authType", "none"},
                  {"sortOrder", static_cast<double>(id)}};
        // Puts the row's settings beside name and url at the top level of the request, where a run
        // request has them, not in a "settings" object.
        r.update(row.run);
        payload["requests"].push_back(std::move(r));
        ++id;
    }

    const auto exported = cli({"export-tolvo", "--mask-secrets"}, payload.dump());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // Searches the whole output, so a typed secret may not turn up in any other member either.
    EXPECT_EQ(exported.out.find("proxy-secret"), std::string::npos);
    EXPECT_EQ(exported.out.find("cert-secret"), std::string::npos);
    const json file = json::parse(exported.out);
    const json items = itemsByName(file);

    tolvo::testkit::TempDir dir;
    const auto converted = cli({"convert", "--from", "tolvo", dir.write("settings.tolvo.json", exported.out).string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const auto imported = requestsByName(converted.out);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(items.contains(row.name));
        const json& item = items[row.name];
        if (row.file.is_null()) {
            EXPECT_FALSE(item.contains("settings")) << item.dump();
        } else {
            // value() gives null when the member is missing, so lost settings fail the comparison
            // and the loop goes on to the next row.
            EXPECT_EQ(item.value("settings", json()), row.file);
        }
        ASSERT_EQ(imported.count(row.name), 1u);
        const json& data = imported.at(row.name);
        if (row.file.is_null()) {
            EXPECT_FALSE(data.contains("settings")) << data.dump();
        } else {
            // empty() is true for the null that {} in a row creates, and then the entity must
            // equal what went in. The masked rows give `import` themselves, because their password
            // or passphrase comes back as "".
            EXPECT_EQ(data.value("settings", json()), row.import.empty() ? row.run : row.import);
        }
        // The two defaults differ on purpose. The file may leave the member out when it is false,
        // so a missing one reads as false. The entity must state it either way: a missing one
        // reads as the opposite of what is expected and fails.
        const bool skips = row.run.value("skipParentScripts", false);
        EXPECT_EQ(item.value("skip_parent_scripts", false), skips);
        EXPECT_EQ(data.value("skipParentScripts", !skips), skips);
    }

    // A backup keeps every secret, those of the settings too: each comes back as typed.
    const auto backup = cli({"export-tolvo", "--mask-secrets=false"}, payload.dump());
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const auto restored = cli({"convert", "--from", "tolvo", dir.write("backup.tolvo.json", backup.out).string()});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const auto back = requestsByName(restored.out);
    // These two rows carry a secret typed in, which the masked export above dropped.
    for (const char* name : {"proxied", "certified"}) {
        // Compares as std::string, since == on two const char* would compare addresses.
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == std::string(name); });
        ASSERT_NE(row, rows.end());
        // Compared with `run`, not `import`: here "proxy-secret" and "cert-secret" must return,
        // where the masked file gave empty strings.
        EXPECT_EQ(back.at(name).value("settings", json()), row->run) << name;
    }
}

TEST(RequestSettings, AFileOfAnyOtherHandReadsWithinBounds) {
    struct Row {
        const char* name;
        json file;
        json import;  // null: no settings
    };
    // A value of the wrong kind is ignored, not converted: verify_ssl 0 does not turn verification
    // off. Numbers out of range go to the nearest bound: -5 ms to 0, 1e12 redirects to 1000, 1e300
    // ms to 86400 seconds, port 99999 to 65535. Unknown TLS versions and cache policies are
    // dropped, while an unknown backoff or proxy type falls back to exponential or http. From the
    // status codes "500", a string, and 42, out of range, are removed. The proxy has no username,
    // so the entity gets neither username nor password.
    const std::vector<Row> rows = {
        {"wrong-kinds",
         {{"follow_redirects", "no"}, {"verify_ssl", 0}, {"max_redirects", "2"}, {"proxy", "x"}, {"retry", true}},
         nullptr},
        {"out-of-bounds",
         {{"timeout_ms", -5}, {"max_redirects", 1e12}, {"receive_timeout_ms", 1e300}},
         {{"timeout", 0}, {"maxRedirects", 1000}, {"receiveTimeout", 86400}}},
        {"unknown-names",
         {{"tls_version", {{"minimum", "tls10"}, {"maximum", "ssl3"}}},
          {"cache_policy", "always"},
          {"retry", {{"backoff_strategy", "random"}, {"status_codes", {200, "500", 42, 503}}, {"max_retries", 1e9}}},
          {"proxy", {{"type", "ftp"}, {"port", 99999}}}},
         {{"retry",
           {{"maxRetries", 100},
            {"retryInterval", 1000},
            {"backoffStrategy", "exponential"},
            {"statusCodes", {200, 503}},
            {"networkErrors", true},
            {"timeoutErrors", true}}},
          {"proxy", {{"type", "http"}, {"host", ""}, {"port", 65535}, {"bypassList", json::array()}}}}},
        {"not-an-object", json::array({1, 2}), nullptr},
    };
    json items = json::array();
    // Each settings value goes in unchanged, even the array, to show that bad settings cost a
    // request its settings and not its place in the import.
    for (const auto& row : rows)
        items.push_back({{"type", "request"},
                         {"name", row.name},
                         {"method", "GET"},
                         {"url", {{"raw", "http://127.0.0.1:9/a"}}},
                         {"settings", row.file}});
    const json file = {{"tolvo", "1.1.0"}, {"collection", {{"name", "Hand"}, {"items", items}}}};
    tolvo::testkit::TempDir dir;
    const auto converted = cli({"convert", "--from", "tolvo", dir.write("hand.tolvo.json", file.dump()).string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const auto imported = requestsByName(converted.out);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(imported.count(row.name), 1u);
        // A null `import` equals the default given here, so those rows pass when the entity has no
        // settings at all.
        EXPECT_EQ(imported.at(row.name).value("settings", json()), row.import);
    }
}

TEST(RequestSettings, PostmansProtocolProfileBehaviorBecomesTheRequestsSettings) {
    // Without a behavior the member is left out altogether, so such a request shows purely what it
    // inherits.
    const auto request = [](const char* name, json behavior = nullptr) {
        json r = {{"name", name}, {"request", {{"method", "GET"}, {"url", std::string("http://127.0.0.1:9/") + name}}}};
        if (!behavior.is_null()) r["protocolProfileBehavior"] = std::move(behavior);
        return r;
    };
    // The collection turns strictSSL off for everything below it. Most requests turn it on again,
    // which is the default and so leaves no trace, and what remains in their settings comes from
    // their other members. The folder adds followRedirects false on top: "inherits" takes both
    // values, while "follows-three" overrides the folder's and keeps the collection's.
    const json collection = {
        {"info",
         {{"name", "Behaving"}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"protocolProfileBehavior", {{"strictSSL", false}}},
        {"item",
         {request("root"),
          request("strict", {{"strictSSL", true}, {"disableCookies", true}, {"disableUrlEncoding", true}}),
          request("no-tls12", {{"strictSSL", true}, {"tlsDisabledProtocols", {"TLSv1", "TLSv1_1", "TLSv1_2"}}}),
          request("no-tls13", {{"strictSSL", true}, {"tlsDisabledProtocols", {"TLSv1_3"}}}),
          request("no-tls-at-all", {{"strictSSL", true}, {"tlsDisabledProtocols", {"TLSv1_2", "TLSv1_3"}}}),
          request("zero-hops", {{"strictSSL", true}, {"maxRedirects", 0}}),
          {{"name", "Unfollowed"},
           {"protocolProfileBehavior", {{"followRedirects", false}}},
           {"item",
            {request("inherits"), request("follows-three", {{"followRedirects", true}, {"maxRedirects", 3}})}}}}}};
    tolvo::testkit::TempDir dir;
    // No --from here: the command has to recognise the Postman format by itself.
    const auto converted = cli({"convert", dir.write("behaving.postman_collection.json", collection.dump()).string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const auto imported = requestsByName(converted.out);
    // Null means no settings. A list of disabled protocols becomes a range: without TLS 1.2 and
    // below only tls13 is left, and without 1.3 only tls12, since the range does not reach down to
    // 1.0 or 1.1 although they were not disabled. Zero redirects is expressed as not following
    // them, not as maxRedirects 0. In "follows-three" followRedirects true is the default again
    // and drops out, leaving the limit of 3.
    const std::map<std::string, json> expected = {
        {"root", {{"verifySsl", false}}},
        {"strict", nullptr},  // cookies and URL encoding have no request setting
        {"no-tls12", {{"tlsVersion", {{"minimum", "tls13"}, {"maximum", "tls13"}}}}},
        {"no-tls13", {{"tlsVersion", {{"minimum", "tls12"}, {"maximum", "tls12"}}}}},
        {"no-tls-at-all", nullptr},  // no range is left: the request keeps the default
        {"zero-hops", {{"followRedirects", false}}},
        {"inherits", {{"followRedirects", false}, {"verifySsl", false}}},
        {"follows-three", {{"maxRedirects", 3}, {"verifySsl", false}}},
    };
    for (const auto& [name, settings] : expected) {
        SCOPED_TRACE(name);
        // Checked first because at() throws on a missing name, which would end the test without
        // the other rows.
        ASSERT_EQ(imported.count(name), 1u);
        EXPECT_EQ(imported.at(name).value("settings", json()), settings);
    }
}

}  // namespace
