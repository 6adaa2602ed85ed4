// Where the import dialog opens from in the running application, what follows an import (files
// dropped on the dialog, "Import" pressed, the notices over the window) and the import history.
#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "app/import_wiring.h"
#include "app_fixture.h"
#include "common/json/ordered_json.h"
#include "model/variable.h"
#include "presentation/bloc/export/curl_bloc.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/import_dialog/import_history_dialog.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "presentation/request/body_screen.h"
#include "presentation/request/key_value_table.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/tree/collection_tree_view.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

constexpr int kLimitMs = 60000;

const char* const kCollection = R"({
  "info": {"name": "Notes", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "item": [{"name": "List notes", "request": {"method": "GET", "url": "https://notes.test/notes"}}]})";

const char* const kMaskedEnvironment = R"({
  "$schema": "https://schema.tolvo.dev/environment", "tolvo_env": "1.1.0",
  "info": {"exported_at": "2026-01-01T00:00:00Z"},
  "environment": {"name": "Staging", "variables": [
    {"key": "apiToken", "value": "{{REDACTED}}", "masked": true, "type": "secret", "enabled": true},
    {"key": "host", "value": "stage.notes.test", "enabled": true}]}})";

struct ImportEntries : testing::RunningApplication {
    // The tab of each import dialog that opened, and the workspace it imports into.
    std::vector<std::pair<ImportTabType, QString>> opened;
    std::vector<QString> otherDialogs;
    // What a test does in the import dialog and in the import history once they are open.
    std::function<void(UnifiedImportDialog&)> inDialog;
    std::function<void(ImportHistoryDialog&)> inHistory;
    std::function<void(QDialog&)> inOther;
    testkit::TempDir files;
    std::map<QString, QString> seen;  // title to content of the notices shown over the window so far

    void SetUp() override {
        RunningApplication::SetUp();
        ModalDialogs::setDriver([this](QDialog& dialog) {
            if (auto* import = dynamic_cast<UnifiedImportDialog*>(&dialog)) {
                opened.emplace_back(import->currentTab(), import->objectName());
                if (inDialog) inDialog(*import);
            } else if (auto* history = dynamic_cast<ImportHistoryDialog*>(&dialog)) {
                if (inHistory) inHistory(*history);
            } else {
                otherDialogs.push_back(dialog.objectName());
                if (inOther) inOther(dialog);
            }
        });
    }
    void TearDown() override {
        shutDownKeepingTabs();
        RunningApplication::TearDown();
        ModalDialogs::setDriver({});
    }
    // The file lines the import history shows once its control in the collections section is clicked.
    QStringList historyShownByItsButton() {
        QStringList lines;
        inHistory = [&](ImportHistoryDialog& history) {
            EXPECT_TRUE(runEventLoopUntil([&] { return history.bloc().idle(); }, kLimitMs));
            lines = history.shownFileLines();
        };
        auto* button = find<QWidget>(QStringLiteral("importHistoryButton"));
        EXPECT_NE(button, nullptr);
        if (!button) return lines;
        EXPECT_TRUE(runEventLoopUntil([&] { return button->isVisible(); }, kLimitMs));
        click(button);
        inHistory = nullptr;
        return lines;
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }
    TabViewWidget* strip() {
        TabViewWidget* found = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                found = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
                return found && found->welcomePage() && found->welcomePage()->isVisible();
            },
            10000));
        return found;
    }
    // The file import, from the welcome screen's row.
    void openFileImport() {
        auto* tabs = strip();
        ASSERT_NE(tabs, nullptr);
        click(tabs->welcomePage()->findChild<QWidget*>(QStringLiteral("importFileRow")));
    }
    // The window made active again, as a click on it does: an import dialog leaves none active.
    void activateTheWindow() {
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window(), static_cast<int>(5000 * testkit::waitScale())));
    }
    // The file import by its key, Ctrl+O, wherever the keyboard focus is in the window.
    void openFileImportByItsKey() {
        const std::size_t before = opened.size();
        ASSERT_NO_FATAL_FAILURE(activateTheWindow());
        ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() != nullptr; }, 5000));
        press(Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == before + 1; }, kLimitMs));
    }
    // Drops the files on the dialog's zone, as a file manager does, and waits for their analysis.
    static void drop(UnifiedImportDialog& dialog, const std::vector<std::filesystem::path>& paths) {
        FileDropZone* zone = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return (zone = dialog.findChild<FileDropZone*>(QStringLiteral("importDropZone"))) != nullptr; },
            kLimitMs));
        QList<QUrl> urls;
        for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = zone->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
        ASSERT_TRUE(runEventLoopUntil([&] { return !dialog.isAnalyzing() && dialog.analyses().size() == paths.size(); },
                                      kLimitMs));
    }
    static void pressImport(UnifiedImportDialog& dialog) {
        ButtonWidget* import = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                import = buttonWidget(*dialog.actionRow(), QStringLiteral("import button Import"));
                return import && import->props().onPressed;
            },
            kLimitMs));
        click(import);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.answer().has_value(); }, kLimitMs));
    }
    // Waits until notices with all these titles have been shown over the window.
    bool noticesShown(const std::set<QString>& titles) {
        return runEventLoopUntil(
            [&] {
                for (InfoBar* bar : shownInfoBars(window())) seen[bar->title()] = bar->content().value_or(QString());
                return std::all_of(titles.begin(), titles.end(), [&](const QString& t) { return seen.contains(t); });
            },
            kLimitMs);
    }
    // The tab strip, whichever tab it shows.
    TabViewWidget* tabStrip() {
        TabViewWidget* found = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                found = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
                return found != nullptr;
            },
            10000));
        return found;
    }
    // Opens the stored request's tab as the tree opens it and presses Send.
    void sendFromItsTab(const db::Node& request, const std::string& method = "GET") {
        auto* tabs = tabStrip();
        ASSERT_NE(tabs, nullptr);
        const std::size_t before = tabs->headers().size();
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = request.name,
                                             .tabType = TabType::apiRequest,
                                             .sourceId = request.id,
                                             .method = method});
        TabContentWidget* tab = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                tab = tabs->headers().size() == before + 1 ? dynamic_cast<TabContentWidget*>(tabs->shownContent())
                                                           : nullptr;
                return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading;
            },
            kLimitMs));
        click(tab->sendButton());
    }
    // Runs the collection from its tab's Runner page (the app hands the run to tolvo-cli) and
    // gives the finished run's progress.
    std::optional<RunnerProgress> runFromTheRunnerPage(const db::Node& collection) {
        std::optional<RunnerProgress> finished;
        auto* tabs = tabStrip();
        EXPECT_NE(tabs, nullptr);
        if (!tabs) return finished;
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = collection.name,
                                             .tabType = TabType::collection,
                                             .sourceId = collection.id});
        NodeTabContent* node = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                // The node tab has no meta-object of its own: findChild cannot tell it from other widgets.
                node = nullptr;
                if (QWidget* shown = tabs->shownContent()) {
                    node = dynamic_cast<NodeTabContent*>(shown);
                    for (QWidget* child : shown->findChildren<QWidget*>())
                        if (!node) node = dynamic_cast<NodeTabContent*>(child);
                }
                return node && node->subTabButton(NodeTabContent::runner);
            },
            kLimitMs));
        if (!node) return finished;
        click(node->subTabButton(NodeTabContent::runner));
        QWidget* run = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                run = node->findChild<QWidget*>(QStringLiteral("runner_presets_create_first"));
                return run && run->isVisible();
            },
            kLimitMs));
        if (!run) return finished;
        inOther = [&](QDialog& d) {
            auto* dialog = dynamic_cast<RunnerDialog*>(&d);
            ASSERT_NE(dialog, nullptr) << d.objectName().toStdString();
            ASSERT_TRUE(runEventLoopUntil([&] { return dialog->view() == QStringLiteral("configuring"); }, kLimitMs));
            click(dialog->action(QStringLiteral("Run")));
            ASSERT_TRUE(runEventLoopUntil(
                [&] { return std::holds_alternative<RunnerCompleted>(dialog->bloc().state()); }, kLimitMs));
            finished = std::get<RunnerCompleted>(dialog->bloc().state()).progress;
            QTest::keyClick(dialog, Qt::Key_Escape);
        };
        click(run);
        inOther = nullptr;
        return finished;
    }
    QString seenText() const {
        QStringList all;
        for (const auto& [title, content] : seen) all << title;
        return all.join(QStringLiteral(" | "));
    }
};

