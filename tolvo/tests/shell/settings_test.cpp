// The settings of the running application: the request defaults page, its checks and what it
// stores doing to a send as a loopback server sees it, the settings of a request outside any
// collection, the shortcuts page across a restart, and the texts of this platform.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "app_fixture.h"
#include "core/shortcuts/app_shortcut_manager.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/dialogs/settings/request_settings_dialog.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/theme/widgets/theme_settings_panel.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/settings/keyboard_shortcuts_page.h"
#include "presentation/widgets/settings/request_settings_content.h"
#include "repository/settings/request_settings_repository.h"
#include "tab_walk.h"
#include "testing/auth_proxy_server.h"
#include "testing/event_loop_wait.h"
#include "testing/scoped_env.h"
#include "testing/slow_server.h"
#include "testing/tls_loopback_server.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

// A false result only reports the time-out; callers wrap the call in ASSERT_TRUE or EXPECT_TRUE to
// make it a failure. The default limit is 20 seconds.
bool waitFor(const std::function<bool()>& condition, int limitMs = 20000) {
    return runEventLoopUntil(condition, limitMs);
}

// The assertion on a null widget leaves this function alone: the failure is recorded and the
// caller carries on. Callers that need the widget afterwards check it themselves.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Searches the whole tree below `root` for an object with both the name and the type W; with the
// default W the name alone decides. A miss is recorded as a non-fatal failure and null is
// returned, so a caller must test the result before using it. Where absence is allowed or still
// being waited for, the tests call findChild directly instead.
template <class W = QWidget>
W* child(QWidget& root, const QString& name) {
    auto* w = root.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

// Without a name all labels below `root` count, with one only those that carry it. Labels without
// text are left out. The texts keep the order findChildren gives, and the validation test compares
// that order too.
QStringList labelTexts(QWidget& root, const QString& name = {}) {
    QStringList out;
    for (auto* label : root.findChildren<QLabel*>(name))
        if (!label->text().isEmpty()) out << label->text();
    return out;
}

// A turn of the wheel over the middle of `widget`, delivered the way the window system's are: to
// the widget under the pointer first, and on to its parents while none of them takes it.
void turnWheelOver(QWidget* widget, int notches) {
    ASSERT_NE(widget, nullptr);
    // The event needs the same point twice, in the widget's own coordinates and in those of the
    // screen.
    const QPoint at = widget->rect().center();
    QTest::mouseMove(widget, at);
    // One notch is 120 units of angle. Positive `notches` turn the wheel down: 1 gives -120, which
    // moves a page towards its end, and -3 gives +360, which moves it up or raises a slider's
    // value.
    QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // QApplication applies the wheel part of a widget's focus policy to events marked as coming
    // from the window system. Without the mark, a check that the wheel gives no focus would prove
    // nothing.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(widget, &wheel);
}

// Escape on what has the keyboard in `dialog`.
void escape(QDialog& dialog) {
    // Falls back to the dialog itself when none of its controls has the focus. The dialog may
    // already be closed when this returns.
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Escape);
}

// Reads the bytes unchanged. A file that is missing or cannot be opened gives an empty string, so
// a search in the result then simply finds nothing.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixture that drives the running application through its windows. Dialogs are handled from inside
// the driver while they are open, so the press or click that opens one returns after its answer
// has run. Tests therefore put their entry into `answers` first and look at the outcome right
// after the press.
struct SettingsWindow : testing::RunningApplication {
    // What each dialog that opens modally gets done to it, by its object name or else its title;
    // one without an entry is closed without an answer.
    std::map<QString, std::function<void(QDialog&)>> answers;
    // Names in the order the dialogs opened, including prompts raised on top of another dialog.
    // The list grows through a whole test unless nowAndAfterARestart clears it, so counts cover
    // everything opened so far.
    std::vector<QString> opened;

    void SetUp() override {
        RunningApplication::SetUp();
        ModalDialogs::setDriver([this](QDialog& dialog) {
            const QString name = testing::dialogName(dialog);
            // Recorded before the lookup, so a dialog nobody prepared an answer for still shows up
            // in `opened`.
            opened.push_back(name);
            const auto it = answers.find(name);
            if (it == answers.end()) return;
            const auto answer = it->second;  // an answer may replace its own entry
            answer(dialog);
        });
    }
    // The driver stays in place until the application has stopped, so a dialog opened on the way
    // down still reaches it. It holds `this`, so it has to be removed before the fixture goes
    // away.
    void TearDown() override {
        stop();
        RunningApplication::TearDown();
        ModalDialogs::setDriver({});
    }

