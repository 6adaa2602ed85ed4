// Repository rules, over the in-memory table and over the cookies table of a real encrypted
// workspace database.
#include "jar_fixture.h"
#include "utils/snowflake_id_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvo {
namespace {

using testkit::cookie;
using namespace std::chrono;

// The bool picks the table: false gives the in-memory one, true the SQLCipher database. GoogleTest
// builds a new fixture for each run of a test, so ids start again at 1 and no rows or changes
// carry over.
class CookieRepositoryTest : public ::testing::TestWithParam<bool> {
protected:
    testkit::Jar jar{GetParam()};
    // Refers to the repository that jar owns, so it must stay declared after jar: members are
    // initialised in order of declaration.
    CookieRepository& repo = *jar.repository;
};

INSTANTIATE_TEST_SUITE_P(Tables, CookieRepositoryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SqlCipher" : "Memory"; });

TEST_P(CookieRepositoryTest, SaveStripsTheDotAndUpsertsByKey) {
    const auto first = repo.saveCookie(cookie("sid", "1", "example.com"));
    // The dot goes before the key is compared, so ".example.com" finds the row stored under
    // "example.com". The row keeps its id and takes value "2" instead of a second row being added.
    const auto second = repo.saveCookie(cookie("sid", "2", ".example.com"));
    EXPECT_EQ(first, second);
    ASSERT_EQ(jar.rows().size(), 1u);
    EXPECT_EQ(jar.rows()[0].value, "2");
    EXPECT_EQ(jar.rows()[0].domain, "example.com");
    ASSERT_EQ(jar.changes.size(), 2u);
    EXPECT_EQ(jar.changes[0].action, "saved");
    EXPECT_EQ(jar.changes[1].action, "updated");
    EXPECT_EQ(jar.changes[1].domain, "example.com");

    // The workspace is part of the key. Name, domain and path are the same as before, yet
    // workspace 2 gets its own id and row.
    auto otherWorkspace = cookie("sid", "3", "example.com");
    otherWorkspace.workspaceId = 2;
    EXPECT_NE(repo.saveCookie(otherWorkspace), first);
    EXPECT_EQ(jar.rows().size(), 2u);
}

TEST_P(CookieRepositoryTest, SaveKeepsTheUsersSwitchForTheSameSource) {
    const auto id = repo.saveCookie(cookie("sid", "1", "example.com"));
    ASSERT_TRUE(repo.updateCookieEnabledStatus(id, false));
    // Stored and incoming source are both "captured", so the row's enabled=false outlives the new
    // value.
    repo.saveCookie(cookie("sid", "2", "example.com"));  // the server sets it again
    EXPECT_FALSE(repo.getCookieById(id)->enabled);

    auto manual = cookie("m", "1", "example.com");
    manual.source = "manual";
    manual.enabled = false;
    const auto mid = repo.saveCookie(manual);
    // Here the source changes from "manual" to "captured", so the incoming switch and source
    // replace the stored ones under the same id.
    repo.saveCookie(cookie("m", "2", "example.com"));  // captured over manual
    EXPECT_TRUE(repo.getCookieById(mid)->enabled);
    EXPECT_EQ(repo.getCookieById(mid)->source, "captured");
}

TEST_P(CookieRepositoryTest, SaveReplacesTheExpiryWhileUpdateClearsEveryNullField) {
    auto timed = cookie("sid", "1", "example.com");
    timed.expires = testkit::wholeSecondsNow() + hours(1);
    timed.maxAge = 3600;
    timed.sameSite = "lax";
    timed.comment = "kept";
    const auto id = repo.saveCookie(timed);
    auto session = cookie("sid", "2", "example.com");
    session.sessionCookie = true;
    // The incoming cookie has no expiry, Max-Age, SameSite or comment. Saving clears the first
    // two, since they describe the new lifetime, but keeps the stored "lax" and "kept".
    repo.saveCookie(session);
    auto stored = *repo.getCookieById(id);
    EXPECT_FALSE(stored.expires);
    EXPECT_FALSE(stored.maxAge);
    EXPECT_TRUE(stored.sessionCookie);
    EXPECT_EQ(stored.sameSite, "lax");
    EXPECT_EQ(stored.comment, "kept");

    auto later = cookie("sid", "3", "example.com");
    // Whole seconds are needed for the equality check below, because the database would drop a
    // fraction.
    later.expires = testkit::wholeSecondsNow() + hours(2);
    repo.saveCookie(later);
    EXPECT_EQ(repo.getCookieById(id)->expires, later.expires);
    stored = *repo.getCookieById(id);

    stored.expires.reset();
    stored.sameSite.reset();
    // Unlike a save, an update writes empty fields too, so the two reset above are cleared in the
    // row. The result is the number of rows changed.
    EXPECT_EQ(repo.updateCookie(stored), 1);
    EXPECT_FALSE(repo.getCookieById(id)->expires);
    EXPECT_FALSE(repo.getCookieById(id)->sameSite);

    try {
        // The helper leaves the id empty. FAIL() is reached only if no exception comes.
        repo.updateCookie(cookie("x", "1", "example.com"));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Cookie ID is required for update operation");
    }
}

TEST_P(CookieRepositoryTest, EnabledStatusDeletesAndCleanup) {
    jar.changes.clear();
    // No row has id 404: the answer is false and no change is published.
    EXPECT_FALSE(repo.updateCookieEnabledStatus(404, true));
    EXPECT_TRUE(jar.changes.empty());

    auto expired = cookie("old", "1", "example.com");
    expired.expires = testkit::wholeSecondsNow() - seconds(5);
    // One expired row is disabled and the other also sits in workspace 9. Both are removed, so
    // cleanup looks at neither the switch nor the workspace.
    expired.enabled = false;
    auto elsewhere = expired;
    elsewhere.name = "old2";
    elsewhere.workspaceId = 9;
    const auto keep = repo.insertCookie(cookie("keep", "1", "example.com"));
    repo.insertCookie(expired);
    repo.insertCookie(elsewhere);
    EXPECT_EQ(repo.cleanupExpiredCookies(), 2);
    EXPECT_EQ(repo.getAllCookies().size(), 1u);

    // An empty id list is valid and deletes nothing.
    EXPECT_EQ(repo.batchDeleteCookies({}), 0);
    EXPECT_EQ(repo.deleteCookie(keep), 1);
    EXPECT_TRUE(repo.fetchCookies(std::nullopt).empty());
}

TEST(CookieRepository, FailuresAndMissingSetup) {
    testkit::Jar jar;
    CookieRepository& repo = *jar.repository;
    // From here the table throws "disk I/O error" on each call. Reads, the switch and the cleanup
    // answer with empty, false or 0, while a save passes the exception on, so that a lost write is
    // noticed.
    jar.memory->failing = true;
    EXPECT_TRUE(repo.getAllCookies().empty());
    EXPECT_FALSE(repo.getCookieById(1));
    EXPECT_FALSE(repo.updateCookieEnabledStatus(1, true));
    EXPECT_EQ(repo.cleanupExpiredCookies(), 0);
    EXPECT_THROW(repo.saveCookie(cookie("a", "1", "example.com")), std::runtime_error);

    // The table provider throws when it is asked, not when the repository is built. A fetch turns
    // that into an empty list, a delete lets the logic_error through.
    CookieRepository noWorkspace(
        []() -> std::shared_ptr<ICookieTable> { throw std::logic_error(CookieRepository::noWorkspaceMessage); },
        [] { return std::int64_t{1}; });
    EXPECT_TRUE(noWorkspace.fetchCookies(1).empty());
    EXPECT_THROW(noWorkspace.deleteCookie(1), std::logic_error);

    auto table = std::make_shared<testkit::MemoryCookieTable>();
    // An empty id function is accepted by the constructor and reported at the first insert.
    CookieRepository noIds([table] { return table; }, {});
    try {
        noIds.insertCookie(cookie("a", "1", "example.com"));
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), CookieRepository::idGeneratorMissingMessage);
    }
}