TEST_F(ImportEntries, TheWelcomeScreenAndTheShortcutOpenTheImportDialog) {
    start();
    auto* tabs = strip();
    ASSERT_NE(tabs, nullptr);
    click(tabs->welcomePage()->findChild<QWidget*>(QStringLiteral("importCurlRow")));
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == 1; }, 10000));
    EXPECT_EQ(opened[0].first, ImportTabType::curl);
    click(tabs->welcomePage()->findChild<QWidget*>(QStringLiteral("importFileRow")));
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == 2; }, 10000));
    EXPECT_EQ(opened[1].first, ImportTabType::file);

    WindowsOsApp::requestAppFocus();
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() != nullptr; }, 5000));
    press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == 3; }, 10000));
    EXPECT_EQ(opened[2].first, ImportTabType::file);
    EXPECT_TRUE(otherDialogs.empty()) << otherDialogs.front().toStdString();
}

TEST_F(ImportEntries, ASuccessfulImportSaysSoAndNamesTheMaskedSecretsOverTheWindow) {
    const auto collection = files.write("notes.postman_collection.json", kCollection);
    const auto environment = files.write("staging.tolvo_env", kMaskedEnvironment);
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {collection, environment});
        pressImport(dialog);
    };
    start();
    openFileImport();
    ASSERT_TRUE(noticesShown({QStringLiteral("Successfully imported 2 collection(s) and environment(s)"),
                              QStringLiteral("1 variable needs its value restored")}))
        << seenText().toStdString();
    const QString secrets = seen[QStringLiteral("1 variable needs its value restored")];
    EXPECT_TRUE(secrets.contains(QStringLiteral("\u2022 apiToken"))) << secrets.toStdString();

    // The collections section's history control lists the import with its two files.
    EXPECT_EQ(historyShownByItsButton(),
              (QStringList{QStringLiteral("notes.postman_collection.json \u00B7 Postman Collection \u00B7 1 coll "
                                          "\u00B7 1 req"),
                           QStringLiteral("staging.tolvo_env \u00B7 Tolvo Environment \u00B7 1 env")}));
}

// A cURL command of megabytes (its body a minified object of 1.78 MB on one line) pasted into the
// cURL tab's box with Ctrl+V is taken whole and the dialog goes on answering: it is validated, and
// the request it imports holds the whole body. The box's word wrap of that line took minutes.
TEST_F(ImportEntries, ACurlCommandOfMegabytesPastedIntoTheCurlBoxIsTakenWholeAndImported) {
    std::string body = "{";
    for (int i = 0; i < 100000; ++i)
        body += (i ? ",\"f" : "\"f") + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"";
    body += "}";
    const QString command = QString::fromStdString(
        "curl -X POST https://notes.test/bulk -H 'Content-Type: "
        "application/json' -d '" +
        body + "'");
    std::optional<RequestData> parsed;
    bool keptWhole = false;
    inDialog = [&](UnifiedImportDialog& dialog) {
        TextFieldWidget* box = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                box = dialog.findChild<TextFieldWidget*>(QStringLiteral("curlCommandField"));
                return box && box->textEdit() && box->textEdit()->isVisible();
            },
            kLimitMs));
        QApplication::clipboard()->setText(command);
        click(box->textEdit()->viewport());
        QTest::keyClick(box->textEdit(), Qt::Key_V, Qt::ControlModifier);
        keptWhole = box->text() == command;
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.parsedCurl().has_value(); }, kLimitMs))
            << (dialog.curlErrors().empty() ? std::string("no error") : dialog.curlErrors()[0].toStdString());
        parsed = dialog.parsedCurl();
        // The box is drawn, with the command in it.
        box->textEdit()->viewport()->repaint();
        // The row is made anew with each step (the one it replaces goes later): the button shown.
        const auto shownButton = [&](const QString& name) -> ButtonWidget* {
            for (auto* b : buttonWidgets(*dialog.actionRow(), name))
                if (b->isVisible() && b->isEnabled()) return b;
            return nullptr;
        };
        ButtonWidget* proceed = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return (proceed = shownButton(QStringLiteral("import button Proceed"))) != nullptr; }, kLimitMs));
        click(proceed);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.curlConfiguring(); }, kLimitMs));
        ButtonWidget* import = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return (import = shownButton(QStringLiteral("import button Import"))) != nullptr; }, kLimitMs));
        click(import);
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.answer().has_value(); }, kLimitMs));
    };
    start();
    auto* tabs = strip();
    ASSERT_NE(tabs, nullptr);
    click(tabs->welcomePage()->findChild<QWidget*>(QStringLiteral("importCurlRow")));
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == 1; }, kLimitMs));
    EXPECT_TRUE(keptWhole) << "the paste was cut";
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->body.rawContent == body) << parsed->body.rawContent.size() << " bytes of " << body.size();
    // The imported request opens in a tab with the whole body.
    auto* shown = tabStrip();
    ASSERT_NE(shown, nullptr);
    TabContentWidget* tab = nullptr;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            tab = dynamic_cast<TabContentWidget*>(shown->shownContent());
            return tab && !tab->tabBloc().state().needsLoading;
        },
        kLimitMs));
    EXPECT_TRUE(tab->tabBloc().state().draft.body.rawContent == body);
}

