/*
 * Tests small display widgets and the modal dialogs. A dialog's show() does not return before the
 * question is over, so the dialog tests install a driver with ModalDialogs::setDriver; show()
 * passes the open dialog to it, the driver inspects and operates the dialog, and show() then
 * returns the answer. A driver stays in place until the next setDriver, and an empty one gives
 * back the ordinary exec() loop. The pixel checks at the end show a dialog directly and need no
 * driver.
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar.h"
#include "widget_fixture.h"

namespace tolvo {
namespace {

using BadgeTest = WidgetFixture;

TEST_F(BadgeTest, SmallDisplayElements) {
    // Given an icon and also true as the last argument, the pill shows the icon and leaves the dot
    // out.
    auto* both = place(new StatusPill(QStringLiteral("Ok"), StatusPillVariant::success, glyph::kCheckMark, true));
    EXPECT_TRUE(both->showsIcon());
    EXPECT_FALSE(both->showsDot());
    EXPECT_EQ(statusPillColors(StatusPillVariant::warning, true).foreground, argb(0xFFFFD54F));
    EXPECT_EQ(statusPillColors(StatusPillVariant::error, false).dot, argb(0xFFF44336));

    // Admin and Manager are compared with each other and not with a fixed value, so this holds
    // whatever their common colour is.
    EXPECT_EQ(RoleBadge(QStringLiteral("Admin"), true).color(), RoleBadge(QStringLiteral("Manager"), true).color());
    EXPECT_EQ(RoleBadge(QStringLiteral("Auditor"), false).color(), argb(0xFF6B7A8D));
    EXPECT_EQ(ViewOnlyBadge().label(), QStringLiteral("View Only"));
    EXPECT_EQ(ViewOnlyBadge(QStringLiteral("Local Only")).label(), QStringLiteral("Local Only"));

    // The method is accepted in lower case: "delete" is shown as DEL, in the colour that
    // upper-case DELETE gets.
    const MethodLabel lower(QStringLiteral("delete"), true);
    EXPECT_EQ(lower.text(), QStringLiteral("DEL"));
    EXPECT_EQ(lower.color(), AppColors::getHttpMethodColor(QStringLiteral("DELETE"), true));
    const MethodLabel unknown(QStringLiteral("trace"), false);
    EXPECT_EQ(unknown.text(), QStringLiteral("GET"));
    EXPECT_EQ(unknown.color(), argb(0xFF6B7280));
    // The third argument sets the width the label asks for, whatever the length of its text.
    EXPECT_EQ(MethodLabel(QStringLiteral("GET"), false, 34).sizeHint().width(), 34);
}

TEST_F(BadgeTest, AuthErrorTitles) {
    // Written out in full because a title cannot be derived from the operation's name:
    // forgotPassword gives "Account not found" and tokenRefresh gives "Session expired".
    const std::pair<AuthOperation, const char*> cases[] = {
        {AuthOperation::login, "Login failed"},
        {AuthOperation::signup, "Signup failed"},
        {AuthOperation::forgotPassword, "Account not found"},
        {AuthOperation::resetPassword, "Reset failed"},
        {AuthOperation::verifyCode, "Invalid code"},
        {AuthOperation::emailVerification, "Verification failed"},
        {AuthOperation::joinOrganization, "Join failed"},
        {AuthOperation::tokenRefresh, "Session expired"},
    };
    for (const auto& [operation, title] : cases) EXPECT_EQ(authErrorTitle(operation), QString::fromUtf8(title));
}

TEST_F(BadgeTest, ThemeIndicatorWaitsForTheManagerAndFollowsTheBrightnessInSystemMode) {
    // Declared before the window so that it is destroyed after it; the indicator is a child of the
    // window and goes with it, while the manager still exists.
    EnhancedThemeManager fresh;
    QWidget window;
    provideThemeManager(&window, &fresh);
    auto* indicator = new ThemeIndicator(&window);
    // Until the manager is initialized the indicator takes no room. The same widget then grows to
    // 12 by 12, so it need not be made again.
    EXPECT_EQ(indicator->sizeHint(), QSize(0, 0));
    fresh.initialize();
    EXPECT_EQ(indicator->sizeHint(), QSize(12, 12));
    fresh.setThemeMode(AppThemeMode::dark);
    EXPECT_EQ(indicator->glyph(), glyph::kMoon);
    EXPECT_EQ(indicator->toolTip(), QStringLiteral("Dark"));

    // In system mode the glyph follows the platform's brightness, but the tooltip names the mode:
    // a dark platform gives the moon with "System", where the dark mode gave the moon with "Dark".
    fresh.setThemeMode(AppThemeMode::system);
    fresh.setContext(&window);
    EXPECT_EQ(indicator->glyph(), glyph::kSun);
    // No real platform change happens here, so the test sets the value and then makes the
    // notification call itself.
    brightness = PlatformBrightness::dark;
    fresh.didChangePlatformBrightness();
    EXPECT_EQ(indicator->glyph(), glyph::kMoon);
    EXPECT_EQ(indicator->glyphColor(), argb(0xFF8A8A8A));
    EXPECT_EQ(indicator->toolTip(), QStringLiteral("System"));
}

TEST_F(BadgeTest, EmptyStateViewShowsTheSubtitleOnlyWhenGiven) {
    auto* bare = place(new EmptyStateView(glyph::kInfo, QStringLiteral("No headers")));
    EXPECT_FALSE(bare->hasSubtitle());
    // findChild also finds hidden widgets, so null means that the label was not made at all. An
    // empty label would still take part in the layout.
    EXPECT_EQ(bare->column()->findChild<QLabel*>(QStringLiteral("subtitle")), nullptr);
    EXPECT_EQ(bare->column()->layout()->contentsMargins().top(), 32);
    auto* full = place(new EmptyStateView(glyph::kInfo, QStringLiteral("No headers"), QStringLiteral("Add one")));
    EXPECT_EQ(full->column()->findChild<QLabel*>(QStringLiteral("subtitle"))->text(), QStringLiteral("Add one"));
}

class DialogTest : public WidgetFixture {
protected:
    void TearDown() override {
        // The driver outlives a test unless it is cleared, and many drivers capture locals of the
        // test by reference; one left behind would use them after they are gone.
        ModalDialogs::setDriver({});
        WidgetFixture::TearDown();
    }
    // Answers the next dialog, which must be the one of this object name, by pressing its button
    // of that name (and that caption).
    void answerWith(const QString& dialog, const QString& button, const QString& caption) {
        // Captures by copy because the driver runs later, inside show(), when the temporary
        // strings passed to answerWith() no longer exist.
        ModalDialogs::setDriver([=](QDialog& d) {
            EXPECT_EQ(d.objectName(), dialog);
            auto* pressed = d.findChild<QAbstractButton*>(button);
            // ASSERT returns from this lambda alone: a missing button is reported, no null pointer
            // is pressed, and the test itself goes on with the dialog unanswered.
            ASSERT_NE(pressed, nullptr) << button.toStdString();
            EXPECT_EQ(pressed->text(), caption);
            pressed->click();
        });
    }
};

TEST_F(DialogTest, ActionDialogRunsTheChosenActionAfterClosing) {
    std::vector<std::string> log;
    ActionDialogArgs args{QStringLiteral("Sign out?"), QStringLiteral("You will be signed out."),
                          QStringLiteral("Sign out")};
    args.onPositivePressed = [&] { log.push_back("positive"); };
    args.onNegativePressed = [&] { log.push_back("negative"); };
    answerWith(QStringLiteral("commonActionDialog"), QStringLiteral("commonActionPositive"),
               QStringLiteral("Sign out"));
    CommonActionDialog::show(host.get(), args);
    answerWith(QStringLiteral("commonActionDialog"), QStringLiteral("commonActionNegative"), QStringLiteral("Cancel"));
    CommonActionDialog::show(host.get(), args);
    // This driver returns without pressing anything. An unanswered question runs neither action,
    // so the log keeps the two entries from before.
    ModalDialogs::setDriver([](QDialog&) {});
    CommonActionDialog::show(host.get(), args);
    EXPECT_EQ(log, (std::vector<std::string>{"positive", "negative"}));
}

TEST_F(DialogTest, APressOnTheDimmedWindowClosesOnlyDismissibleDialogs) {
    int ran = 0;
    ActionDialogArgs args{QStringLiteral("Sign out?"), QStringLiteral("Sure?"), QStringLiteral("Sign out")};
    args.onPositivePressed = [&] { ++ran; };
    args.onNegativePressed = [&] { ++ran; };
    bool stillOpen = true;
    auto pressOutside = [&](QDialog& d) {
        // The dialog itself covers the whole host window and its panel is at most 400 wide, so a
        // press at (2, 2) is meant for the dimmed part around the panel.
        auto& dialog = dynamic_cast<ContentDialog&>(d);
        EXPECT_EQ(dialog.geometry(), host->geometry());
        EXPECT_LE(dialog.panel()->width(), 400);
        click(&dialog, QPoint(2, 2));
        // Read while the driver still has the dialog; once show() has returned, the test has no
        // reference to ask.
        stillOpen = dialog.isVisible();
    };
    ModalDialogs::setDriver(pressOutside);
    CommonActionDialog::show(host.get(), args);
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(ran, 0);
    args.barrierDismissible = false;
    CommonActionDialog::show(host.get(), args);
    // The first dialog left stillOpen at false, so true here was set by this one.
    EXPECT_TRUE(stillOpen);
    CommonDeletionDialog::show(host.get(), QStringLiteral("Delete?"), QStringLiteral("Gone."));
    EXPECT_TRUE(stillOpen);
}

TEST_F(DialogTest, DeletionDialogAnswers) {
    answerWith(QStringLiteral("commonDeletionDialog"), QStringLiteral("commonDeletionConfirm"),
               QStringLiteral("Delete"));
    // The answer has three values: true for the confirm button, false for the cancel button, and
    // none when the dialog is rejected without either. A caller that tests just for a value would
    // take Cancel for a yes.
    EXPECT_EQ(CommonDeletionDialog::show(host.get(), QStringLiteral("Delete?"), QStringLiteral("Gone.")), true);
    answerWith(QStringLiteral("commonDeletionDialog"), QStringLiteral("commonDeletionCancel"),
               QStringLiteral("Cancel"));
    EXPECT_EQ(CommonDeletionDialog::show(host.get(), QStringLiteral("Delete?"), QStringLiteral("Gone.")), false);
    ModalDialogs::setDriver([](QDialog& d) { d.reject(); });
    EXPECT_EQ(CommonDeletionDialog::show(host.get(), QStringLiteral("Delete?"), QStringLiteral("Gone.")), std::nullopt);
}

// A screen that goes while its question is open (a tab whose collection an agent deletes) takes
// the dialog with it, under exec() and under a test's driver alike: the question answers nothing
// and runs no action, and nothing is deleted twice.
TEST_F(DialogTest, AQuestionWhoseScreenGoesWhileItIsOpenGoesWithItAndAnswersNothing) {
    // Each entry asks one kind of question over the given parent and turns the outcome into text,
    // so that one loop can check them all. An action that runs changes the text, which tells it
    // apart from a question that merely ended.
    const std::vector<std::pair<const char*, std::function<std::string(QWidget*)>>> questions{
        {"action",
         [](QWidget* parent) {
             std::string ran = "no action";
             ActionDialogArgs args{QStringLiteral("Sign out?"), QStringLiteral("Sure?"), QStringLiteral("Sign out")};
             args.onPositivePressed = [&] { ran = "positive"; };
             args.onNegativePressed = [&] { ran = "negative"; };
             CommonActionDialog::show(parent, args);
             return ran;
         }},
        {"deletion",
         [](QWidget* parent) {
             const auto answer = CommonDeletionDialog::show(parent, QStringLiteral("Delete?"), QStringLiteral("Gone."));
             return answer ? std::string(*answer ? "true" : "false") : std::string("none");
         }},
        {"async deletion",
         [](QWidget* parent) {
             bool ran = false;
             const auto answer =
                 CommonDeletionDialog::show(parent, QStringLiteral("Delete?"), QStringLiteral("Gone."),
                                            QStringLiteral("Delete"), [&](std::function<void(bool)> done) {
                                                ran = true;
                                                done(true);
                                            });
             // An answer is looked at first; without one, "ran" still reveals that the action was
             // started, and "none" means that neither happened.
             return answer ? std::string("answered") : std::string(ran ? "ran" : "none");
         }},
        {"typed confirmation",
         [](QWidget* parent) {
             // This dialog answers with a plain bool, so a screen that goes away reads the same as
             // a refusal.
             return std::string(
                 TypeToConfirmDeletionDialog::show(parent, {QStringLiteral("Shop"), QStringLiteral("Delete"), {}})
                     ? "confirmed"
                     : "not confirmed");
         }},
    };
    const std::map<std::string, std::string> expected{{"action", "no action"},
                                                      {"deletion", "none"},
                                                      {"async deletion", "none"},
                                                      {"typed confirmation", "not confirmed"}};
    for (const bool driven : {false, true}) {
        for (const auto& [name, ask] : questions) {
            SCOPED_TRACE(std::string(name) + (driven ? " under a driver" : " under exec()"));
            // QPointer becomes null when its widget is deleted, which lets the test see afterwards
            // that the parent and the dialog are both gone without touching freed memory.
            QPointer<QWidget> parent = new QWidget(host.get());
            parent->show();
            QPointer<QDialog> opened;
            const auto removeParent = [&] {
                // The dialog is noted before the parent is deleted. If no modal widget is active,
                // it is looked up among the parent's children instead.
                opened = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!opened)
                    for (auto* dialog : parent->findChildren<QDialog*>()) opened = dialog;
                delete parent.data();
            };
            if (driven) {
                ModalDialogs::setDriver([&](QDialog&) { removeParent(); });
            } else {
                // An empty driver has to be set here, or a driver from an earlier pass would
                // answer in place of exec().
                ModalDialogs::setDriver({});
                // The timer fires once an event loop runs, which is the one inside ask(), so the
                // parent goes while the question is open. Its context is the host because that
                // outlives the parent.
                QTimer::singleShot(0, host.get(), removeParent);
            }
            EXPECT_EQ(ask(parent), expected.at(name));
            EXPECT_TRUE(parent.isNull());
            EXPECT_TRUE(opened.isNull()) << "the dialog outlived its screen";
        }
    }
}

TEST_F(DialogTest, AsyncDeletionStaysOpenUntilTheActionSucceeds) {
    std::function<void(bool)> finish;
    int runs = 0;
    // Keeps the dialog's callback and does not call it, so that the test decides when the action
    // ends and whether it succeeded.
    AsyncAction action = [&](std::function<void(bool)> done) {
        ++runs;
        finish = std::move(done);
    };
    ModalDialogs::setDriver([&](QDialog& d) {
        auto& dialog = dynamic_cast<AsyncDeletionDialog&>(d);
        dialog.deleteButton()->click();
        EXPECT_TRUE(dialog.isDeleting());
        EXPECT_TRUE(dialog.deleteButton()->isInactive());
        EXPECT_TRUE(dialog.cancelButton()->isInactive());
        // A second press while the first run is pending must not start another one, or the same
        // thing would be deleted twice; the count stays at 1.
        dialog.deleteButton()->click();
        EXPECT_EQ(runs, 1);
        finish(false);  // a failure leaves the dialog open and usable
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.isDeleting());
        EXPECT_FALSE(dialog.cancelButton()->isInactive());
        // After the failure this press starts the second run, which stores a new callback in
        // `finish`. Calling the old one would report on the finished run.
        dialog.deleteButton()->click();
        finish(true);
    });
    EXPECT_EQ(CommonDeletionDialog::show(host.get(), QStringLiteral("Delete?"), QStringLiteral("Gone."),
                                         QStringLiteral("Delete"), action),
              true);
    EXPECT_EQ(runs, 2);
    finish(true);  // a late answer after closing changes nothing
}

TEST_F(DialogTest, TypeToConfirmMatchesTheTrimmedWord) {
    struct Case {
        const char* typed;
        const char* word;
        bool caseSensitive;
        bool confirmed;
    };
    // Spaces around the typed text are dropped, so "  Delete " matches "delete" when case is
    // ignored. With case it is strict: "acme" does not confirm "Acme". A part of the word, as
    // "delet", is not enough.
    const Case cases[] = {{"  Delete ", "delete", false, true},
                          {"acme", "Acme", true, false},
                          {"Acme", "Acme", true, true},
                          {"delet", "delete", false, false}};
    for (const Case& c : cases) {
        TypeToConfirmDeletionDialog dialog({QStringLiteral("Acme"), QStringLiteral("Delete"),
                                            QStringLiteral("All of it."), QString::fromUtf8(c.word), c.caseSensitive},
                                           host.get());
        dialog.input()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(dialog.isConfirmed(), c.confirmed) << c.typed;
        EXPECT_EQ(dialog.deleteButton()->isInactive(), !c.confirmed) << c.typed;
    }
}

TEST_F(DialogTest, TypeToConfirmClosesWithTrueOnlyWhenConfirmed) {
    ModalDialogs::setDriver([](QDialog& d) {
        auto& dialog = dynamic_cast<TypeToConfirmDeletionDialog&>(d);
        dialog.input()->setText(QStringLiteral("nope"));
        // Return with the wrong word must leave the dialog open; otherwise the key would get round
        // the inactive delete button.
        key(dialog.input(), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        dialog.input()->setText(QStringLiteral("delete"));
        key(dialog.input(), Qt::Key_Return);
    });
    // No word is given here and typing "delete" confirms, so that is the word asked for by
    // default, not the name "Acme".
    EXPECT_TRUE(TypeToConfirmDeletionDialog::show(host.get(), {QStringLiteral("Acme"), QStringLiteral("Delete"), {}}));
    ModalDialogs::setDriver([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(TypeToConfirmDeletionDialog::show(host.get(), {QStringLiteral("Acme"), QStringLiteral("Delete"), {}}));
}

TEST_F(DialogTest, TitleBarAndDangerZone) {
    auto* plain = place(new DialogTitleBar(QStringLiteral("Cookies")));
    // Without a close callback the bar makes no close button, so callers have to expect null here.
    EXPECT_EQ(plain->closeButton(), nullptr);
    int closed = 0;
    auto* badge = new ViewOnlyBadge();
    auto* full = place(new DialogTitleBar(
        QStringLiteral("Cookies"), [&] { ++closed; }, badge));
    full->resize(400, full->sizeHint().height());
    // Positions are set when the layout runs, so pending events are handled before the badge and
    // the close button are compared.
    QApplication::processEvents();
    EXPECT_LT(badge->geometry().right(), full->closeButton()->geometry().left());
    static_cast<QAbstractButton*>(full->closeButton())->click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(full->gradientColor(3), argb(0xFFFFFFFF));
    // The expected colour is computed by laying the accent at alpha 15 over white, so it stays
    // right if the accent changes.
    EXPECT_EQ(full->gradientColor(1), composite(withAlpha(accent(), 15), argb(0xFFFFFFFF)));

    // With the first flag false no button is made and a bar with the reason takes its place. In
    // the second section that flag is true, so the button exists, though it is inactive with the
    // other flag set.
    auto* refused =
        place(new DangerZoneSection({QStringLiteral("Delete workspace"), QStringLiteral("Removes it."),
                                     QStringLiteral("Delete"), false, true, [] {}, QStringLiteral("Owners only.")}));
    EXPECT_EQ(refused->actionButton(), nullptr);
    ASSERT_NE(refused->permissionBar(), nullptr);
    EXPECT_EQ(refused->permissionBar()->title(), QStringLiteral("Permission Required — Owners only."));
    auto* allowed = place(new DangerZoneSection({QStringLiteral("Delete workspace"), QStringLiteral("Removes it."),
                                                 QStringLiteral("Delete"), true, true, [] {}, QString()}));
    ASSERT_NE(allowed->actionButton(), nullptr);
    EXPECT_TRUE(allowed->actionButton()->isInactive());
}

// What a dialog leaves to the platform is drawn in the theme: a ticked check box is filled with
// the accent (with the platform's look it stayed a white box in the dark theme), and the open list
// of a drop-down has the theme's dark fill.
TEST_F(DialogTest, CheckBoxesAndDropDownListsInADialogTakeTheThemesColours) {
    // The theme is switched before the dialog and its controls are made, so they are styled for
    // the dark theme from the start.
    dark();
    ContentDialog dialog(QStringLiteral("Options"), host.get());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* box = new QCheckBox(QStringLiteral("Keep it"), content);
    box->setChecked(true);
    auto* combo = new QComboBox(content);
    combo->addItems({QStringLiteral("Every 15 minutes"), QStringLiteral("Every hour")});
    column->addWidget(box);
    column->addWidget(combo);
    dialog.setContent(content);
    dialog.show();
    QApplication::processEvents();

    const QImage picture = box->grab().toImage();
    // The indicator sits at the left edge, vertically centred; its middle carries the tick, so the
    // fill is read just inside its top-left corner.
    const QColor fill = picture.pixelColor(QPoint(4, picture.height() / 2 - 4) * picture.devicePixelRatio());
    // The differences of the three channels are added up, and a sum below 40 out of a possible 765
    // passes, which leaves room for a slightly blended pixel.
    EXPECT_LT(std::abs(fill.red() - accent().red()) + std::abs(fill.green() - accent().green()) +
                  std::abs(fill.blue() - accent().blue()),
              40)
        << fill.name().toStdString() << " vs " << accent().name().toStdString();

    combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    const QImage open = list->viewport()->grab().toImage();
    // Read near the lower right corner, away from the start of the item texts. Lightness runs from
    // 0 to 255, so a value below 80 is clearly dark and a white list fails.
    const QColor background = open.pixelColor(open.width() - 3, open.height() - 3);
    EXPECT_LT(background.lightness(), 80) << background.name().toStdString();
    combo->hidePopup();
}

}  // namespace
}  // namespace tolvo
