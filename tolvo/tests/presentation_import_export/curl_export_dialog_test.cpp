/*
 * Checks the cURL export from the bloc that builds and copies a command up to the dialog that
 * shows, copies and saves it. The bloc test sends events and compares the states a probe recorded.
 * The dialog tests use DialogWorld, whose services record each request and let the test decide
 * when the variables arrive and which path is chosen. Its fake clock also drives the timers, so
 * messages that expire do so when a test advances it. Commands are produced through the event
 * loop, so tests settle or drain it before reading results.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/event_loop.h"
#include "presentation/bloc/export/curl_bloc.h"
#include "presentation/export_dialogs/curl_export_dialog.h"
#include "presentation/export_dialogs/curl_syntax_highlighter.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/selection_controls.h"
#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"

namespace tolvo::testing {
namespace {

// Carries two placeholders, one in the URL and one in a header. The tests supply a value for base
// alone, so type shows what becomes of a variable without one.
RequestData usersRequest() {
    RequestData r;
    r.method = "GET";
    r.url = "{{base}}/users";
    r.headers = {Header{.key = "Accept", .value = "{{type}}"}};
    return r;
}

TEST(CurlBlocTest, GeneratesCopiesAndRefusesWhatItCannotExpress) {
    FakeClock clock;
    std::vector<std::string> clipboard;
    bool clipboardFails = false;
    CurlBloc bloc({.copyToClipboard =
                       [&](const std::string& text) {
                           if (clipboardFails) throw std::runtime_error("clipboard busy");
                           clipboard.push_back(text);
                       },
                   .clock = &clock});
    BlocProbe probe(bloc);

    // Nothing has been generated yet, so copying ends in an error state and the clipboard is not
    // touched.
    bloc.add(CopyCurlToClipboard{});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.last(), CurlState(CurlError{.title = "No cURL command to copy",
                                                .detail = "Generate a cURL command first before copying."}));

    // Two faults at once: both are reported in one detail text, a line each, with the URL first.
    auto bad = usersRequest();
    bad.method = "TRACE";
    bad.url = "";
    bloc.add(GenerateCurlFromRequest{.request = bad, .options = defaultCurlExportOptions(), .variables = {}});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.last(), CurlState(CurlError{.title = "Cannot generate cURL command",
                                                .detail = "URL is required\nInvalid HTTP method: TRACE"}));

    // On a single line and with base known, the URL has no braces left and needs neither quotes
    // nor -g. The header keeps {{type}} as written.
    auto options = defaultCurlExportOptions();
    options.multiLine = false;
    const auto request = usersRequest();
    bloc.add(GenerateCurlFromRequest{
        .request = request, .options = options, .variables = CurlGenerator::Variables{{"base", "https://a.io"}}});
    ASSERT_TRUE(probe.settle());
    const CurlGenerated generated{.command = "curl -H \"Accept: {{type}}\" --compressed https://a.io/users",
                                  .request = request,
                                  .options = options};
    EXPECT_EQ(probe.last(), CurlState(generated));
    // The state just before the result is CurlGenerating, so a listener can show progress.
    EXPECT_TRUE(std::holds_alternative<CurlGenerating>(probe.states()[probe.states().size() - 2]));

    // A copy adds two states: CurlCopied, then the same CurlGenerated again. The return to it
    // keeps the command on show and ready for another copy.
    const auto before = probe.states().size();
    bloc.add(CopyCurlToClipboard{});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(clipboard, std::vector<std::string>{generated.command});
    ASSERT_EQ(probe.states().size(), before + 2);
    EXPECT_EQ(probe.states()[before], CurlState(CurlCopied{.command = generated.command}));
    EXPECT_EQ(probe.last(), CurlState(generated));

    // The clipboard callback now throws; the bloc catches that and puts the exception's text into
    // the error detail.
    clipboardFails = true;
    bloc.add(CopyCurlToClipboard{});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(probe.last(), CurlState(CurlError{.title = "Failed to copy to clipboard", .detail = "clipboard busy"}));

    // Both events are queued before the loop runs and are handled in order. The clipboard still
    // fails, so a command that had survived the reset would give the title "Failed to copy to
    // clipboard" instead.
    bloc.add(ResetCurlState{});
    bloc.add(CopyCurlToClipboard{});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(std::get<CurlError>(probe.last()).title, "No cURL command to copy");
}

// The services capture this object, so it must outlive the dialog that uses them; each test
// declares it first.
struct DialogWorld {
    FakeClock clock;
    QTemporaryDir dir;
    std::vector<std::string> clipboard;
    // Empty until the dialog asks for variables. A test that never resolves it sees the dialog as
    // it is while the hierarchy is still loading.
    std::optional<Promise<std::optional<CurlHierarchyVariables>>> variables;
    std::vector<std::int64_t> loadedNodes;
    // The answer of the save prompt; nullopt stands for a cancelled one.
    std::optional<QString> chosenPath;
    std::vector<QString> suggested;

    CurlExportServices services() {
        return {.loadVariables =
                    [this](std::int64_t node, const RequestData&) {
                        loadedNodes.push_back(node);
                        variables.emplace();
                        return variables->future();
                    },
                .chooseSavePath =
                    [this](QWidget*, const QString& title, const QString& name) {
                        EXPECT_EQ(title, QStringLiteral("Save cURL command"));
                        suggested.push_back(name);
                        return chosenPath;
                    },
                .copyToClipboard = [this](const std::string& text) { clipboard.push_back(text); },
                .clock = &clock,
                .timers = &clock};
    }
};

// A missing checkbox is reported as a non-fatal failure and null is returned, so the label must
// match the one in the dialog exactly.
CheckboxWidget* box(QWidget* dialog, const QString& label) {
    auto* found = dialog->findChild<CheckboxWidget*>(QStringLiteral("curlOption ") + label);
    EXPECT_TRUE(found) << label.toStdString();
    return found;
}

// Gives an empty string for a label that is missing or hidden. isVisibleTo asks whether it would
// show if the dialog did, so this also works in tests that never show the dialog.
QString labelText(QWidget* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(dialog) ? label->text() : QString();
}

TEST(CurlExportDialogTest, TheCommandIsResolvedOnceTheHierarchyArrivesAndFollowsEveryOption) {
    DialogWorld w;
    CurlExportDialog dialog(usersRequest(), 42, QStringLiteral("Export cURL"), w.services(), nullptr);
    dialog.show();
    drainEvents();
    EXPECT_EQ(w.loadedNodes, std::vector<std::int64_t>{42});
    // Before the variables arrive the command is shown with its placeholders. The URL then gets
    // -g, without which curl would read the braces as a glob pattern.
    EXPECT_EQ(dialog.shownCommand(),
              QStringLiteral("curl \\\n  -H \"Accept: {{type}}\" \\\n  --compressed \\\n  -g \"{{base}}/users\""));
    EXPECT_EQ(dialog.findChild<CurlSyntaxText*>()->command(), dialog.shownCommand());
    EXPECT_EQ(labelText(&dialog, "curlSize"),
              QStringLiteral("4 lines, %1 characters").arg(dialog.shownCommand().size()));
    EXPECT_EQ(labelText(&dialog, "curlUnresolved"), QStringLiteral("2 unresolved variables"));
    EXPECT_EQ(labelText(&dialog, "curlNoEnvironment"), QStringLiteral("No environment selected"));

    // With base known the URL loses its quotes and -g and moves up to the previous line; type is
    // left as the one unresolved variable. The active environment removes the notice about none
    // being selected.
    w.variables->resolve(CurlHierarchyVariables{.values = {{"base", "https://a.io"}}, .environmentActive = true});
    drainEvents();
    EXPECT_EQ(dialog.shownCommand(),
              QStringLiteral("curl \\\n  -H \"Accept: {{type}}\" \\\n  --compressed https://a.io/users"));
    EXPECT_EQ(labelText(&dialog, "curlUnresolved"), QStringLiteral("1 unresolved variable"));
    EXPECT_EQ(labelText(&dialog, "curlNoEnvironment"), QString());

    // Joined on one line, the command is the 58 characters counted below.
    QTest::mouseClick(box(&dialog, QStringLiteral("Multi-line format")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(dialog.shownCommand(), QStringLiteral("curl -H \"Accept: {{type}}\" --compressed https://a.io/users"));
    EXPECT_EQ(labelText(&dialog, "curlSize"), QStringLiteral("1 lines, 58 characters"));

    // Three changes at once: the placeholder and its -g come back although base is known, the -H
    // part goes, and -L appears.
    QTest::mouseClick(box(&dialog, QStringLiteral("Resolve environment variables")), Qt::LeftButton);
    QTest::mouseClick(box(&dialog, QStringLiteral("Include headers")), Qt::LeftButton);
    QTest::mouseClick(box(&dialog, QStringLiteral("Follow redirects (-L)")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(dialog.shownCommand(), QStringLiteral("curl -L --compressed -g \"{{base}}/users\""));
    EXPECT_EQ(labelText(&dialog, "curlUnresolved"), QString()) << "no count while resolution is off";
    EXPECT_FALSE(dialog.options().resolveVariables);
}

TEST(CurlExportDialogTest, CopyMarksItselfForTwoSecondsAndCopyAndCloseCloses) {
    DialogWorld w;
    CurlExportDialog dialog(usersRequest(), 1, QStringLiteral("Export cURL"), w.services(), nullptr);
    drainEvents();
    // The dialog is never shown in this test, so the button is clicked from code rather than with
    // mouse events.
    auto* copy = buttonWidget(dialog, QStringLiteral("curlCopy"));
    copy->click();
    drainEvents();
    ASSERT_EQ(w.clipboard.size(), 1u);
    EXPECT_EQ(QString::fromStdString(w.clipboard[0]), dialog.shownCommand());
    EXPECT_EQ(copy->accessibleName(), QStringLiteral("Copied!"));
    // Both copy buttons carry the mark, whichever of them was clicked.
    auto* copyAndClose = buttonWidget(dialog, QStringLiteral("curlCopyAndClose"));
    EXPECT_EQ(copyAndClose->props().text, QStringLiteral("Copied!"));
    // Advancing the fake clock fires the dialog's timer, and both labels return.
    w.clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(copy->accessibleName(), QStringLiteral("Copy to clipboard"));
    EXPECT_EQ(copyAndClose->props().text, QStringLiteral("Copy & Close"));

    // Copies a second time before closing, hence two clipboard entries, and the dialog answers
    // true.
    copyAndClose->click();
    drainEvents();
    EXPECT_EQ(w.clipboard.size(), 2u);
    EXPECT_EQ(dialog.answer(), std::optional<bool>(true));
}

// Run as the application runs it (modal, gone once it closes), "Copy & Close" leaves the command
// on the clipboard.
TEST(CurlExportDialogTest, CopyAndCloseOfTheModalDialogPutsTheCommandOnTheClipboard) {
    // showCurlExportDialog blocks until the dialog closes, so the driver does the user's part from
    // inside that call. It copies the command into shown because the dialog is gone by the time
    // the results are compared.
    DialogWorld w;
    QString shown;
    bool closed = false;
    ModalDialogs::setDriver([&](QDialog& d) {
        auto& dialog = dynamic_cast<CurlExportDialog&>(d);
        // The command is generated through the event loop, so it may still be empty when the
        // driver starts.
        ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.shownCommand().isEmpty(); }, 10000));
        shown = dialog.shownCommand();
        auto* copyAndClose = buttonWidget(dialog, QStringLiteral("curlCopyAndClose"));
        QTest::mouseClick(copyAndClose, Qt::LeftButton, Qt::NoModifier, copyAndClose->rect().center());
        closed = runEventLoopUntil([&] { return !dialog.isVisible(); }, 10000);
    });
    showCurlExportDialog(nullptr, usersRequest(), 1, QStringLiteral("Export cURL"), w.services());
    // The driver refers to locals of this test, so it is removed before they go out of scope.
    ModalDialogs::setDriver({});
    EXPECT_TRUE(closed);
    ASSERT_EQ(w.clipboard.size(), 1u);
    EXPECT_EQ(QString::fromStdString(w.clipboard[0]), shown);
}

TEST(CurlExportDialogTest, SavingWritesTheCommandUnderATextNameAndReportsAFailureForThreeSeconds) {
    DialogWorld w;
    auto request = usersRequest();
    request.method = "POST";
    request.url = "https://api.io/v1/users";
    CurlExportDialog dialog(request, 1, QStringLiteral("Export cURL"), w.services(), nullptr);
    drainEvents();
    auto* save = buttonWidget(dialog, QStringLiteral("curlSave"));

    // chosenPath is still empty. The prompt is offered a name built from the method and the last
    // URL segment, and the button does not change to "Saved!".
    save->click();  // cancelled
    EXPECT_EQ(w.suggested, std::vector<QString>{QStringLiteral("post_users.txt")});
    EXPECT_EQ(save->accessibleName(), QStringLiteral("Save to file"));

    struct Case {
        const char* chosen;
        const char* written;
    };
    // The .SH and .curl endings are kept, the first in spite of its capitals. A .json ending is
    // not accepted as a text name, so .txt is added after it.
    const Case cases[] = {{"cmd.SH", "cmd.SH"}, {"cmd.json", "cmd.json.txt"}, {"cmd.curl", "cmd.curl"}};
    for (const auto& c : cases) {
        w.chosenPath = w.dir.filePath(QString::fromLatin1(c.chosen));
        save->click();
        QFile file(w.dir.filePath(QString::fromLatin1(c.written)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written;
        EXPECT_EQ(QString::fromUtf8(file.readAll()), dialog.shownCommand());
        EXPECT_EQ(save->accessibleName(), QStringLiteral("Saved!"));
    }
    w.clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(save->accessibleName(), QStringLiteral("Save to file"));

    // The folder "missing" does not exist, so the file cannot be opened for writing.
    w.chosenPath = w.dir.filePath(QStringLiteral("missing/cmd.txt"));
    save->click();
    EXPECT_EQ(labelText(&dialog, "curlSaveFailed"), QStringLiteral("Save failed"));
    EXPECT_FALSE(dialog.shownCommand().isEmpty()) << "the command stays";
    // 2999 ms plus 1 ms pins the message to exactly three seconds.
    w.clock.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(labelText(&dialog, "curlSaveFailed"), QStringLiteral("Save failed"));
    w.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(labelText(&dialog, "curlSaveFailed"), QString());
}

TEST(CurlExportDialogTest, ARequestWithoutUrlShowsWhyAndOffersNothingToCopy) {
    DialogWorld w;
    auto request = usersRequest();
    // Without a URL the stack turns to its error page, the three buttons are inactive and the
    // status row is hidden.
    request.url = "";
    CurlExportDialog dialog(request, 1, QStringLiteral("Export cURL"), w.services(), nullptr);
    drainEvents();
    EXPECT_EQ(dialog.findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("curlError"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("curlErrorTitle"))->text(),
              QStringLiteral("Cannot generate cURL command"));
    for (const char* name : {"curlSave", "curlCopy", "curlCopyAndClose"})
        EXPECT_TRUE(buttonWidget(dialog, QString::fromLatin1(name))->isInactive()) << name;
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("curlStatusRow"))->isVisibleTo(&dialog));
}

TEST(CurlExportDialogTest, TheProposedFileNameComesFromTheUrl) {
    struct Case {
        const char* method;
        const char* url;
        const char* name;
    };
    // The name is the method in lower case plus the last path segment. With no path, or just "/",
    // the host is used; a longer path ending in a slash leaves no segment and gives "request", as
    // does an empty URL. Dots become underscores, and %20 becomes one underscore rather than
    // "_20". The 25 letters in the PUT case are cut to 20.
    const Case cases[] = {
        {"GET", "https://api.io/v1/users", "get_users.txt"},
        {"GET", "https://api.example.com", "get_api_example_com.txt"},
        {"GET", "https://api.example.com/", "get_api_example_com.txt"},
        {"DELETE", "https://api.io/v1/", "delete_request.txt"},
        {"GET", "", "get_request.txt"},
        {"PUT", "https://api.io/abcdefghijklmnopqrstuvwxy", "put_abcdefghijklmnopqrst.txt"},
        {"GET", "https://api.io/a.b%20c", "get_a_b_c.txt"},
    };
    for (const auto& c : cases) {
        RequestData r;
        r.method = c.method;
        r.url = c.url;
        EXPECT_EQ(CurlExportDialog::defaultFileName(r), QString::fromLatin1(c.name)) << c.url;
    }
}

}  // namespace
}  // namespace tolvo::testing