// A collection whose name is 40 MiB (hand-made or hostile) comes in with its name cut to the
// longest the application keeps, and the import says so; its row in the tree shows that name.
TEST_F(ImportEntries, ANameOfFortyMebibytesIsCutAtImportAndItsRowShowsIt) {
    std::string collection = kCollection;
    const std::string huge = std::string(40 * 1024 * 1024 - 8, 'N') + "\u00e9nd";
    collection.replace(collection.find("\"Notes\""), 7, "\"" + huge + "\"");
    const auto file = files.write("huge.postman_collection.json", collection);
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {file});
        pressImport(dialog);
    };
    start();
    openFileImport();
    ASSERT_EQ(opened.size(), 1u);
    auto db = app->services().workspaceDatabase();
    std::optional<db::Node> stored;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            stored = db->nodes().selectFirst({.where = "type = 'collection' AND deleted_at IS NULL"});
            return stored.has_value();
        },
        kLimitMs));
    const QString name = QString::fromStdString(stored->name);
    EXPECT_EQ(name.size(), 500);
    EXPECT_EQ(name, QString(499, u'N') + QChar(0x2026));
    // Its request came along.
    EXPECT_TRUE(db->nodes().selectFirst({.where = "type = 'request' AND name = 'List notes'"}));
    std::string history;
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            history = preferences.getString(ImportHistoryService::kKey).value_or("");
            return history.find("was cut to 500") != std::string::npos;
        },
        kLimitMs))
        << "the import does not say the name was cut: " << history.substr(0, 2000);

    auto* tree = CollectionTreeView::current();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const QModelIndex first = tree->model().index(0, 0);
            return first.isValid() && first.data(Qt::DisplayRole).toString() == name;
        },
        kLimitMs));
}

// Chosen in the platform's file chooser (a drop takes only files), a named pipe and a link to
// /dev/zero are named for what they are, and neither is read: a read of either would never end.
TEST_F(ImportEntries, ANamedPipeAndALinkToADeviceAreNamedForWhatTheyAre) {
    const auto pipe = files.path() / "export.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto zero = files.path() / "zero.json";
    std::filesystem::create_symlink("/dev/zero", zero);
    struct Case {
        std::filesystem::path pick;
        QString said;
    };
    for (const Case& c : {Case{pipe, QStringLiteral("This is a named pipe, not a file")},
                          Case{zero, QStringLiteral("This is a link to /dev/zero, a device, not a file")}}) {
        SCOPED_TRACE(c.pick.string());
        QStringList chooser, shown;
        inOther = [&](QDialog& dialog) {
            chooser << dialog.objectName();
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            ASSERT_NE(files, nullptr);
            files->setDirectory(QString::fromStdString(c.pick.parent_path().string()));
            files->selectFile(QString::fromStdString(c.pick.filename().string()));
            dialog.accept();
        };
        bool valid = true;
        inDialog = [&](UnifiedImportDialog& dialog) {
            FileDropZone* zone = nullptr;
            ASSERT_TRUE(runEventLoopUntil(
                [&] { return (zone = dialog.findChild<FileDropZone*>(QStringLiteral("importDropZone"))) != nullptr; },
                kLimitMs));
            click(zone);
            ASSERT_TRUE(runEventLoopUntil(
                [&] { return !dialog.findChildren<QLabel*>(QStringLiteral("importFileError")).empty(); }, kLimitMs));
            for (auto* label : dialog.findChildren<QLabel*>(QStringLiteral("importFileError"))) shown << label->text();
            valid = dialog.analyses().size() != 1 || dialog.analyses().front().valid;
            dialog.reject();
        };
        if (!app) start();
        opened.clear();
        openFileImport();
        ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == 1; }, kLimitMs));
        EXPECT_EQ(chooser, QStringList{QStringLiteral("importFilesChooser")});
        EXPECT_EQ(shown, QStringList{c.said});
        EXPECT_FALSE(valid);
    }
}