    // The keys come back to the main window by themselves as a dialog closes; then they go to its
    // root, where the window's shortcuts are read.
    void backToWindow() {
        // This first wait only watches: it proves that the focus returned without help. Asking for
        // the focus earlier would hide a window that lost its keys. A failed assertion ends this
        // function but not the calling test.
        ASSERT_TRUE(waitFor([&] {
            const QWidget* focus = QApplication::focusWidget();
            return QApplication::activeWindow() == window() && focus && focus->window() == window();
        })) << "no control of the main window holds the keys after the dialog closed";
        // A key pressed while some field of the window has the focus could be taken by that field,
        // so the root must hold the keys before a shortcut is pressed.
        WindowsOsApp::requestAppFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == window()->rootFocus(); }));
    }
    // Runs `check` with the main window's keys on this application, and again on the next one
    // started over the same profile; `opened` holds the dialogs of each run alone.
    void nowAndAfterARestart(const std::function<void()>& check) {
        // A fatal failure inside `check` leaves only `check`, so the second run still takes place.
        // Since the application is stopped in between, `check` has to look up its widgets afresh
        // and not keep pointers from before.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "at once" : "after a restart");
            if (run > 0) {
                stop();
                start();
            }
            // Cleared after the restart and before the check, so that `check` can compare the
            // complete list with what it expects.
            opened.clear();
            backToWindow();
            check();
        }
    }
    bool wasOpened(const QString& name) const { return std::ranges::find(opened, name) != opened.end(); }

    // Opens the settings with Ctrl and `key` and runs `inside` on them while they are open.
    void inSettings(const std::function<void(SettingsDialog&)>& inside, int key = Qt::Key_Comma) {
        // Stays false when the key opens nothing or opens another dialog; without it such a test
        // would pass without having checked anything.
        bool ran = false;
        // Captures locals by reference, which is sound because the press below returns after the
        // dialog has closed, and the entry is erased before those locals end. The cast relies on
        // the object name belonging to SettingsDialog.
        answers[QStringLiteral("settingsDialog")] = [&](QDialog& dialog) {
            ran = true;
            inside(static_cast<SettingsDialog&>(dialog));
        };
        // The shortcut is read at the window's root, so the keys must be there before the press.
        // An assertion that fails in `inside` leaves the callback only; the lines after inSettings
        // in the test still run.
        backToWindow();
        press(key, Qt::ControlModifier);
        answers.erase(QStringLiteral("settingsDialog"));
        EXPECT_TRUE(ran) << "the settings did not open";
    }
    // Chooses "Request Setting" and waits for the stored defaults in it.
    static RequestSettingsContent* requestDefaults(SettingsDialog& dialog) {
        // The page is looked up again at each turn of the wait, because the dialog may still show
        // another category, for which the cast gives null. On a time-out the failure is recorded
        // and whatever was found last is returned: null, or a page that has not loaded. Callers
        // assert on null before they go on.
        click(dialog.sideItem(SettingsCategory::requestDefaults));
        RequestSettingsContent* page = nullptr;
        EXPECT_TRUE(waitFor([&] {
            page = dynamic_cast<RequestSettingsContent*>(dialog.page());
            return page && std::holds_alternative<RequestSettingsLoaded>(page->bloc().state());
        }));
        return page;
    }
    // The page's state holder has taken every event so far, and the page shows its state.
    static void settle(RequestSettingsContent& page) {
        // Two steps in this order: first the events are worked off, then the repaints and signals
        // they queued are delivered. Reading a control after the first step alone could show the
        // old state.
        EXPECT_TRUE(waitFor([&] { return page.bloc().idle(); }));
        drainEvents();
    }
    // `tab` is the end of the button's object name: "Proxy" clicks "settingsTabProxy". Controls on
    // a tab are used after it has been shown.
    static void showTab(RequestSettingsContent& page, const char* tab) {
        click(child(page, QStringLiteral("settingsTab") + QString::fromLatin1(tab)));
        settle(page);
    }
    // A click on the page's control `name`, a key on it and text typed into it, each with its effect.
    static void use(RequestSettingsContent& page, const QString& name) {
        // The click also gives a control that accepts it the keyboard focus, which is why tests
        // call this on a slider before sending it keys or turning the wheel over it.
        click(child(page, name));
        settle(page);
    }
    static void keys(RequestSettingsContent& page, const QString& name, int key) {
        auto* control = child(page, name);
        ASSERT_NE(control, nullptr);
        QTest::keyClick(control, static_cast<Qt::Key>(key));
        settle(page);
    }
    // Sends one key event per character, as a keyboard would. Nothing is cleared first, so the
    // text joins what the field already holds; the tests use it on fields still empty.
    static void type(RequestSettingsContent& page, const QString& name, const QString& text) {
        auto* edit = child<QLineEdit>(page, name);
        ASSERT_NE(edit, nullptr);
        click(edit);
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else  // a key of a keyboard that has it
                QTest::sendKeyEvent(QTest::Click, edit, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                                    Qt::NoModifier);
        }
        settle(page);
    }
    // Presses Save; what it stores is stored when this returns (or a prompt stopped it).
    static void save(RequestSettingsContent& page) {
        // A prompt raised by Save is answered through `answers` during this click, so the entries
        // for "Warnings" or "Validation Errors" must be set before the call.
        click(page.saveButton());
        settle(page);
    }
    // Opens the gear dialog of a new request, chooses Override on its Proxy tab, runs `check` on
    // it and closes it without saving.
    void withProxyOverridden(const std::function<void(RequestSettingsDialog&)>& check) {
        // Needs the main window to show its request tabs, since it opens a new request with the
        // strip's button.
        auto* tab = newRequest();
        ASSERT_NE(tab, nullptr);
        bool shown = false;
        answers[QStringLiteral("requestSettingsDialog")] = [&](QDialog& dialog) {
            auto& settings = static_cast<RequestSettingsDialog&>(dialog);
            // The state has to be loaded before Override is clicked, as the choice edits the
            // loaded settings. If this assertion fails the callback ends early and `shown` stays
            // false, which the last line reports.
            ASSERT_TRUE(
                waitFor([&] { return std::holds_alternative<RequestSettingsLoaded>(settings.bloc().state()); }));
            click(child(dialog, QStringLiteral("settingsTabProxy")));
            click(child(dialog, QStringLiteral("proxyOverride")));
            ASSERT_TRUE(waitFor([&] { return settings.bloc().idle(); }));
            drainEvents();
            check(settings);
            shown = true;
            // Choosing Override is itself an edit, so Escape raises the question about unsaved
            // changes. The answer is installed just before it and drops the edit.
            answers[QStringLiteral("unsavedChangesDialog")] = [](QDialog& prompt) {
                click(child(prompt, QStringLiteral("dontSaveButton")));
            };
            escape(dialog);
        };
        click(tab->settingsButton());
        EXPECT_TRUE(shown);
    }
    // Reads from the repository rather than from a page, so it tells what was stored and not what
    // is merely displayed.
    RequestSettingsModel storedDefaults() const { return app->services().requestSettings->readGlobalSettingsOrThrow(); }

    // Null while no home page is shown, which lets the waits below poll it during start-up.
    TabViewWidget* strip() const {
        return homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
    }
    // Null when there is no strip or when the shown tab is something other than a request.
    TabContentWidget* shownRequest() const {
        auto* tabs = strip();
        return tabs ? dynamic_cast<TabContentWidget*>(tabs->shownContent()) : nullptr;
    }
    // Opens a new unsaved request with "+" and waits for its editor.
    TabContentWidget* newRequest() {
        TabViewWidget* tabs = nullptr;
        // The condition assigns `tabs` as it polls. A visible strip is not enough: the holder must
        // have its tabs too, or the count taken next could change for reasons other than the
        // click.
        EXPECT_TRUE(waitFor([&] { return (tabs = strip()) && tabs->isVisible() && app->holders().tabs->tabs(); }));
        if (!tabs) return nullptr;
        // Counted before the click. The new tab is recognised by one more header than this
        // together with a request being shown; waiting for shownRequest alone could return the tab
        // that was there before.
        const auto before = tabs->headers().size();
        click(tabs->addButton());
        TabContentWidget* tab = nullptr;
        EXPECT_TRUE(waitFor([&] { return tabs->headers().size() == before + 1 && (tab = shownRequest()); }))
            << before << " -> " << tabs->headers().size();
        loaded(tab);
        return tab;
    }
    // The tab has read its request and written what it holds.
    static void loaded(TabContentWidget* tab) {
        if (!tab) return;
        // All parts matter: no event waiting, no draft being written, nothing left to load and no
        // send under way. Typing sooner would compete with the loading of the tab.
        EXPECT_TRUE(waitFor([&] {
            const auto& bloc = tab->tabBloc();
            return bloc.idle() && !bloc.writingDraft() && !bloc.state().needsLoading && tab->executionBloc().idle();
        }));
        drainEvents();
    }
    // Types `url` into the tab's address, presses Send and waits for the answer the panel shows.
    static ResponsePtr send(TabContentWidget* tab, const std::string& url) {
        // A send that fails also ends as a response, with `failure` and a status message filled
        // in, so tests of refused sends use this as well. Null means that no new response arrived.
        if (!tab) return nullptr;
        loaded(tab);
        auto* edit = tab->urlField()->lineEdit();
        click(edit);
        // Selecting everything first makes the typed address replace the one of an earlier send in
        // the same tab.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromStdString(url));
        // The field and the draft are separate: Send is pressed only after the typed address has
        // arrived in the draft. The message on failure shows both, which tells a key that was lost
        // from a draft that lags.
        EXPECT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.url == url; }))
            << tab->tabBloc().state().draft.url << " / " << edit->text().toStdString();
        // The earlier response is taken before the click, because the state it lies in is replaced
        // by the send. Comparing pointers tells the new answer apart even when its content equals
        // the old one.
        const auto* before = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
        const ResponsePtr previous = before ? before->response : nullptr;
        click(tab->sendButton());
        ResponsePtr shown;
        // The wait ends when the panel shows the same response the state holds, so that a badge
        // read afterwards belongs to this send. Its limit is twice the usual one, as a send may
        // have to run into a time-out.
        EXPECT_TRUE(waitFor(
            [&] {
                const auto* r = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
                if (!r || !r->response || r->response == previous) return false;
                shown = r->response;
                return tab->responsePanel()->state().current() == shown;
            },
            40000));
        return shown;
    }
    // The text the user sees on the response panel, which can differ from the status message held
    // in the response.
    static QString badge(TabContentWidget* tab) {
        return tab ? tab->responsePanel()->statusBadge()->text() : QString();
    }
};

