/*
 * Drives the tab of a collection or folder by clicks and typing, and checks what is shown and what
 * ends up in the node's row. `open` selects the workspace, loads its tree into the CollectionBloc
 * and builds the tab over it, so hooks such as `runAll` must be set before it is called. Delays
 * run on the world's fake clock: `settled` moves it in steps while it waits, whereas auth tests
 * can move it by hand to catch an edit that is still pending. The derived auth fixture stores a
 * Basic auth on the collection and adds helpers for the auth page.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "features/scripts/domain/services/script_engine/script_engine.h"
#include "model/variable.h"
#include "presentation/mcp/mcp_audit_log_view.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/inherited_auth_view.h"
#include "presentation/request/oauth2_auth_section.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/tree/collection_ai_audit_page.h"
#include "presentation/tree/node_auth_page.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/tree/share_with_ai_card.h"
#include "presentation/variables_editor/variables_editor_view.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/settings/request_settings_content.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "presentation/widgets/text_inputs.h"
#include "repository/mcp_audit/mcp_audit_repository.h"
#include "repository/settings/request_settings_repository.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_oauth_server.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo::testing {
namespace {

// A collection tab and a folder tab over the tree's state holder and a real workspace database
// (workspace 1 owned, 2 viewed): collection "API" (10) with folder "Users" (11).
struct NodeTabTest : ::testing::Test {
    TabsWorld world;
    // Stands before the bloc, which is given a pointer to it, so it is destroyed after the bloc.
    BroadcastChannel<SyncCoordinatorEvent> sync;
    std::unique_ptr<CollectionBloc> collections;
    std::unique_ptr<NodeTabContent> tab;
    // Null unless a test sets it before `open`, which copies the pointer into the tab's
    // dependencies.
    std::shared_ptr<ExecuteHierarchicalScriptsUseCase> scripts;
    // This and the three hooks below start empty and take their types from the dependencies
    // struct, so they follow its signatures. Setting one after `open` has no effect on the tab
    // already built.
    decltype(NodeTabDependencies::runnerPage) runnerPage{};
    decltype(NodeTabDependencies::runAll) runAll{};
    decltype(NodeTabDependencies::exportCollection) exportCollection{};
    decltype(NodeTabDependencies::openReadiness) openReadiness{};
    // Kept by the fixture as well as handed to the tab, so a test can read back through it what
    // the page has saved.
    std::shared_ptr<RequestSettingsRepository> requestSettings =
        std::make_shared<RequestSettingsRepository>(fixedWorkspaceDatabase(world.db), nullptr, &world.clock);
    std::shared_ptr<McpAuditRepository> audit =
        std::make_shared<McpAuditRepository>(fixedWorkspaceDatabase(world.db), &world.clock);

    void SetUp() override {
        // Nodes 10 and 11 are in the owned workspace; node 20 is in workspace 2, which the user
        // may view but not edit.
        for (auto [id, type, parent, name, ws] :
             {std::tuple<std::int64_t, const char*, std::optional<std::int64_t>, const char*, std::int64_t>{
                  10, "collection", std::nullopt, "API", 1},
              {11, "folder", 10, "Users", 1},
              {20, "collection", std::nullopt, "Seen", 2}}) {
            auto row = nodeRow(id, ws, type, parent);
            row.name = name;
            world.db->nodes().insert(row);
        }
        // Gives the collection one variable and a pre-request script, so the dots on both sub-tabs
        // are lit from the start. Folder 11 gets neither here.
        world.db->database().execute(
            "UPDATE nodes SET variables_data = ?, prescript = 'pre()' WHERE id = 10",
            {std::string(R"([{"id":"a","key":"host","value":"x.test","isEnabled":true,"order":0}])")});
        collections =
            std::make_unique<CollectionBloc>(CollectionBlocDependencies{.repository = world.collections,
                                                                        .collectionEvents = &world.collectionBus,
                                                                        .syncEvents = &sync,
                                                                        .timers = &world.clock});
    }
    void TearDown() override {
        // The driver is set through a static function and may capture a test's locals, so it is
        // cleared before the next test can open a dialog.
        ModalDialogs::setDriver({});
        // The tab goes before the bloc because it was given a raw pointer to it.
        tab.reset();
        collections.reset();
    }

    // `untilNamed` false: returns once the tab is shown, before its node has been read.
    void open(NodeType kind, std::int64_t id, std::int64_t workspace = 1, bool untilNamed = true) {
        world.workspace->add(SelectWorkspace{workspace});
        // A failed ASSERT in this helper returns from `open` alone; the failure is recorded, but
        // the calling test runs on.
        ASSERT_TRUE(
            world.waitUntil([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(world.workspace->state()); }));
        collections->add(GetCollectionDataEvent{workspace, false});
        ASSERT_TRUE(settled([&] { return std::holds_alternative<CollectionLoaded>(collections->state()); }));
        // A second `open` in the same test replaces the tab, so widget pointers taken from the
        // earlier one must not be used after this.
        tab = std::make_unique<NodeTabContent>(
            kind, id,
            NodeTabDependencies{
                .collections = collections.get(),
                .tabs = world.bloc.get(),
                .workspace = world.workspace.get(),
                .collectionEvents = &world.collectionBus,
                .timers = &world.clock,
                .scripts = scripts,
                .runnerPage = runnerPage,
                .runAll = runAll,
                .exportCollection = exportCollection,
                .openReadiness = openReadiness,
                .repository = world.collections,
                .inputs = {.theme = &EnhancedThemeManager::instance(), .timers = &world.clock, .clock = &world.clock},
                .requestSettings = requestSettings,
                .audit = audit,
                .clock = &world.clock},
            std::nullopt);
        // Widgets need a size and a shown parent before isVisible() can be true and mouse clicks
        // can land on them.
        tab->resize(900, 700);
        tab->show();
        if (!untilNamed) return;
        // Any title other than this one ends the wait, so a test that depends on the node's exact
        // name waits for that name itself.
        ASSERT_TRUE(settled([&] { return tab->title() != QStringLiteral("Collection Settings"); }));
    }
    // Waits until both blocs are idle and `done` holds, moving the fake clock 50 ms at each poll.
    // A pause of 300 ms is therefore over by the sixth poll, which makes this the wrong wait for a
    // test that needs typing to stay pending. Without an argument it waits for the blocs alone.
    bool settled(const std::function<bool()>& done = [] { return true; }) {
        const bool ok = world.waitUntil([&] {
            world.clock.advance(std::chrono::milliseconds(50));
            // `done` is asked last and afresh at each poll, so it sees the state after the clock
            // has moved.
            return collections->idle() && world.bloc->idle() && done();
        });
        // Runs what the last poll left in the event queue, so the checks that follow see
        // up-to-date widgets.
        drainEvents();
        return ok;
    }
    template <class W>
    W* find(const char* name) const {
        // Gives null when the current tab has no such child, which tests use to show that a widget
        // was not built. Hidden children are found as well.
        return tab->findChild<W*>(QString::fromLatin1(name));
    }
    void press(const char* name) {
        // A button that is missing fails the test by name here instead of crashing in the click.
        auto* button = find<ButtonWidget>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString message() const {
        // A hidden label counts as no message, so text left over from an earlier action is not
        // mistaken for a new one.
        auto* label = find<QLabel>("overviewMessage");
        return label && label->isVisible() ? label->text() : QString();
    }
    // Returns a copy of the row as it is now; call it again after each change. The id must exist.
    db::Node stored(std::int64_t id) const { return *world.db->getNodeIncludingDeleted(id); }
};

TEST_F(NodeTabTest, TheOverviewRenamesWithSaveAndRefusesABlankName) {
    open(NodeType::collection, 10);
    EXPECT_EQ(tab->title(), QStringLiteral("API"));
    EXPECT_FALSE(find<QWidget>("nodeTabLocalOnly")->isVisible());
    // Both dots come from the variable and the script that SetUp stored.
    EXPECT_TRUE(tab->hasDot(NodeTabContent::variables));
    EXPECT_TRUE(tab->hasDot(NodeTabContent::scripts));
    press("overviewEdit");
    auto* field = find<QLineEdit>("overviewNameField");
    ASSERT_TRUE(field->isVisible());
    // Three spaces are not an empty text, so this passes just when the name is trimmed before it
    // is checked.
    field->setText(QStringLiteral("   "));
    press("overviewSave");
    // Checked with no wait: the refusal is shown within the click and nothing is written.
    EXPECT_EQ(message(), QStringLiteral("Collection name cannot be empty"));
    // The spaces around the name must be gone from both the row and the title.
    field->setText(QStringLiteral("  Public API "));
    press("overviewSave");
    // The row and the message are waited for separately, as the write can be visible before its
    // outcome has come back to the tab.
    ASSERT_TRUE(settled([&] { return stored(10).name == "Public API"; }));
    ASSERT_TRUE(settled([&] { return message() == QStringLiteral("Information updated successfully"); }));
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(tab->title(), QStringLiteral("Public API"));
}

TEST_F(NodeTabTest, AFailedSaveIsShownAndEditingGoesOn) {
    open(NodeType::folder, 11);
    // The failure comes from the database itself: the trigger aborts just the update that would
    // set the name to "Nope", and other writes to the table still pass.
    world.db->database().execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON nodes WHEN NEW.name = 'Nope' BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
    press("overviewEdit");
    find<QLineEdit>("overviewNameField")->setText(QStringLiteral("Nope"));
    press("overviewSave");
    ASSERT_TRUE(settled([&] { return message().startsWith(QStringLiteral("Failed to update: ")); }));
    // The field stays open, so the typed name can be corrected instead of typed again.
    EXPECT_TRUE(find<QLineEdit>("overviewNameField")->isVisible());
    EXPECT_EQ(stored(11).name, "Users");
}

TEST_F(NodeTabTest, VariablesAreSavedAsTheyAreTypedAndASyncGivesAFreshEditor) {
    open(NodeType::collection, 10);
    QTest::mouseClick(tab->subTabButton(NodeTabContent::variables), Qt::LeftButton);
    // The click may return before the page holds its editor, so the editor is waited for and then
    // looked up.
    ASSERT_TRUE(settled([&] { return find<VariablesEditorView>("variablesEditor") != nullptr; }));
    auto* editor = find<VariablesEditorView>("variablesEditor");
    ASSERT_EQ(editor->rows().size(), 1u);
    EXPECT_EQ(editor->row(0)->keyField()->text(), QStringLiteral("host"));
    editor->addButton()->click();
    ASSERT_TRUE(settled([&] { return editor->rows().size() == 2; }));
    // Row 0 is the stored "host"; the row just added is at index 1.
    QTest::keyClicks(editor->row(1)->keyField()->lineEdit(), QStringLiteral("token"));
    QTest::keyClicks(editor->row(1)->valueField()->lineEdit(), QStringLiteral("s3cret"));
    // A save may catch the row half typed, so the wait is for the full value and not merely for a
    // second row.
    ASSERT_TRUE(settled([&] {
        const auto rows = Variable::listFromText(stored(10).variablesData);
        return rows.size() == 2 && rows[1].value == "s3cret";
    }));
    const auto rows = Variable::listFromText(stored(10).variablesData);
    // The stored row keeps its id "a" when a neighbour is added, so the save does not rebuild
    // existing variables.
    EXPECT_EQ(rows[0].id, "a");
    EXPECT_EQ(rows[1].key, "token");
    EXPECT_EQ(find<VariablesEditorView>("variablesEditor"), editor);  // its own saves keep it

    // Another device changed the variables: the sync notice reloads them into a new editor.
    world.db->database().execute(
        "UPDATE nodes SET variables_data = ? WHERE id = 10",
        {std::string(R"([{"id":"b","key":"base","value":"y.test","isEnabled":true,"order":0}])")});
    // The update above goes straight to the database, past the repository, so the tab learns of it
    // from this event.
    world.collectionBus.emitEvent(NodeSyncDataUpdated{.nodeId = 10, .nodeType = "collection"});
    // Looked up anew at each poll, because the reload replaces the editor and the earlier pointer
    // must not be touched again.
    ASSERT_TRUE(settled([&] {
        auto* fresh = find<VariablesEditorView>("variablesEditor");
        return fresh && fresh->rows().size() == 1 && fresh->row(0)->keyField()->text() == QStringLiteral("base");
    }));
}

TEST_F(NodeTabTest, ScriptsAreStoredOnceTheTypingRests) {
    open(NodeType::folder, 11);
    // Off here and on after the save: the dot follows the node's scripts as they change, not just
    // as they were when the tab opened.
    EXPECT_FALSE(tab->hasDot(NodeTabContent::scripts));
    QTest::mouseClick(tab->subTabButton(NodeTabContent::scripts), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return find<ScriptsTabView>("scriptsTab") != nullptr; }));
    auto* panel = find<ScriptsTabView>("scriptsTab");
    // In a node's tab the panel has no such control, so this accessor gives null.
    EXPECT_EQ(panel->skipParent(), nullptr);
    // Start and end of zero replace nothing, so this is a plain insertion into the empty editor.
    panel->editor(ScriptKind::preRequest)->replaceRange(0, 0, QStringLiteral("lumo.log(1)"));
    ASSERT_TRUE(settled([&] { return stored(11).prescript == "lumo.log(1)"; }));
    EXPECT_TRUE(tab->hasDot(NodeTabContent::scripts));
    EXPECT_FALSE(find<QWidget>("scriptsSaveError")->isVisible());
}

TEST_F(NodeTabTest, TestScriptRunsTheScriptAloneIntoTheNodesOwnConsole) {
    // A real script engine, set before `open` because the tab takes its copy of the pointer there.
    scripts = std::make_shared<ExecuteHierarchicalScriptsUseCase>(std::make_shared<QuickJSScriptEngine>());
    open(NodeType::collection, 10);
    QTest::mouseClick(tab->subTabButton(NodeTabContent::scripts), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return find<ScriptsTabView>("scriptsTab") != nullptr; }));
    auto* panel = find<ScriptsTabView>("scriptsTab");
    auto* post = panel->editor(ScriptKind::postResponse);
    // Picks the segment first, since the test button runs the script of the segment on show.
    QTest::mouseClick(panel->segment(ScriptKind::postResponse), Qt::LeftButton);
    post->replaceRange(0, 0, QStringLiteral("console.log(lumo.request.method, lumo.response.status);"));
    ASSERT_TRUE(settled([&] { return stored(10).postscript.find("console.log") != std::string::npos; }));
    QTest::mouseClick(panel->testButton(), Qt::LeftButton);
    // The console is kept in the bloc's state by node id. A missing entry reads as an empty list,
    // so the same helper serves for the wait for output and for the check after clearing.
    const auto console = [&] {
        const auto* s = std::get_if<CollectionLoaded>(&collections->state());
        return s && s->nodeConsoleEntries.contains(10) ? s->nodeConsoleEntries.at(10) : std::vector<ConsoleEntry>{};
    };
    // Three entries: the opening line, the script's own output and the closing line. The
    // collection's stored pre-request script adds none, which shows that the chosen script ran
    // alone.
    ASSERT_TRUE(settled([&] { return console().size() == 3; }));
    const auto lines = console();
    EXPECT_EQ(lines[0].message, "Running post-response script...");
    // The opening line carries the collectionPre source even for a post-response script; the
    // script's output carries collectionPost.
    EXPECT_EQ(lines[0].source, ConsoleSource::collectionPre);
    // No request is sent in this test, yet the script finds a method and a status to read: GET and
    // 200.
    EXPECT_EQ(lines[1].message, "GET 200");
    EXPECT_EQ(lines[1].source, ConsoleSource::collectionPost);
    // The duration differs from run to run, so just the start of the line is compared; rfind with
    // position 0 tests for a prefix.
    EXPECT_EQ(lines[2].message.rfind("Script completed in ", 0), 0u);
    // Three one-line entries joined by two breaks, with none after the last.
    EXPECT_EQ(ScriptsTabView::consoleAsText(lines).count(u'\n'), 2);
    EXPECT_TRUE(panel->consoleText()->toPlainText().contains(QStringLiteral("GET 200")));

    panel->clearButton()->click();
    ASSERT_TRUE(settled([&] { return console().empty(); }));
}

TEST_F(NodeTabTest, DeleteFromTheOverviewWaitsForItsOwnOutcome) {
    open(NodeType::folder, 11);
    QStringList titles;
    // Takes the user's place while the modal dialog is open: it confirms, then keeps the event
    // loop running until the dialog has closed itself after the deletion.
    ModalDialogs::setDriver([&](QDialog& dialog) {
        titles << dialog.windowTitle();
        auto* deletion = dynamic_cast<AsyncDeletionDialog*>(&dialog);
        ASSERT_NE(deletion, nullptr);
        QTest::mouseClick(deletion->deleteButton(), Qt::LeftButton);
        runEventLoopUntil([&] { return !dialog.isVisible(); }, 10000);
    });
    press("overviewDelete");
    // No wait is needed: the press returns once the driver is done and the dialog has closed.
    EXPECT_EQ(titles, QStringList{QStringLiteral("Delete Folder")});
    // The lookup also finds rows marked as deleted, so an empty result means the row itself is
    // gone.
    EXPECT_FALSE(world.db->getNodeIncludingDeleted(11).has_value());
}

TEST_F(NodeTabTest, RunAllOpensTheRunnerOfTheNodeAndARunStartedThereShowsTheRunnerPage) {
    // Builds a plain widget under the host the tab passes in. The host owns it as its Qt parent,
    // and the object name lets the test find it.
    runnerPage = [](std::int64_t, NodeType, const QString&, std::int64_t, QWidget* host) {
        auto* page = new QWidget(host);
        page->setObjectName(QStringLiteral("fakeRunnerPage"));
        return page;
    };
    std::vector<std::tuple<std::int64_t, NodeType, QString, std::int64_t>> opened;
    std::function<void()> started;
    runAll = [&](std::int64_t id, NodeType kind, const QString& name, std::int64_t workspace, QWidget*,
                 std::function<void()> onRunStarted) {
        opened.emplace_back(id, kind, name, workspace);
        // Kept instead of called, so the test decides when the run starts and can look at the tab
        // before that.
        started = std::move(onRunStarted);
    };
    open(NodeType::folder, 11);
    ASSERT_TRUE(settled([&] { return tab->title() == QStringLiteral("Users"); }));
    press("nodeTabRunAll");
    using Opened = std::tuple<std::int64_t, NodeType, QString, std::int64_t>;
    EXPECT_EQ(opened, (std::vector<Opened>{{11, NodeType::folder, QStringLiteral("Users"), 1}}));
    // Opening the runner leaves the tab where it is; it is the callback that moves it to the
    // runner page.
    EXPECT_EQ(tab->page(), NodeTabContent::overview);
    ASSERT_TRUE(started);
    started();
    EXPECT_EQ(tab->page(), NodeTabContent::runner);
    EXPECT_NE(find<QWidget>("fakeRunnerPage"), nullptr);
}

TEST_F(NodeTabTest, AViewerSeesLocalOnlyAndNoEditsButMayExportTheCollection) {
    std::vector<std::tuple<std::int64_t, QString, std::int64_t>> exported;
    // Records its arguments, so the test can check that a viewer's export names the right
    // collection and workspace.
    exportCollection = [&](QWidget*, std::int64_t id, const QString& name, std::int64_t workspace) {
        exported.emplace_back(id, name, workspace);
    };
    open(NodeType::collection, 20, 2);
    ASSERT_TRUE(settled([&] { return tab->title() == QStringLiteral("Seen"); }));
    // For a viewer Edit is hidden, while Delete and Duplicate stay visible to the lookup but
    // inactive. Export still works, as it changes nothing in the workspace.
    EXPECT_TRUE(find<QWidget>("nodeTabLocalOnly")->isVisible());
    EXPECT_FALSE(find<ButtonWidget>("overviewEdit")->isVisible());
    EXPECT_TRUE(find<ButtonWidget>("overviewDelete")->isInactive());
    EXPECT_TRUE(find<ButtonWidget>("overviewDuplicate")->isInactive());
    press("overviewExport");
    using Exported = std::tuple<std::int64_t, QString, std::int64_t>;
    EXPECT_EQ(exported, (std::vector<Exported>{{20, QStringLiteral("Seen"), 2}}));

    // A folder is exported with its collection only.
    open(NodeType::folder, 11);
    // Null rather than hidden: for a folder the button is not built at all.
    EXPECT_EQ(find<ButtonWidget>("overviewExport"), nullptr);
}

TEST_F(NodeTabTest, TheAiSharingSwitchStoresTheFlagAndFlipsBackWhenTheStoreFails) {
    open(NodeType::collection, 10);
    // The card's object name ends in the node's id, so a card of another node would not be found.
    auto* card = find<ShareWithAiCard>("shareAi_10");
    ASSERT_NE(card, nullptr);
    // The switch is read after the flag has been loaded; before that the card may have none to
    // give.
    ASSERT_TRUE(settled([&] { return card->load() == ShareWithAiCard::Load::loaded; }));
    ASSERT_NE(card->toggle(), nullptr);
    EXPECT_FALSE(card->toggle()->isChecked());
    EXPECT_TRUE(card->toggle()->isEnabled());

    QTest::mouseClick(card->toggle(), Qt::LeftButton);
    // The new value is on show before the write is finished, so the card needs a way back when the
    // write fails, which the second half of the test checks.
    EXPECT_EQ(card->shared(), true);  // shown at once
    ASSERT_TRUE(settled([&] { return !card->saving() && stored(10).isSharedWithAI; }));
    EXPECT_EQ(message(), QStringLiteral("Collection exposed to MCP tools"));
    // The flag counts as a local change, so the row is marked for pushing to the server.
    EXPECT_EQ(stored(10).syncStatus, "pending_push");

    // Refuses just the write that turns the flag of node 10 off. The earlier write that turned it
    // on came before the trigger existed.
    world.db->database().execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON nodes WHEN NEW.id = 10 AND NEW.is_shared_with_a_i = 0 BEGIN SELECT "
        "RAISE(ABORT, "
        "'disk is full'); END");
    QTest::mouseClick(card->toggle(), Qt::LeftButton);
    // The text from the first switch may still be on show, so the wait also asks for it to be gone
    // before the new message is compared.
    ASSERT_TRUE(settled([&] { return !card->saving() && !message().contains(QStringLiteral("exposed")); }));
    EXPECT_EQ(card->shared(), true);
    // The card's value, the switch and the row must agree again: all three are back at shared.
    EXPECT_TRUE(card->toggle()->isChecked());
    EXPECT_TRUE(message().startsWith(QStringLiteral("Failed to update share setting: "))) << message().toStdString();
    EXPECT_TRUE(stored(10).isSharedWithAI);

    // A viewer sees the switch but cannot change it; folders have no such card.
    open(NodeType::collection, 20, 2);
    auto* seen = find<ShareWithAiCard>("shareAi_20");
    ASSERT_NE(seen, nullptr);
    ASSERT_TRUE(settled([&] { return seen->toggle() != nullptr; }));
    // The switch is there to show the state, but a viewer's clicks must not reach it.
    EXPECT_FALSE(seen->toggle()->isEnabled());
    open(NodeType::folder, 11);
    EXPECT_EQ(find<ShareWithAiCard>("shareAi_11"), nullptr);
}

TEST_F(NodeTabTest, ReadinessOpensTheReportsOfTheCollectionUnderItsName) {
    std::vector<std::pair<std::int64_t, QString>> opened;
    // Takes the place of the readiness window and records which collection it was asked for.
    openReadiness = [&](QWidget*, std::int64_t id, const QString& name) { opened.emplace_back(id, name); };
    open(NodeType::collection, 10);
    ASSERT_TRUE(settled([&] { return tab->title() == QStringLiteral("API"); }));
    press("overviewReadiness");
    EXPECT_EQ(opened, (std::vector<std::pair<std::int64_t, QString>>{{10, QStringLiteral("API")}}));
    open(NodeType::folder, 11);
    EXPECT_EQ(find<ButtonWidget>("overviewReadiness"), nullptr) << "reports belong to collections";
}

// ---- Authentication, Settings and AI Audit

Auth storedAuthOf(const db::Node& node) {
    // Parses without exceptions: unreadable text gives a discarded value, which is not an object.
    // No text, broken text and JSON such as [1] thus all come back as a default Auth, and a test
    // that expects the none type cannot tell them apart.
    const auto json = node.authData ? Json::parse(*node.authData, nullptr, false) : Json();
    return json.is_object() ? Auth::fromMap(json) : Auth{};
}

// The same tree with a Basic auth stored on collection 10, which makes that collection's tab open
// on its auth page.
struct NodeAuthTabTest : NodeTabTest {
    void SetUp() override {
        NodeTabTest::SetUp();
        // Runs after the base SetUp, which inserts the row that this updates.
        world.db->database().execute("UPDATE nodes SET auth_data = ? WHERE id = 10",
                                     {std::string(R"({"type":"AuthType.basic","username":"ann","password":"pw"})")});
    }
    NodeAuthPage* page() const {
        // The page's object name depends on the kind of node, and the static_cast relies on that
        // name being given to a NodeAuthPage. A page not built yet gives null, which the cast
        // passes on.
        auto* found = find<QWidget>(tab->kind() == NodeType::collection ? "collectionAuthPage" : "folderAuthPage");
        return static_cast<NodeAuthPage*>(found);
    }
    bool authSettled(const std::function<bool()>& done) {
        // The page is looked up before `done` at each poll, so a predicate may use page() and
        // field() without a check of its own.
        return settled([&] { return page() && done(); });
    }
    void pick(const QString& label) {
        auto* picker = page()->typePicker();
        const int index = picker->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        // setCurrentIndex does not emit `activated`, which Qt keeps for a user's choice, so the
        // next line emits it by hand to act as the user.
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    QLineEdit* field(const char* name) const {
        // Null while the page has no fields editor or the current scheme has no field of that
        // name, so waiting for a field means waiting for its scheme to be shown.
        auto* editor = page()->fieldsEditor();
        return editor && editor->input(QString::fromLatin1(name)) ? editor->input(QString::fromLatin1(name))->lineEdit()
                                                                  : nullptr;
    }
    // The fake timers move only when told: typing stays pending until `rest`.
    void rest() {
        // Enough to end the typing pause. It starts the store but does not wait for it, so callers
        // follow it with authSettled.
        world.clock.advance(std::chrono::milliseconds(300));
        drainEvents();
    }
};

TEST_F(NodeAuthTabTest, ACollectionWithItsOwnAuthOpensOnItAndEachSchemeKeepsWhatWasTyped) {
    open(NodeType::collection, 10);
    // No sub-tab is clicked: the stored auth alone brings the tab to this page.
    ASSERT_TRUE(
        authSettled([&] { return tab->page() == NodeTabContent::authentication && field("basicAuth_username"); }));
    EXPECT_TRUE(tab->hasDot(NodeTabContent::authentication));
    ASSERT_NE(tab->authTester(), nullptr);
    EXPECT_EQ(tab->authTester()->transferOptions().receiveTimeout, AuthTester::kTimeout);
    EXPECT_EQ(page()->typePicker()->currentText(), QStringLiteral("Basic Auth"));
    // A collection has no parent to inherit from, so the choice is not offered; findText gives -1
    // for a text it cannot find.
    EXPECT_EQ(page()->typePicker()->findText(QStringLiteral("Inherit auth from parent")), -1);
    EXPECT_EQ(field("basicAuth_username")->text(), QStringLiteral("ann"));

    pick(QStringLiteral("Bearer Token"));
    ASSERT_TRUE(authSettled([&] { return storedAuthOf(stored(10)).type == AuthType::bearer; }));
    QTest::keyClicks(field("bearerAuth_token"), QStringLiteral("abc"));
    // Drains events without moving the clock, so the typing timer cannot fire and the row still
    // has the bearer type with an empty token.
    drainEvents();
    EXPECT_EQ(storedAuthOf(stored(10)).token, "");  // still resting
    rest();
    ASSERT_TRUE(authSettled([&] { return storedAuthOf(stored(10)).token == "abc"; }));

    pick(QStringLiteral("Basic Auth"));
    ASSERT_TRUE(authSettled([&] { return storedAuthOf(stored(10)).type == AuthType::basic; }));
    // The row held the bearer auth in between, so "ann" and "pw" come from what the page kept for
    // Basic. The full path of the row is basic with ann, bearer with abc, basic with ann again.
    EXPECT_EQ(storedAuthOf(stored(10)).username, "ann");
    EXPECT_EQ(storedAuthOf(stored(10)).password, "pw");
    EXPECT_EQ(field("basicAuth_username")->text(), QStringLiteral("ann"));
}

TEST_F(NodeAuthTabTest, TheSchemeSelectorIsDrawnInTheThemesColours) {
    open(NodeType::collection, 10);
    ASSERT_TRUE(authSettled([&] { return tab->page() == NodeTabContent::authentication; }));
    auto& themes = EnhancedThemeManager::instance();
    // The theme manager is shared by the whole process, so the mode found here is put back at the
    // end; otherwise later tests would run in the dark theme.
    const auto before = themes.config().themeMode;
    for (const auto mode : {AppThemeMode::light, AppThemeMode::dark}) {
        themes.setThemeMode(mode);
        drainEvents();
        const bool dark = mode == AppThemeMode::dark;
        QComboBox* picker = page()->typePicker();
        const QImage picture = picker->grab().toImage();
        // Just inside the box's left edge, below its caption.
        const QColor fill = picture.pixelColor(QPoint(3, picture.height() - 4) * qRound(picture.devicePixelRatio()));
        // Lightness runs from 0 to 255. A fill above 128 is expected in the light theme and one at
        // or below it in the dark theme.
        EXPECT_EQ(fill.lightness() > 128, !dark) << fill.name().toStdString() << (dark ? " in dark" : " in light");
    }
    themes.setThemeMode(before);
}

// The tab opens on its own auth only while the user has not picked a page: a page picked before the
// node was read stays, with what it shows.
TEST_F(NodeAuthTabTest, APagePickedBeforeTheNodeIsReadStays) {
    // Returns before the node is read, which leaves room for the click below to come first.
    open(NodeType::collection, 10, 1, false);
    ASSERT_EQ(tab->page(), NodeTabContent::overview);
    QTest::mouseClick(tab->subTabButton(NodeTabContent::scripts), Qt::LeftButton);
    // The title changes once the node is read, so by now the tab has had its chance to jump to the
    // auth page.
    ASSERT_TRUE(settled([&] { return tab->title() == QStringLiteral("API"); }));
    EXPECT_EQ(tab->page(), NodeTabContent::scripts);
    EXPECT_NE(find<ScriptsTabView>("scriptsTab"), nullptr);
    // The lit dot shows that the stored auth was noticed and that the page was still left alone.
    EXPECT_TRUE(tab->hasDot(NodeTabContent::authentication));
}

TEST_F(NodeAuthTabTest, TheCollectionsOAuth2EditorStoresTheTokenItFetches) {
    testkit::FakeOAuthServer tokens;
    // The server has to be running before its token URL is read and typed in.
    tokens.start();
    open(NodeType::collection, 10);
    ASSERT_TRUE(authSettled([&] { return field("basicAuth_username"); }));
    pick(QStringLiteral("OAuth 2.0"));
    ASSERT_TRUE(authSettled([&] { return page()->oauth2Editor() != nullptr; }));
    auto* url = page()->oauth2Editor()->fields()->input(QStringLiteral("oauth2TokenURL"))->lineEdit();
    url->setFocus();
    // Typed key by key, so the page sees the URL as a user's edit and keeps it with the auth.
    QTest::keyClicks(url, QString::fromStdString(tokens.tokenUrl()));
    page()->oauth2Editor()->primaryButton()->click();
    // The fetch goes to the local server and not through the fake clock, so this waits on the
    // editor's record. The token is there first and reaches the row with the next store.
    ASSERT_TRUE(world.waitUntil([&] { return page()->oauth2Editor()->record().oauth2AccessToken == "tok-1"; }));
    // Ends the pause that holds back the store of the edited auth and its new token.
    rest();
    ASSERT_TRUE(authSettled([&] { return storedAuthOf(stored(10)).oauth2AccessToken == "tok-1"; }));
    EXPECT_EQ(storedAuthOf(stored(10)).type, AuthType::oauth2);
    EXPECT_EQ(storedAuthOf(stored(10)).oauth2TokenURL, tokens.tokenUrl());
}

TEST_F(NodeAuthTabTest, TypingWhileAStoreIsUnderWayIsKeptAndAnEditAtClosingIsStored) {
    open(NodeType::collection, 10);
    ASSERT_TRUE(authSettled([&] { return field("basicAuth_username"); }));
    // Keeps the pointer for the whole first half: the field must survive its own store, or the
    // second round of typing would have no field to go to.
    auto* user = field("basicAuth_username");
    // Selects "ann" so that the typing replaces it; otherwise "bo" would be added to it.
    user->selectAll();
    QTest::keyClicks(user, QStringLiteral("bo"));
    world.clock.advance(std::chrono::milliseconds(300));  // the store of "bo" is on its way...
    QTest::keyClicks(user, QStringLiteral("b"));          // ...when typing goes on
    // Its echo must not put "bo" back: the next store carries "bob".
    ASSERT_TRUE(authSettled([&] { return storedAuthOf(stored(10)).username == "bob"; }));
    // Checked on screen as well as in the row, since a late echo could still reset the text after
    // the right value was stored.
    EXPECT_EQ(field("basicAuth_username")->text(), QStringLiteral("bob"));

    // Closed before the pause is over: the edit is stored on the way out.
    QTest::keyClicks(field("basicAuth_username"), QStringLiteral("by"));
    // The test does not move the clock between typing and closing, so the pause cannot have run
    // out and closing must hand the edit on itself. "bob" followed by "by" gives "bobby".
    tab.reset();
    ASSERT_TRUE(world.waitUntil([&] { return storedAuthOf(stored(10)).username == "bobby"; }));
}

TEST_F(NodeAuthTabTest, AnAuthStoredElsewhereReplacesThePagesValues) {
    open(NodeType::collection, 10);
    ASSERT_TRUE(authSettled([&] { return field("basicAuth_username"); }));
    world.db->database().execute("UPDATE nodes SET auth_data = ? WHERE id = 10",
                                 {std::string(R"({"type":"AuthType.bearer","token":"synced"})")});
    // Stands for a sync that has just written the row; the page reads the auth again because of
    // it.
    world.collectionBus.emitEvent(NodeSyncDataUpdated{.nodeId = 10, .nodeType = "collection"});
    ASSERT_TRUE(authSettled([&] { return field("bearerAuth_token"); }));
    EXPECT_EQ(field("bearerAuth_token")->text(), QStringLiteral("synced"));
    pick(QStringLiteral("Basic Auth"));
    // The values kept for the other schemes belonged to the replaced auth. "ann" is dropped with
    // them, and Basic starts empty.
    EXPECT_EQ(field("basicAuth_username")->text(), QString());
}

TEST_F(NodeAuthTabTest, AFolderInheritsByDefaultAndShowsWhatItInheritsAsItChanges) {
    // The folder has text that is not an object: it inherits.
    world.db->database().execute("UPDATE nodes SET auth_data = '[1]' WHERE id = 11");
    open(NodeType::folder, 11);
    // Inheriting is not an auth of the folder's own, so the tab stays on the overview and the dot
    // stays off, unlike the collection with stored Basic auth.
    EXPECT_EQ(tab->page(), NodeTabContent::overview);
    EXPECT_FALSE(tab->hasDot(NodeTabContent::authentication));
    tab->selectPage(NodeTabContent::authentication);
    ASSERT_TRUE(authSettled([&] { return page()->inheritedView(); }));
    EXPECT_EQ(page()->typePicker()->currentText(), QStringLiteral("Inherit auth from parent"));
    auto* view = page()->inheritedView();
    // Working out the chain takes a moment after the view is there, so the headline is waited for.
    ASSERT_TRUE(settled([&] { return view->headline()->text() == QStringLiteral("Inheriting Basic Auth"); }));
    EXPECT_EQ(view->source()->text(), QStringLiteral("from Collection: API"));

    // The collection stored as "No Auth" in another tab: nothing is inherited any more.
    CollectionAuthBloc collection(std::make_shared<AuthResolver>(repositoryAuthNodeLookup(world.collections)),
                                  world.collections, &world.collectionBus);
    // Auth{} stores the none type on the collection. The notice goes over the same bus the
    // folder's tab listens to, which is how the open view comes to change without a reload.
    collection.saveSilently(10, Auth{});
    ASSERT_TRUE(settled([&] { return view->headline()->text() == QStringLiteral("No Authentication Inherited"); }));

    pick(QStringLiteral("Basic Auth"));
    ASSERT_TRUE(authSettled([&] { return storedAuthOf(stored(11)).type == AuthType::basic; }));
    // The scheme is changed right after this typing, before its pause is over, so "zed" must be
    // kept by the page even though no timer has stored it.
    QTest::keyClicks(field("basicAuth_username"), QStringLiteral("zed"));
    pick(QStringLiteral("Inherit auth from parent"));
    ASSERT_TRUE(authSettled([&] { return storedAuthOf(stored(11)).type == AuthType::inheritFromParent; }));
    // The Basic fields are not written along with the inherit type, so the row no longer holds
    // "zed".
    EXPECT_EQ(Json::parse(*stored(11).authData).size(), 1u);  // only its type
    pick(QStringLiteral("Basic Auth"));
    // It can therefore come back just from what the page remembers for Basic.
    EXPECT_EQ(field("basicAuth_username")->text(), QStringLiteral("zed"));
}

TEST_F(NodeAuthTabTest, TheSettingsPageSavesThisCollectionsLevelAndSaysSoTwice) {
    open(NodeType::collection, 10);
    // A collection's tab has this button; a folder's tab gives null for it, as checked at the end.
    ASSERT_EQ(tab->subTabButton(NodeTabContent::settings) != nullptr, true);
    tab->selectPage(NodeTabContent::settings);
    auto* content = static_cast<RequestSettingsContent*>(find<QWidget>("requestSettingsContent"));
    ASSERT_NE(content, nullptr);
    // The switches and the save button are used after the settings have been loaded into the bloc.
    ASSERT_TRUE(settled([&] { return std::holds_alternative<RequestSettingsLoaded>(content->bloc().state()); }));
    auto* override = content->findChild<QAbstractButton*>(QStringLiteral("httpOverride"));
    ASSERT_NE(override, nullptr);
    override->click();
    drainEvents();
    // The click turns the switch off, which is why the saved value is expected to be false.
    content->editor()->general()->followRedirects()->click();
    drainEvents();
    // Save becomes active with the first edit, so this also shows that the page has noticed the
    // change.
    ASSERT_TRUE(settled([&] { return !content->saveButton()->isInactive(); }));
    content->saveButton()->click();
    // Both bars have to be up together, and their order is compared below: the general one first,
    // then the one that names the collection.
    ASSERT_TRUE(settled([&] { return shownInfoBars(tab.get()).size() == 2; }));
    QStringList titles;
    for (auto* bar : shownInfoBars(tab.get())) titles << bar->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Settings saved successfully"),
                                   QStringLiteral("Collection settings saved successfully")}));
    const auto saved = requestSettings->getCollectionSettings(10);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->httpConfiguration.followRedirects);
    // Nothing is stored for the other collection, so the settings went to this level alone.
    EXPECT_FALSE(requestSettings->getCollectionSettings(20));

    // A folder has neither Settings nor AI Audit.
    open(NodeType::folder, 11);
    EXPECT_EQ(tab->subTabButton(NodeTabContent::settings), nullptr);
    EXPECT_EQ(tab->subTabButton(NodeTabContent::aiAudit), nullptr);
}

TEST_F(NodeAuthTabTest, AiAuditIsThereOnlyWhileTheCollectionIsSharedWithAi) {
    open(NodeType::collection, 10);
    EXPECT_EQ(tab->subTabButton(NodeTabContent::aiAudit), nullptr);
    world.db->database().execute("UPDATE nodes SET is_shared_with_a_i = 1 WHERE id = 10");
    // The flag was changed past the repository, so the sub-tab appears because of this event and
    // not because of the update itself.
    world.collectionBus.emitEvent(NodeSyncDataUpdated{.nodeId = 10, .nodeType = "collection"});
    ASSERT_TRUE(settled([&] { return tab->subTabButton(NodeTabContent::aiAudit) != nullptr; }));
    // The page is selected on purpose, so that taking it away later removes the page the user is
    // on.
    QTest::mouseClick(tab->subTabButton(NodeTabContent::aiAudit), Qt::LeftButton);
    EXPECT_EQ(tab->page(), NodeTabContent::aiAudit);
    EXPECT_NE(find<QWidget>("mcpAuditLogView"), nullptr);

    world.db->database().execute("UPDATE nodes SET is_shared_with_a_i = 0 WHERE id = 10");
    world.collectionBus.emitEvent(NodeSyncDataUpdated{.nodeId = 10, .nodeType = "collection"});
    ASSERT_TRUE(settled([&] { return tab->subTabButton(NodeTabContent::aiAudit) == nullptr; }));
    // The page on show has gone, so the tab falls back to the overview.
    EXPECT_EQ(tab->page(), NodeTabContent::overview);
    // A hidden view would still be found, so null shows that the log view was destroyed with its
    // page.
    EXPECT_EQ(find<QWidget>("mcpAuditLogView"), nullptr);

    // Without a workspace the page only says so.
    CollectionAiAuditPage alone(10, std::nullopt, audit, world.clock);
    // The repository is passed in all the same; without a workspace no log is built over it.
    EXPECT_EQ(alone.log(), nullptr);
    ASSERT_NE(alone.noWorkspaceView(), nullptr);
    // Without a log there is nothing to act on, so the page offers no button.
    EXPECT_TRUE(alone.findChildren<QAbstractButton*>().isEmpty());
}

TEST_F(NodeTabTest, TheOverviewAndTitleTakeTheColoursOfANewTheme) {
    // Uses the base fixture, where the collection has no stored auth, so the tab stays on the
    // overview and both labels are visible.
    open(NodeType::collection, 10);
    auto& themes = EnhancedThemeManager::instance();
    const auto before = themes.config().themeMode;
    // Finds the visible label with exactly this text and gives its colour. When there is none it
    // gives an invalid colour, which the caller checks for first so that a missing label is not
    // judged by its lightness.
    const auto colourOf = [&](const QString& text) {
        // By dynamic_cast: the label has no meta-object of its own to find it by.
        for (auto* widget : tab->findChildren<QWidget*>())
            if (auto* label = dynamic_cast<TextLabel*>(widget); label && label->text() == text && label->isVisible())
                return label->style().color;
        return QColor();
    };
    std::vector<QColor> seen;
    for (const auto mode : {AppThemeMode::light, AppThemeMode::dark}) {
        themes.setThemeMode(mode);
        // Lets the labels take the new theme before their colours are read.
        drainEvents();
        const bool dark = mode == AppThemeMode::dark;
        for (const QString& text : {QStringLiteral("Collection Information"), QStringLiteral("API")}) {
            const QColor colour = colourOf(text);
            ASSERT_TRUE(colour.isValid()) << text.toStdString();
            // Text goes the other way from a background: above 128 in the dark theme, at or below
            // it in the light one.
            EXPECT_EQ(colour.lightness() > 128, dark) << text.toStdString() << (dark ? " in dark" : " in light");
        }
    }
    themes.setThemeMode(before);
}

}  // namespace
}  // namespace tolvo::testing