// A Postman environment file without "id" and without Postman's scope marker, as older and
// hand-written ones are, is one the dialog takes (it used to say "Unknown format"): its variables
// arrive, the secret one as a secret. The collection beside it keeps its GraphQL body whose
// variables are JSON only once {{noteId}} is resolved, and its "secret" collection variable stays
// a secret. Rows without a key that hold a value come along as the files had them (a header, a
// query parameter, an environment variable), for the user to name; an empty row does not.
TEST_F(ImportEntries, APostmanEnvironmentWithoutIdIsImportedBesideItsCollection) {
    const auto environment = files.write("staging.json", R"({"name": "Staging",
      "values": [{"key": "noteId", "value": "42", "enabled": true},
                 {"key": "token", "value": "t-1", "type": "secret", "enabled": true},
                 {"key": "", "value": "unnamed", "enabled": true},
                 {"key": "", "value": "", "enabled": true}]})");
    const auto collection = files.write("notes.postman_collection.json", R"({
      "info": {"name": "Notes", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
      "variable": [{"key": "baseUrl", "value": "https://notes.test"},
                   {"key": "apiSecret", "value": "s-1", "type": "secret"}],
      "item": [{"name": "Note", "request": {"method": "POST", "url": "{{baseUrl}}/graphql",
        "body": {"mode": "graphql", "graphql": {"query": "query($id: ID!) { note(id: $id) { title } }",
                                                 "variables": "{\"id\": {{noteId}}}"}}}},
               {"name": "Rows", "request": {"method": "GET",
        "url": {"raw": "{{baseUrl}}/rows?=v1&k=2", "host": ["{{baseUrl}}"], "path": ["rows"],
                "query": [{"key": "", "value": "v1"}, {"key": "k", "value": "2"}]},
        "header": [{"key": "", "value": "hv"}, {"key": "", "value": ""}, {"key": "A", "value": "b"}]}}]})");
    std::vector<bool> valid;
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {environment, collection});
        for (const auto& info : dialog.analyses()) valid.push_back(info.valid);
        pressImport(dialog);
    };
    start();
    openFileImport();
    EXPECT_EQ(valid, (std::vector<bool>{true, true}));
    ASSERT_TRUE(noticesShown({QStringLiteral("Successfully imported 2 collection(s) and environment(s)")}))
        << seenText().toStdString();
    EXPECT_EQ(historyShownByItsButton(),
              (QStringList{QStringLiteral("staging.json \u00B7 Postman Environment \u00B7 1 env"),
                           QStringLiteral("notes.postman_collection.json \u00B7 Postman Collection \u00B7 1 coll "
                                          "\u00B7 2 req")}));

    auto db = app->services().workspaceDatabase();
    const auto env = db->environments().selectFirst({.where = "name = 'Staging' AND deleted_at IS NULL"});
    ASSERT_TRUE(env);
    std::map<std::string, std::string> types;
    for (const auto& v :
         db->environmentVariables().select({.where = "environment_id = ?", .params = {db::SqlValue(env->id)}}))
        types[v.variableKey.value_or("")] = v.type.value_or("");
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"", "default"}, {"noteId", "default"}, {"token", "secret"}}));

    const auto notes = db->nodes().selectFirst({.where = "type = 'collection' AND name = 'Notes'"});
    ASSERT_TRUE(notes);
    std::map<std::string, bool> secret;
    for (const auto& v : Variable::listFromText(notes->variablesData)) secret[v.key] = v.isSecret;
    EXPECT_EQ(secret, (std::map<std::string, bool>{{"baseUrl", false}, {"apiSecret", true}}));
    const auto note = db->nodes().selectFirst({.where = "type = 'request' AND name = 'Note'"});
    ASSERT_TRUE(note);
    const auto request = RequestData::fromJson(note->requestJson.value_or(""));
    EXPECT_EQ(request.body.type, BodyType::graphql);
    EXPECT_EQ(request.body.graphqlVariables, "{\"id\": {{noteId}}}");

    const auto rowsNode = db->nodes().selectFirst({.where = "type = 'request' AND name = 'Rows'"});
    ASSERT_TRUE(rowsNode);
    const auto rows = RequestData::fromJson(rowsNode->requestJson.value_or(""));
    std::vector<std::string> headers, params;
    for (const auto& h : rows.headers) headers.push_back(h.key + "=" + h.value);
    for (const auto& p : rows.params) params.push_back(p.key + "=" + p.value);
    EXPECT_EQ(headers, (std::vector<std::string>{"=hv", "A=b"}));
    EXPECT_EQ(params, (std::vector<std::string>{"=v1", "k=2"}));
}

// The import's first steps begin at the press, while the dialog's first step shows: a dialog
// closed then leaves nothing imported and nothing in the history, and the next import is whole.
TEST_F(ImportEntries, ADialogClosedWhileItsFirstStepShowsImportsNothing) {
    const auto notes = files.write("notes.postman_collection.json", kCollection);
    std::string otherText = kCollection;
    otherText.replace(otherText.find("\"Notes\""), 7, "\"Other\"");
    const auto other = files.write("other.postman_collection.json", otherText);
    int round = 0;
    inDialog = [&](UnifiedImportDialog& dialog) {
        if (++round == 2) {
            drop(dialog, {other});
            pressImport(dialog);
            return;
        }
        drop(dialog, {notes});
        ButtonWidget* import = nullptr;
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                import = buttonWidget(*dialog.actionRow(), QStringLiteral("import button Import"));
                return import && import->props().onPressed;
            },
            kLimitMs));
        click(import);
        ASSERT_TRUE(dialog.isImporting());
        auto* title = dialog.findChild<DialogTitleBar*>(QStringLiteral("importTitleBar"));
        ASSERT_NE(title, nullptr);
        click(title->closeButton());
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog.answer().has_value(); }, kLimitMs));
        EXPECT_FALSE(*dialog.answer());
    };
    start();
    openFileImport();
    ASSERT_EQ(round, 1);
    openFileImport();
    ASSERT_TRUE(noticesShown({QStringLiteral("Successfully imported 1 collection(s)")})) << seenText().toStdString();
    std::vector<std::string> names;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            names.clear();
            if (const auto* loaded = std::get_if<CollectionLoaded>(&app->holders().collections->state()))
                for (const auto& c : loaded->collectionModelList.get()) names.push_back(c.name);
            return std::find(names.begin(), names.end(), "Other") != names.end();
        },
        kLimitMs));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Notes"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Other"), 1);

    EXPECT_EQ(historyShownByItsButton(),
              (QStringList{QStringLiteral(
                  "other.postman_collection.json \u00B7 Postman Collection \u00B7 1 coll \u00B7 1 req")}));
}