// Goes through the answers to the unsaved changes prompt, and through both ways of leaving the
// page that raise it. The order matters, as the second half starts from the stored value that the
// first half left alone.
TEST_F(SettingsWindow, UnsavedRequestDefaultsAskBeforeAnotherCategoryOrEscapeDropsThem) {
    start();
    // The stored value is taken as the starting point, so the test holds whichever way the default
    // is set.
    const bool follows = storedDefaults().httpConfiguration.followRedirects;
    // Replaces the prompt's entry, so the answer chosen last applies to each prompt until the next
    // call.
    auto answering = [this](const char* button) {
        answers[QStringLiteral("unsavedChangesDialog")] = [button](QDialog& prompt) {
            click(child(prompt, QString::fromLatin1(button)));
        };
    };
    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        // Nothing edited: another category shows at once.
        click(dialog.sideItem(SettingsCategory::shortcuts));
        EXPECT_EQ(dialog.selected(), SettingsCategory::shortcuts);
        // The exact list shows that no prompt came up between the opening of the settings and the
        // change of category.
        EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("settingsDialog")});

        page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        use(*page, QStringLiteral("followRedirectsSwitch"));
        ASSERT_TRUE(page->hasUnsavedChanges());
        answering("cancelButton");
        click(dialog.sideItem(SettingsCategory::shortcuts));
        EXPECT_EQ(opened.back(), QStringLiteral("unsavedChangesDialog"));
        EXPECT_EQ(dialog.selected(), SettingsCategory::requestDefaults) << "Cancel stays on the page";
        // The same pointer as before: the page was kept with its edit and not built again.
        EXPECT_EQ(dialog.page(), page);
        EXPECT_TRUE(page->hasUnsavedChanges());

        // Escape asks too; "Don't Save" closes without storing.
        answering("dontSaveButton");
        escape(dialog);
        EXPECT_FALSE(dialog.isVisible());
    });
    // One prompt for the cancelled change of category and one for Escape. A third would mean that
    // leaving the unedited page asked as well.
    EXPECT_EQ(std::ranges::count(opened, QStringLiteral("unsavedChangesDialog")), 2);
    EXPECT_EQ(storedDefaults().httpConfiguration.followRedirects, follows);

    // "Save & Close" on a category change stores the edit and then shows the other page.
    inSettings([&](SettingsDialog& dialog) {
        // The answer to save is set only after the edit. It then stays in force for Escape further
        // down, so both ways of leaving go through the same button.
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        use(*page, QStringLiteral("followRedirectsSwitch"));
        answering("saveAndCloseButton");
        click(dialog.sideItem(SettingsCategory::about));
        // Waits because the page changes after the save has ended. Once About is selected, the
        // stored value can be read at once.
        ASSERT_TRUE(waitFor([&] { return dialog.selected() == SettingsCategory::about; }));
        EXPECT_EQ(storedDefaults().httpConfiguration.followRedirects, !follows);

        // And on Escape it stores and closes.
        page = requestDefaults(dialog);
        // The page was replaced when About was shown, so it is fetched again. The second click on
        // the switch turns it back: if `follows` was true, the store goes to false with the first
        // save and to true with this one.
        ASSERT_NE(page, nullptr);
        use(*page, QStringLiteral("followRedirectsSwitch"));
        escape(dialog);
        ASSERT_TRUE(waitFor([&] { return !dialog.isVisible(); }));
    });
    EXPECT_EQ(storedDefaults().httpConfiguration.followRedirects, follows);
}

TEST_F(SettingsWindow, TheWheelOverAnUnfocusedControlScrollsThePageAndLeavesItsValue) {
    start();
    window()->resize(1280, 560);  // the Timeouts page is taller than its view
    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        showTab(*page, "Timeouts");
        auto* view = child<QScrollArea>(*page, QStringLiteral("settingsPageTimeouts"));
        auto* slider = child<QAbstractSlider>(*page, QStringLiteral("requestTimeoutSlider"));
        ASSERT_TRUE(view && slider);
        // The bar has a range only once the page is laid out. Until then nothing can scroll, and
        // the check that the page moved would fail for the wrong reason.
        ASSERT_TRUE(waitFor([&] { return view->verticalScrollBar()->maximum() > 0; }));
        // Read after the tab has settled and before the wheel turns, so that any difference comes
        // from the wheel alone.
        const int value = slider->value();
        turnWheelOver(slider, 1);
        settle(*page);
        EXPECT_EQ(slider->value(), value);
        EXPECT_GT(view->verticalScrollBar()->value(), 0) << "the page scrolled";
        EXPECT_FALSE(slider->hasFocus()) << "the wheel gave it no focus";
        EXPECT_FALSE(page->hasUnsavedChanges());

        // Lists and number boxes alike.
        showTab(*page, "Security");
        auto* minimum = child<QComboBox>(*page, QStringLiteral("tlsMinimumBox"));
        auto* size = child<QSpinBox>(*page, QStringLiteral("maxResponseSizeBox"));
        ASSERT_TRUE(minimum && size);
        const int version = minimum->currentIndex();
        const int megabytes = size->value();
        turnWheelOver(minimum, -1);
        turnWheelOver(size, -1);
        settle(*page);
        EXPECT_EQ(minimum->currentIndex(), version);
        EXPECT_EQ(size->value(), megabytes);
        // Equal values alone would miss an edit that was made and reported without changing what
        // is displayed; the page must not count as edited either.
        EXPECT_FALSE(page->hasUnsavedChanges());

        // A control with the keyboard focus takes the wheel.
        showTab(*page, "Timeouts");
        // The click gives the slider the focus and may itself move it, so both values compared
        // below are read after this line.
        use(*page, QStringLiteral("requestTimeoutSlider"));
        ASSERT_TRUE(slider->hasFocus());
        const int clicked = slider->value();
        const int scrolled = view->verticalScrollBar()->value();
        // Three notches up. The slider has to take them all: its value changes while the page
        // behind it stays where it was.
        turnWheelOver(slider, -3);
        EXPECT_NE(slider->value(), clicked);
        EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    });
}

