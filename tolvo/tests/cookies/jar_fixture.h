#pragma once

#include "memory_cookie_table.h"
#include "network/http_chain.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/cookies/workspace_cookie_table.h"
#include "tests/data/workspace_fixture.h"

#include <httplib.h>

#include <atomic>

namespace tolvo::testkit {

// A cookie repository with ids counting from 1 and the published changes kept, over an in-memory
// table or (onDisk) the cookies table of a real encrypted workspace database holding the
// workspaces 1 to 9.
struct Jar {
    explicit Jar(bool onDisk = false) {
        if (onDisk) {
            files = std::make_unique<tolvo::testing::WorkspaceFixture>();
            database = files->open();
            for (std::int64_t id = 1; id <= 9; ++id) tolvo::testing::addWorkspace(*database, id);
            table = std::make_shared<WorkspaceCookieTable>(database);
        } else {
            memory = std::make_shared<MemoryCookieTable>();
            table = memory;
        }
        repository =
            std::make_shared<CookieRepository>([t = table] { return t; }, [n = nextId] { return n->fetch_add(1); },
                                               [this](const CookieChange& c) { changes.push_back(c); });
    }
    Jar(const Jar&) = delete;
    Jar& operator=(const Jar&) = delete;

    std::vector<HttpCookieModel> rows() const { return table->selectAll(); }

    std::unique_ptr<tolvo::testing::WorkspaceFixture> files;
    std::shared_ptr<WorkspaceDatabase> database;
    std::shared_ptr<MemoryCookieTable> memory;  // set for in-memory jars
    std::shared_ptr<ICookieTable> table;
    std::vector<CookieChange> changes;
    std::shared_ptr<std::atomic<std::int64_t>> nextId = std::make_shared<std::atomic<std::int64_t>>(1);
    std::shared_ptr<CookieRepository> repository;
};

// Whole seconds, as the database keeps them.
inline CookieTime wholeSecondsNow() {
    return cookieTimeFromSeconds(cookieTimeToSeconds(cookieNow()));
}

inline HttpCookieModel cookie(std::string name, std::string value, std::string domain, std::string path = "/") {
    HttpCookieModel c;
    c.name = std::move(name);
    c.value = std::move(value);
    c.domain = std::move(domain);
    c.path = std::move(path);
    c.workspaceId = 1;
    c.createdAt = c.updatedAt = wholeSecondsNow();
    c.source = "captured";
    return c;
}

// Sends requests over plain HTTP with cpp-httplib; follows redirects only when the request says so.
class HttplibTransport : public HttpTransport {
public:
    HttpResult perform(const HttpRequest& request) override {
        const auto schemeEnd = request.url.find("://");
        const auto pathStart = request.url.find('/', schemeEnd + 3);
        const std::string origin = request.url.substr(0, pathStart);
        const std::string target = pathStart == std::string::npos ? "/" : request.url.substr(pathStart);
        httplib::Client client(origin);
        client.set_follow_location(request.followRedirects);
        client.set_url_encode(false);
        httplib::Request req;
        req.method = request.method;
        req.path = target;
        for (const auto& [k, v] : request.headers.entries()) req.headers.emplace(k, v);
        if (request.body) req.body = *request.body;
        auto res = client.send(req);
        if (!res)
            return std::unexpected(HttpError{HttpError::Kind::transport, httplib::to_string(res.error()), request, {}});
        HttpResponse out;
        out.statusCode = res->status;
        for (const auto& [k, v] : res->headers) out.headers.add(k, v);
        out.body = res->body;
        return out;
    }
};

}  // namespace tolvo::testkit
