#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <optional>
#include <string>

#include "app_fixture.h"
#include "network/backend/backend_config.h"
#include "presentation/auth/auth_gate_sheet.h"
#include "presentation/auth/user_profile_widget.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/shell_status/shell_status.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar.h"
#include "presentation/widgets/text_inputs.h"
#include "tab_walk.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_device_routes.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/fake_backend_sync_routes.h"

namespace tolvo::testing {

// The running application with the modal dialogs it opens handed to the test: `onDialog` runs
// while a dialog is open (it is dismissed after, if still open), and the profile menu is worked
// with real clicks.
struct RunningApplicationWithDialogs : RunningApplication {
    static constexpr int kLimitMs = 30000;
    std::function<void(QDialog&)> onDialog;

    void SetUp() override {
        RunningApplication::SetUp();
        unsetenv(Config::kBaseUrlVariable);
        ModalDialogs::setDriver([this](QDialog& dialog) {
            if (onDialog) onDialog(dialog);
        });
    }
    void TearDown() override {
        ModalDialogs::setDriver({});
        RunningApplication::TearDown();
    }
    // Runs `then` on each sign-in sheet that opens.
    void onSignInSheet(std::function<void(AuthGateSheet&)> then) {
        onDialog = [then = std::move(then)](QDialog& dialog) {
            if (auto* sheet = dynamic_cast<AuthGateSheet*>(&dialog)) then(*sheet);
        };
    }