// Follows faulty settings along three ways: edits that the page refuses to store, an edit that it
// stores after a warning, and a fault put straight into the store that only the send can notice.
TEST_F(SettingsWindow, TheRequestDefaultsAreCheckedBeforeTheyAreStoredAndAStoredFaultStopsASend) {
    start();
    // The whole model is kept, so the later comparison also catches a partial store, such as the
    // header being refused but the proxy switch saved.
    const RequestSettingsModel before = storedDefaults();
    QStringList said;
    // The handler notes the lines shown before it closes the prompt. The lines are gone with the
    // prompt, so they cannot be read afterwards.
    answers[QStringLiteral("Validation Errors")] = [&](QDialog& prompt) {
        said = labelTexts(prompt, QStringLiteral("promptLine"));
        click(buttonWidgetWithText(prompt, QStringLiteral("OK")));
    };
    answers[QStringLiteral("unsavedChangesDialog")] = [](QDialog& prompt) {
        click(child(prompt, QStringLiteral("dontSaveButton")));
    };
    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        // A connection time-out above the request time-out, a proxy without its address and a
        // header name no server takes.
        showTab(*page, "Timeouts");
        use(*page, QStringLiteral("connectionTimeoutSlider"));
        // End moves the slider to its maximum, which lies above the request time-out; the first
        // expected message depends on that.
        keys(*page, QStringLiteral("connectionTimeoutSlider"), Qt::Key_End);
        showTab(*page, "Proxy");
        use(*page, QStringLiteral("proxyEnabledSwitch"));
        showTab(*page, "Headers");
        use(*page, QStringLiteral("addHeaderButton"));
        // Row names count from 0, so the first header added is "header_0". This name holds a
        // colon, spaces and letters outside ASCII, and the message must repeat it unchanged.
        type(*page, QStringLiteral("header_0NameInput"), QStringLiteral("Bad Name: \u00FCn\u00EF"));
        save(*page);
        // One list for all tabs, in a fixed order. Switching the proxy on with its fields left
        // empty yields two lines, one for the host and one for the port.
        EXPECT_EQ(said, (QStringList{QStringLiteral("Connection timeout cannot exceed request timeout"),
                                     QStringLiteral("Proxy host cannot be empty when proxy is enabled"),
                                     QStringLiteral("Proxy port must be between 1 and 65535"),
                                     QStringLiteral("Invalid header key format: Bad Name: \u00FCn\u00EF")}));
        EXPECT_TRUE(page->hasUnsavedChanges()) << "the edits stay to be mended";
        escape(dialog);
    });
    EXPECT_EQ(storedDefaults(), before);

    // Warnings ask: Cancel stores nothing, Continue stores.
    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        showTab(*page, "Security");
        use(*page, QStringLiteral("sslVerificationSwitch"));
        // The handler holds this by reference, so changing the text between the two saves changes
        // the button that is pressed without a new entry.
        QString continueOrNot = QStringLiteral("Cancel");
        answers[QStringLiteral("Warnings")] = [&](QDialog& prompt) {
            said = labelTexts(prompt, QStringLiteral("promptLine"));
            click(buttonWidgetWithText(prompt, continueOrNot));
        };
        save(*page);
        EXPECT_EQ(said,
                  QStringList{QStringLiteral("SSL certificate verification is disabled - this reduces security")});
        // Read while the settings are still open and after Cancel: the switch on the page is off,
        // the store still says on.
        EXPECT_TRUE(storedDefaults().securityConfiguration.sslVerification);
        continueOrNot = QStringLiteral("Continue");
        save(*page);
        EXPECT_FALSE(storedDefaults().securityConfiguration.sslVerification);
        EXPECT_FALSE(page->hasUnsavedChanges());
    });

    // Defaults stored before these checks existed: the send stops and names the setting.
    auto defaults = storedDefaults();
    // Written through the repository, past the page and its checks. The space makes "X Tenant" an
    // invalid header name, which is what the send must find.
    defaults.headerConfiguration.customHeaders = {{"X Tenant", "acme", true}};
    app->services().requestSettings->saveGlobalSettings(defaults);
    testkit::EchoServer echo;
    echo.start();
    backToWindow();
    auto* tab = newRequest();
    const auto answer = send(tab, echo.baseUrl() + "/defaults");
    // Even a send that is stopped gives the panel a response to show; the reason stands in its
    // `failure`.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->statusMessage, "Invalid Settings");
    EXPECT_EQ(answer->failure,
              "The request was not sent: Invalid header key format: X Tenant (Request Settings, Headers tab).");
    // The failure text alone would not prove that nothing left the application; the server's empty
    // list does.
    EXPECT_TRUE(echo.requests().empty());
}

// An unsaved request's settings are resolved once and kept for its sends: each change of the
// defaults must still reach the very next send.
TEST_F(SettingsWindow, EachChangeOfTheDefaultsReachesTheNextSendOfAnUnsavedRequest) {
    testkit::EchoServer echo;
    echo.start();
    start();
    backToWindow();
    auto* tab = newRequest();
    const std::string url = echo.baseUrl() + "/defaults";
    // `n` counts the requests the server received from 0. "(not sent)" keeps a request that never
    // arrived apart from one that arrived without the header, which gives an empty text.
    const auto tenantOfSend = [&](std::size_t n) {
        const auto received = echo.requests();
        return received.size() > n ? received[n].header("X-Tenant") : std::string("(not sent)");
    };
    // Two sends before the first change: the second one runs on settings that are already resolved
    // and kept, the state in which a change of the defaults could go unnoticed.
    ASSERT_TRUE(send(tab, url));
    ASSERT_TRUE(send(tab, url));
    EXPECT_EQ(tenantOfSend(1), "");

    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        showTab(*page, "Headers");
        use(*page, QStringLiteral("addHeaderButton"));
        type(*page, QStringLiteral("header_0NameInput"), QStringLiteral("X-Tenant"));
        type(*page, QStringLiteral("header_0ValueInput"), QStringLiteral("acme"));
        save(*page);
        EXPECT_FALSE(page->hasUnsavedChanges());
    });
    backToWindow();
    ASSERT_TRUE(send(tab, url));
    // Index 2 is the third request: the two plain ones came first. The tab is the same one all
    // along, so its kept settings had to be given up for this value to arrive.
    EXPECT_EQ(tenantOfSend(2), "acme");

    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        showTab(*page, "Headers");
        // The row stays with its name and value and is only switched off, so this also shows that
        // a stored but disabled header is not sent.
        use(*page, QStringLiteral("header_0Enabled"));
        save(*page);
        EXPECT_FALSE(page->hasUnsavedChanges());
    });
    backToWindow();
    ASSERT_TRUE(send(tab, url));
    EXPECT_EQ(tenantOfSend(3), "") << "the header was turned off";
    // Two sends without the header, one with it and one after it was turned off. More would mean
    // that some send went out twice.
    EXPECT_EQ(echo.requests().size(), 4u);
}

