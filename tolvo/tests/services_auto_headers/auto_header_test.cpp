#include <gtest/gtest.h>

#include <atomic>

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

TEST(AutoHeaders, GeneralSystemAndContentHeaders) {
    using V = std::vector<std::string>;
    const auto get = AutoHeaderService::generateAutoHeaders(request("GET", "https://api.test:8443/x"), std::nullopt,
                                                            nullptr, {}, std::nullopt);
    EXPECT_EQ(names(get),
              (V{"Cache-Control", "Lumo-Request-ID", "User-Agent", "Accept", "Accept-Encoding", "Connection", "Host"}));
    EXPECT_EQ(get.back().value, "api.test");
    EXPECT_EQ(get[0].autoType, "AutoHeaderType.cacheControl");

    const auto post =
        AutoHeaderService::generateAutoHeaders(request("POST", "not a url"), std::nullopt, nullptr, {}, std::nullopt);
    EXPECT_EQ(names(post), (V{"Lumo-Request-ID", "User-Agent", "Accept", "Accept-Encoding", "Connection"}));
    EXPECT_TRUE(names(AutoHeaderService::generateAutoHeaders(request("POST", "http://a.test/?q"), std::nullopt, nullptr,
                                                             {}, std::nullopt))[0] == "Cache-Control");

    auto put = request("PUT", "http://a.test/");
    put.body.type = BodyType::raw;
    put.body.rawContent = "héllo";
    const auto putHeaders = AutoHeaderService::generateAutoHeaders(put, std::nullopt, nullptr, {}, std::nullopt);
    EXPECT_EQ(putHeaders[0].key, "Lumo-Request-ID");  // PUT never gets Cache-Control
    EXPECT_EQ(putHeaders[putHeaders.size() - 2].value, "application/json");
    EXPECT_EQ(putHeaders.back().value, "6");

    Header manual;
    manual.key = "content-TYPE";
    manual.value = "text/plain";
    manual.active = false;
    EXPECT_EQ(names(AutoHeaderService::generateAutoHeaders(put, std::nullopt, nullptr, {manual}, std::nullopt)).back(),
              "Content-Length");
}

TEST(AutoHeaders, AuthPreviewCookieAndCustomDefaults) {
    auto r = request("GET", "http://a.test/");
    r.auth.type = AuthType::basic;
    EXPECT_NE(AutoHeaderService::generateAutoHeaders(r, std::nullopt, nullptr, {}, std::nullopt)[0].key,
              "Authorization");
    r.auth.type = AuthType::digest;
    r.auth.digestUsername = "u";
    EXPECT_EQ(AutoHeaderService::generateAutoHeaders(r, std::nullopt, nullptr, {}, std::nullopt)[0].value,
              "Digest (pending challenge)");
    r.auth.type = AuthType::apiKey;
    r.auth.apiKey = "k";
    r.auth.apiIn = "query";
    EXPECT_NE(AutoHeaderService::generateAutoHeaders(r, std::nullopt, nullptr, {}, std::nullopt)[0].key, "k");

    OneCookieJar jar;
    AutoHeaderConfig config;
    config.customDefaults = {{"X-Team", "core"}};
    const auto withJar = AutoHeaderService::generateAutoHeaders(r, config, &jar.repository, {}, 4);
    EXPECT_EQ(withJar[withJar.size() - 2].key, "Cookie");
    EXPECT_EQ(withJar[withJar.size() - 2].value, "a=1");
    EXPECT_EQ(withJar.back().autoType, "custom");
    EXPECT_EQ(names(AutoHeaderService::generateAutoHeaders(r, config, &jar.repository, {}, std::nullopt)).back(),
              "X-Team");
}

TEST(AutoHeaders, MergeAndFreshValues) {
    Header accept;
    accept.key = "accept";
    accept.value = "text/html";
    accept.active = false;
    const auto generated = AutoHeaderService::generateAutoHeaders(request("GET", "http://a.test/"), std::nullopt,
                                                                  nullptr, {}, std::nullopt);
    EXPECT_EQ(AutoHeaderService::mergeHeaders({accept}, generated).size(), generated.size() + 1);
    accept.active = true;
    EXPECT_EQ(AutoHeaderService::mergeHeaders({accept}, generated).size(), generated.size());

    Body form;
    form.type = BodyType::formData;
    EXPECT_NE(AutoHeaderService::determineContentType(form), AutoHeaderService::determineContentType(form));
    const auto again = AutoHeaderService::generateAutoHeaders(request("GET", "http://a.test/"), std::nullopt, nullptr,
                                                              {}, std::nullopt);
    EXPECT_NE(generated[1].value, again[1].value);  // a new request id each time
}

}  // namespace
}  // namespace tolvo