TEST(CookieRepository, IdsComeFromTheSnowflakeGenerator) {
    auto table = std::make_shared<testkit::MemoryCookieTable>();
    CookieRepository repo([table] { return table; }, CookieRepository::snowflakeIds());
    // The generator is shared by the whole process, so another test may have installed it already.
    // The failing insert can be checked only before that, and the generator installed here stays
    // for later tests.
    if (!SnowflakeIDGenerator::isInitialized()) {
        EXPECT_THROW(repo.insertCookie(cookie("a", "1", "example.com")), std::runtime_error);
        SnowflakeIDGenerator::install(std::make_shared<SnowflakeIDGenerator>(7));
    }
    const auto id = repo.insertCookie(cookie("a", "1", "example.com"));
    // The shift drops the low 12 bits and the mask keeps the node id: for node 7 those bits hold 7
    // << 12 = 28672, and 28672 >> 12 is 7 again.
    EXPECT_EQ((id >> 12) & SnowflakeIDGenerator::kMaxNodeId, SnowflakeIDGenerator::instance()->nodeId());
}

TEST_P(CookieRepositoryTest, AutoHeaderLineUsesCapturedCookiesOnly) {
    auto manual = cookie("typed", "1", "example.com");
    manual.source = "manual";
    repo.saveCookie(manual);
    EXPECT_FALSE(repo.generateAutoHeaderCookies("https://example.com/api", 1));

    auto root = cookie("root", "1", "example.com", "/");
    auto deep = cookie("deep", "2", "example.com", "/api");
    // deep is the younger cookie, so creation order alone would put root first. The longer path
    // "/api" has to win for "deep=2; root=1".
    deep.createdAt = root.createdAt + seconds(1);
    repo.saveCookie(root);
    repo.saveCookie(deep);
    EXPECT_EQ(repo.generateAutoHeaderCookies("https://example.com/api/v1", 1), "deep=2; root=1");
    // A URL that cannot be read gives no header line instead of an exception.
    EXPECT_FALSE(repo.generateAutoHeaderCookies("::not a url::", 1));
}

}  // namespace
}  // namespace tolvo