// The server keeps sending a little at a time, so the connection is never idle for long and it
// takes the limit on the whole exchange to end it.
TEST_F(SettingsWindow, TheTotalTimeoutOfTheDefaultsEndsAnAnswerThatKeepsTrickling) {
    testkit::TrickleServer server;
    start();
    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        showTab(*page, "Timeouts");
        // All three go down together, because a connection time-out above the request time-out
        // would be refused on Save. The click may move a slider to some other value; Home then
        // brings it to its minimum, 1, wherever it stood.
        for (const char* slider : {"connectionTimeoutSlider", "requestTimeoutSlider", "totalTimeoutSlider"}) {
            use(*page, QString::fromLatin1(slider));
            keys(*page, QString::fromLatin1(slider), Qt::Key_Home);
            EXPECT_EQ(child<QAbstractSlider>(*page, QString::fromLatin1(slider))->value(), 1) << slider;
        }
        EXPECT_EQ(child<QLabel>(*page, QStringLiteral("totalTimeoutBadge"))->text(), QStringLiteral("1 sec"));
        save(*page);
        EXPECT_FALSE(page->hasUnsavedChanges());
    });
    // Asserted on the store before the send: with a longer limit the rest of the test would wait
    // for the answer and fail without showing why.
    ASSERT_EQ(storedDefaults().httpConfiguration.totalTimeout, 1);

    backToWindow();
    auto* tab = newRequest();
    const auto answer = send(tab, server.baseUrl() + "/trickle");
    ASSERT_TRUE(answer);
    EXPECT_EQ(badge(tab), QStringLiteral("Total Timeout")) << "no server answered 408";
    // Only the beginning is compared, so text after it may vary. The space between the number and
    // the unit is a non-breaking one and must be written as such here.
    EXPECT_TRUE(
        answer->failure.value_or("").starts_with("The request did not complete within its total timeout of 1\u00a0s"))
        << answer->failure.value_or("");
    // Fewer bytes written than the full answer has means that the connection was ended from the
    // application's side.
    EXPECT_LT(server.written(), testkit::TrickleServer::kBytes) << "the answer was cut before its end";
}

// The server goes no higher than TLS 1.2, so a minimum of 1.3 must fail and a minimum of 1.2 must
// succeed. Both sends use the same tab, which also covers a change of the range between two sends.
TEST_F(SettingsWindow, TheTlsRangeOfTheDefaultsHoldsForEveryHttpsSend) {
    testkit::TlsLoopbackServer server(false, /*highestTls12=*/true);
    start();
    // Set for the whole test, because switching certificate checks off raises the warning on Save.
    answers[QStringLiteral("Warnings")] = [](QDialog& prompt) {
        click(buttonWidgetWithText(prompt, QStringLiteral("Continue")));
    };
    // The lowest version the defaults accept, picked with the keys of the list.
    auto chooseMinimum = [&](int key) {
        inSettings([&](SettingsDialog& dialog) {
            auto* page = requestDefaults(dialog);
            ASSERT_NE(page, nullptr);
            showTab(*page, "Security");
            // The test server's certificate is its own.
            if (child<QAbstractButton>(*page, QStringLiteral("sslVerificationSwitch"))->isChecked())
                use(*page, QStringLiteral("sslVerificationSwitch"));
            // End first reaches the last entry, TLS 1.3, whatever was chosen before. Up from there
            // gives TLS 1.2, so the result does not depend on the value stored by the previous
            // call.
            keys(*page, QStringLiteral("tlsMinimumBox"), Qt::Key_End);
            if (key != Qt::Key_End) keys(*page, QStringLiteral("tlsMinimumBox"), key);
            save(*page);
            EXPECT_FALSE(page->hasUnsavedChanges());
        });
    };
    chooseMinimum(Qt::Key_End);
    ASSERT_EQ(storedDefaults().securityConfiguration.tlsVersion.minimum, TLSVersion::tls13);
    backToWindow();
    auto* tab = newRequest();
    auto answer = send(tab, server.baseUrl() + "/");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->statusMessage, "SSL/TLS Error") << answer->failure.value_or("");
    // The count of requests, not of connections: the handshake was tried, but nothing was asked
    // over it.
    EXPECT_EQ(server.requestCount(), 0) << "no request got through a TLS 1.2 handshake";

    chooseMinimum(Qt::Key_Up);
    ASSERT_EQ(storedDefaults().securityConfiguration.tlsVersion.minimum, TLSVersion::tls12);
    backToWindow();
    answer = send(tab, server.baseUrl() + "/");
    ASSERT_TRUE(answer);
    EXPECT_EQ(badge(tab), QStringLiteral("200 OK")) << answer->response.body;
    EXPECT_EQ(answer->response.body, "secure");
    // Still one after two sends, as the first ended in the handshake. The version noted by the
    // server confirms that this one ran over TLS 1.2.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastVersion(), "TLSv1.2");
}

// Sends through a proxy that is named in the environment only, and checks at both ends: the proxy
// relayed the request and the target received it.
TEST_F(SettingsWindow, TheSystemProxyOfTheDefaultsIsTheOneOfTheEnvironment) {
    testkit::EchoServer target;
    target.start();
    testkit::AuthProxyServer proxy;
    start();
    // Set after the application has started, so the value has to be picked up while it runs. The
    // object holds the variable for the rest of the test.
    const testkit::ScopedEnv http("http_proxy", proxy.baseUrl());
    const testkit::ScopedEnv none("no_proxy", "");
    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        showTab(*page, "Proxy");
        use(*page, QStringLiteral("proxyEnabledSwitch"));
        auto* note = child<QLabel>(*page, QStringLiteral("systemProxyNote"));
        EXPECT_FALSE(note->isVisible());
        // The note appears with this choice alone; the check before it makes sure that switching
        // the proxy on had not shown it already.
        keys(*page, QStringLiteral("proxyTypeBox"), Qt::Key_End);  // SYSTEM
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().contains(QStringLiteral("http_proxy, https_proxy and no_proxy")));
        // The credentials are entered on the page although the address comes from the environment:
        // the two sources have to be combined for the proxy to relay the request.
        use(*page, QStringLiteral("proxyAuthSwitch"));
        type(*page, QStringLiteral("proxyUsernameFieldInput"), QStringLiteral("proxyuser"));
        type(*page, QStringLiteral("proxyPasswordFieldInput"), QStringLiteral("proxypass"));
        save(*page);  // no host or port: none is needed
        EXPECT_FALSE(page->hasUnsavedChanges());
        EXPECT_FALSE(wasOpened(QStringLiteral("Validation Errors")));
    });
    ASSERT_EQ(storedDefaults().proxyConfiguration.type, ProxyType::system);

    backToWindow();
    auto* tab = newRequest();
    const auto answer = send(tab, target.baseUrl() + "/through");
    ASSERT_TRUE(answer);
    EXPECT_EQ(badge(tab), QStringLiteral("200 OK")) << answer->response.body;
    // A 200 could also come from a direct connection to the target. Exactly one relayed request
    // shows that the send took the way through the proxy.
    EXPECT_EQ(proxy.relayed(), 1);
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(target.requests()[0].path, "/through");
}

