/*
 * Drives the global request defaults page over a real workspace database, from opening through
 * typing and saving to a real HTTP send whose echoed body shows that the stored header was
 * applied. A shared helper opens the page and returns once loading has ended, in success or in
 * failure, so a test can look at the editor or the failure text straight away. The second test
 * damages the stored record first and checks that the page refuses to replace it.
 */
#include <gtest/gtest.h>

#include "presentation/widgets/info_bar.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/settings/request_settings_content.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "presentation/widgets/text_inputs.h"
#include "settings_world.h"
#include "testing/loopback_server.h"

namespace tolvo::testing {
namespace {

std::unique_ptr<RequestSettingsContent> openPage(SettingsWorld& w, std::function<void()> onSaved = {}) {
    auto page = std::make_unique<RequestSettingsContent>(RequestSettingsContentArgs{
        .repository = w.settings, .level = SettingsLevel::global, .onSaved = std::move(onSaved), .timers = &w.clock});
    page->resize(700, 600);
    page->show();
    // An error ends the wait just as a loaded page does, so a damaged record does not use up the
    // whole time limit.
    waitFor([&] {
        const auto& state = page->bloc().state();
        return std::holds_alternative<RequestSettingsLoaded>(state) ||
               std::holds_alternative<RequestSettingsError>(state);
    });
    return page;
}

TEST(RequestDefaultsPage, SavedGlobalDefaultsApplyToTheNextSend) {
    SettingsWorld w;
    testkit::EchoServer echo;
    echo.start();
    int saved = 0;
    auto page = openPage(w, [&] { ++saved; });
    // The global level has no mode choices: every section is editable.
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("headersOverride")), nullptr);
    EXPECT_TRUE(page->saveButton()->isInactive());
    page->editor()->selectTab(4);
    auto* headers = page->editor()->headers();
    headers->addButton()->click();
    ASSERT_TRUE(waitFor([&] { return headers->rowCount() == 1; }));
    QTest::keyClicks(headers->rowName(0)->lineEdit(), QStringLiteral("X-Default"));
    QTest::keyClicks(headers->rowValue(0)->lineEdit(), QStringLiteral("on"));
    // Save is pressed only once the bloc is idle and the button has become active, so the click
    // comes after the typed name and value have been taken in.
    ASSERT_TRUE(waitFor([&] { return page->bloc().idle() && !page->saveButton()->isInactive(); }));
    EXPECT_FALSE(page->unsavedPill()->isHidden());
    PromptAnswers prompts;  // the checks find nothing to ask about
    page->saveButton()->click();
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    EXPECT_TRUE(prompts.titles.empty());
    EXPECT_TRUE(page->saveButton()->isInactive());
    const auto sent = w.send(echo.baseUrl() + "/echo");
    EXPECT_NE(sent.response.body.find("\"X-Default\":\"on\""), std::string::npos) << sent.response.body;
}

TEST(RequestDefaultsPage, ADamagedGlobalRecordShowsTheFailureAndIsNeverOverwritten) {
    SettingsWorld w;
    w.settings->saveGlobalSettings(RequestSettingsModel{});
    // The row with neither a request nor a collection id is the global one. It has to be saved
    // first, since an UPDATE changes nothing when there is no row.
    w.db->database().execute(
        "UPDATE request_settings SET settings_json = '{broken' WHERE request_id IS NULL AND collection_id IS NULL", {});
    auto page = openPage(w);
    EXPECT_TRUE(std::holds_alternative<RequestSettingsError>(page->bloc().state()));
    EXPECT_FALSE(page->failureText()->isHidden());
    EXPECT_TRUE(page->failureText()->text().startsWith(QStringLiteral("Failed to load settings")));
    EXPECT_TRUE(page->saveButton()->isInactive());
    page->saveButton()->click();
    drainEvents();
    // Still throwing after the click shows that the broken text is in place; a record written over
    // it would have parsed.
    EXPECT_THROW(w.settings->readGlobalSettingsOrThrow(), std::exception);
}

}  // namespace
}  // namespace tolvo::testing
