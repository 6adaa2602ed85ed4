/*
 * Exercises the request settings dialog end to end: edits are made through its widgets, saved to a
 * real database, and then judged by how the next send of request 2 behaves against local servers.
 * Most of the flow runs through one fixture, which opens the dialog on that request, applies an
 * edit, presses Save and waits for the answer. The same world object holds the repository and the
 * sender, so what one dialog stores is what the next send and the next dialog see. Other cases
 * check that nothing is stored after validation errors, a cancelled warning or a damaged record.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "presentation/dialogs/settings/request_settings_dialog.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "presentation/widgets/text_inputs.h"
#include "settings_world.h"
#include "testing/auth_proxy_server.h"
#include "testing/loopback_server.h"
#include "testing/slow_server.h"
#include "testing/tls_loopback_server.h"

namespace tolvo::testing {
namespace {

using testkit::EchoServer;

// "/hop" redirects to "/landing"; everything else is echoed.
class RedirectServer : public testkit::LoopbackServer {
public:
    RedirectServer() {
        http().Get("/hop", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/landing");
        });
        http().Get("/landing",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("landed", "text/plain"); });
        // Both routes are registered before the server starts, so no request can arrive ahead of
        // them.
        start();
    }
};

// Finds a header in the echoed JSON without regard to case, since header names are
// case-insensitive in HTTP. Passing false to parse gives a discarded value for bad JSON instead of
// throwing, and is_object() then turns it away. An empty string therefore stands for an unreadable
// body as well as for a header that was not sent.
std::string echoedHeader(const ResponseWithMetrics& response, const std::string& name) {
    const auto echo = nlohmann::json::parse(response.response.body, nullptr, false);
    if (!echo.is_object() || !echo.contains("headers")) return {};
    for (const auto& [key, value] : echo["headers"].items())
        if (QString::fromStdString(key).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return value.get<std::string>();
    return {};
}

// A field without a line edit is typed into through its text edit. The cast gives both branches of
// the conditional the common type QWidget*.
void type(TextFieldWidget* field, const QString& text) {
    QTest::keyClicks(field->lineEdit() ? static_cast<QWidget*>(field->lineEdit()) : field->textEdit(), text);
}

// Selecting everything first makes the typed digits replace the present value instead of joining
// it, and Return commits the text.
void enter(QSpinBox* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

class RequestSettingsDialogTest : public ::testing::Test {
protected:
    SettingsWorld w;

    std::unique_ptr<RequestSettingsDialog> open(RequestSettingsDialogArgs args = {}) {
        // Passing a repository means the caller has chosen its own target, and no ids are filled
        // in. Without one, the dialog opens on request 2 in collection 1, or on the given unsaved
        // tab. The fake clock supplies the timers in either case.
        if (!args.repository) {
            args.repository = w.settings;
            if (!args.ephemeralSourceId) {
                args.requestId = 2;
                args.collectionId = 1;
            }
        }
        args.timers = &w.clock;
        auto dialog = std::make_unique<RequestSettingsDialog>(std::move(args), nullptr);
        dialog->show();
        EXPECT_TRUE(waitFor([&] { return std::holds_alternative<RequestSettingsLoaded>(dialog->bloc().state()); }));
        return dialog;
    }
    // Makes the edit, presses Save and waits until the dialog has closed with its answer.
    bool editAndSave(const std::function<void(RequestSettingsDialog&)>& edit) {
        auto dialog = open();
        edit(*dialog);
        // Both conditions matter: the edit must have reached the state, and the bloc must have
        // finished its work, before Save is pressed.
        EXPECT_TRUE(waitFor([&] { return hasUnsavedChanges(dialog->bloc().state()) && dialog->bloc().idle(); }));
        dialog->saveButton()->click();
        waitFor([&] { return dialog->answer().has_value(); });
        // An empty answer does not compare equal to true, so a dialog that is still open when the
        // wait runs out gives false, as one closed without saving does.
        return dialog->answer() == true;
    }
    RequestSettingsEditor& editor(RequestSettingsDialog& d) { return *d.editor(); }
    // A failed ASSERT leaves this helper only, which keeps the null button from being clicked; the
    // calling test carries on. Events are drained so that the widgets have caught up before the
    // caller looks at them.
    static void click(QWidget& root, const char* name) {
        auto* b = child<QAbstractButton>(root, name);
        ASSERT_NE(b, nullptr);
        b->click();
        drainEvents();
    }
};

TEST_F(RequestSettingsDialogTest, RedirectsFollowTheGeneralTab) {
    RedirectServer server;
    // With nothing stored the redirect is followed, so /hop ends at /landing with 200. Once
    // following is switched off, the 302 itself comes back.
    EXPECT_EQ(w.send(server.baseUrl() + "/hop").statusCode, 200);
    ASSERT_TRUE(editAndSave([&](RequestSettingsDialog& d) {
        click(d, "httpOverride");
        editor(d).general()->followRedirects()->click();
    }));
    EXPECT_EQ(w.send(server.baseUrl() + "/hop").statusCode, 302);
    // The number box takes typed values within its range.
    auto dialog = open();
    click(*dialog, "httpOverride");
    enter(editor(*dialog).general()->maxRedirects(), QStringLiteral("75"));
    // 75 is above the top of the range, so the box settles on 50, and that same 50 has to arrive
    // in the bloc's settings.
    EXPECT_EQ(editor(*dialog).general()->maxRedirects()->value(), 50);
    EXPECT_TRUE(waitFor([&] { return dialog->bloc().currentSettings()->httpConfiguration.maxRedirects == 50; }));
    // This dialog never touched the redirect switch: the value is off because it was loaded from
    // what the first dialog saved.
    EXPECT_FALSE(dialog->bloc().currentSettings()->httpConfiguration.followRedirects);
}

TEST_F(RequestSettingsDialogTest, TimeoutsFromTheSlidersEndTheNextSend) {
    testkit::SlowServer slow;
    ASSERT_TRUE(editAndSave([&](RequestSettingsDialog& d) {
        editor(d).selectTab(1);
        click(d, "timeoutsOverride");
        auto* tab = editor(d).timeouts();
        EXPECT_EQ(tab->selectedPreset(), TimeoutPreset::normal);
        // Home takes each slider to its lowest value. The three together no longer match the
        // normal preset, so the selection turns to custom.
        for (int i = 0; i < 3; ++i) QTest::keyClick(tab->slider(i), Qt::Key_Home);
        EXPECT_EQ(tab->selectedPreset(), TimeoutPreset::custom);
        drainEvents();
        EXPECT_EQ(tab->badge(1)->text(), QStringLiteral("1 sec"));
        EXPECT_EQ(tab->statusTexts(), QStringList{QStringLiteral("Timeout configuration is valid")});
    }));
    const auto late = w.send(slow.baseUrl() + "/slow");
    // The server is released only after the send has returned, so its answer cannot be what ended
    // the request.
    slow.release();
    // Every slider is at one second: the receive time-out and the total one end it, whichever first.
    EXPECT_TRUE(late.failure.has_value()) << late.statusCode;
    EXPECT_TRUE(late.statusMessage == "Request Timeout" || late.statusMessage == "Total Timeout") << late.statusMessage;
}

TEST_F(RequestSettingsDialogTest, ValidationErrorsKeepTheDialogOpenAndStoreNothing) {
    // Declared before the dialog, so it is destroyed after it and the prompt driver stays
    // installed for the dialog's whole life.
    PromptAnswers prompts({{QStringLiteral("Validation Errors"), QStringLiteral("OK")}});
    auto dialog = open();
    editor(*dialog).selectTab(1);
    click(*dialog, "timeoutsOverride");
    QTest::keyClick(editor(*dialog).timeouts()->slider(0), Qt::Key_End);  // 300 s to connect, 30 s in all
    ASSERT_TRUE(waitFor([&] { return hasUnsavedChanges(dialog->bloc().state()); }));
    drainEvents();
    EXPECT_TRUE(editor(*dialog).timeouts()->statusTexts().contains(
        QStringLiteral("Connection timeout cannot exceed request timeout")));
    dialog->saveButton()->click();
    drainEvents();
    // The full list of titles is compared, so a second, unexpected prompt would fail here too.
    EXPECT_EQ(prompts.titles, std::vector<QString>{QStringLiteral("Validation Errors")});
    EXPECT_TRUE(std::ranges::count(prompts.lines, QStringLiteral("Connection timeout cannot exceed request timeout")));
    EXPECT_TRUE(dialog->isVisible());
    // An empty result means that request 2 has no record. A damaged record would throw instead, so
    // the two cases cannot be confused.
    EXPECT_FALSE(w.settings->readRequestSettingsOrThrow(2));

    // Closing with the edit asks; "Don't Save" drops it.
    prompts.answer(QStringLiteral("Unsaved Changes"), QStringLiteral("Don't Save"));
    child<QAbstractButton>(*dialog, "requestSettingsClose")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(w.settings->readRequestSettingsOrThrow(2));
}

TEST_F(RequestSettingsDialogTest, CertificateCheckIsSwitchedOffAfterTheWarningIsAccepted) {
    testkit::TlsLoopbackServer tls;
    EXPECT_EQ(w.send(tls.baseUrl() + "/").statusMessage, "SSL Certificate Error");
    PromptAnswers prompts({{QStringLiteral("Warnings"), QStringLiteral("Cancel")}});
    // The same edit runs in two dialogs. The cancelled round stores nothing, so the second dialog
    // loads the certificate check switched on again, and the single click turns it off both times.
    auto edit = [&](RequestSettingsDialog& d) {
        editor(d).selectTab(2);
        click(d, "securityOverride");
        editor(d).security()->verification()->click();
        drainEvents();
        EXPECT_FALSE(editor(d).security()->verificationWarning()->isHidden());
    };
    {
        auto dialog = open();
        edit(*dialog);
        ASSERT_TRUE(waitFor([&] { return hasUnsavedChanges(dialog->bloc().state()); }));
        dialog->saveButton()->click();
        drainEvents();
        EXPECT_EQ(prompts.titles, std::vector<QString>{QStringLiteral("Warnings")});
        EXPECT_TRUE(hasUnsavedChanges(dialog->bloc().state()));  // Cancel kept the edit and sent nothing
        EXPECT_FALSE(w.settings->readRequestSettingsOrThrow(2));
    }
    // Replaces the answer kept for the same title, so the next warning is accepted where the first
    // was cancelled.
    prompts.answer(QStringLiteral("Warnings"), QStringLiteral("Continue"));
    ASSERT_TRUE(editAndSave(edit));
    const auto accepted = w.send(tls.baseUrl() + "/");
    EXPECT_EQ(accepted.statusCode, 200);
    EXPECT_EQ(accepted.response.body, "secure");
}

TEST_F(RequestSettingsDialogTest, ProxyWithCredentialsCarriesTheNextSend) {
    EchoServer target;
    target.start();
    testkit::AuthProxyServer proxy;
    // No answers are given, but titles and lines are still recorded, which lets the test show that
    // saving asked nothing.
    PromptAnswers prompts;
    EXPECT_TRUE(editAndSave([&](RequestSettingsDialog& d) {
        editor(d).selectTab(3);
        click(d, "proxyOverride");
        auto* tab = editor(d).proxy();
        EXPECT_TRUE(tab->details()->isHidden());
        tab->enabled()->click();
        // The details start hidden and appear after the switch is clicked, so the fields are typed
        // into only once they are there. A failure here leaves the lambda, not editAndSave.
        ASSERT_TRUE(waitFor([&] { return !tab->details()->isHidden(); }));
        EXPECT_EQ(tab->port()->value(), 0);  // never edited
        type(tab->host(), QStringLiteral("127.0.0.1"));
        enter(tab->port(), QString::number(proxy.port()));
        tab->authentication()->click();
        drainEvents();
        // The port is read again after authentication is switched on, because that change must not
        // put the box back to its earlier value.
        EXPECT_EQ(tab->port()->value(), proxy.port());
        EXPECT_TRUE(waitFor([&] { return tab->username()->isVisible(); }));
        type(tab->username(), QStringLiteral("proxyuser"));
        type(tab->password(), QStringLiteral("proxypass"));
        EXPECT_EQ(tab->password()->lineEdit()->echoMode(), QLineEdit::Password);
        // Split at the commas this gives " a.test ", " " and "b.test". Trimming and dropping the
        // blank entry leaves the two names expected in the stored list.
        type(tab->bypass(), QStringLiteral(" a.test , ,b.test"));
    }));
    EXPECT_TRUE(prompts.titles.empty()) << prompts.lines.front().toStdString();
    const auto stored = w.settings->readRequestSettingsOrThrow(2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->proxyConfiguration.bypassList, (std::vector<std::string>{"a.test", "b.test"}));
    EXPECT_EQ(w.send(target.baseUrl() + "/through").statusCode, 200);
    // The target's 200 alone would also come from a direct send. One relayed request shows that it
    // went through the proxy, and none refused that the credentials were there when needed.
    EXPECT_EQ(proxy.relayed(), 1);
    EXPECT_EQ(proxy.refused(), 0);
}

TEST_F(RequestSettingsDialogTest, HeadersAddedAndRemovedInTheTabAreSent) {
    EchoServer echo;
    echo.start();
    ASSERT_TRUE(editAndSave([&](RequestSettingsDialog& d) {
        editor(d).selectTab(4);
        click(d, "headersOverride");
        auto* tab = editor(d).headers();
        EXPECT_FALSE(tab->emptyText()->isHidden());
        for (int i = 0; i < 3; ++i) {
            tab->addButton()->click();
            // The new row must exist before it is typed into: on the first pass row 0 appears when
            // the count reaches 1.
            ASSERT_TRUE(waitFor([&] { return tab->rowCount() == i + 1; }));
            type(tab->rowName(i), QStringLiteral("X-Row-%1").arg(i));
            type(tab->rowValue(i), QStringLiteral("v%1").arg(i));
        }
        // Removing index 1 from X-Row-0, X-Row-1 and X-Row-2 moves X-Row-2 from index 2 to index
        // 1.
        tab->rowRemove(1)->click();
        ASSERT_TRUE(waitFor([&] { return tab->rowCount() == 2; }));
        // The row that moved up shows the header now at its place.
        EXPECT_EQ(tab->rowName(1)->text(), QStringLiteral("X-Row-2"));
        tab->rowEnabled(0)->click();
    }));
    const auto sent = w.send(echo.baseUrl() + "/echo");
    // Finding this header first shows that the echo was readable, so the empty results for the
    // other two mean that they were not sent.
    EXPECT_EQ(echoedHeader(sent, "X-Row-2"), "v2");
    EXPECT_EQ(echoedHeader(sent, "X-Row-1"), "");
    EXPECT_EQ(echoedHeader(sent, "X-Row-0"), "");  // switched off
}

TEST_F(RequestSettingsDialogTest, SectionsInheritFromTheCollectionOrTheGlobalDefaults) {
    EchoServer echo;
    echo.start();
    // Both levels use the same header name with different values, so the value that is echoed
    // tells which level won.
    auto withHeader = [](const std::string& value, InheritanceMode headersMode) {
        RequestSettingsModel s;
        s.sectionModes.headersMode = headersMode;
        s.headerConfiguration.customHeaders = {{"X-Level", value, true}};
        return s;
    };
    w.settings->saveGlobalSettings(withHeader("global", InheritanceMode::system));
    w.settings->saveCollectionSettings(1, withHeader("collection", InheritanceMode::override));
    // Request 2 has no record of its own yet, so it takes the collection's headers, which override
    // the global ones.
    EXPECT_EQ(echoedHeader(w.send(echo.baseUrl() + "/"), "X-Level"), "collection");

    {
        auto dialog = open();
        editor(*dialog).selectTab(4);
        auto* selector = child<SectionInheritanceSelector>(*dialog, "headersSelector");
        // Nothing stored for the request: every section takes the collection's values, read-only.
        EXPECT_TRUE(selector->option(InheritanceMode::collection)->isChecked());
        EXPECT_FALSE(selector->contentEditable());
        EXPECT_EQ(editor(*dialog).headers()->rowValue(0)->text(), QStringLiteral("collection"));
    }
    // Choosing global on the request skips the collection, although the collection still overrides
    // the header.
    ASSERT_TRUE(editAndSave([&](RequestSettingsDialog& d) { click(d, "headersUseGlobal"); }));
    EXPECT_EQ(echoedHeader(w.send(echo.baseUrl() + "/"), "X-Level"), "global");
    // Starts from the stored global choice, so this also checks that a saved mode can be changed
    // back.
    ASSERT_TRUE(editAndSave([&](RequestSettingsDialog& d) { click(d, "headersUseCollection"); }));
    EXPECT_EQ(echoedHeader(w.send(echo.baseUrl() + "/"), "X-Level"), "collection");
}

TEST_F(RequestSettingsDialogTest, AnUnsavedTabOffersNoCollectionAndStoresInItsTab) {
    // The repository is passed in here, so open() leaves the request and collection ids unset.
    // With no collection to inherit from, the selector has no such option.
    auto dialog = open({.repository = w.settings, .ephemeralSourceId = 77, .workspaceId = 1});
    EXPECT_TRUE(dialog->isEphemeral());
    auto* selector = child<SectionInheritanceSelector>(*dialog, "httpSelector");
    EXPECT_EQ(selector->option(InheritanceMode::collection), nullptr);
    EXPECT_NE(selector->option(InheritanceMode::override), nullptr);
    EXPECT_TRUE(dialog->saveButton()->isInactive());
}

TEST_F(RequestSettingsDialogTest, ADamagedStoredRecordShowsTheFailureAndCannotBeSavedOver) {
    w.settings->saveRequestSettings(2, RequestSettingsModel{});
    w.db->database().execute("UPDATE request_settings SET settings_json = '{broken' WHERE request_id = 2", {});
    PromptAnswers prompts({{QStringLiteral("Error"), QStringLiteral("OK")}});
    // Built directly because open() expects the loaded state, which a damaged record does not
    // reach.
    RequestSettingsDialog dialog({.repository = w.settings, .requestId = 2, .collectionId = 1, .timers = &w.clock},
                                 nullptr);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RequestSettingsError>(dialog.bloc().state()); }));
    drainEvents();
    EXPECT_EQ(prompts.titles, std::vector<QString>{QStringLiteral("Error")});
    EXPECT_FALSE(dialog.failureText()->isHidden());
    EXPECT_TRUE(dialog.saveButton()->isInactive());
    EXPECT_THROW(w.settings->readRequestSettingsOrThrow(2), std::exception);
}

TEST_F(RequestSettingsDialogTest, EveryChipAndTabHasRoomForItsLabelInBold) {
    // A checked chip or tab shows its label in bold: the room has to be there before it is checked.
    auto dialog = open();
    for (int tab = 0; tab < 6; ++tab) {
        editor(*dialog).selectTab(tab);
        drainEvents();
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            const bool chip = button->property("chip").toBool();
            // Hidden buttons belong to tabs that are not showing and are measured when their own
            // tab is selected. Push buttons that are neither chips nor tabs are left out.
            if (!button->isVisible() || (!chip && !button->property("tabChip").toBool())) continue;
            QFont bold = button->font();
            bold.setWeight(QFont::DemiBold);
            int widest = 0;
            // A label may have several lines, and only the widest one decides how much room is
            // needed.
            for (const auto& line : button->text().split(QLatin1Char('\n')))
                widest = std::max(widest, QFontMetrics(bold).horizontalAdvance(line));
            // Both kinds come to 14 on each side, so a label whose widest bold line is 60 pixels
            // needs a button at least 88 wide.
            const int padding = chip ? 12 + 2 : 14;  // each side, and a checked chip's border
            EXPECT_GE(button->width(), widest + 2 * padding) << button->objectName().toStdString() << " on tab " << tab;
        }
    }
}

}  // namespace
}  // namespace tolvo::testing