TEST_F(SettingsWindow, TheAdvancedTabSaysThatThePriorityPlaysNoPartInASend) {
    start();
    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        showTab(*page, "Advanced");
        auto* note = child<QLabel>(*page, QStringLiteral("priorityNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(),
                  QStringLiteral("Stored with the settings only: it plays no part in sending a request."));
    });
}

// A request outside any collection has nothing to inherit from but the defaults: every section
// shows "Use Global" chosen, and no "Use Collection".
TEST_F(SettingsWindow, TheSettingsOfARequestOutsideAnyCollectionShowTheDefaultsChosen) {
    // Opens a request in two different ways and looks at the same dialog for each. The trace names
    // the way, since both share the checks below.
    start();
    struct Way {
        const char* name;
        std::function<void()> open;
    };
    const std::vector<Way> ways{
        {"the strip's +", [&] { ASSERT_NE(newRequest(), nullptr); }},
        {"New Request of Ctrl+N",
         [&] {
             answers[QStringLiteral("newItemDialog")] = [](QDialog& dialog) {
                 click(child(dialog, QStringLiteral("newRequestOption")));
             };
             backToWindow();
             // Taken after backToWindow and before the key, so that one more header can only come
             // from this request.
             const auto before = strip()->headers().size();
             press(Qt::Key_N, Qt::ControlModifier);
             ASSERT_TRUE(waitFor([&] { return strip()->headers().size() == before + 1 && shownRequest(); }));
             loaded(shownRequest());
             // The new tab is the last header. Its type shows that the request really is outside a
             // collection, on which the checks of the dialog depend.
             ASSERT_EQ(strip()->headers().back()->tab().tabType, TabType::orphanedRequest);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The assertions inside `open` end only that lambda. This wrapper stops the test as well,
        // before it goes on with a tab that did not open.
        ASSERT_NO_FATAL_FAILURE(way.open());
        auto* tab = shownRequest();
        ASSERT_NE(tab, nullptr);
        bool shown = false;
        answers[QStringLiteral("requestSettingsDialog")] = [&](QDialog& d) {
            auto& dialog = static_cast<RequestSettingsDialog&>(d);
            ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RequestSettingsLoaded>(dialog.bloc().state()); }));
            for (const char* id : {"http", "timeouts", "security", "proxy", "headers", "retry", "performance"}) {
                const QString section = QString::fromLatin1(id);
                auto* global = child<QAbstractButton>(dialog, section + QStringLiteral("UseGlobal"));
                ASSERT_NE(global, nullptr);
                EXPECT_TRUE(global->isChecked()) << id;
                EXPECT_FALSE(child<QAbstractButton>(dialog, section + QStringLiteral("Override"))->isChecked()) << id;
                // findChild is called directly because the choice must be absent here; `child`
                // would record its absence as a failure.
                EXPECT_EQ(dialog.findChild<QWidget*>(section + QStringLiteral("UseCollection")), nullptr) << id;
            }
            // Reached only if no fatal check above ended the callback, so the line after the click
            // also catches a dialog that never opened.
            shown = true;
        };
        click(tab->settingsButton());
        EXPECT_TRUE(shown);
    }
}

// Each line of a chosen tab or choice, drawn semi-bold, with the 10 px its style keeps on each side.
void expectWholeName(QAbstractButton* chosen) {
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isChecked()) << chosen->objectName().toStdString();
    QFont bold = chosen->font();
    // The button's own font with the weight of the chosen state: measured in the normal weight the
    // text would come out narrower, and a cut-off name could pass.
    bold.setWeight(QFont::DemiBold);
    for (const QString& line : chosen->text().split(QLatin1Char('\n')))
        EXPECT_GE(chosen->width(), QFontMetrics(bold).horizontalAdvance(line) + 20)
            << chosen->objectName().toStdString() << ": " << line.toStdString();
}

// The six section tabs stand side by side on one line.
void expectTabsOnOneLine(QWidget& holder) {
    std::optional<int> top;
    for (const char* tab : {"General", "Timeouts", "Security", "Proxy", "Headers", "Advanced"}) {
        auto* button = child<QAbstractButton>(holder, QStringLiteral("settingsTab") + QString::fromLatin1(tab));
        ASSERT_NE(button, nullptr) << tab;
        const int y = button->mapTo(&holder, QPoint(0, 0)).y();
        if (!top) top = y;
        EXPECT_EQ(y, *top) << tab;
    }
}

// Covers the page in the settings and the dialog of a single request, each at a fixed window size
// so that the widths do not depend on the screen.
TEST_F(SettingsWindow, TheChosenTabAndChoiceShowTheirWholeName) {
    start();
    window()->resize(1600, 900);
    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        expectTabsOnOneLine(*page);
        expectWholeName(child<QAbstractButton>(*page, QStringLiteral("settingsTabGeneral")));
        showTab(*page, "Timeouts");
        expectWholeName(child<QAbstractButton>(*page, QStringLiteral("settingsTabTimeouts")));
        expectWholeName(child<QAbstractButton>(*page, QStringLiteral("presetNormal")));
        escape(dialog);
    });
    // Proxy and Override are both chosen by the helper before this runs, which expectWholeName
    // requires.
    withProxyOverridden([](RequestSettingsDialog& dialog) {
        expectTabsOnOneLine(dialog);
        expectWholeName(child<QAbstractButton>(dialog, QStringLiteral("settingsTabProxy")));
        expectWholeName(child<QAbstractButton>(dialog, QStringLiteral("proxyOverride")));
    });
}

