#include "presentation/dialogs/cookie_manager_view.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

HttpCookieModel cookie(std::int64_t id, std::string name, std::string domain, std::string value = "v") {
    HttpCookieModel c;
    c.id = id;
    c.name = std::move(name);
    c.domain = std::move(domain);
    c.value = std::move(value);
    c.workspaceId = 7;
    return c;
}

std::vector<std::string> domains(const std::vector<CookieGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.domain);
    return out;
}

class CookieManagerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Name-sorted, as the state holder delivers them.
        view.organize({cookie(1, "a", "api.example.com"), cookie(2, "b", ""), cookie(3, "c", "localhost", "Token-XYZ"),
                       cookie(4, "d", ".example.com"), cookie(5, "e", "api.example.com")});
    }
    CookieManagerView view{7};
};

TEST_F(CookieManagerViewTest, GroupsFollowTheirFirstCookieAndEmptyDomainsAreLocalhost) {
    EXPECT_EQ(domains(view.visibleGroups()),
              (std::vector<std::string>{"api.example.com", "localhost", ".example.com"}));
    EXPECT_EQ(view.visibleGroups()[0].cookies.size(), 2u);
    EXPECT_EQ(view.visibleGroups()[1].cookies.size(), 2u);
}

TEST_F(CookieManagerViewTest, SearchIsLowerCasedTrimmedAndModal) {
    view.setSearchQuery(QStringLiteral("  LOCAL "));
    EXPECT_EQ(view.searchQuery(), QStringLiteral("local"));
    EXPECT_EQ(domains(view.visibleGroups()), std::vector<std::string>{"localhost"});
    view.setSearchByDomain(false);
    view.setSearchQuery(QStringLiteral("token-x"));
    ASSERT_EQ(view.visibleGroups().size(), 1u);
    EXPECT_EQ(view.visibleGroups()[0].cookies.size(), 1u);
    EXPECT_EQ(view.visibleGroups()[0].cookies[0].name, "c");
    view.setSearchQuery(QStringLiteral("nothing"));
    EXPECT_TRUE(view.visibleGroups().empty());
    EXPECT_EQ(view.allCookieIds(), (std::vector<std::int64_t>{1, 5, 2, 3, 4}));  // Clear All ignores the search
    view.setSearchQuery(QString());
    EXPECT_EQ(view.visibleGroups().size(), 3u);
}

TEST_F(CookieManagerViewTest, OpenStateSurvivesReloads) {
    view.toggleDomain("localhost");
    view.toggleCookie(3);
    view.toggleCookie(5);  // opening another cookie closes the first
    EXPECT_EQ(view.expandedCookieId(), 5);
    view.toggleCookie(5);
    EXPECT_EQ(view.expandedCookieId(), std::nullopt);
    view.toggleSection(QStringLiteral("Raw Cookie String"));
    view.organize({cookie(9, "z", "other.org")});
    view.organize({cookie(3, "c", "localhost")});
    EXPECT_TRUE(view.isDomainExpanded("localhost"));
    EXPECT_TRUE(view.isSectionExpanded(QStringLiteral("Raw Cookie String")));
}

TEST(CookieManagerTextTest, TruncationRawFormAndDates) {
    EXPECT_EQ(CookieManagerView::truncateValue(QString(50, u'x')), QString(50, u'x'));
    EXPECT_EQ(CookieManagerView::truncateValue(QString(51, u'x')), QString(47, u'x') + QStringLiteral("..."));
    EXPECT_EQ(CookieManagerView::truncateValue(QString(100, u'x'), 100).size(), 100);
    EXPECT_EQ(CookieManagerView::truncateValue(QString(101, u'x'), 100), QString(97, u'x') + QStringLiteral("..."));

    HttpCookieModel c = cookie(1, "sid", "example.com", "abc");
    c.expires = cookieTimeFromSeconds(1893553445);  // 2030-01-02T03:04:05Z
    c.secure = true;
    c.httpOnly = true;
    c.sameSite = "Lax";
    EXPECT_EQ(CookieManagerView::buildRawCookieString(c),
              "sid=abc; Domain=example.com; Path=/; Expires=2030-01-02 03:04:05.000Z; Secure; HttpOnly; SameSite=Lax");
    HttpCookieModel bare = cookie(2, "a", "", "b");
    bare.path.clear();
    bare.sameSite = "";
    EXPECT_EQ(CookieManagerView::buildRawCookieString(bare), "a=b");
    EXPECT_EQ(CookieManagerView::formatDateTime(*c.expires), QStringLiteral("2/1/2030 03:04"));
}

TEST(CookieManagerTextTest, BlankAndDuplicatedCookies) {
    const HttpCookieModel blank = CookieManagerView(7).blankCookie();
    EXPECT_FALSE(blank.id);
    EXPECT_EQ(blank.path, "/");
    EXPECT_TRUE(blank.sessionCookie);
    EXPECT_TRUE(blank.enabled);
    EXPECT_EQ(blank.workspaceId, 7);
    EXPECT_EQ(blank.source, "manual");

    HttpCookieModel original = cookie(4, "sid", "example.com", "abc");
    original.source = "captured";
    original.secure = true;
    const HttpCookieModel copy = CookieManagerView::duplicateOf(original);
    EXPECT_FALSE(copy.id);
    EXPECT_EQ(copy.name, "sid_copy");
    EXPECT_EQ(copy.source, "manual");
    EXPECT_TRUE(copy.secure);
    EXPECT_EQ(copy.value, "abc");
}

}  // namespace
}  // namespace tolvo