TEST_F(ImportEntries, APartlyFailedImportClosesWithAWarningThatCountsBoth) {
    const auto good = files.write("notes.postman_collection.json", kCollection);
    const auto spoilt = files.write("other.postman_collection.json", kCollection);
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {good, spoilt});
        std::ofstream(spoilt, std::ios::trunc) << "{\"info\": ";  // changed after its analysis
        pressImport(dialog);
    };
    start();
    openFileImport();
    ASSERT_TRUE(noticesShown({QStringLiteral("Import completed \u2014 1 successful, 1 failed")}))
        << seenText().toStdString();
}

// A valid Postman file of over 3.4 MB whose request body holds an object of 200,000 members and whose
// "info" holds one of 60,000 (widths that once took minutes to read and timed the dialog's
// analysis out): it is analysed and imported, and the request keeps its body byte for byte.
TEST_F(ImportEntries, AFileWithObjectsOfTwoHundredThousandMembersIsImportedWhole) {
    auto wide = [](const char* prefix, int members) {
        std::string text = "{";
        for (int i = 0; i < members; ++i) {
            if (i) text += ',';
            text += "\"" + std::string(prefix) + std::to_string(members - 1 - i) + "\":" + std::to_string(i);
        }
        return text + "}";
    };
    const std::string body = wide("m", 200000);
    const tolvo::common::OrderedJson document = {
        {"info",
         {{"name", "Wide"},
          {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
          {"x-members", tolvo::common::OrderedJson::parse(wide("i", 60000))}}},
        {"item",
         {{{"name", "Wide body"},
           {"request",
            {{"method", "POST"},
             {"url", "https://notes.test/wide"},
             {"body", {{"mode", "raw"}, {"raw", body}, {"options", {{"raw", {{"language", "json"}}}}}}}}}}}}};
    const auto file = files.write("wide.postman_collection.json", document.dump());
    ASSERT_GT(std::filesystem::file_size(file), 3'400'000u);
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {file});
        ASSERT_EQ(dialog.analyses().size(), 1u);
        pressImport(dialog);
    };
    start();
    openFileImport();
    ASSERT_TRUE(noticesShown({QStringLiteral("Successfully imported 1 collection(s)")})) << seenText().toStdString();
    const auto rows =
        app->services().workspaceDatabase()->nodes().select({.where = "type = 'request' AND deleted_at IS NULL"});
    ASSERT_EQ(rows.size(), 1u);
    const auto imported = RequestData::fromJson(rows[0].requestJson.value_or(""));
    EXPECT_EQ(imported.method, "POST");
    EXPECT_TRUE(imported.body.rawContent == body) << imported.body.rawContent.substr(0, 200);
}

// The cURL command the export dialog writes, multi-line with its comments, saved as a file and
// imported through the file tab, as the cURL tab reads it.
TEST_F(ImportEntries, TheFileTabReadsTheMultiLineCommandTheExportWrites) {
    RequestData request;
    request.method = "POST";
    request.url = "https://notes.test/notes?draft=1";
    request.headers = {Header{.key = "X-Trace", .value = "t 1"}};
    request.body.type = BodyType::raw;
    request.body.rawMode = "JSON";
    request.body.rawContent = "{\"title\": \"a \\\"quoted\\\" $word\"}";
    CurlExportOptions options = defaultCurlExportOptions();
    options.includeComments = true;
    const auto command = CurlGenerator::generate(request, options, std::nullopt);
    ASSERT_NE(command.find(" \\\n"), std::string::npos) << command;
    const auto file = files.write("notes.curl", command + "\n");
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {file});
        ASSERT_EQ(dialog.analyses().size(), 1u);
        pressImport(dialog);
    };
    start();
    openFileImport();
    ASSERT_TRUE(noticesShown({QStringLiteral("Successfully imported 1 collection(s)")})) << seenText().toStdString();
    const auto rows =
        app->services().workspaceDatabase()->nodes().select({.where = "type = 'request' AND deleted_at IS NULL"});
    ASSERT_EQ(rows.size(), 1u);
    const auto imported = RequestData::fromJson(rows[0].requestJson.value_or(""));
    EXPECT_EQ(imported.method, "POST");
    EXPECT_EQ(imported.body.rawContent, request.body.rawContent);
    const auto trace = std::ranges::find_if(imported.headers, [](const Header& h) { return h.key == "X-Trace"; });
    ASSERT_NE(trace, imported.headers.end());
    EXPECT_EQ(trace->value, "t 1");
    EXPECT_NE(imported.url.find("https://notes.test/notes"), std::string::npos) << imported.url;
}