// What is drawn in the right end of `box`, between the room its text takes and its border, on
// its face's colour: the columns something covers, and the most strokes one column crosses. One
// arrow is one run of columns each crossing one stroke.
struct DrawnArrow {
    int runs = 0;
    int width = 0;
    int strokesInAColumn = 0;
};
// Works on a picture of the box, so it sees whatever is painted there, no matter which part of the
// style painted it. The widths count pixels of the image; compare them only between boxes drawn at
// the same ratio.
DrawnArrow arrowOf(QComboBox& box) {
    const QImage image = box.grab().toImage();
    const double ratio = image.devicePixelRatio();
    const int w = image.width(), h = image.height();
    // The bounds are given in widget pixels and scaled to the image. A box 200 px wide is searched
    // from column 160 up to 197 at ratio 1, and from 320 up to 394 of 400 at ratio 2. The last 3
    // px leave out the border.
    const int from = w - static_cast<int>(40 * ratio), to = w - static_cast<int>(3 * ratio);
    // Sampled at the left edge of the searched part, half way down, where neither text nor arrow
    // is expected. Taking it from the box makes the measure work in both modes.
    const QColor face = image.pixelColor(from, h / 2);
    // Adds up the differences of the three channels. A change of 20 in each gives 60 and still
    // counts as face, 21 in each gives 63 and counts as drawn, so faint smoothing at the edges is
    // ignored.
    const auto drawn = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue()) >
               60;
    };
    DrawnArrow arrow;
    bool last = false;
    for (int x = from; x < to; ++x) {
        int strokes = 0;
        // Looks at the middle half of the height, which keeps the upper and lower border out. A
        // stroke is counted at its top pixel, where the one above is bare, so a thick line counts
        // once and two lines above each other count twice.
        for (int y = h / 4; y < 3 * h / 4; ++y)
            if (drawn(x, y) && (y == h / 4 || !drawn(x, y - 1))) ++strokes;
        arrow.strokesInAColumn = std::max(arrow.strokesInAColumn, strokes);
        if (strokes > 0) {
            ++arrow.width;
            // A new run starts where a covered column follows a bare one. Two arrows side by side
            // give two runs; two that overlap may give one run but show up as two strokes in a
            // column.
            if (!last) ++arrow.runs;
        }
        last = strokes > 0;
    }
    return arrow;
}

// The Theme page's Font Family drop-down shows one arrow, the one the other drop-downs of the
// settings show, in the light and the dark mode (it drew the kit's chevron beside its own).
TEST_F(SettingsWindow, TheFontFamilyDropDownDrawsOneArrowInEitherMode) {
    start();
    inSettings([&](SettingsDialog& dialog) {
        auto* defaults = requestDefaults(dialog);
        ASSERT_NE(defaults, nullptr);
        showTab(*defaults, "Security");
        QComboBox* tls = nullptr;
        ASSERT_TRUE(waitFor([&] {
            tls = defaults->findChild<QComboBox*>(QStringLiteral("tlsMinimumBox"));
            return tls && tls->isVisible();
        }));
        // Measured on another drop-down of the same dialog instead of being written down as a
        // number, so the test does not depend on the size of the arrow. The assertions that follow
        // make sure the reference itself is a single arrow.
        const DrawnArrow other = arrowOf(*tls);
        ASSERT_EQ(other.runs, 1);
        ASSERT_EQ(other.strokesInAColumn, 1);

        click(dialog.sideItem(SettingsCategory::theme));
        ThemeSettingsPanel* panel = nullptr;
        ASSERT_TRUE(waitFor([&] {
            panel = dynamic_cast<ThemeSettingsPanel*>(dialog.page());
            return panel && panel->isVisible();
        }));
        for (const auto mode : {AppThemeMode::light, AppThemeMode::dark}) {
            SCOPED_TRACE(mode == AppThemeMode::dark ? "dark" : "light");
            click(panel->modeEntry(mode));
            // The mode is confirmed by the theme and the events are drained before the picture is
            // taken; otherwise the box might still be painted in the previous mode.
            ASSERT_TRUE(waitFor([&] { return app->theme().isDark() == (mode == AppThemeMode::dark); }));
            drainEvents();
            const DrawnArrow family = arrowOf(*panel->fontFamilyBox());
            EXPECT_EQ(family.runs, 1);
            EXPECT_EQ(family.strokesInAColumn, 1) << "two arrows cross";
            EXPECT_EQ(family.width, other.width) << "the drop-downs' arrow";
        }
        escape(dialog);
    });
}

// The pixel size of the first caption under a setting on the page (drawn by its style sheet).
int captionPixels(QWidget& page) {
    for (auto* label : page.findChildren<QLabel*>())
        if (label->isVisible() && label->property("role").toString() == QStringLiteral("caption"))
            return QFontInfo(label->font()).pixelSize();
    ADD_FAILURE() << "no caption shown";
    return 0;
}

