#include "presentation/dialogs/cookie_manager_dialog.h"

#include <QLabel>
#include <QTextEdit>

#include "cookie_dialog_fixture.h"
#include "presentation/dialogs/cookie_edit_dialog.h"
#include "presentation/dialogs/cookie_manager_rows.h"
#include "presentation/dialogs/paste_cookie_dialog.h"
#include "presentation/theme/colors.h"

namespace tolvo {
namespace {

class CookieManagerDialogTest : public CookieDialogFixture {
protected:
    SimpleCookieManagerDialog* manager = nullptr;

    void openManager() {
        manager = new SimpleCookieManagerDialog(1, services(), host.get());
        manager->show();
        EXPECT_TRUE(manager->isLoadingShown());
        loaded();
    }
    // Waits until the list holder has settled on a loaded list.
    void loaded() {
        ASSERT_TRUE(wait([this] { return std::holds_alternative<CookieManagementLoaded>(bloc->state()); }));
        settle();
        ASSERT_TRUE(wait([this] { return !manager->isLoadingShown(); }));
    }
    // Runs the queued row actions and waits for the reloads they start.
    void act() {
        settle();
        loaded();
    }
    std::vector<std::string> shownDomains() const {
        std::vector<std::string> out;
        for (auto* s : manager->sections()) out.push_back(s->domain());
        return out;
    }
    CookieDomainSection* section(const std::string& domain) const {
        for (auto* s : manager->sections())
            if (s->domain() == domain) return s;
        return nullptr;
    }
    void openDomain(const std::string& domain) {
        click(section(domain)->header());
        settle();
    }
    CookieRow* row(const std::string& domain, const std::string& name) const {
        for (auto* r : section(domain)->rows())
            if (r->cookie().name == name) return r;
        return nullptr;
    }
    static QString emptyTitle(QWidget* empty) {
        return empty->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text();
    }
    void menu(CookieRow* r, const QString& label) {
        for (const auto& item : r->menuItems())
            if (item.label == label) return item.onTap();
        ADD_FAILURE() << "no menu entry";
    }
};

TEST_F(CookieManagerDialogTest, EmptyJarShowsTheEmptyViewAndNoClearAll) {
    openManager();
    EXPECT_TRUE(manager->sections().empty());
    ASSERT_NE(manager->emptyView(), nullptr);
    EXPECT_EQ(emptyTitle(manager->emptyView()), QStringLiteral("No cookies found"));
    EXPECT_TRUE(manager->clearAllButton()->isInactive());
    EXPECT_FALSE(manager->importExportButton()->isInactive());
    type(manager->searchBox(), QStringLiteral("x"));
    EXPECT_EQ(emptyTitle(manager->emptyView()), QStringLiteral("No matching results"));
}

TEST_F(CookieManagerDialogTest, GroupsSearchesAndOpensDetails) {
    store("b", "");
    store("a", "localhost", "Token-XYZ");
    store("c", "api.example.com");
    store("long", "api.example.com", std::string(120, 'x'));
    openManager();
    EXPECT_EQ(shownDomains(), (std::vector<std::string>{"localhost", "api.example.com"}));
    EXPECT_EQ(section("localhost")->countText(), QStringLiteral("2"));
    EXPECT_FALSE(manager->clearAllButton()->isInactive());

    type(manager->searchBox(), QStringLiteral("  LOCAL "));
    EXPECT_EQ(shownDomains(), std::vector<std::string>{"localhost"});
    EXPECT_TRUE(manager->clearSearchButton()->isVisible());
    click(manager->searchMode(), manager->searchMode()->partRect(1).center());
    EXPECT_EQ(manager->searchBox()->lineEdit()->placeholderText(), QStringLiteral("Search by cookie name or value..."));
    type(manager->searchBox(), QStringLiteral("token"));  // matches by value alone
    ASSERT_EQ(shownDomains(), std::vector<std::string>{"localhost"});
    static_cast<QAbstractButton*>(manager->clearSearchButton())->click();
    EXPECT_EQ(shownDomains().size(), 2u);

    openDomain("api.example.com");
    ASSERT_EQ(section("api.example.com")->rows().size(), 2u);
    EXPECT_EQ(row("api.example.com", "long")->valueLabel()->text(),
              QString(47, QLatin1Char('x')) + QStringLiteral("..."));
    row("api.example.com", "c")->chevron()->click();
    settle();
    ASSERT_NE(row("api.example.com", "c")->details(), nullptr);
    row("api.example.com", "long")->chevron()->click();  // opening a second closes the first
    settle();
    EXPECT_EQ(row("api.example.com", "c")->details(), nullptr);
    QWidget* details = row("api.example.com", "long")->details();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->findChild<QLabel*>(QStringLiteral("attribute:Type"))->text(), QStringLiteral("Persistent"));
    EXPECT_EQ(details->findChild<QLabel*>(QStringLiteral("attribute:SameSite"))->text(), QStringLiteral("None"));
    const QString raw =
        QString::fromStdString(CookieManagerView::buildRawCookieString(row("api.example.com", "long")->cookie()));
    EXPECT_EQ(details->findChild<QTextEdit*>(QStringLiteral("detail:Raw Cookie String"))->toPlainText(),
              CookieManagerView::truncateValue(raw, 100));
    click(details->findChild<QWidget*>(QStringLiteral("toggle:Raw Cookie String")));
    settle();
    EXPECT_EQ(row("api.example.com", "long")
                  ->details()
                  ->findChild<QTextEdit*>(QStringLiteral("detail:Raw Cookie String"))
                  ->toPlainText(),
              raw);
}

TEST_F(CookieManagerDialogTest, RowActionsChangeTheStoredJar) {
    store("sid", "example.com");
    store("off", "example.com", "v", false);
    openManager();
    openDomain("example.com");
    EXPECT_EQ(row("example.com", "off")->badges(),
              (std::vector<CookieBadge>{{QStringLiteral("Disabled"), argb(0xFFD13438)}}));
    dark();  // open rows restyle
    EXPECT_EQ(row("example.com", "off")->badges(),
              (std::vector<CookieBadge>{{QStringLiteral("Disabled"), argb(0xFFFF6B6B)}}));
    row("example.com", "off")->enabledBox()->props().onChanged(true);
    act();
    ASSERT_TRUE(wait([this] {
        return repository->fetchCookies(1).size() == 2 && repository->fetchCookies(1)[0].enabled &&
               repository->fetchCookies(1)[1].enabled;
    }));

    menu(row("example.com", "sid"), QStringLiteral("Duplicate"));
    act();
    ASSERT_TRUE(wait([this] { return storedNames().size() == 3; }));
    loaded();
    menu(row("example.com", "sid"), QStringLiteral("Duplicate"));  // the same copy again: updated, not added
    act();
    loaded();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"off", "sid", "sid_copy"}));

    answerWith([](QDialog& d) { press(d, QStringLiteral("Cancel")); });
    menu(row("example.com", "off"), QStringLiteral("Delete"));
    act();
    answerWith([](QDialog& d) { press(d, QStringLiteral("Delete")); });
    menu(row("example.com", "off"), QStringLiteral("Delete"));
    act();
    ASSERT_TRUE(wait([this] { return storedNames().size() == 2; }));
    EXPECT_EQ(shownTitles, (QStringList{QStringLiteral("Delete Cookie"), QStringLiteral("Delete Cookie")}));

    answerWith([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Cookie"));
        auto& editor = static_cast<CookieEditDialog&>(d);
        type(editor.valueField(), QStringLiteral("changed"));
        editor.saveButton()->click();
    });
    menu(row("example.com", "sid"), QStringLiteral("Edit"));
    act();
    ASSERT_TRUE(wait([this] {
        const auto all = repository->fetchCookies(1);
        return std::any_of(all.begin(), all.end(),
                           [](const auto& c) { return c.name == "sid" && c.value == "changed"; });
    }));
}