// An OpenAPI document imported through the dialog sends what it describes: the path parameter's
// example is in the path, on Send in the app and in a run of the collection (tolvo-cli), and the
// folders stand in the document's tag order.
TEST_F(ImportEntries, AnImportedOpenApiRequestSendsItsExamplePathOnSendAndInARun) {
    testkit::LoopbackServer server;
    server.http().Get(R"(/(items|orders)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("{\"id\":" + std::string(req.matches[2]) + "}", "application/json");
    });
    server.start();
    const auto document = files.write("items.yaml",
                                      "openapi: 3.0.3\ninfo: {title: Items API, version: \"1\"}\n"
                                      "servers: [{url: \"" +
                                          server.baseUrl() +
                                          "\", description: dev}, {url: \"http://127.0.0.1:1\", description: prod}]\n"
                                          "tags: [{name: orders}, {name: items}]\npaths:\n"
                                          "  /items/{id}:\n    get:\n      tags: [items]\n"
                                          "      summary: Get item\n      parameters:\n"
                                          "        - {name: id, in: path, required: true, example: 3}\n"
                                          "      responses: {\"200\": {description: ok}}\n"
                                          "  /orders/{id}:\n    get:\n      tags: [orders]\n"
                                          "      summary: Get order\n      parameters:\n"
                                          "        - {name: id, in: path, required: true, example: 7}\n"
                                          "      responses: {\"200\": {description: ok}}\n");
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {document});
        pressImport(dialog);
    };
    start();
    openFileImport();
    ASSERT_TRUE(noticesShown({QStringLiteral("Successfully imported 1 collection(s) and environment(s)")}))
        << seenText().toStdString();

    // The imported tree, as the sidebar orders it.
    auto db = app->services().workspaceDatabase();
    ASSERT_TRUE(db);
    std::optional<db::Node> collection, item;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            collection = db->nodes().selectFirst({.where = "type = 'collection' AND name = 'Items API'"});
            item = db->nodes().selectFirst({.where = "type = 'request' AND name = 'Get item'"});
            return collection && item;
        },
        kLimitMs));
    QStringList folders;
    for (const auto& f : db->nodes().select({.where = "type = 'folder' AND parent_id = ?",
                         .params = {db::SqlValue(collection->id)},
                         .orderBy = "sort_order"}))
        folders << QString::fromStdString(f.name);
    EXPECT_EQ(folders, (QStringList{QStringLiteral("orders"), QStringLiteral("items")}));

    // The API's servers arrived as environments holding their baseUrl, and the workspace had none
    // active: the first server's is active at once, and the notice says so.
    auto& environments = *app->holders().environments;
    std::optional<db::Environment> serverEnvironment;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            serverEnvironment = db->environments().selectFirst({.where = "name = 'dev'"});
            return serverEnvironment.has_value();
        },
        kLimitMs))
        << "the import made no environment of the API's server";
    ASSERT_TRUE(
        runEventLoopUntil([&] { return environments.activeEnvironmentId() == serverEnvironment->id; }, kLimitMs));
    EXPECT_EQ(app->services().environments->getActiveEnvironmentId(workspaceId()), serverEnvironment->id);
    EXPECT_EQ(
        seen[QStringLiteral("Successfully imported 1 collection(s) and environment(s)")],
        QStringLiteral("The environment \"%1\" is now active.").arg(QString::fromStdString(serverEnvironment->name)));

    // Send, in the request's tab as the tree opens it.
    ASSERT_NO_FATAL_FAILURE(sendFromItsTab(*item));
    ASSERT_TRUE(runEventLoopUntil([&] { return !server.requests().empty(); }, kLimitMs));
    EXPECT_EQ(server.requests().front().path, "/items/3");
    server.clearRequests();

    // A run of the collection from its tab's Runner page: the app hands it to tolvo-cli.
    const auto finished = runFromTheRunnerPage(*collection);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->passedRequests, 2);
    std::vector<std::string> paths;
    for (const auto& r : server.requests()) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/orders/7", "/items/3"}));
}

// A multipart part whose media type the document gives (a JSON part) goes with it: on Send and in
// the app's run (tolvo-cli), each as the import kept it; a part without one goes without.
TEST_F(ImportEntries, AnImportedMultipartRequestSendsEachPartWithItsMediaTypeOnSendAndInARun) {
    testkit::LoopbackServer server;
    server.http().Post(
        "/upload", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    server.start();
    const auto document = files.write("upload.yaml",
                                      "openapi: 3.0.3\ninfo: {title: Upload API, version: \"1\"}\n"
                                      "servers: [{url: \"" +
                                          server.baseUrl() +
                                          "\"}]\npaths:\n"
                                          "  /upload:\n    post:\n      summary: Upload\n"
                                          "      requestBody:\n        content:\n"
                                          "          multipart/form-data:\n"
                                          "            schema:\n              type: object\n"
                                          "              properties:\n"
                                          "                meta: {type: object, example: {kind: note}}\n"
                                          "                note: {type: string, example: hello}\n"
                                          "            encoding:\n"
                                          "              meta: {contentType: application/json}\n"
                                          "      responses: {\"200\": {description: ok}}\n");
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {document});
        pressImport(dialog);
    };
    start();
    openFileImport();
    ASSERT_TRUE(noticesShown({QStringLiteral("Successfully imported 1 collection(s) and environment(s)")}))
        << seenText().toStdString();
    auto db = app->services().workspaceDatabase();
    ASSERT_TRUE(db);
    std::optional<db::Node> collection, upload;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            collection = db->nodes().selectFirst({.where = "type = 'collection' AND name = 'Upload API'"});
            upload = db->nodes().selectFirst({.where = "type = 'request' AND name = 'Upload'"});
            return collection && upload && app->holders().environments->activeEnvironmentId().has_value();
        },
        kLimitMs));

    const auto partsOf = [](const testkit::RecordedRequest& r) {
        std::map<std::string, std::pair<std::string, std::string>> parts;  // name: type, content
        for (const auto& [name, part] : r.parts) parts[name] = {part.content_type, part.content};
        return parts;
    };
    const std::map<std::string, std::pair<std::string, std::string>> expected{
        {"meta", {"application/json", R"({"kind":"note"})"}}, {"note", {"", "hello"}}};
    ASSERT_NO_FATAL_FAILURE(sendFromItsTab(*upload, "POST"));
    ASSERT_TRUE(runEventLoopUntil([&] { return !server.requests().empty(); }, kLimitMs));
    EXPECT_EQ(partsOf(server.requests().front()), expected) << "Send";
    server.clearRequests();

    // The body editor shows the typed part's media type on its row (read-only), next in Tab
    // order after the row's value; the untyped part shows none.
    auto* tab = dynamic_cast<TabContentWidget*>(tabStrip()->shownContent());
    ASSERT_NE(tab, nullptr);
    QTabBar* bar = tab->subTabs();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(TabContentWidget::kBodyTab).center());
    ASSERT_EQ(bar->currentIndex(), TabContentWidget::kBodyTab);
    KeyValueTable* form = tab->bodyScreen()->formDataTable();
    ASSERT_TRUE(runEventLoopUntil([&] { return form->isVisible() && form->shownRows() >= 2; }, kLimitMs));
    std::map<std::string, int> rowOf;
    for (int i = 0; i < static_cast<int>(form->rows().size()); ++i) rowOf[form->rows()[i].key] = i;
    ASSERT_TRUE(rowOf.contains("meta") && rowOf.contains("note"));
    auto* metaType = form->mediaTypeField(rowOf["meta"]);
    EXPECT_TRUE(metaType->isVisible());
    EXPECT_EQ(metaType->text(), QStringLiteral("application/json"));
    EXPECT_TRUE(metaType->lineEdit()->isReadOnly());
    EXPECT_EQ(metaType->objectName(), QStringLiteral("formDataMediaType_%1").arg(rowOf["meta"]));
    EXPECT_EQ(metaType->lineEdit()->accessibleName(), QStringLiteral("Media type"));
    EXPECT_FALSE(form->mediaTypeField(rowOf["note"])->isVisible());
    QLineEdit* value = form->valueBox(rowOf["meta"])->lineEdit();
    window()->activateWindow();  // the import dialog left no window active
    ASSERT_TRUE(QTest::qWaitForWindowActive(window(), static_cast<int>(5000 * testkit::waitScale())));
    click(value);
    ASSERT_TRUE(runEventLoopUntil([&] { return value->hasFocus(); }, kLimitMs));
    QTest::keyClick(value, Qt::Key_Tab);
    EXPECT_TRUE(runEventLoopUntil([&] { return metaType->lineEdit()->hasFocus(); }, kLimitMs))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");

    const auto finished = runFromTheRunnerPage(*collection);
    ASSERT_TRUE(finished);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(partsOf(server.requests().front()), expected) << "the app's run";
}