TEST_F(SettingsWindow, ZoomedInByKeysTheSettingsShowEveryNameWholeAndTheirCaptionsGrow) {
    start();
    int firstCaption = 0;
    inSettings([&](SettingsDialog& dialog) {
        auto* page = requestDefaults(dialog);
        ASSERT_NE(page, nullptr);
        // Measured before zooming; it is the base for the comparison at 1.2.
        firstCaption = captionPixels(*page);
        escape(dialog);
    });
    backToWindow();
    press(Qt::Key_Equal, Qt::ControlModifier);
    press(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_DOUBLE_EQ(app->zoom().zoomLevel(), 1.2);

    // Zoomed in the running window, and started again at that zoom.
    nowAndAfterARestart([&] {
        // After a restart the stored zoom may be applied a little later than the window appears,
        // so this waits. The comparison allows for the rounding of repeated steps.
        ASSERT_TRUE(waitFor([&] { return std::abs(app->zoom().zoomLevel() - 1.2) < 1e-9; }));
        inSettings([&](SettingsDialog& dialog) {
            for (const auto category : dialog.listed()) {
                auto* item = dialog.sideItem(category);
                ASSERT_NE(item, nullptr);
                EXPECT_GE(item->width(), item->sizeHint().width()) << SettingsDialog::label(category).toStdString();
            }
            auto* page = requestDefaults(dialog);
            ASSERT_NE(page, nullptr);
            // Sizes are whole pixels, hence the tolerance of one. A caption of 12 px should grow
            // to 14.4, so 14 or 15 passes and an unchanged 12 does not.
            EXPECT_NEAR(captionPixels(*page), firstCaption * 1.2, 1.0);
            for (const char* tab : {"General", "Timeouts", "Security", "Proxy", "Headers", "Advanced"}) {
                SCOPED_TRACE(tab);
                showTab(*page, tab);
                auto* chosen = child<QAbstractButton>(*page, QStringLiteral("settingsTab") + QString::fromLatin1(tab));
                expectWholeName(chosen);
                // The whole strip lies on the page.
                EXPECT_LE(chosen->mapTo(page, QPoint(chosen->width(), 0)).x(), page->width());
            }
            escape(dialog);
        });
        withProxyOverridden([](RequestSettingsDialog& dialog) {
            for (const char* name : {"settingsTabProxy", "proxyOverride"})
                expectWholeName(child<QAbstractButton>(dialog, QString::fromLatin1(name)));
            auto* save = child<QWidget>(dialog, QStringLiteral("saveSettingsButton"));
            ASSERT_NE(save, nullptr);
            // The footer's buttons lie inside the dialog's panel.
            const QRect panel = dialog.panel()->rect();
            // The button's rectangle is moved into the panel's coordinates first. It must lie
            // inside completely, so a footer pushed partly out by the zoom fails.
            EXPECT_TRUE(panel.contains(QRect(save->mapTo(dialog.panel(), QPoint(0, 0)), save->size())));
        });
    });
}

// Changes the key that opens the settings themselves, so the settings are opened by another
// shortcut here, and the check afterwards needs no look inside the dialog.
TEST_F(SettingsWindow, AKeyChosenOnTheShortcutsPageActsAndSurvivesARestart) {
    start();
    // Ctrl+/ opens the settings on the shortcuts page.
    inSettings(
        [&](SettingsDialog& dialog) {
            ASSERT_EQ(dialog.selected(), SettingsCategory::shortcuts);
            answers[QStringLiteral("keyCaptureDialog")] = [](QDialog& capture) {
                // Sent to the capture dialog itself, which takes the key as the new binding.
                // Nothing is bound until its Save is clicked.
                QTest::keyClick(&capture, Qt::Key_PageUp, Qt::ControlModifier);
                click(child(capture, QStringLiteral("keyCaptureSave")));
            };
            click(child<ShortcutRow>(dialog, QStringLiteral("shortcutRow_openSettings")));
            ASSERT_TRUE(wasOpened(QStringLiteral("keyCaptureDialog")));
            // Read while the settings are still open: the new key is in force as soon as the
            // capture dialog has saved.
            EXPECT_EQ(app->shortcuts().getBinding(ShortcutAction::openSettings),
                      (KeyBinding{.key = Qt::Key_PageUp, .control = true}));
            escape(dialog);
        },
        Qt::Key_Slash);

    nowAndAfterARestart([&] {
        // The old key is pressed first, while the list is empty. After the new key has opened the
        // settings, a late reaction to the old one could no longer be told apart.
        press(Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_TRUE(opened.empty()) << "the old key no longer opens the settings";
        press(Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("settingsDialog")});
    });
}

// Gives the key of the "New..." action to the search and then checks both sides: the row that lost
// its key, and what the key opens now.
TEST_F(SettingsWindow, SavingAKeyAnotherActionUsesReassignsItAndTheOtherStaysUnbound) {
    start();
    inSettings(
        [&](SettingsDialog& dialog) {
            QString notice;
            answers[QStringLiteral("keyCaptureDialog")] = [&](QDialog& capture) {
                QTest::keyClick(&capture, Qt::Key_N, Qt::ControlModifier);
                // The notice has to be read before Save, since it stands in the capture dialog,
                // which closes with that click.
                notice = child<QLabel>(capture, QStringLiteral("keyCaptureConflict"))->text();
                click(child(capture, QStringLiteral("keyCaptureSave")));
            };
            click(child<ShortcutRow>(dialog, QStringLiteral("shortcutRow_globalFind")));
            EXPECT_EQ(notice, QStringLiteral("Already used by \"New...\". Saving will reassign it."));
            // The other row changes a little after the capture closes. It is looked up at each
            // turn with findChild, as a row not found yet is no failure during the wait.
            ASSERT_TRUE(waitFor([&] {
                auto* row = dialog.findChild<ShortcutRow*>(QStringLiteral("shortcutRow_newDialog"));
                return row && row->findChild<QLabel*>(QStringLiteral("keyNotSet"));
            }));
            auto* row = child<ShortcutRow>(dialog, QStringLiteral("shortcutRow_newDialog"));
            EXPECT_TRUE(row->keyLabels().isEmpty());
            EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("keyNotSet"))->text(), QStringLiteral("Not set"));
            escape(dialog);
        },
        Qt::Key_Slash);

    nowAndAfterARestart([&] {
        // The list holds exactly one name, so the key opens the search and does not open the
        // dialog of its former action as well, either at once or after the restart.
        press(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("globalFindDialog")});
    });
}

// Compares what the page and its question promise with the files found in the fixture's home
// directory afterwards.
TEST_F(SettingsWindow, TheCliHelperPageSaysWhereThisPlatformPutsTheCommandAndPutsItThere) {
    start();
    inSettings([&](SettingsDialog& dialog) {
        click(dialog.sideItem(SettingsCategory::cliHelper));
        QLabel* description = nullptr;
        // Waits for the button as well as the text, because the state of the command has to be
        // known before Install is offered. The label is fetched anew at each turn.
        ASSERT_TRUE(waitFor([&] {
            description = dialog.findChild<QLabel*>(QStringLiteral("terminalDescription"));
            return description && buttonWidgetWithText(dialog, QStringLiteral("Install"));
        }));
        EXPECT_TRUE(description->text().contains(QStringLiteral("~/.local/bin"))) << description->text().toStdString();
        EXPECT_TRUE(description->text().contains(QStringLiteral("run \"tolvo-cli\"")))
            << description->text().toStdString();
        EXPECT_TRUE(description->text().contains(QStringLiteral("~/.profile")));
        EXPECT_FALSE(description->text().contains(QStringLiteral("LOCALAPPDATA")));
        // Filled by the prompt's handler. It doubles as the sign that the question has come, which
        // ends the pressing below.
        QString asked;
        answers[QStringLiteral("Add Tolvo CLI to PATH?")] = [&](QDialog& prompt) {
            asked = labelTexts(prompt).join(QLatin1Char('\n'));
            click(buttonWidgetWithText(prompt, QStringLiteral("Install")));
        };
        // The page is drawn again when its check of the installed command ends, which can take
        // the button away between the press and the release: press the one shown until the
        // question comes.
        ASSERT_TRUE(waitFor([&] {
            // Once the question has been answered the button is not pressed again, so the command
            // is installed a single time.
            if (asked.isEmpty())
                if (auto* install = buttonWidgetWithText(dialog, QStringLiteral("Install"));
                    install && install->isVisible())
                    click(install);
            return !asked.isEmpty();
        }));
        EXPECT_TRUE(asked.contains(QStringLiteral("~/.local/bin/tolvo-cli"))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("~/.profile")));
        EXPECT_FALSE(asked.contains(QStringLiteral(".exe")));
        // The button to remove the command appears once it is in place. Waiting for it keeps the
        // settings open until the copy has ended, so the files can be checked afterwards.
        ASSERT_TRUE(waitFor([&] { return buttonWidgetWithText(dialog, QStringLiteral("Remove")) != nullptr; }));
    });
    // What the page said is where the copy went; "tolvo" stays the desktop application's name.
    EXPECT_TRUE(fs::is_regular_file(home.path() / ".local" / "bin" / "tolvo-cli"));
    EXPECT_FALSE(fs::exists(home.path() / ".local" / "bin" / "tolvo"));
    // The line in the profile is searched for the full path of the directory, not for the "~" form
    // that the page shows.
    EXPECT_NE(contentOf(home.path() / ".profile").find((home.path() / ".local" / "bin").string()), std::string::npos);
}

}  // namespace
}  // namespace tolvo
