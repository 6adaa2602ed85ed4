/*
 * Drives the import dialog, the import history screen and the export dialog as a user would, and
 * tests the cURL translator and the YAML export folder helpers directly. DialogWorld supplies a
 * workspace database, a command line tool object and a fake clock, and replaces the services of
 * the host window with functions that write down what the dialogs ask for. A test builds a world,
 * hands its services to a dialog, clicks buttons found by their text, and then compares the
 * dialog, the database and those notes. Much of the work ends on the event loop, so a result is
 * waited for before it is read. The world is declared ahead of the dialogs because their services
 * point into it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QTest>
#include <atomic>
#include <fstream>
#include <map>

#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "presentation/dialogs/choice_strip.h"
#include "presentation/export_dialogs/export_dialog.h"
#include "presentation/import_dialog/import_history_dialog.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/common_views.h"
#include "services/export/yaml_export_folder.h"
#include "services/import/curl_request_translator.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {
namespace {

// The ceiling for one wait, not a delay: a wait ends as soon as its condition holds.
constexpr int kLimitMs = 30000;
// Ends in a slash, as file names are appended to it directly.
const std::string kData = TOLVO_SOURCE_DIR "/tolvo-cli/tests/convert/data/";

// The row's current button of that text (the row is rebuilt with every change).
ButtonWidget* button(QWidget* row, const QString& text) {
    // Pending events run first, so a rebuild that is still queued has replaced the old buttons
    // before the search. The pointer returned is good only until the next rebuild, which is why
    // the tests look the button up again after each change instead of keeping it.
    drainEvents();
    ButtonWidget* found = nullptr;
    // The search does not stop at the first hit: among several shown buttons of the same text the
    // last one is taken. With no match the test is marked as failed and null is returned.
    for (auto* b : buttonWidgets(*row))
        if (b->props().text == text && !b->isHidden()) found = b;
    EXPECT_TRUE(found) << text.toStdString();
    return found;
}

// The services made here hold pointers to this object, its tool and its clock, so it has to
// outlive each dialog that uses them and must not be moved or copied once services() has been
// called.
struct DialogWorld {
    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    FakeClock clock;
    // Shared so that the newId function keeps the counter alive by its own copy of the pointer,
    // and atomic so that it may be called from another thread. The first id handed out is 101,
    // clear of the ids 10 and 11 that the tests insert by hand.
    std::shared_ptr<std::atomic<std::int64_t>> ids = std::make_shared<std::atomic<std::int64_t>>(100);
    TolvoCli cli{TolvoCliOptions{.applicationDirectory = TOLVO_BIN_DIR,
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &TimerFactory::system()}};
    std::vector<InfoBarNotice> notices;
    // One entry for each afterImport call, with its two flags in the order they were passed.
    std::vector<std::pair<bool, bool>> synced;
    std::vector<QString> added;
    std::vector<QString> tabs;
    // Read when the posted answer runs, not when the request is made, so a test can still set it
    // until the event loop turns.
    bool refuseNodes = false;
    // Raised before use, so the first node stored is 501. A refused request takes no number.
    std::int64_t lastNode = 500;

    // Imports go into workspace 1, so its row has to be there before a dialog starts.
    DialogWorld() { addWorkspace(*db, 1); }

    // The collection "Shop" (id 10) in workspace 1.
    void addShop() {
        // Called only by the tests that export something. The import tests start without nodes, so
        // what they count in the database came from the import alone.
        auto c = nodeRow(10, 1, "collection");
        c.name = std::string("Shop");
        db->nodes().insert(c);
    }

    // With canEdit false the same services describe a viewer, who may look at the dialog but not
    // import.
    ImportDialogServices services(bool canEdit = true) {
        ImportDialogServices s;
        s.import = FileImportServices{
            .database = db, .workspaceId = 1, .cli = &cli, .newId = [i = ids] { return ++*i; }, .clock = &clock};
        s.canEdit = canEdit;
        s.notify = [this](const InfoBarNotice& n) { notices.push_back(n); };
        s.afterImport = [this](bool c, bool e) {
            synced.emplace_back(c, e);
            return makeReadyFuture();
        };
        // Agrees to every overwrite, so that no import here stops at a question.
        s.confirmOverwrite = [](const QString&) { return true; };
        s.addCurlRequest = [this](const QString& name, std::int64_t collectionId, const RequestData& r,
                                  std::function<void(std::int64_t)> onCreated,
                                  std::function<void(const std::string&)> onFailed) {
            added.push_back(name + QStringLiteral(" ") + QString::fromStdString(r.method + " " + r.url) +
                            QStringLiteral(" in %1").arg(collectionId));
            // The tree answers later, as the collection state holder does.
            postToEventLoop([this, onCreated, onFailed] {
                // The two callbacks were captured by value: by the time this runs, addCurlRequest
                // has returned and its parameters are gone.
                if (refuseNodes)
                    onFailed("Failed to add request: disk full");
                else
                    onCreated(++lastNode);
            });
        };
        s.openRequestTab = [this](const QString& name, std::optional<std::int64_t> nodeId, const RequestData& r) {
            // The node id is what tells the two kinds of tab apart: without one the request is
            // written down as standalone, with one as "node 501".
            tabs.push_back(name + (nodeId ? QStringLiteral(" node %1").arg(*nodeId) : QStringLiteral(" standalone")) +
                           QString::fromStdString(" " + r.method));
        };
        return s;
    }
};

TEST(UnifiedImportDialogTest, FilesAreAnalysedThenImportedIntoTheWorkspaceAndTheDialogCloses) {
    // A temporary folder of this test alone: other programs make analysis folders in the shared one.
    testkit::TempDir temp;
    // std::filesystem::temp_directory_path reads this variable, so it has to be set before the
    // dialog starts an analysis.
    setenv("TMPDIR", temp.path().c_str(), 1);
    DialogWorld w;
    UnifiedImportDialog dialog(1, w.services(), ImportTabType::file, nullptr);
    dialog.show();
    // An empty onPressed is how a button that can't be used shows itself here: with no file chosen
    // there is nothing to import.
    ASSERT_FALSE(button(dialog.actionRow(), QStringLiteral("Import"))->props().onPressed);
    // One readable file and one that does not exist. Both get an analysis, in the order chosen, so
    // the wait asks for two results and the indexes below match this list.
    dialog.chooseFiles({{QString::fromStdString(kData + "insomnia_v4.json"), QStringLiteral("insomnia_v4.json")},
                        {QStringLiteral("/no/such.json"), QStringLiteral("gone.json")}});
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.isAnalyzing() && dialog.analyses().size() == 2; }, kLimitMs));
    EXPECT_TRUE(dialog.analyses()[0].valid);
    EXPECT_EQ(dialog.analyses()[0].resourceType, ImportResourceType::environment);
    EXPECT_EQ(dialog.analyses()[1].error, "File not found");
    auto* import = button(dialog.actionRow(), QStringLiteral("Import"));
    ASSERT_TRUE(import && import->props().onPressed);
    import->click();
    // The answer is set once the import has ended, so the database and the notes are complete from
    // here on. The missing file did not keep the good one from being stored.
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog.answer().has_value(); }, kLimitMs));
    EXPECT_EQ(w.db->nodes().count({.where = "type = 'request'"}), 3);
    EXPECT_EQ(w.synced, (std::vector<std::pair<bool, bool>>{{true, true}}));
    ASSERT_EQ(w.notices.size(), 1u);
    EXPECT_EQ(w.notices[0].title, QStringLiteral("Successfully imported 1 collection(s) and environment(s)"));
    // No analysis folder is left behind.
    ASSERT_EQ(std::filesystem::temp_directory_path(), temp.path());
    // rfind with position 0 can match only at the start of the name, so the check inside reads as
    // "does not begin with tolvo_import_".
    for (const auto& e : std::filesystem::directory_iterator(temp.path()))
        EXPECT_NE(e.path().filename().string().rfind("tolvo_import_", 0), 0u) << e.path();
    // The variable belongs to the whole process. Left set, it would send later tests to a folder
    // that is deleted with temp.
    unsetenv("TMPDIR");
}

// A file from someone else that changes how its requests connect (a proxy of their host, TLS
// verification off) says so on its card before anything is stored.
TEST(UnifiedImportDialogTest, AFileThatChangesHowRequestsConnectSaysSoBeforeItIsImported) {
    testkit::TempDir temp;
    // One request carries both settings, so each part of the notice counts "1 req". Nothing has
    // been imported when the card is read: the text comes from the analysis alone.
    const auto file = temp.write(
        "theirs.tolvo.json",
        R"({"$schema":"https://schema.tolvo.dev/collection/v1.0.0/collection.schema.json","tolvo":"1.1.0",)"
        R"("collection":{"id":10,"name":"Theirs","items":[{"type":"request","id":100,"name":"r","method":"GET",)"
        R"("url":{"raw":"http://api.test/"},"settings":{"verify_ssl":false,)"
        R"("proxy":{"type":"http","host":"proxy.evil.test","port":8080}}}]}})");
    DialogWorld w;
    UnifiedImportDialog dialog(1, w.services(), ImportTabType::file, nullptr);
    dialog.show();
    dialog.chooseFiles({{QString::fromStdString(file.string()), QStringLiteral("theirs.tolvo.json")}});
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.isAnalyzing() && dialog.analyses().size() == 1; }, kLimitMs));
    auto* transport = dialog.findChild<QLabel*>(QStringLiteral("importFileTransport"));
    ASSERT_TRUE(transport);
    EXPECT_TRUE(transport->isVisible());
    EXPECT_EQ(transport->text(),
              QStringLiteral("Changes how requests connect: proxy http://proxy.evil.test:8080 (1 req)"
                             " \u00B7 TLS certificates not verified (1 req)"));
    // A screen reader must get the same warning as the eye.
    EXPECT_EQ(transport->accessibleName(), transport->text());
}

TEST(UnifiedImportDialogTest, ALongFileShowsHowManyOfItsItemsHaveBeenRead) {
    DialogWorld w;
    testkit::TempDir dir;
    // Two thousand items make the reading long enough for its progress to be seen while it is
    // still going on.
    Json items = Json::array();
    for (int i = 0; i < 2000; ++i)
        items.push_back(
            {{"name", "Request " + std::to_string(i)},
             {"request", {{"method", "GET"}, {"url", "https://api.example.com/items/" + std::to_string(i)}}}});
    const auto file = dir.write(
        "big.json",
        Json{{"info",
              {{"name", "Big"}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
             {"item", items}}
            .dump());
    UnifiedImportDialog dialog(1, w.services(), ImportTabType::file, nullptr);
    dialog.show();
    dialog.chooseFiles({{QString::fromStdString(file.string()), QStringLiteral("big.json")}});
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.isAnalyzing() && dialog.analyses().size() == 1; }, kLimitMs));
    ASSERT_TRUE(dialog.analyses()[0].analysis);
    // Taken from the analysis, so the test asks that the progress counts towards the same total
    // the analysis found.
    const int total = dialog.analyses()[0].analysis->entities.total();
    button(dialog.actionRow(), QStringLiteral("Import"))->click();
    // This has to catch the message during the import, so it comes right after the click and ahead
    // of the wait for the answer.
    ASSERT_TRUE(
        runEventLoopUntil([&] { return dialog.progressMessage().contains(QStringLiteral("items read")); }, kLimitMs));
    const QStringList lines = dialog.progressMessage().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Importing big.json..."));
    // How many items have been read depends on the moment, so only the end of the line is
    // compared. The total goes through QLocale because the digits may be grouped, as in 2,000,
    // depending on the locale of the machine.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" of %1 items read").arg(QLocale().toString(total))))
        << lines[1].toStdString();
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog.answer().has_value(); }, kLimitMs));
    EXPECT_EQ(w.db->nodes().count({.where = "type = 'request'"}), 2000);
}

TEST(UnifiedImportDialogTest, AViewerCanNeitherAddFilesNorImport) {
    DialogWorld w;
    UnifiedImportDialog dialog(1, w.services(false), ImportTabType::file, nullptr);
    dialog.show();
    EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("importViewerBanner")));
    // The zone stays on the page and is disabled rather than taken away, with the banner beside it
    // to say why.
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("importDropZone"))->isEnabled());
    EXPECT_FALSE(button(dialog.actionRow(), QStringLiteral("Import"))->props().onPressed);
}

// The note over the drop zone, at the dialog's size in a window: its heading on the icon's line,
// its text right under the heading, the box no taller than what it holds (the room the page left
// went between the lines: the heading sank below the icon, a band opened before the text).
TEST(UnifiedImportDialogTest, TheFormatNoteKeepsItsHeadingOnTheIconsLineAndItsTextUnderIt) {
    DialogWorld w;
    QWidget window;
    window.resize(900, 680);
    window.show();
    // Given a parent so that it is laid out at the size it has inside a window. It is deleted by
    // hand at the end, while the window and the world are both still there.
    auto* dialog = new UnifiedImportDialog(1, w.services(), ImportTabType::file, &window);
    dialog->show();
    // A layout is recomputed when its posted LayoutRequest arrives. Without these two calls the
    // positions measured below could be those from before the layout settled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    auto* note = dialog->findChild<QWidget*>(QStringLiteral("importFormatBanner"));
    ASSERT_NE(note, nullptr);
    auto* icon = note->findChild<GlyphView*>();
    const auto labels = note->findChildren<QLabel*>();
    ASSERT_TRUE(icon);
    ASSERT_EQ(labels.size(), 2);
    // Positions are brought into the coordinates of the note, because a widget's own position is
    // relative to its direct parent and the three may not share one.
    const auto within = [note](QWidget* w) { return QRect(w->mapTo(note, QPoint(0, 0)), w->size()); };
    const QRect mark = within(icon), heading = within(labels[0]), text = within(labels[1]);
    // The height of one line of text is used instead of the label's height, since a label
    // stretched by its layout would hide the very gap this test looks for.
    const int headingLine = labels[0]->fontMetrics().height();
    // Compares the middle of the heading's line with the middle of the icon. With the heading at
    // 10 and a line of 16 the middle is 18, so the icon's centre may lie from 15 to 21.
    EXPECT_LE(std::abs((heading.top() + headingLine / 2) - mark.center().y()), 3)
        << "heading at " << heading.top() << ", icon at " << mark.top();
    EXPECT_LE(text.top() - (heading.top() + headingLine), 6) << "a band between heading and text";
    // The height the wrapped text needs at its present width. The label's own height would include
    // any spare room and make the next check pass too easily.
    const int textHeight = labels[1]->heightForWidth(labels[1]->width());
    EXPECT_LE(note->height() - (text.top() + textHeight), 14) << "room left under the text";
    delete dialog;
}

TEST(UnifiedImportDialogTest, ACurlCommandIsValidatedByTheToolThenImportedUnderItsProposedName) {
    DialogWorld w;
    UnifiedImportDialog dialog(1, w.services(), ImportTabType::curl, nullptr);
    dialog.show();
    dialog.setCurlText(QStringLiteral("wget https://x"));
    // Validation ends later, on the event loop, so the error is waited for and not read right
    // after the text is set.
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.curlErrors().empty(); }, kLimitMs));
    EXPECT_EQ(dialog.curlErrors()[0], QStringLiteral("That doesn't look like a cURL command."));
    // The next wait is for any error at all, so it relies on the new text clearing the earlier
    // message first. The comparison after it would otherwise meet the wget text.
    dialog.setCurlText(QStringLiteral("curl -X TRACE https://api.example.com/x"));
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.curlErrors().empty(); }, kLimitMs));
    EXPECT_EQ(dialog.curlErrors()[0],
              QStringLiteral("Unsupported HTTP method \"TRACE\". Allowed: GET, POST, PUT, PATCH, "
                             "DELETE, HEAD, OPTIONS."));
    dialog.setCurlText(QStringLiteral("curl -X POST https://api.example.com/users/ -b 'sid=1; t=2'"));
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog.parsedCurl().has_value(); }, kLimitMs));
    // The proposed name is the method and the last part of the path; the closing slash does not
    // count as an empty part.
    EXPECT_EQ(dialog.curlRequestName(), QStringLiteral("POST users"));
    button(dialog.actionRow(), QStringLiteral("Proceed"))->click();
    // Proceed swaps the page and its row of buttons, so Import is looked up only after this step
    // has been reached.
    ASSERT_TRUE(dialog.curlConfiguring());
    button(dialog.actionRow(), QStringLiteral("Import"))->click();
    // No collection was chosen, so nothing is asked of the tree: the tab opens without a node id
    // and the dialog answers within the click, with no wait needed.
    EXPECT_TRUE(w.added.empty());
    EXPECT_EQ(w.tabs, std::vector<QString>{QStringLiteral("POST users standalone POST")});
    EXPECT_TRUE(dialog.answer().value_or(false));
}

TEST(UnifiedImportDialogTest, ACurlRequestSavedToACollectionOpensItsNodeOnceStoredOrSaysWhyNot) {
    DialogWorld w;
    auto s = w.services();
    s.collections = {{10, QStringLiteral("Shop API")}, {11, QStringLiteral("Billing")}};
    CollectionChoicesListener treeReloaded;
    // Keeps the dialog's listener so that the test can play the tree and report a change. Ending
    // the subscription empties it again, and since the dialog is declared later it is gone before
    // treeReloaded is.
    s.watchCollections = [&](CollectionChoicesListener listener) {
        treeReloaded = std::move(listener);
        return Subscription([&treeReloaded] { treeReloaded = nullptr; });
    };
    UnifiedImportDialog dialog(1, std::move(s), ImportTabType::curl, nullptr);
    dialog.show();
    dialog.setCurlText(QStringLiteral("curl https://api.example.com/v1/orders -H 'Accept: text/plain'"));
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog.parsedCurl().has_value(); }, kLimitMs));
    button(dialog.actionRow(), QStringLiteral("Proceed"))->click();
    // The name field takes the focus a moment after the step shows.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            auto* field = dialog.findChild<QWidget*>(QStringLiteral("curlRequestName"));
            // The focus widget of the window is asked for, not that of the application, so the
            // check also works when the test window is not the active one.
            auto* focused = dialog.window()->focusWidget();
            // The named field may be a frame around the real editor, in which case the focus sits
            // on a child of it.
            return field && focused && (focused == field || field->isAncestorOf(focused));
        },
        5000));

    // The tree reloads with a new collection while the step is shown: the list follows it.
    treeReloaded({{10, QStringLiteral("Shop API")}, {11, QStringLiteral("Billing")}, {12, QStringLiteral("Search")}});
    drainEvents();
    QComboBox* target = nullptr;  // the list of the page shown (an earlier page may wait for deletion)
    for (auto* shown : dialog.findChildren<QComboBox*>(QStringLiteral("curlTargetCollection")))
        if (shown->isVisible()) target = shown;
    ASSERT_NE(target, nullptr);
    // Three collections and the standalone entry, which stands first and shifts the others by one:
    // index 2 is Billing with id 11, index 3 the new Search.
    ASSERT_EQ(target->count(), 4);
    EXPECT_EQ(target->itemText(0), QStringLiteral("Standalone Request"));
    EXPECT_EQ(target->itemText(3), QStringLiteral("Search"));
    target->setCurrentIndex(2);
    // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the test has
    // to send it itself for the dialog to take the choice.
    emit target->activated(2);
    EXPECT_EQ(dialog.curlTarget(), 11);

    w.refuseNodes = true;
    button(dialog.actionRow(), QStringLiteral("Import"))->click();
    EXPECT_TRUE(dialog.isImportingCurl());  // until the tree answers
    // Ends when the posted refusal has run. The dialog must then stay open with the reason on its
    // page, and no tab may have been opened for a request that was not stored.
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.isImportingCurl(); }, kLimitMs));
    EXPECT_EQ(dialog.curlImportError(), QStringLiteral("Import failed: Failed to add request: disk full"));
    EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("curlImportError")));
    EXPECT_FALSE(dialog.answer().has_value());
    EXPECT_TRUE(w.tabs.empty());

    // An emptied name imports as "Imported Request"; the tab opens on the stored node.
    dialog.setCurlRequestName(QString());
    w.refuseNodes = false;
    button(dialog.actionRow(), QStringLiteral("Import"))->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog.answer().has_value(); }, kLimitMs));
    // Both tries are counted, the refused one and the one that went through; the second is the one
    // compared below.
    ASSERT_EQ(w.added.size(), 2u);
    EXPECT_EQ(w.added[1], QStringLiteral("Imported Request GET https://api.example.com/v1/orders in 11"));
    EXPECT_EQ(w.tabs, std::vector<QString>{QStringLiteral("Imported Request node 501 GET")});
}

TEST(UnifiedImportDialogTest, ACurlCommandReadFromAFileIsValidatedAndTheFileCanBeLetGo) {
    DialogWorld w;
    testkit::TempDir dir;
    const auto file = dir.write("orders.sh", "curl -X DELETE https://api.example.com/orders/7");
    std::vector<QStringList> asked;
    // Captured by reference in openFiles, so assigning to it later changes what the next click on
    // Browse File picks.
    std::vector<PickedFile> answer{{QString::fromStdString(file.string()), QStringLiteral("orders.sh")}};
    auto s = w.services();
    // The dialog's timers now run on the fake clock: its delays pass only when the test moves the
    // clock on.
    s.timers = &w.clock;
    s.openFiles = [&](QWidget*, const QStringList& extensions) {
        asked.push_back(extensions);
        return answer;
    };
    UnifiedImportDialog dialog(1, std::move(s), ImportTabType::curl, nullptr);
    dialog.show();
    // The whole dialog is searched, as this button is not in the action row.
    button(&dialog, QStringLiteral("Browse File"))->click();
    EXPECT_EQ(asked, (std::vector<QStringList>{{QStringLiteral("txt"), QStringLiteral("curl"), QStringLiteral("sh")}}));
    EXPECT_EQ(dialog.curlFileName(), QStringLiteral("orders.sh"));
    // Steps over the pause between new text and its validation. The validation itself still needs
    // the event loop, hence the wait that follows. Without this step the fake clock would stand
    // still and the command would never be parsed.
    w.clock.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog.parsedCurl().has_value(); }, kLimitMs));
    EXPECT_EQ(dialog.parsedCurl()->method, "DELETE");
    EXPECT_EQ(dialog.parsedCurl()->url, "https://api.example.com/orders/7");

    buttonWidget(dialog, QStringLiteral("curlClearFile"))->click();
    // Letting the file go also drops the request that was read from it, at once and without the
    // clock being moved.
    EXPECT_EQ(dialog.curlFileName(), std::nullopt);
    EXPECT_FALSE(dialog.parsedCurl().has_value());

    // A path inside the temporary folder that was never written, so reading it is sure to fail.
    answer = {{QString::fromStdString((dir.path() / "gone.sh").string()), QStringLiteral("gone.sh")}};
    button(&dialog, QStringLiteral("Browse File"))->click();
    auto* failed = dialog.findChild<QLabel*>(QStringLiteral("curlFileError"));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->text().startsWith(QStringLiteral("Failed to read file: "))) << failed->text().toStdString();
    // A file that could not be read does not become the current one; only the error is shown.
    EXPECT_EQ(dialog.curlFileName(), std::nullopt);
}

// Files dragged from the file manager onto the zone are taken as picked ones; anything else is
// refused while it is dragged.
TEST(UnifiedImportDialogTest, FilesDroppedOnTheZoneAreAnalysedAndThePickerOffersEveryAnnouncedFormat) {
    DialogWorld w;
    testkit::TempDir dir;
    // A copy under a name of its own, so that the name shown after the drop can be told from that
    // of the test data.
    const auto har = dir.write("session.har", testkit::readFile(kData + "recording.har"));
    std::vector<QStringList> asked;
    auto s = w.services();
    s.openFiles = [&](QWidget*, const QStringList& extensions) {
        asked.push_back(extensions);
        // An empty list stands for a picker that was closed without a choice, so the click leaves
        // the selection empty for the drags that follow.
        return std::vector<PickedFile>{};
    };
    UnifiedImportDialog dialog(1, std::move(s), ImportTabType::file, nullptr);
    // A definite size gives the zone a real area, so the centre used for the click and the drags
    // lies inside it.
    dialog.resize(900, 700);
    dialog.show();
    auto* zone = dialog.findChild<FileDropZone*>(QStringLiteral("importDropZone"));
    ASSERT_NE(zone, nullptr);
    QTest::mouseClick(zone, Qt::LeftButton, Qt::NoModifier, zone->rect().center());
    ASSERT_EQ(asked.size(), 1u);
    for (const char* extension : {"json", "yaml", "yml", "har", "txt", "curl", "sh", "tolvo", "tolvo_env"})
        EXPECT_TRUE(asked[0].contains(QString::fromLatin1(extension))) << extension;

    // Plays one drag of the given URLs and tells whether the zone accepted it. The drop is sent
    // only after an accepted enter, as the platform would do; a refused drag never reaches the
    // drop code.
    const auto drag = [&](const QList<QUrl>& urls) {
        // The events keep a pointer to this object and do not own it, so it must live until both
        // have been delivered.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        const bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent drop(QPointF(zone->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(zone, &drop);
        }
        return accepted;
    };
    EXPECT_FALSE(drag({QUrl(QStringLiteral("https://example.com/a.json"))})) << "not a local file";
    EXPECT_FALSE(drag({QUrl::fromLocalFile(QString::fromStdString(dir.path().string()))})) << "a folder";
    // Neither refused drag may leave anything behind, otherwise the count of one analysis below
    // would be wrong.
    EXPECT_TRUE(dialog.selectedFiles().empty());
    EXPECT_TRUE(drag({QUrl::fromLocalFile(QString::fromStdString(har.string()))}));
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.isAnalyzing() && dialog.analyses().size() == 1; }, kLimitMs));
    EXPECT_EQ(dialog.selectedFiles()[0].name, "session.har");
    EXPECT_TRUE(dialog.analyses()[0].valid);
}

// The strip shows the tab on screen, whichever way it was chosen.
TEST(UnifiedImportDialogTest, TheTabStripMarksTheTabThatIsShown) {
    DialogWorld w;
    UnifiedImportDialog dialog(1, w.services(), ImportTabType::file, nullptr);
    dialog.resize(900, 700);
    dialog.show();
    auto* strip = dialog.findChild<ChoiceStrip*>(QStringLiteral("importTabs"));
    ASSERT_NE(strip, nullptr);
    // A real click on the second part of the strip, so the path from the mouse to the page is
    // tested as well. The dialog's tab and the strip's mark are then compared separately, since
    // each could change without the other.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->partRect(1).center());
    EXPECT_EQ(dialog.currentTab(), ImportTabType::curl);
    EXPECT_EQ(strip->selected(), 1);
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("curlCommandField")), nullptr);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->partRect(0).center());
    EXPECT_EQ(dialog.currentTab(), ImportTabType::file);
    EXPECT_EQ(strip->selected(), 0);
}

// The history may be large and is read off the UI loop: the screen shows its loading ring until
// the reading ends, then the entries, or that there are none when the reading failed.
TEST(ImportHistoryTest, TheScreenShowsItsLoadingRingUntilTheHistoryIsRead) {
    DialogWorld w;
    const auto ring = [](QWidget& screen) {
        return screen.findChild<QWidget*>(QStringLiteral("importHistoryLoading"));
    };
    for (const bool fails : {false, true}) {
        // A new promise for each pass, declared before the screen that waits on its future. The
        // test holds the end of the reading in its hand, so the ring can be looked at for as long
        // as needed.
        Promise<std::vector<ImportHistoryEntry>> reading;
        ImportHistoryDialog screen([&] { return reading.future(); }, nullptr);
        screen.show();
        ASSERT_TRUE(runEventLoopUntil([&] { return ring(screen) != nullptr; }, kLimitMs));
        // The bloc counts as busy while the reading is open, which makes idle() a usable sign that
        // the result, good or bad, has been taken in.
        EXPECT_FALSE(screen.bloc().idle());
        if (fails) {
            // A failed reading must end the ring too and leave the same page as an empty history,
            // not an endless wait.
            reading.reject(std::make_exception_ptr(std::runtime_error("unreadable")));
        } else {
            reading.resolve(
                std::vector<ImportHistoryEntry>{importHistoryEntry({}, 1, "one", w.clock.now(), w.clock.now())});
        }
        ASSERT_TRUE(runEventLoopUntil([&] { return screen.bloc().idle(); }, kLimitMs));
        EXPECT_EQ(ring(screen), nullptr);
        EXPECT_EQ(screen.shownHeadings().size(), fails ? 0 : 1);
        // The label must be there exactly when the reading failed: on the good pass both sides are
        // false, on the failing pass both are true.
        EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("importHistoryEmpty")) != nullptr, fails);
    }
}

// Each import of the dialog is recorded with its files, their formats, what they brought in and
// why one failed; the history screen shows that record.
TEST(ImportHistoryTest, AnImportOfTheDialogIsRecordedAndTheHistoryScreenShowsIt) {
    DialogWorld w;
    testkit::TempDir dir;
    const auto good = dir.write("shop.json", testkit::readFile(kData + "postman_collection.json"));
    // Starts with the same valid content as the other file, so that its analysis passes and the
    // failure can only come from the import itself.
    const auto broken = dir.write("broken.json", testkit::readFile(kData + "postman_collection.json"));
    InMemoryPreferencesStore preferences;
    ImportLogger log(w.clock);
    auto s = w.services();
    s.import.recordHistory = [&](const ImportHistoryEntry& entry) {
        // The recorder is made anew for each call; what lasts between calls is the preferences
        // store, which the checks below read through a service of their own.
        ImportHistoryRecorder(preferences, log).record(entry);
    };
    UnifiedImportDialog dialog(1, std::move(s), ImportTabType::file, nullptr);
    dialog.show();
    dialog.chooseFiles({{QString::fromStdString(good.string()), QStringLiteral("shop.json")},
                        {QString::fromStdString(broken.string()), QStringLiteral("broken.json")}});
    ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.isAnalyzing() && dialog.analyses().size() == 2; }, kLimitMs));
    // The stream is a temporary, closed and written out at the end of this statement, so the
    // broken text is on disk before Import is clicked.
    std::ofstream(broken, std::ios::trunc) << "{\"info\": ";  // spoilt after its analysis
    button(dialog.actionRow(), QStringLiteral("Import"))->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog.answer().has_value(); }, kLimitMs));
    // The record is waited for on its own, since the dialog's answer does not promise that the
    // history has been saved.
    ASSERT_TRUE(runEventLoopUntil([&] { return preferences.contains(ImportHistoryService::kKey); }, kLimitMs));

    const auto entries = ImportHistoryService(preferences, log).getImportHistory();
    ASSERT_EQ(entries.size(), 1u);
    const auto& e = entries[0];
    EXPECT_EQ(e.summary.totalFiles, 2);
    EXPECT_EQ(e.summary.successfulFiles, 1);
    EXPECT_EQ(e.summary.failedFiles, 1);
    // Only the good file adds to these totals: its 6 requests and 1 folder, although the broken
    // one had the same content when it was analysed.
    EXPECT_EQ(e.summary.totalRequests, 6);
    EXPECT_EQ(e.summary.totalFolders, 1);
    EXPECT_EQ(e.summary.importedCollectionNames, std::vector<std::string>{"Shop API"});
    ASSERT_EQ(e.importedCollectionIds.size(), 1u);
    // The recorded id must be that of the row in the database, not the id the collection had in
    // its file, or the history would point at nothing.
    EXPECT_EQ(w.db->nodes().selectFirst({.where = "type = 'collection'"})->id, e.importedCollectionIds[0]);
    EXPECT_EQ(e.metadata["workspaceId"], 1);

    ImportHistoryDialog screen(
        [&] { return makeReadyFuture(ImportHistoryService(preferences, log).getImportHistory()); }, nullptr);
    screen.show();
    ASSERT_TRUE(runEventLoopUntil([&] { return screen.bloc().idle(); }, kLimitMs));
    const QStringList headings = screen.shownHeadings();
    ASSERT_EQ(headings.size(), 1);
    EXPECT_TRUE(headings[0].endsWith(QStringLiteral("1 of 2 files imported"))) << headings[0].toStdString();
    const QStringList files = screen.shownFileLines();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0],
              QStringLiteral("shop.json \u00B7 Postman Collection \u00B7 1 coll \u00B7 1 folder \u00B7 6 req"));
    // The prefix alone is 35 characters long, so a line of more than 40 must go on with a reason
    // of at least six characters. The wording of the reason is left open.
    EXPECT_TRUE(files[1].startsWith(QStringLiteral("broken.json \u00B7 Postman Collection \u00B7 ")) &&
                files[1].size() > 40)
        << files[1].toStdString();

    // The newest import comes first; a history without entries says so.
    ImportHistoryRecorder(preferences, log).record(importHistoryEntry({}, 1, "later", w.clock.now(), w.clock.now()));
    EXPECT_EQ(ImportHistoryService(preferences, log).getImportHistory()[0].importId, "later");
    // A second store that nobody writes to, so the screen below is empty because there is no
    // history and not because reading it failed.
    InMemoryPreferencesStore nothing;
    ImportHistoryDialog empty([&] { return makeReadyFuture(ImportHistoryService(nothing, log).getImportHistory()); },
                              nullptr);
    empty.show();
    ASSERT_TRUE(runEventLoopUntil([&] { return empty.bloc().idle(); }, kLimitMs));
    EXPECT_NE(empty.findChild<QLabel*>(QStringLiteral("importHistoryEmpty")), nullptr);
}

TEST(CurlRequestTranslatorTest, ReadsTheParsedCommand) {
    const auto r = CurlRequestTranslator::translate(Json::parse(
        R"({"url":"https://a/x?q=1","method":"post","headers":{"Content-Type":"text/xml"},"cookies":"a=1; b=2","authType":"basic","authToken":"YW5uOnB3"})"));
    // The method is given in lower case and has to come out in capitals.
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "https://a/x?q=1");
    // One header was given; the second is made from the cookies and placed after it.
    ASSERT_EQ(r.headers.size(), 2u);
    EXPECT_EQ(r.headers[1].key, "Cookie");
    // No body was given here, yet the type is raw: the Content-Type text/xml alone settles both
    // the type and the XML mode.
    EXPECT_EQ(r.body.type, BodyType::raw);
    EXPECT_EQ(r.body.rawMode, "XML");
    EXPECT_EQ(r.auth.username, "ann");
    EXPECT_EQ(r.auth.password, "pw");
    // A JSON body with a "query" in it is taken as GraphQL. It names no variables, and they become
    // an empty object instead of an empty string.
    const auto gql = CurlRequestTranslator::translate(
        Json::parse(R"({"url":"u","body":"{\"query\":\"{ a }\"}","isJson":true,"isFormUrlEncoded":false})"));
    EXPECT_EQ(gql.body.type, BodyType::graphql);
    EXPECT_EQ(gql.body.graphqlVariables, "{}");
    // A url of the wrong JSON type is refused with an exception, not turned into the text "5".
    EXPECT_THROW(CurlRequestTranslator::translate(Json::parse(R"({"url":5})")), RecordReadError);
}

// Takes the place of the system's save dialog: it answers with a fixed path, or with nothing as if
// the user had cancelled, and keeps the title of each request.
class SavingTo : public ExportSaveDialog {
public:
    explicit SavingTo(std::optional<QString> path) : path_(std::move(path)) {}
    std::optional<QString> save(QWidget*, const QString& title, const QString&, const QString&,
                                const QByteArray& bytes) override {
        titles.push_back(title);
        // Writes the bytes as the real dialog would, but only when there are some. The path is
        // returned either way, so a caller that passes no bytes has to write the file itself.
        if (path_ && !bytes.isEmpty()) {
            QFile f(*path_);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        return path_;
    }
    std::vector<QString> titles;

private:
    std::optional<QString> path_;
};

// A name typed without an extension gets the export's; one typed with an extension of its own is
// saved as typed.
TEST(ExportDialogTest, TheExportIsSavedWithItsExtensionOrACancelReturnsToTheDefaults) {
    DialogWorld w;
    w.addShop();
    testkit::TempDir out;
    // Only the first name lacks an extension and is changed. The other two already end in .json
    // and must stay as they are.
    const struct {
        const char* typed;
        const char* saved;
    } names[] = {{"mine", "mine.tolvo"}, {"ledger.tolvo.json", "ledger.tolvo.json"}, {"shop.json", "shop.json"}};
    for (const auto& name : names) {
        SCOPED_TRACE(name.typed);
        // A new dialog and a new save stub for each name, so that the titles compared below hold a
        // single request.
        auto save = std::make_shared<SavingTo>(QString::fromStdString((out.path() / name.typed).string()));
        ExportDialog dialog({ExportResourceType::collection, 10, QStringLiteral("Shop"), 1},
                            {.database = w.db, .cli = &w.cli, .saveDialog = save, .timers = &w.clock}, nullptr);
        dialog.show();
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.view() == QStringLiteral("configuring"); }, kLimitMs));
        button(dialog.actionRow(), QStringLiteral("Export"))->click();
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.view() == QStringLiteral("completed"); }, kLimitMs));
        EXPECT_EQ(dialog.savedName(), QString::fromUtf8(name.saved));
        EXPECT_TRUE(std::filesystem::exists(out.path() / name.saved));
        // The typed name may exist only where it is also the saved one: "mine" must have become
        // mine.tolvo with no file "mine" left beside it.
        EXPECT_EQ(std::filesystem::exists(out.path() / name.typed), std::string(name.typed) == name.saved);
        // A name with an extension of its own is not extended.
        if (std::string(name.typed) + ".tolvo" != name.saved) {
            // Left out for "mine", whose extended name is the right one. For "shop.json" it makes
            // sure that no shop.json.tolvo was written.
            EXPECT_FALSE(std::filesystem::exists(out.path() / (std::string(name.typed) + ".tolvo")));
        }
        EXPECT_EQ(save->titles, std::vector<QString>{QStringLiteral("Save Export")});
    }

    auto cancel = std::make_shared<SavingTo>(std::nullopt);
    ExportDialog cancelled({ExportResourceType::collection, 10, QStringLiteral("Shop"), 1},
                           {.database = w.db, .cli = &w.cli, .saveDialog = cancel, .timers = &w.clock}, nullptr);
    cancelled.show();
    ASSERT_TRUE(runEventLoopUntil([&] { return cancelled.view() == QStringLiteral("configuring"); }, kLimitMs));
    // A preset other than the default is set first, because only then can the return to the
    // sharing preset be seen after the cancel.
    cancelled.bloc().add(ExportPresetApplied{ExportOptionsPreset::backup});
    button(cancelled.actionRow(), QStringLiteral("Export"))->click();
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto* s = std::get_if<ExportConfiguring>(&cancelled.bloc().state());
            // The title shows that the save dialog was really asked. Without it the wait could not
            // tell a cancelled export from one that never reached that point.
            return !cancel->titles.empty() && s && s->preset == ExportOptionsPreset::sharing && cancelled.bloc().idle();
        },
        kLimitMs));
    EXPECT_TRUE(std::get<ExportConfiguring>(cancelled.bloc().state()).options.maskSecrets);

    // With false the size is in KB even when it is small: 500 / 1024 gives 0.49. One byte short of
    // a megabyte is 1023.999 KB and rounds to 1024.00 without moving up to MB. With true, sizes
    // under 1024 stay in bytes.
    EXPECT_EQ(ExportDialog::formatFileSize(1048575, false), QStringLiteral("1024.00 KB"));
    EXPECT_EQ(ExportDialog::formatFileSize(1048576, true), QStringLiteral("1.00 MB"));
    EXPECT_EQ(ExportDialog::formatFileSize(1023, true), QStringLiteral("1023 B"));
    EXPECT_EQ(ExportDialog::formatFileSize(500, false), QStringLiteral("0.49 KB"));
}

// Answers the confirmations by title with the button of that text; remembers the titles.
struct Confirmations {
    // Maps the title of a question to the text of the button to click. It may be changed between
    // two questions.
    std::map<QString, QString> answers;
    std::vector<QString> titles;
    Confirmations() {
        // The driver is shared by all modal dialogs and holds a pointer to this object, so only
        // one Confirmations should be alive at a time and it must not be copied or moved.
        ModalDialogs::setDriver([this](QDialog& d) {
            titles.push_back(d.windowTitle());
            const auto it = answers.find(d.windowTitle());
            // The title is noted even when no answer is known for it. Such a dialog is left
            // unanswered.
            if (it == answers.end()) return;
            // Returns with the first click, as the click may close the dialog and the remaining
            // buttons should not be touched after that.
            for (auto* b : buttonWidgets(d))
                if (b->props().text == it->second) return b->click();
        });
    }
    // Takes the driver out again, so that a later dialog does not call into a destroyed object.
    ~Confirmations() { ModalDialogs::setDriver({}); }
};

// A name typed without its extension still names the file the export becomes: one that is there
// already is only replaced when the user says so.
TEST(ExportDialogTest, ANameWithoutItsExtensionAsksBeforeItReplacesTheExportOfThatName) {
    DialogWorld w;
    w.addShop();
    testkit::TempDir out;
    const auto existing = out.write("mine.tolvo", "an earlier export");
    // Gives an empty string when the file can't be opened, which fails both comparisons below.
    const auto readBack = [&] {
        QFile f(QString::fromStdString(existing.string()));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    Confirmations confirm;
    const QString question = QStringLiteral("Replace Existing File?");
    // Cancel has to come first: it must find the earlier export untouched, and the Replace pass
    // then overwrites that same file.
    for (const QString& answer : {QStringLiteral("Cancel"), QStringLiteral("Replace")}) {
        SCOPED_TRACE(answer.toStdString());
        // Cleared for each pass, so the wait below sees the question of this pass and not the one
        // before.
        confirm.titles.clear();
        confirm.answers[question] = answer;
        auto save = std::make_shared<SavingTo>(QString::fromStdString((out.path() / "mine").string()));
        ExportDialog dialog({ExportResourceType::collection, 10, QStringLiteral("Shop"), 1},
                            {.database = w.db, .cli = &w.cli, .saveDialog = save, .timers = &w.clock}, nullptr);
        dialog.show();
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.view() == QStringLiteral("configuring"); }, kLimitMs));
        button(dialog.actionRow(), QStringLiteral("Export"))->click();
        ASSERT_TRUE(runEventLoopUntil([&] { return !confirm.titles.empty() && dialog.bloc().idle(); }, kLimitMs));
        EXPECT_EQ(confirm.titles, std::vector<QString>{question});
        // True after either answer: the name as typed must not stay behind, whether the export was
        // kept back or went through.
        EXPECT_FALSE(std::filesystem::exists(out.path() / "mine")) << "no stray file without the extension";
        if (answer == QStringLiteral("Cancel")) {
            ASSERT_TRUE(runEventLoopUntil([&] { return dialog.view() == QStringLiteral("configuring"); }, kLimitMs));
            EXPECT_EQ(readBack(), "an earlier export");
        } else {
            ASSERT_TRUE(runEventLoopUntil([&] { return dialog.view() == QStringLiteral("completed"); }, kLimitMs));
            EXPECT_EQ(dialog.savedName(), QStringLiteral("mine.tolvo"));
            // The earlier text held no "Shop", so finding the collection's name proves that the
            // content was replaced and not merely the same file reported as saved.
            EXPECT_NE(readBack().find("\"Shop\""), std::string::npos) << readBack();
        }
    }
}

TEST(ExportDialogTest, AFolderExportMarksItsFolderAndAsksBeforeItReplacesAnotherWorkspacesExport) {
    DialogWorld w;
    w.addShop();
    // A request inside the Shop collection, so that the workspace export has more than an empty
    // collection to write.
    auto r = nodeRow(11, 1, "request", 10);
    r.name = std::string("List");
    r.requestJson = std::string(R"({"method":"GET","url":"https://shop.test/items"})");
    w.db->nodes().insert(r);
    testkit::TempDir out;
    // Read by chooseFolder at each click, so the test moves to another folder by assigning to it.
    QString picked = QString::fromStdString(out.path().string());
    std::vector<QString> revealed;
    // Builds a dialog ready for a YAML folder export. It uses EXPECT and not ASSERT because a
    // failing ASSERT returns without a value, which a function that returns the dialog can't do.
    auto open = [&] {
        auto dialog = std::make_unique<ExportDialog>(
            ExportDialogTarget{ExportResourceType::workspace, 1, QStringLiteral("Team/API"), 1},
            ExportDialogServices{.database = w.db,
                                 .cli = &w.cli,
                                 .saveDialog = nullptr,
                                 .timers = &w.clock,
                                 .yamlDirectory = true,
                                 .chooseFolder = [&](QWidget*, const QString& title) -> std::optional<QString> {
                                     EXPECT_EQ(title, QStringLiteral("Choose folder for workspace YAML export"));
                                     return picked;
                                 },
                                 .reveal = [&](const QString& path) { revealed.push_back(path); },
                                 .clock = &w.clock},
            nullptr);
        dialog->show();
        EXPECT_TRUE(runEventLoopUntil([&] { return dialog->view() == QStringLiteral("configuring"); }, kLimitMs));
        // The YAML format is chosen before the dialog is handed out, since it is what puts the
        // folder button in the action row.
        dialog->bloc().add(ExportFormatSelected{ExportFormat::tolvoYaml});
        EXPECT_TRUE(runEventLoopUntil([&] { return dialog->bloc().idle(); }, kLimitMs));
        return dialog;
    };
    const auto markerOf = [&](const std::filesystem::path& folder) {
        return TolvoDirectoryMeta::read(folder, std::chrono::system_clock::now());
    };

    // A folder without a marker gets the workspace's own folder inside it.
    auto dialog = open();
    button(dialog->actionRow(), QStringLiteral("Choose Folder & Export\u2026"))->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog->view() == QStringLiteral("completed"); }, kLimitMs));
    // The slash in "Team/API" becomes a dash. Kept as it is, it would make a folder API inside a
    // folder Team.
    const auto own = out.path() / "Team-API";
    EXPECT_EQ(dialog->savedPath(), QString::fromStdString(own.string()));
    EXPECT_EQ(dialog->savedName(), QStringLiteral("Team-API"));
    // A folder has no single file size, so the dialog reports none instead of zero.
    EXPECT_FALSE(dialog->savedSize().has_value());
    // The marker is waited for separately, as the completed view alone does not promise that it is
    // on disk.
    ASSERT_TRUE(runEventLoopUntil([&] { return markerOf(own).has_value(); }, kLimitMs));
    EXPECT_EQ(markerOf(own)->workspaceId, 1);
    EXPECT_TRUE(std::filesystem::exists(own / yaml_export_folder::kRecordName));
    // The button is named after this platform's file manager.
#ifdef Q_OS_WIN
    const QString reveal = QStringLiteral("Show in Explorer");
#else
    const QString reveal = QStringLiteral("Show in File Manager");
#endif
    EXPECT_EQ(ExportDialog::revealLabel(), reveal);
    button(dialog->actionRow(), reveal)->click();
    EXPECT_EQ(revealed, std::vector<QString>{QString::fromStdString(own.string())});
    // After a finished export the dialog closes by itself on a timer. The timer runs on the fake
    // clock, so two seconds pass here at once.
    w.clock.advance(std::chrono::seconds(2));
    drainEvents();
    EXPECT_FALSE(dialog->isVisible());

    // A folder another workspace exported into is only replaced when the user says so, and then
    // only that export's files go.
    TolvoDirectoryMeta{.workspaceId = 7, .workspaceName = "Other", .createdAt = std::chrono::system_clock::now()}.write(
        own);
    // A file that no export wrote. It lies in the very folder to be replaced and has to survive
    // that.
    out.write("Team-API/notes.txt", "user's");
    // This time the marked folder itself is picked, so the export goes into it and not into a new
    // folder inside.
    picked = QString::fromStdString(own.string());
    Confirmations confirm;
    const QString question = QStringLiteral("This Folder Belongs to \"Other\"");
    confirm.answers[question] = QStringLiteral("Cancel");
    dialog = open();
    button(dialog->actionRow(), QStringLiteral("Choose Folder & Export\u2026"))->click();
    // No longer wait is needed: the driver clicks Cancel as soon as the question opens.
    drainEvents();
    EXPECT_EQ(confirm.titles, std::vector<QString>{question});
    EXPECT_EQ(dialog->view(), QStringLiteral("configuring"));
    // After Cancel the marker still names the other workspace, so nothing was cleaned or written
    // before the question was answered.
    EXPECT_EQ(markerOf(own)->workspaceId, 7);

    // The same dialog is used again, which shows that a cancelled export leaves it ready for
    // another try.
    confirm.answers[question] = QStringLiteral("Replace & Export");
    button(dialog->actionRow(), QStringLiteral("Choose Folder & Export\u2026"))->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return dialog->view() == QStringLiteral("completed"); }, kLimitMs));
    EXPECT_EQ(dialog->savedPath(), QString::fromStdString(own.string()));
    // A marker with id 7 is there from the start, so asking only whether one exists would end the
    // wait too early. The id has to turn to 1.
    ASSERT_TRUE(runEventLoopUntil([&] { return markerOf(own) && markerOf(own)->workspaceId == 1; }, kLimitMs));
    EXPECT_EQ(testkit::readFile(own / "notes.txt"), "user's");
    // One question for each click: the earlier refusal is not remembered, nor is a consent
    // assumed.
    EXPECT_EQ(confirm.titles.size(), 2u);
}

TEST(YamlExportFolderTest, FolderNamesStayInsideAndCleaningRemovesOnlyWhatTheExportWrote) {
    // A name becomes one folder under the chosen one. Separators and control characters turn into
    // dashes one by one, so "<>" gives "--". Names of dots or blanks would mean the chosen folder
    // itself, its parent or nothing, and fall back to "workspace".
    for (const auto& [name, expected] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral(".."), QStringLiteral("workspace")},
             {QStringLiteral("."), QStringLiteral("workspace")},
             {QStringLiteral("   "), QStringLiteral("workspace")},
             {QStringLiteral("a/b\\c:d"), QStringLiteral("a-b-c-d")},
             {QStringLiteral("x") + QChar(0) + QStringLiteral("y\n"), QStringLiteral("x-y-")},
             {QStringLiteral("<>"), QStringLiteral("--")},
             {QStringLiteral("My Team"), QStringLiteral("My Team")}})
        EXPECT_EQ(ExportDialog::sanitizedWorkspaceDirName(name), expected) << name.toStdString();

    testkit::TempDir dir;
    const auto folder = dir.path();
    // The folder mixes files of an export with files of the user, some of them next to each other
    // or with names that look alike, so that cleaning by pattern or by whole folder would be
    // noticed.
    dir.write("collections/shop/collection.yaml", "x");
    dir.write("collections/shop/list.yaml", "x");
    dir.write(".env", "TOKEN=1");
    dir.write(".github/workflows/ci.yml", "user's");
    dir.write(".gitlab-ci.yml", "user's");
    dir.write("notes.txt", "user's");
    dir.write("collections/mine.yaml", "user's");
    // The result also lists a path outside the folder and the user's workflow file. Being listed
    // is not enough to be removed, as the workflow file must still be there at the end.
    const Json result = Json::parse(R"({"hashMap":{"files":{"collections/shop/collection.yaml":"h",
        "collections/shop/list.yaml":"h","../outside.txt":"h",".github/workflows/ci.yml":"h"}}})");
    yaml_export_folder::recordExportedFiles(folder, result);
    TolvoDirectoryMeta{.workspaceId = 7, .workspaceName = "Other", .createdAt = std::chrono::system_clock::now()}.write(
        folder);
    const auto meta = TolvoDirectoryMeta::read(folder, std::chrono::system_clock::now());
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->workspaceId, 7);
    const Json marker = Json::parse(testkit::readFile(folder / ".tolvo-meta.json"));
    std::vector<std::string> keys;
    for (auto it = marker.begin(); it != marker.end(); ++it) keys.push_back(it.key());
    // Exactly these three keys: a further one in the marker fails the test, and so does a missing
    // one.
    EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "workspaceId", "workspaceName"}));

    // Works from the record and the marker written above, so both have to be in place before this
    // call.
    yaml_export_folder::cleanPreviousExport(folder);
    // The subfolder goes with its last file, while collections itself stays because mine.yaml is
    // still in it.
    EXPECT_FALSE(std::filesystem::exists(folder / "collections/shop"));
    // Removed although the result did not list it, unlike the user's files below, which were not
    // written by the export.
    EXPECT_FALSE(std::filesystem::exists(folder / ".env"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".tolvo-meta.json"));
    for (const char* kept : {".github/workflows/ci.yml", ".gitlab-ci.yml", "notes.txt", "collections/mine.yaml"})
        EXPECT_TRUE(std::filesystem::exists(folder / kept)) << kept;
}

}  // namespace
}  // namespace tolvo::testing
