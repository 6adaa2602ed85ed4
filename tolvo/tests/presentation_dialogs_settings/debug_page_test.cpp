/*
 * Checks when the settings dialog lists its debug page and what happens when the API environment
 * is switched there. The page is built over hooks that write a word for each call into a shared
 * list, so a test can compare which calls came and in what order. Prompts are answered by title
 * through a PromptAnswers object, which has to exist before the click that opens the prompt.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "core/preferences_store.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/widgets/settings/debug_settings_page.h"
#include "settings_world.h"

namespace tolvo::testing {
namespace {

// The settings dialog with the debug page over recording hooks.
struct DebugWorld {
    SettingsWorld w;
    InMemoryPreferencesStore preferences;
    // Built from preferences, so it has to be declared after it: members are constructed in
    // declaration order.
    AppShortcutManager shortcuts{preferences};
    std::vector<std::string> steps;

    // The returned services point into this object, so it must outlive the dialogs built from
    // them. Only developerBuild differs between callers.
    SettingsDialogServices services(bool developerBuild) {
        return {.shortcuts = &shortcuts,
                .requestSettings = w.settings,
                .debugPage =
                    [this](QWidget* parent, std::function<void()> close) {
                        return new DebugSettingsTab(
                            {.baseUrlOf =
                                 [](ApiEnvironment e) {
                                     // The two environments get different addresses, so a text
                                     // that names the wrong one is noticed.
                                     return std::string(e == ApiEnvironment::prod ? "https://api.example.test"
                                                                                  : "https://staging.example.test");
                                 },
                             .switchEnvironment =
                                 [this](ApiEnvironment e) {
                                     steps.push_back(e == ApiEnvironment::staging ? "switch staging" : "switch prod");
                                 },
                             .signOut = [this] { steps.push_back("sign out"); },
                             .closeSettings =
                                 [this, close] {
                                     // Recorded before the dialog is really closed, so the entry
                                     // stands ahead of anything that closing sets off. The
                                     // callback is captured by value because the parameter ends
                                     // with the factory call, while the page keeps the hook.
                                     steps.push_back("close");
                                     close();
                                 }},
                            parent);
                    },
                .developerBuild = developerBuild,
                .timers = &w.clock};
    }
};

TEST(SettingsDialog, OnlyADeveloperBuildListsDebugYetAskedForItIsShown) {
    DebugWorld d;
    // Opened directly on the debug category without a developer build: the page is created, yet
    // the list still ends with "about" and there is no side item for it.
    SettingsDialog release(d.services(false), SettingsCategory::debug, nullptr);
    EXPECT_EQ(release.listed().back(), SettingsCategory::about);
    EXPECT_NE(dynamic_cast<DebugSettingsTab*>(release.page()), nullptr);
    EXPECT_EQ(release.sideItem(SettingsCategory::debug), nullptr);

    SettingsDialog developer(d.services(true), SettingsCategory::theme, nullptr);
    const auto listed = developer.listed();
    // Without two entries, size() - 2 would wrap around, as the type is unsigned.
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(listed[listed.size() - 2], SettingsCategory::about);
    EXPECT_EQ(listed.back(), SettingsCategory::debug);
}

TEST(DebugSettingsPage, SwitchingAsksFirstAndOnlyAConfirmedSwitchSignsOut) {
    DebugWorld d;
    SettingsDialog dialog(d.services(true), SettingsCategory::debug, nullptr);
    dialog.show();
    auto& page = *dynamic_cast<DebugSettingsTab*>(dialog.page());
    EXPECT_TRUE(page.option(ApiEnvironment::prod)->isChecked());
    EXPECT_EQ(page.infoUrl()->text(), QStringLiteral("https://api.example.test"));

    // The option already chosen asks nothing.
    {
        // Given no answers, it still records the titles of prompts, so an empty list shows that
        // nothing was asked.
        PromptAnswers prompts;
        page.option(ApiEnvironment::prod)->click();
        EXPECT_TRUE(prompts.titles.empty());
        EXPECT_TRUE(page.option(ApiEnvironment::prod)->isChecked());
    }
    // Cancel puts production back and changes nothing.
    {
        // Pairs a prompt's title with the button to press. The block ends this object before the
        // next one is made, so the cancelling answer cannot serve the confirmed switch further
        // down.
        PromptAnswers prompts{{QStringLiteral("Logout Required"), QStringLiteral("Cancel")}};
        page.option(ApiEnvironment::staging)->click();
        EXPECT_EQ(prompts.titles, std::vector<QString>{QStringLiteral("Logout Required")});
        // The click itself moves the choice to staging, so the page has to put it back; the
        // selection and both options are checked because they could disagree.
        EXPECT_EQ(page.selected(), ApiEnvironment::prod);
        EXPECT_TRUE(page.option(ApiEnvironment::prod)->isChecked());
        EXPECT_FALSE(page.option(ApiEnvironment::staging)->isChecked());
        EXPECT_TRUE(d.steps.empty());
        EXPECT_TRUE(dialog.isVisible());
    }
    // The address in the text belongs to the environment being switched to, not to the current
    // one.
    EXPECT_EQ(page.confirmationText(ApiEnvironment::staging),
              QStringLiteral("Switching to Staging requires logging out to clear cached data. You will need to log in "
                             "again after the switch.\n\nNew API URL: https://staging.example.test"));
    // Confirmed: the configuration first, then the dialog closes, then the sign-out.
    PromptAnswers prompts{{QStringLiteral("Logout Required"), QStringLiteral("Logout & Switch")}};
    page.option(ApiEnvironment::staging)->click();
    // Comparing the whole list also catches a repeated or additional call, and it was still empty
    // after the cancelled attempt.
    EXPECT_EQ(d.steps, (std::vector<std::string>{"switch staging", "close", "sign out"}));
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace tolvo::testing