// The user's own choice of environment stands: an OpenAPI import into a workspace with an active
// environment adds its servers' environments and leaves the active one as it was.
TEST_F(ImportEntries, AnOpenApiImportLeavesTheActiveEnvironmentAsTheUserChoseIt) {
    const auto document = files.write("servers.yaml",
                                      "openapi: 3.0.3\ninfo: {title: Servers API, version: \"1\"}\n"
                                      "servers: [{url: \"http://127.0.0.1:1\", description: staging}]\n"
                                      "paths:\n  /ping:\n    get:\n      summary: Ping\n"
                                      "      responses: {\"200\": {description: ok}}\n");
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {document});
        pressImport(dialog);
    };
    start();
    auto& environments = *app->holders().environments;
    const auto mine = app->services().environments->insertEnvironment("mine", workspaceId());
    ASSERT_TRUE(runEventLoopUntil([&] { return environments.currentWorkspaceId() == workspaceId(); }, kLimitMs));
    environments.add(SetActiveEnvironment{workspaceId(), mine});
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return app->services().environments->getActiveEnvironmentId(workspaceId()) == mine; }, kLimitMs));

    openFileImport();
    const QString title = QStringLiteral("Successfully imported 1 collection(s) and environment(s)");
    ASSERT_TRUE(noticesShown({title})) << seenText().toStdString();
    auto db = app->services().workspaceDatabase();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->environments().selectFirst({.where = "name = 'staging'"}));
    EXPECT_EQ(seen[title], QString());
    drainEvents();
    EXPECT_EQ(environments.activeEnvironmentId(), mine);
    EXPECT_EQ(app->services().environments->getActiveEnvironmentId(workspaceId()), mine);
}