    // Logs in on the sheet's form, typed as a user types, with Return in the password field;
    // the sheet closes.
    static void logInOnSheet(AuthGateSheet& sheet, const QString& email, const QString& password) {
        ASSERT_TRUE(sheet.form());
        typeInto(sheet.form()->emailField(), email);
        typeInto(sheet.form()->passwordField(), password);
        QTest::keyClick(sheet.form()->passwordField()->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(runEventLoopUntil([&] { return !sheet.isVisible(); }, kLimitMs));
    }

    // A click in the middle of the widget once it is laid out on screen.
    static void clickOn(QWidget* target) {
        ASSERT_TRUE(target);
        const QPointer<QWidget> widget(target);
        ASSERT_TRUE(
            runEventLoopUntil([&] { return !widget || (widget->isVisible() && !widget->rect().isEmpty()); }, kLimitMs));
        ASSERT_TRUE(widget) << "the widget went away before it could be clicked";
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Opens the bell's flyout and clicks its notification of `type` until `answered` holds. The
    // list is drawn anew whenever the notifications reload, which can take the item found away
    // before the click reaches it: the click then goes to the item drawn in its place.
    void clickNotification(NotificationType type, const std::function<bool()>& answered) {
        auto* bell =
            dynamic_cast<NotificationBellWidget*>(window()->findChild<QWidget*>(QStringLiteral("notificationBell")));
        ASSERT_TRUE(bell);
        clickOn(bell);
        QPointer<NotificationItem> clicked;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                if (answered()) return true;
                if (clicked) return false;  // its answer is on its way
                auto* content = bell->flyoutContent();
                for (auto* item : content ? content->items() : std::vector<NotificationItem*>{}) {
                    if (item->notification().type != type || !item->isVisible() || item->rect().isEmpty()) continue;
                    clicked = item;
                    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
                    break;
                }
                return answered();
            },
            kLimitMs))
            << "no notification of its type was shown and answered";
    }
    // Starts the application and signs up as Grace Hopper from the profile menu's sign-in sheet,
    // typing into its sign-up form; `screen` is the code screen that then replaces the home page.
    void signUpUntilTheCodeScreen(WorkOSCodeScreen*& screen) {
        onSignInSheet([&](AuthGateSheet& sheet) {
            auto* form = sheet.form();
            ASSERT_TRUE(form);
            clickOn(form->toggleLink());
            ASSERT_TRUE(form->isSignUp());
            // The sign-up form opens on its first field, not on the link back to signing in.
            EXPECT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == form->nameField()->lineEdit(); },
                                          kLimitMs))
                << "the sign-up form opened on "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
            typeInto(form->nameField(), QStringLiteral("Grace Hopper"));
            typeInto(form->emailField(), QStringLiteral("grace@example.com"));
            typeInto(form->passwordField(), QStringLiteral("Password-123!"));
            QTest::keyClick(form->passwordField()->lineEdit(), Qt::Key_Return);
            EXPECT_TRUE(runEventLoopUntil([&] { return !sheet.isVisible(); }, kLimitMs));
        });
        start();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        chooseInProfileMenu(QStringLiteral("Log In"));
        ASSERT_TRUE(runEventLoopUntil([&] { return window()->currentRoute() == QLatin1String("/auth/verification"); },
                                      kLimitMs));
        screen = dynamic_cast<WorkOSCodeScreen*>(window()->currentScreen());
        ASSERT_TRUE(screen);
    }
    UserProfileWidget* profileWidget() const {
        auto* page = homePage();
        return page ? page->findChild<UserProfileWidget*>(QStringLiteral("userProfile")) : nullptr;
    }
    // Opens the profile menu with the avatar and picks the entry with this label, once the menu
    // offers it.
    void chooseInProfileMenu(const QString& label) {
        QAbstractButton* entry = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                auto* widget = profileWidget();
                if (!widget || !widget->isVisible()) return false;
                if (!widget->menu() || !widget->menu()->isVisible())
                    clickOn(widget->findChild<QWidget*>(QStringLiteral("userProfileAvatar")));
                entry = widget->entry(label);
                if (entry && entry->isVisible()) return true;
                if (widget->menu()) widget->menu()->close();
                return false;
            },
            kLimitMs))
            << label.toStdString();
        clickOn(entry);
        QCoreApplication::processEvents();
    }
    // The same by keys from where the window has them: Tab to the avatar, Space opens the menu,
    // which takes the keys; Down to the entry, Return.
    void chooseInProfileMenuByKeys(const QString& label) {
        UserProfileWidget* widget = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                widget = profileWidget();
                return widget && widget->isVisible() &&
                       widget->findChild<QWidget*>(QStringLiteral("userProfileAvatar"));
            },
            kLimitMs));
        WindowsOsApp::requestAppFocus();
        ASSERT_TRUE(testing::tabTo(widget->findChild<QWidget*>(QStringLiteral("userProfileAvatar"))));
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return widget->menu() && QApplication::activePopupWidget() == widget->menu(); }, kLimitMs))
            << "Space on the avatar opened no menu";
        QWidget* menu = widget->menu();
        QAbstractButton* entry = widget->entry(label);
        ASSERT_TRUE(entry) << label.toStdString();
        const auto keysOn = [&] { return menu->focusWidget() ? menu->focusWidget() : menu; };
        for (int i = 0; i < 16 && menu->focusWidget() != entry; ++i) QTest::keyClick(keysOn(), Qt::Key_Down);
        ASSERT_EQ(menu->focusWidget(), entry) << "Down never reached " << label.toStdString();
        QTest::keyClick(entry, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // Replaces the field's text by typing, as a user would.
    static void typeInto(TextFieldWidget* field, const QString& text) {
        ASSERT_TRUE(field);
        clickOn(field->lineEdit());
        QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Types each character into whatever holds the window's focus then, as keys.
    void typeKeys(const QString& text) {
        for (const QChar c : text) {
            auto* target = window()->focusWidget();
            ASSERT_TRUE(target);
            QTest::keyClick(target, c.toLatin1());
        }
    }
    // The widget of this name once one is on screen (the title bar builds its parts anew as the
    // context changes, and flyouts are windows of their own).
    static QWidget* shownWidget(const QString& name) {
        QWidget* found = nullptr;
        runEventLoopUntil(
            [&] {
                for (auto* widget : QApplication::allWidgets())
                    if (widget->objectName() == name && widget->isVisible() && !widget->rect().isEmpty())
                        found = widget;
                return found != nullptr;
            },
            kLimitMs);
        return found;
    }
    // Clicks the welcome page's "Create Collection" once it takes a click (once the workspace it
    // creates in has loaded).
    void clickCreateCollectionOnceItIsActive() {
        ButtonWidget* create = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                auto* strip = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
                if (!strip || !strip->welcomePage() || !strip->welcomePage()->isVisible()) return false;
                create = buttonWidget(*strip->welcomePage(), QStringLiteral("createCollectionButton"));
                return create && !create->isInactive();
            },
            kLimitMs));
        clickOn(create);
    }
    // The names of the collection tree's top rows, in order.
    static QStringList treeNames() {
        QStringList names;
        auto* tree = CollectionTreeView::current();
        if (!tree) return names;
        auto& model = tree->model();
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.data(model.index(row, 0), Qt::DisplayRole).toString();
        return names;
    }
    // A notice on screen whose title starts with this text.
    static InfoBar* noticeSaying(const QString& title) {
        for (auto* widget : QApplication::allWidgets())
            if (auto* bar = dynamic_cast<InfoBar*>(widget); bar && bar->isVisible() && bar->title().startsWith(title))
                return bar;
        return nullptr;
    }
};

// The application against the fake backend on loopback, with its organizations and devices.
struct RunningApplicationOnFakeBackend : RunningApplicationWithDialogs {
    testkit::FakeBackend backend;
    testkit::FakeOrganizations orgs{backend};
    testkit::FakeDevices devices{backend};
    // The sync routes, from a test's first synced workspace on. They outlive the application,
    // which may still be syncing when the test's own steps end and is shut down only after them.
    std::optional<testkit::FakeSyncServer> syncServer;

    void SetUp() override {
        RunningApplicationWithDialogs::SetUp();
        preferences.setString(Config::kProdBaseUrlKey, backend.baseUrl());
    }
    // A personal workspace of `ownerId` that the sync routes serve, the owner its member; its id.
    std::int64_t addSyncedWorkspace(const std::string& name, std::int64_t ownerId) {
        if (!syncServer) syncServer.emplace(backend);
        const auto id = orgs.addWorkspace(name, std::nullopt, ownerId);
        syncServer->addWorkspace(id);
        syncServer->addMember(id, ownerId, "owner");
        return id;
    }
};

}  // namespace tolvo::testing
