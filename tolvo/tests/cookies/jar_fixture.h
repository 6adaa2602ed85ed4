#pragma once

#include "memory_cookie_table.h"
#include "network/http_chain.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/cookies/workspace_cookie_table.h"
#include "tests/data/workspace_fixture.h"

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

}  // namespace tolvo::testkit