// A Postman collection of one request with this collection token and collection script.
std::string notesWith(const std::string& token, const std::string& script) {
    return nlohmann::json{
        {"info",
         {{"name", "Notes"}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"auth", {{"type", "bearer"}, {"bearer", {{{"key", "token"}, {"value", token}}}}}},
        {"event", {{{"listen", "prerequest"}, {"script", {{"exec", {script}}}}}}},
        {"item",
         {{{"name", "List notes"},
           {"request",
            {{"method", "GET"},
             {"url", "https://notes.test/notes"},
             {"header", {{{"key", "X-Script"}, {"value", script}}}}}}}}}}
        .dump();
}

// An import with Overwrite, asked for by a question that names the collection, writes over a
// collection whose tab is open and over its request in another tab: both tabs show what the
// import wrote (the collection's auth and script, the request's header), and what is typed in
// them afterwards is stored with it, never over it with what they showed before.
TEST_F(ImportEntries, AnImportWithOverwriteRenewsTheOpenTabsOfWhatItReplaced) {
    const auto first = files.write("first/notes.postman_collection.json", notesWith("first-token", "// first"));
    const auto second = files.write("second/notes.postman_collection.json", notesWith("second-token", "// second"));
    std::filesystem::path next = first;
    inDialog = [&](UnifiedImportDialog& dialog) {
        drop(dialog, {next});
        pressImport(dialog);
    };
    QString asked;  // what the question before the second import said
    inOther = [&](QDialog& dialog) {
        if (dialog.windowTitle() != QStringLiteral("Overwrite existing items?")) return;
        for (auto* label : dialog.findChildren<QLabel*>()) asked += label->text();
        for (auto* b : buttonWidgets(dialog))
            if (b->props().text == QStringLiteral("Overwrite")) return click(b);
        FAIL() << "no Overwrite button";
    };
    start();
    openFileImport();
    ASSERT_TRUE(noticesShown({QStringLiteral("Successfully imported 1 collection(s)")})) << seenText().toStdString();
    auto db = app->services().workspaceDatabase();
    const auto collection = db->nodes().selectFirst({.where = "type = 'collection' AND name = 'Notes'"});
    const auto request = db->nodes().selectFirst({.where = "type = 'request' AND name = 'List notes'"});
    ASSERT_TRUE(collection && request);

    // The request's tab, then the collection's with its Authentication and Scripts pages loaded.
    sendFromItsTab(*request);
    auto* tabs = tabStrip();
    app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                         .tabName = collection->name,
                                         .tabType = TabType::collection,
                                         .sourceId = collection->id});
    NodeTabContent* node = nullptr;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            node = nullptr;
            if (QWidget* shown = tabs->shownContent()) {
                node = dynamic_cast<NodeTabContent*>(shown);
                for (QWidget* child : shown->findChildren<QWidget*>())
                    if (!node) node = dynamic_cast<NodeTabContent*>(child);
            }
            return node && node->nodeId() == collection->id && node->authHolder() &&
                   node->authHolder()->loadedAuth(collection->id);
        },
        kLimitMs));
    EXPECT_EQ(node->authHolder()->loadedAuth(collection->id)->token, "first-token");
    click(node->subTabButton(NodeTabContent::scripts));
    const auto shownScript = [&] {
        auto* scripts = dynamic_cast<ScriptsTabView*>(node->findChild<QWidget*>(QStringLiteral("scriptsTab")));
        return scripts ? scripts->editor(ScriptKind::preRequest)->text() : QString();
    };
    ASSERT_TRUE(runEventLoopUntil([&] { return shownScript() == QStringLiteral("// first"); }, kLimitMs))
        << shownScript().toStdString();

    next = second;
    seen.clear();
    openFileImportByItsKey();
    EXPECT_TRUE(asked.contains(QStringLiteral("\u2022 Notes"))) << asked.toStdString();
    ASSERT_TRUE(runEventLoopUntil([&] { return shownScript() == QStringLiteral("// second"); }, kLimitMs))
        << shownScript().toStdString();
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            const auto shown = node->authHolder()->loadedAuth(collection->id);
            return shown && shown->token == "second-token";
        },
        kLimitMs));
    const auto headerOf = [](const RequestData& r) {
        for (const auto& h : r.headers)
            if (h.key == "X-Script") return h.value;
        return std::string();
    };
    TabContentWidget* requestTab = nullptr;
    for (QWidget* w : tabs->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<TabContentWidget*>(w); t && t->tabBloc().tabContentId() == request->id)
            requestTab = t;
    ASSERT_NE(requestTab, nullptr);
    ASSERT_TRUE(
        runEventLoopUntil([&] { return headerOf(requestTab->tabBloc().state().draft) == "// second"; }, kLimitMs));

    // What is typed in either tab now is stored with what the import wrote, not over it with what
    // the tab showed before: a key at the end of the collection's script, a path step at the end
    // of the request's URL saved by Ctrl+S.
    const auto stored = [&](std::int64_t id) {
        return db->nodes().selectFirst({.where = "id = ?", .params = {db::SqlValue(id)}}).value();
    };
    auto* editor = dynamic_cast<ScriptsTabView*>(node->findChild<QWidget*>(QStringLiteral("scriptsTab")))
                       ->editor(ScriptKind::preRequest);
    ASSERT_NO_FATAL_FAILURE(activateTheWindow());
    click(editor->control());
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == editor->control(); }, kLimitMs));
    QTest::keyClick(editor->control(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor->control(), Qt::Key_Exclam, Qt::ShiftModifier);
    ASSERT_TRUE(runEventLoopUntil([&] { return stored(collection->id).prescript == "// second!"; }, kLimitMs))
        << stored(collection->id).prescript;

    for (auto* header : tabs->headers())
        if (header->tab().sourceId == request->id) click(header);
    ASSERT_TRUE(runEventLoopUntil([&] { return requestTab->isVisible(); }, kLimitMs));
    QLineEdit* url = requestTab->urlField()->lineEdit();
    click(url);
    QTest::keyClick(url, Qt::Key_End);
    QTest::keyClicks(url, QStringLiteral("/all"));
    QTest::keyClick(url, Qt::Key_S, Qt::ControlModifier);
    const auto storedRequest = [&] { return RequestData::fromJson(stored(request->id).requestJson.value_or("")); };
    ASSERT_TRUE(runEventLoopUntil([&] { return storedRequest().url == "https://notes.test/notes/all"; }, kLimitMs))
        << storedRequest().url;
    EXPECT_EQ(headerOf(storedRequest()), "// second");

    // Closing both tabs keeps all of it, the collection's auth included.
    app->holders().tabs->add(CloseAllTabsEvent{});
    ASSERT_TRUE(runEventLoopUntil([&] { return tabs->headers().empty(); }, kLimitMs));
    drainEvents();
    const auto after = stored(collection->id);
    EXPECT_EQ(Auth::fromMap(nlohmann::json::parse(after.authData.value_or("{}"))).token, "second-token");
    EXPECT_EQ(after.prescript, "// second!");
    EXPECT_EQ(storedRequest().url, "https://notes.test/notes/all");
    EXPECT_EQ(headerOf(storedRequest()), "// second");
}

TEST(PostImportSteps, TheSyncComesFirstThenTheTreeAndTheEnvironmentsEachWithinItsLimit) {
    struct Case {
        bool collections, environments, syncAnswers, treeAnswers;
        std::vector<std::string> steps;
        int doneAfterMs;  // after the sync was asked for
    };
    const Case cases[] = {
        {true, true, true, true, {"sync", "tree", "environments"}, 0},
        {true, true, true, false, {"sync", "tree", "environments"}, 5000},
        {true, false, true, true, {"sync", "tree"}, 0},
        {false, true, true, true, {"sync", "environments"}, 0},
        {true, false, false, false, {"sync", "tree"}, 20000},
        {false, true, false, true, {"sync", "environments"}, 15000},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        std::vector<std::string> steps;
        Promise<void> sync, tree;
        bool done = false;
        runPostImportSteps({.syncWorkspace =
                                [&] {
                                    steps.push_back("sync");
                                    return sync.future();
                                },
                            .refreshTree =
                                [&] {
                                    steps.push_back("tree");
                                    return tree.future();
                                },
                            .syncEnvironments = [&] { steps.push_back("environments"); },
                            .timers = &clock},
                           c.collections, c.environments)
            .then([&] { done = true; });
        drainEvents();
        if (c.syncAnswers) sync.reject(std::runtime_error("offline"));  // a failed sync still moves on
        drainEvents();
        if (c.treeAnswers) tree.resolve();
        drainEvents();
        if (c.doneAfterMs > 0) {
            clock.advance(std::chrono::milliseconds(c.doneAfterMs - 1));
            EXPECT_FALSE(done) << c.doneAfterMs;
            clock.advance(std::chrono::milliseconds(1));
        }
        drainEvents();
        EXPECT_TRUE(done) << c.doneAfterMs;
        EXPECT_EQ(steps, c.steps);
        // Late answers change nothing, and settle while the clock is still there.
        sync.resolve();
        tree.resolve();
        drainEvents();
        EXPECT_EQ(steps, c.steps);
    }
}

}  // namespace
}  // namespace tolvo
