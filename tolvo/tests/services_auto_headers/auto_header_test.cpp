#include <gtest/gtest.h>

#include <atomic>

#include "common/text/ascii_case.h"
#include "network/request_building.h"
#include "repository/cookies/cookie_repository.h"
#include "services/auto_headers/auto_header_service.h"
#include "tests/cookies/memory_cookie_table.h"

namespace tolvo {
namespace {

// A jar holding the cookie a=1 for a.test in workspace 4.
struct OneCookieJar {
    std::shared_ptr<testkit::MemoryCookieTable> table = std::make_shared<testkit::MemoryCookieTable>();
    std::shared_ptr<std::atomic<std::int64_t>> ids = std::make_shared<std::atomic<std::int64_t>>(1);
    CookieRepository repository{[t = table] { return t; }, [n = ids] { return n->fetch_add(1); },
                                [](const CookieChange&) {}};

    OneCookieJar() {
        HttpCookieModel c;
        c.name = "a";
        c.value = "1";
        c.domain = "a.test";
        c.path = "/";
        c.workspaceId = 4;
        c.enabled = true;
        c.source = "captured";
        c.createdAt = c.updatedAt = cookieNow();
        repository.saveCookie(c);
    }
};

std::vector<std::string> names(const std::vector<Header>& headers) {
    std::vector<std::string> out;
    for (const auto& h : headers) out.push_back(h.key);
    return out;
}

RequestData request(std::string method, std::string url) {
    RequestData r;
    r.method = std::move(method);
    r.url = std::move(url);
    return r;
}

std::string valueOf(const std::vector<Header>& headers, const std::string& name) {
    for (const auto& h : headers)
        if (h.key == name) return h.value;
    return "<none>";
}

std::vector<Header> preview(const RequestData& r, const RequestSettingsModel& settings = {},
                            const std::vector<Header>& rows = {}) {
    return AutoHeaderService::generateAutoHeaders(r, settings, nullptr, rows, std::nullopt);
}

TEST(AutoHeaders, ListOnlyWhatTheTransportWrites) {
    using V = std::vector<std::string>;
    const std::string offered = offeredContentEncodings();
    ASSERT_FALSE(offered.empty());
    const auto get = preview(request("GET", "https://bob:pw@api.test:8443/x?q=1"));
    EXPECT_EQ(names(get), (V{"Accept-Encoding", "Host"}));
    EXPECT_EQ(get[0].value, offered);
    EXPECT_EQ(get[1].value, "api.test:8443");
    EXPECT_EQ(valueOf(preview(request("GET", "http://a.test:80/")), "Host"), "a.test");
    EXPECT_EQ(valueOf(preview(request("GET", "http://[::1]:81/")), "Host"), "[::1]:81");
    EXPECT_EQ(names(preview(request("POST", "not a url"))), (V{"Accept-Encoding"}));

    RequestSettingsModel settings;
    settings.performanceConfiguration.compressionEnabled = false;
    settings.performanceConfiguration.cachePolicy = CachePolicy::noCache;
    settings.headerConfiguration.customHeaders = {{.key = "X-Team", .value = "core", .enabled = true},
                                                  {.key = "X-Off", .value = "1", .enabled = false}};
    const auto set = preview(request("GET", "http://a.test/"), settings);
    EXPECT_EQ(names(set), (V{"Cache-Control", "Pragma", "Host", "X-Team"}));
    EXPECT_EQ(set[0].value, "no-cache, no-store, must-revalidate");
    EXPECT_EQ(set.back().autoType, "custom");
}

TEST(AutoHeaders, BodyHeadersAreTheBuiltBodys) {
    auto put = request("PUT", "http://a.test/");
    put.body.type = BodyType::raw;
    put.body.rawContent = "héllo";
    EXPECT_EQ(valueOf(preview(put), "Content-Type"), "application/json");
    EXPECT_EQ(valueOf(preview(put), "Content-Length"), "6");
    put.body.rawContent.clear();
    EXPECT_EQ(valueOf(preview(put), "Content-Length"), "0");
    put.method = "HEAD";
    EXPECT_EQ(valueOf(preview(put), "Content-Length"), "<none>");

    Header manual;
    manual.key = "content-TYPE";
    manual.value = "text/plain";
    manual.active = false;
    put.method = "POST";
    EXPECT_EQ(valueOf(preview(put, {}, {manual}), "Content-Type"), "application/json");
    manual.active = true;
    EXPECT_EQ(valueOf(preview(put, {}, {manual}), "Content-Type"), "<none>");

    auto form = request("POST", "http://a.test/");
    form.body.type = BodyType::formData;
    form.body.formData = {BodyFormData{.key = "a", .value = "1", .active = true},
                          BodyFormData{.key = "empty", .value = "", .active = true}};
    const auto formHeaders = preview(form, {}, {manual});  // a Content-Type row does not decide form data's
    EXPECT_EQ(valueOf(formHeaders, "Content-Type"), AutoHeaderService::kFormDataContentType);
    const auto built = buildBody(form.body, std::nullopt);
    ASSERT_TRUE(built && built->data);
    EXPECT_EQ(valueOf(formHeaders, "Content-Length"), std::to_string(built->data->size()));
}

TEST(AutoHeaders, AuthPreviewAndCookies) {
    auto r = request("GET", "http://a.test/");
    r.auth.type = AuthType::basic;
    EXPECT_NE(preview(r)[0].key, "Authorization");
    r.auth.type = AuthType::digest;
    r.auth.digestUsername = "u";
    EXPECT_EQ(preview(r)[0].value, "Digest (pending challenge)");
    r.auth.type = AuthType::apiKey;
    r.auth.apiKey = "k";
    r.auth.apiIn = "query";
    EXPECT_NE(preview(r)[0].key, "k");

    OneCookieJar jar;
    const auto withJar = AutoHeaderService::generateAutoHeaders(r, {}, &jar.repository, {}, 4);
    EXPECT_EQ(withJar.back().key, "Cookie");
    EXPECT_EQ(withJar.back().value, "a=1");
    EXPECT_EQ(names(AutoHeaderService::generateAutoHeaders(r, {}, &jar.repository, {}, std::nullopt)).back(), "Host");
}

// The request's own row goes in place of what the transport or the cache setting would write; the
// authentication and the settings' custom headers go in place of the row, so they stay listed.
TEST(AutoHeaders, AnActiveRowOfTheRequestTakesThePlaceOfTheTransportsHeader) {
    auto r = request("POST", "http://a.test:81/");
    r.body.type = BodyType::raw;
    r.body.rawContent = "{}";
    r.auth.type = AuthType::bearer;
    r.auth.token = "t";
    RequestSettingsModel settings;
    settings.performanceConfiguration.cachePolicy = CachePolicy::noCache;
    settings.headerConfiguration.customHeaders = {{.key = "X-Team", .value = "core", .enabled = true}};
    const std::vector<std::string> listed = names(preview(r, settings));
    for (const std::string name : {"Authorization", "Cache-Control", "Pragma", "Accept-Encoding", "Host",
                                   "Content-Type", "Content-Length", "X-Team"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(std::ranges::find(listed, name), listed.end());
        Header row;
        row.key = common::asciiLower(name);
        row.value = "mine";
        const bool staysListed = name == "Authorization" || name == "X-Team";
        const auto hidden = [&](const Header& h) {
            const auto shown = names(preview(r, settings, {h}));
            return std::ranges::find(shown, name) == shown.end();
        };
        EXPECT_EQ(hidden(row), !staysListed);
        row.value.clear();  // a row without a value is not sent
        EXPECT_FALSE(hidden(row));
        row.value = "mine";
        row.active = false;
        EXPECT_FALSE(hidden(row));
    }
}

TEST(AutoHeaders, ARowOfTheSameNameHidesTheAutomaticOne) {
    Header encoding;
    encoding.key = "accept-encoding";
    encoding.value = "identity";
    encoding.active = false;
    const auto generated = preview(request("GET", "http://a.test/"));
    EXPECT_EQ(AutoHeaderService::mergeHeaders({encoding}, generated).size(), generated.size() + 1);
    encoding.active = true;
    EXPECT_EQ(AutoHeaderService::mergeHeaders({encoding}, generated).size(), generated.size());
}

}  // namespace
}  // namespace tolvo