TEST_F(CookieManagerDialogTest, ClearAllDeletesEveryCookieWhateverTheSearchShows) {
    store("a", "one.example");
    store("b", "two.example");
    openManager();
    type(manager->searchBox(), QStringLiteral("one"));
    EXPECT_EQ(shownDomains(), std::vector<std::string>{"one.example"});
    answerWith([](QDialog& d) { press(d, QStringLiteral("Clear All")); });
    manager->clearAllButton()->click();
    loaded();
    ASSERT_TRUE(wait([this] { return storedNames().empty(); }));
    loaded();
    EXPECT_EQ(shownTitles, QStringList{QStringLiteral("Clear All Cookies")});
    EXPECT_TRUE(manager->clearAllButton()->isInactive());
}

TEST_F(CookieManagerDialogTest, AddThroughTheFormAndByPastingARawCookie) {
    openManager();
    answerWith([](QDialog& d) {
        auto& editor = static_cast<CookieEditDialog&>(d);
        EXPECT_EQ(editor.formCookie().source, "manual");
        EXPECT_TRUE(editor.formCookie().sessionCookie);
        type(editor.nameField(), QStringLiteral("fromForm"));
        type(editor.domainField(), QStringLiteral("form.example"));
        editor.saveButton()->click();
    });
    manager->addThroughForm();
    loaded();
    ASSERT_TRUE(wait([this] { return storedNames() == std::vector<std::string>{"fromForm"}; }));

    answerWith([](QDialog& d) {
        auto& paste = static_cast<PasteRawCookieDialog&>(d);
        paste.input()->setText(QStringLiteral("   "));
        paste.addButton()->click();
        EXPECT_EQ(paste.errorText(), QStringLiteral("Please enter a cookie string"));
        paste.input()->setText(QStringLiteral("x"));
        EXPECT_EQ(paste.errorText(), QString());  // typing removes the error
        paste.input()->setText(QStringLiteral("=novalue"));
        paste.addButton()->click();
        EXPECT_EQ(paste.errorText(), QStringLiteral("Invalid cookie format. Please check your input."));
        paste.input()->setText(QStringLiteral("pasted=1; Domain=paste.example; Path=/"));
        paste.addButton()->click();
    });
    manager->pasteRawCookie();
    EXPECT_EQ(barTexts(manager), QStringList{QStringLiteral("Cookie \"pasted\" added successfully")});
    loaded();
    ASSERT_TRUE(wait([this] { return storedNames().size() == 2; }));
    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(barTexts(manager).isEmpty());
}

TEST(CookieBadgesTest, EachBadgeOnlyWhenItApplies) {
    HttpCookieModel session;
    session.sessionCookie = true;
    session.expires = cookieNow() - std::chrono::hours(1);  // a session cookie never counts as expired
    HttpCookieModel expiredAndOff;
    expiredAndOff.enabled = false;
    expiredAndOff.expires = cookieNow() - std::chrono::hours(1);
    EXPECT_EQ(cookieBadges(session, true), (std::vector<CookieBadge>{{QStringLiteral("Session"), argb(0xFF9D9D9D)}}));
    EXPECT_EQ(cookieBadges(expiredAndOff, true),
              (std::vector<CookieBadge>{{QStringLiteral("Disabled"), argb(0xFFFF6B6B)},
                                        {QStringLiteral("Expired"), argb(0xFFE8A317)}}));
    EXPECT_EQ(cookieBadges(HttpCookieModel{}, false), std::vector<CookieBadge>{});
}

}  // namespace
}  // namespace tolvo
