// The request editor of the running application against a loopback server: what the URL field,
// the params and headers tables and the body editor show is what the server receives, and what
// arrives is what the response panel shows and saves.
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <fstream>

#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/dialogs/collection_selection/collection_selection_dialog.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/graphql_editor.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"
#include "presentation/widgets/code_editor/editor_toolbar.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/info_bar_notice.h"
#include "request_tab_fixture.h"
#include "tab_walk.h"
#include "testing/raw_reply_server.h"
#include "testing/temp_dir.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {
namespace {

using Rows = std::vector<std::string>;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

struct RequestEditor : RequestTabApp {
    // The draft's URL as the node stores it, once the tab's writes are done.
    std::string storedUrl(TabContentWidget* tab) {
        waitFor([&] {
            return tab->tabBloc().idle() && !tab->tabBloc().writingDraft() && !tab->tabBloc().hasPendingEdits();
        });
        return app->services().requests->getPersisted(tab->tabContentId()).url;
    }
};

TEST_F(RequestEditor, TheUrlFieldAndTheParamsGoOutAsTyped) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    QLineEdit* field = tab->urlField()->lineEdit();

    // Text outside ASCII is query text like any other: the rows hold it, the wire has its UTF-8.
    typeInto(field, q(url("/echo?x=1&name=Zoë")));
    ASSERT_TRUE(waitFor([&] {
        return paramRows(tab) == Rows{"x=1", "name=Zoë"};
    })) << ::testing::PrintToString(paramRows(tab));
    auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "x=1&name=Zo%C3%AB");
    EXPECT_EQ(fieldText(tab), q(url("/echo?x=1&name=Zoë")));

    typeInto(field, QStringLiteral("&y=2"), false);
    ASSERT_TRUE(waitFor([&] { return paramRows(tab) == Rows{"x=1", "name=Zoë", "y=2"}; }));
    sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "x=1&name=Zo%C3%AB&y=2");

    // A flag and an empty value are sent as written.
    typeInto(field, q(url("/echo?debug&x=&keep=1")));
    ASSERT_TRUE(waitFor([&] {
        return paramRows(tab) == Rows{"debug", "x=", "keep=1"};
    })) << ::testing::PrintToString(paramRows(tab));
    sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "debug&x=&keep=1");

    // A new URL without a query has no params left to send.
    typeInto(field, q(url("/slow/20")));
    ASSERT_TRUE(waitFor([&] { return paramRows(tab).empty(); })) << ::testing::PrintToString(paramRows(tab));
    sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->path, "/slow/20");
    EXPECT_EQ(sent->query, "");
    EXPECT_EQ(storedUrl(tab), url("/slow/20"));
}

// On a busy loop a state made before the first keys reach the draft is shown after they were
// typed: it changed nothing in the URL, so the field keeps them.
TEST_F(RequestEditor, KeysTypedWhileAnEarlierStateIsOnItsWayStayInTheField) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    QLineEdit* field = tab->urlField()->lineEdit();
    click(field);
    drainEvents();
    tab->tabBloc().add(UpdateRequestType{tab->tabContentId(), "POST"});
    keyClicks(field, q(url("/echo?typed=1")));
    ASSERT_TRUE(waitFor([&] {
        return tab->tabBloc().state().draft.method == "POST" && paramRows(tab) == Rows{"typed=1"};
    })) << ::testing::PrintToString(paramRows(tab));
    EXPECT_EQ(fieldText(tab), q(url("/echo?typed=1")));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->query, "typed=1");
    EXPECT_EQ(fieldText(tab), q(url("/echo?typed=1")));
}

TEST_F(RequestEditor, CredentialsInTheUrlStayThroughEditsOfTheTableAndTheField) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    const std::string withUser = "http://bob:pw@127.0.0.1:" + std::to_string(server.port());
    typeInto(tab->urlField()->lineEdit(), q(withUser + "/echo?a=1"));
    ASSERT_TRUE(waitFor([&] { return paramRows(tab) == Rows{"a=1"}; }));
    ASSERT_TRUE(send(tab));

    typeInto(tab->paramsTable()->valueBox(0)->lineEdit(), QStringLiteral("2"), false);
    ASSERT_TRUE(waitFor([&] { return fieldText(tab) == q(withUser + "/echo?a=12"); })) << fieldText(tab).toStdString();
    typeInto(tab->urlField()->lineEdit(), QStringLiteral("&b=2"), false);
    ASSERT_TRUE(waitFor([&] { return paramRows(tab) == Rows{"a=12", "b=2"}; }));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "a=12&b=2");
    EXPECT_EQ(sent->header("Authorization"), "Basic Ym9iOnB3");  // bob:pw
    EXPECT_EQ(fieldText(tab), q(withUser + "/echo?a=12&b=2"));
    EXPECT_EQ(storedUrl(tab), withUser + "/echo");
}

// Drags row `from` of `table` by its handle onto the upper half of row `onto`.
void dragRow(KeyValueTable* table, int from, int onto) {
    QWidget* row = table->keyBox(from)->parentWidget();
    QTest::mouseMove(row, QPoint(4, row->height() / 2));
    auto* grip = table->dragHandle(from);
    ASSERT_TRUE(RequestTabApp::waitFor([&] { return grip->isVisible(); }));
    auto* list = row->parentWidget();
    QTest::mouseMove(grip, grip->rect().center());
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->rect().center());
    const QWidget* target = table->keyBox(onto)->parentWidget();
    const QPoint at = target->mapTo(list, QPoint(10, target->height() / 4));
    QTest::mouseMove(grip, grip->mapFrom(list, at));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFrom(list, at));
}

TEST_F(RequestEditor, ARowDraggedToAnotherPlaceGoesOutThereAndTheFieldSaysSo) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/echo?a=1&b=2&c=3")));
    ASSERT_TRUE(waitFor([&] { return paramRows(tab) == Rows{"a=1", "b=2", "c=3"}; }));
    ASSERT_NO_FATAL_FAILURE(dragRow(tab->paramsTable(), 2, 0));
    ASSERT_TRUE(waitFor([&] {
        return paramRows(tab) == Rows{"c=3", "a=1", "b=2"};
    })) << ::testing::PrintToString(paramRows(tab));
    EXPECT_EQ(fieldText(tab), q(url("/echo?c=3&a=1&b=2")));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "c=3&a=1&b=2");
}

TEST_F(RequestEditor, APastedCurlCommandsQueryBecomesRowsThatTheUserCanEdit) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    QLineEdit* field = tab->urlField()->lineEdit();
    click(field);
    QApplication::clipboard()->setText(q("curl '" + url("/echo?a=1&b=two") + "'"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The command is converted once the field is left.
    showSubTab(tab, TabContentWidget::kParamsTab);
    click(tab->paramsTable());
    ASSERT_TRUE(waitFor(
        [&] {
            return paramRows(tab) == Rows{"a=1", "b=two"};
        },
        30000))
        << ::testing::PrintToString(paramRows(tab)) << fieldText(tab).toStdString();
    EXPECT_EQ(fieldText(tab), q(url("/echo?a=1&b=two")));
    EXPECT_FALSE(tab->paramsTable()->showsEmptyState());

    click(tab->paramsTable()->addButton());
    ASSERT_TRUE(waitFor([&] { return tab->paramsTable()->shownRows() == 3; }));
    typeInto(tab->paramsTable()->keyBox(2)->lineEdit(), QStringLiteral("c"), false);
    typeInto(tab->paramsTable()->valueBox(2)->lineEdit(), QStringLiteral("3"), false);
    ASSERT_TRUE(waitFor([&] { return fieldText(tab) == q(url("/echo?a=1&b=two&c=3")); }))
        << fieldText(tab).toStdString();
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "a=1&b=two&c=3");
}

// The body of a pasted command is the user's text: it goes out as it was pasted.
TEST_F(RequestEditor, APastedCurlCommandsBodyGoesOutByteForByte) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    const std::string body = "{\"k\":\"v\xC3\xA9\"}";
    ASSERT_EQ(body.size(), 11u);
    QLineEdit* field = tab->urlField()->lineEdit();
    click(field);
    QApplication::clipboard()->setText(
        q("curl -X POST '" + url("/echo") + "' -H 'Content-Type: application/json' -d '" + body + "'"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    showSubTab(tab, TabContentWidget::kParamsTab);
    click(tab->paramsTable());
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.body.rawContent == body; }, 30000))
        << tab->tabBloc().state().draft.body.rawContent;
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->body, body);
    showSubTab(tab, TabContentWidget::kBodyTab);
    ASSERT_TRUE(waitFor([&] { return tab->rawBodyEditor() && tab->rawBodyEditor()->isVisible(); }));
    EXPECT_EQ(tab->rawBodyEditor()->editor()->text(), q(body));
}

// A command of any size pasted into the URL field is taken whole (the field's own limit of 32,767
// characters cut it, and the parse then blamed an unclosed quote): its body of 1.78 MB goes out
// byte for byte. A command that is really broken is told with its own cause.
TEST_F(RequestEditor, APastedCurlCommandOfMegabytesIsTakenWholeAndABrokenOneSaysWhy) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    std::string body = "{";
    for (int i = 0; i < 100000; ++i)
        body += (i ? ",\"f" : "\"f") + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"";
    body += "}";
    QLineEdit* field = tab->urlField()->lineEdit();
    click(field);
    const std::string command =
        "curl -X POST '" + url("/sink") + "' -H 'Content-Type: application/json' -d '" + body + "'";
    QApplication::clipboard()->setText(q(command));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text().size(), q(command).size()) << "the paste was cut";
    showSubTab(tab, TabContentWidget::kParamsTab);
    click(tab->paramsTable());
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.body.rawContent == body; }, 60000))
        << tab->tabBloc().state().curlPasteError.value_or("no error") << "; "
        << tab->tabBloc().state().draft.body.rawContent.size() << " bytes of the body";
    EXPECT_FALSE(tab->tabBloc().state().curlPasteError.has_value());
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_TRUE(sent->body == body) << sent->body.size() << " bytes received of " << body.size();

    // Broken for real: the quote of its body is never closed.
    const std::size_t count = strip->headers().size();
    click(strip->addButton());
    TabContentWidget* second = shownTab(count + 1);
    ASSERT_NE(second, nullptr);
    field = second->urlField()->lineEdit();
    click(field);
    QApplication::clipboard()->setText(q("curl -X POST '" + url("/sink") + "' -d '{\"a\":1}"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    showSubTab(second, TabContentWidget::kParamsTab);
    click(second->paramsTable());
    ASSERT_TRUE(waitFor([&] { return second->tabBloc().state().curlPasteError.has_value(); }, 30000));
    EXPECT_NE(second->tabBloc().state().curlPasteError->find("unclosed"), std::string::npos)
        << *second->tabBloc().state().curlPasteError;
}

// Clicked while the pasted command is still being translated, Send sends the request it becomes.
TEST_F(RequestEditor, SendClickedWhileAPastedCurlCommandIsTranslatedSendsTheTranslatedRequest) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    QLineEdit* field = tab->urlField()->lineEdit();
    click(field);
    QApplication::clipboard()->setText(q("curl -X PUT '" + url("/echo/pasted?x=1") + "' -H 'X-Pasted: yes' -d 'hi'"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(tab->tabBloc().state().draft.url.empty()) << "the command waits in the field";
    const std::size_t before = server.requests().size();
    click(tab->sendButton());  // leaving the field starts the translation; Send waits for it
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == before + 1; }, 30000));
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.target, "/echo/pasted?x=1");
    EXPECT_EQ(sent.header("X-Pasted"), "yes");
    EXPECT_EQ(sent.body, "hi");
    // The panel shows from the send on; its status once the answer is read.
    EXPECT_TRUE(waitFor([&] {
        return tab->responseSection()->showsPanel() &&
               tab->responsePanel()->statusBadge()->text() == QStringLiteral("200 OK");
    })) << tab->responsePanel()->statusBadge()->text().toStdString();
    drainEvents();
    EXPECT_EQ(server.requests().size(), before + 1) << "sent once";
}

// The empty form-data and url-encoded lists name the button beside them.
TEST_F(RequestEditor, EmptyBodyListsNameTheButtonThatAddsTheirFirstRow) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    showSubTab(tab, TabContentWidget::kBodyTab);
    const struct {
        QString type;
        KeyValueTable* table;
        QWidget* add;
    } cases[] = {{QStringLiteral("Form Data"), tab->formDataTable(), tab->addFormDataButton()},
                 {QStringLiteral("URL Encoded"), tab->urlEncodedTable(), tab->addUrlEncodedButton()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        choose(tab->bodyTypePicker(), c.type);
        ASSERT_TRUE(waitFor([&] { return c.table->emptyState()->isVisible() && c.add->isVisible(); }));
        const QString text = c.table->emptyState()->findChild<QLabel*>(QStringLiteral("subtitle"))->text();
        EXPECT_EQ(text, QStringLiteral("Click '") + c.add->accessibleName() + QStringLiteral("' to get started"));
        click(c.add);
        ASSERT_TRUE(waitFor([&] { return c.table->shownRows() == 1; }));
    }
}

// A history entry opened in a tab is as it was stored: nothing to lose, no mark, no question on
// closing. Once edited it is unsaved work, marked and asked about.
TEST_F(RequestEditor, AHistoryEntryIsUnsavedWorkOnlyOnceEdited) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/echo/history")));
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(stored(tab));
    const auto historyTab = [&] {
        for (const auto& t : *app->holders().tabs->tabs())
            if (t.tabType == TabType::historyItem) return std::optional<TabModel>(t);
        return std::optional<TabModel>();
    };

    TabContentWidget* entry = openNewestHistoryEntry(tab);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(historyTab());
    drainEvents();
    EXPECT_FALSE(isUnsavedTab(*historyTab())) << "opened, not changed";
    dialogs.clear();
    clickClose(strip, historyTab()->tabName);
    ASSERT_TRUE(waitFor([&] { return !historyTab(); }));
    EXPECT_TRUE(dialogs.empty()) << ::testing::PrintToString(dialogs);

    entry = openNewestHistoryEntry(tab);
    ASSERT_NE(entry, nullptr);
    drainEvents();
    EXPECT_FALSE(isUnsavedTab(*historyTab())) << "opened again: as stored";
    typeInto(entry->urlField()->lineEdit(), QStringLiteral("?edited=1"), false);
    ASSERT_TRUE(waitFor([&] { return historyTab() && isUnsavedTab(*historyTab()); }));
    answer = pressing(QStringLiteral("cancelButton"));
    clickClose(strip, historyTab()->tabName);
    ASSERT_TRUE(waitFor([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs.front(), QStringLiteral("unsavedChangesDialog"));
    drainEvents();
    EXPECT_TRUE(historyTab()) << "kept: the question was cancelled";
}

TEST_F(RequestEditor, UrlEncodedRowsWithEmptyValuesAndRepeatsAreSent) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    choose(tab->methodPicker(), QStringLiteral("POST"));
    typeInto(tab->urlField()->lineEdit(), q(url("/echo")));
    showSubTab(tab, TabContentWidget::kBodyTab);
    choose(tab->bodyTypePicker(), QStringLiteral("URL Encoded"));
    KeyValueTable* table = tab->urlEncodedTable();
    const std::vector<std::pair<QString, QString>> rows{{QStringLiteral("k"), QString()},
                                                        {QStringLiteral("k"), QStringLiteral("2")},
                                                        {QStringLiteral("flag"), QString()}};
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (table->shownRows() <= i) {
            click(tab->addUrlEncodedButton());
            ASSERT_TRUE(waitFor([&] { return table->shownRows() > i; }));
        }
        typeInto(table->keyBox(i)->lineEdit(), rows[i].first, false);
        if (!rows[i].second.isEmpty()) typeInto(table->valueBox(i)->lineEdit(), rows[i].second, false);
    }
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.body.urlEncoded.size() >= 3; }));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body, "k=&k=2&flag=");
}

TEST_F(RequestEditor, ATextBodyIsSentAsPastedAndItsEditorIsPlainText) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    choose(tab->methodPicker(), QStringLiteral("POST"));
    typeInto(tab->urlField()->lineEdit(), q(url("/echo")));
    showSubTab(tab, TabContentWidget::kBodyTab);
    choose(tab->bodyTypePicker(), QStringLiteral("Raw"));
    choose(tab->rawModePicker(), QStringLiteral("Text"));
    ASSERT_TRUE(waitFor([&] {
        return tab->rawBodyEditor() && tab->rawBodyEditor()->editor()->language().toLower() == QStringLiteral("text");
    }));
    auto* editor = tab->rawBodyEditor();
    ASSERT_NE(editor->editor()->toolbar(), nullptr);
    // The editor of the new language is shown by its layout a loop turn after it is added.
    EXPECT_TRUE(waitFor([&] { return editor->editor()->toolbar()->isVisible(); }));

    // 25 KB of text that looks like JSON: a JSON editor would lay it out anew.
    QString pasted;
    while (pasted.size() < 25000) pasted += QStringLiteral("{\"line\":%1,\"text\":\"as typed\"}\n").arg(pasted.size());
    QApplication::clipboard()->setText(pasted);
    click(editor->editor()->control());
    QTest::keyClick(editor->editor()->control(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.body.rawContent == pasted.toStdString(); }));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body.size(), pasted.toUtf8().size());
    EXPECT_EQ(sent->body, pasted.toStdString());
    EXPECT_EQ(editor->editor()->text(), pasted);
}

TEST_F(RequestEditor, SavingABinaryResponseWritesTheBytesReceivedAndAFailedWriteSaysSo) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/bytes")));
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(stored(tab));
    testkit::TempDir dir;
    std::string target = (dir.path() / "response.png").string();
    answer = [&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(files, nullptr);
        files->setOption(QFileDialog::DontConfirmOverwrite);
        files->selectFile(q(target));
        dialog.accept();
    };
    auto* panel = tab->responsePanel();
    click(panel->downloadButton());
    ASSERT_TRUE(waitFor([&] { return !shownInfoBars(tab).empty(); }));
    EXPECT_EQ(shownInfoBars(tab).back()->title(), q("Response saved to " + target));
    QFile written(q(target));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), EditorServer::bytes());

    // A place no file can be written to, whatever the user's rights: below a file. Not a file of
    // /proc: the picker would be left there for the next one of the process, whose listing of it
    // reads /proc/kmsg to tell its type, and that read never ends for root.
    target = (dir.path() / "response.png" / "response.png").string();
    const std::size_t notices = shownInfoBars(tab).size();
    click(panel->downloadButton());
    ASSERT_TRUE(waitFor([&] { return shownInfoBars(tab).size() > notices; }));
    EXPECT_TRUE(shownInfoBars(tab).back()->title().startsWith(QStringLiteral("Failed to save file: ")))
        << shownInfoBars(tab).back()->title().toStdString();
    EXPECT_EQ(dialogs,
              (std::vector<QString>{QStringLiteral("saveResponseDialog"), QStringLiteral("saveResponseDialog")}));
}

// The binary body's file chooser is answered like any other dialog: cancelled, no file is taken;
// a file chosen there is what the server receives, byte for byte.
TEST_F(RequestEditor, TheFileChosenForABinaryBodyIsTheBodySent) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    choose(tab->methodPicker(), QStringLiteral("POST"));
    typeInto(tab->urlField()->lineEdit(), q(url("/echo")));
    showSubTab(tab, TabContentWidget::kBodyTab);
    choose(tab->bodyTypePicker(), QStringLiteral("Binary"));
    auto* browse = tab->findChild<QWidget*>(QStringLiteral("binaryBrowse"));
    auto* shownName = tab->findChild<QLabel*>(QStringLiteral("binaryFileName"));
    ASSERT_TRUE(browse && shownName);
    ASSERT_TRUE(waitFor([&] { return browse->isVisible(); }));

    testkit::TempDir dir;
    const auto file = dir.path() / "upload.bin";
    const std::string bytes("\x00\xff\xfe{\"a\":1}\r\n\xc3", 13);
    std::ofstream(file, std::ios::binary) << bytes;
    struct Case {
        const char* what;
        std::string pick;  // empty: the chooser is cancelled
    };
    for (const Case& c : {Case{"cancelled", ""}, Case{"chosen", file.string()}}) {
        SCOPED_TRACE(c.what);
        answer = [&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            ASSERT_NE(files, nullptr) << dialog.objectName().toStdString();
            EXPECT_EQ(files->accessibleName(), QStringLiteral("Select File"));
            if (c.pick.empty()) return dialog.reject();
            files->selectFile(q(c.pick));
            dialog.accept();
        };
        dialogs.clear();
        click(browse);
        EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("selectFileChooser")});
        EXPECT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.body.binaryFilePath == c.pick; }));
    }
    answer = {};
    ASSERT_TRUE(waitFor([&] { return shownName->isVisible(); }));
    EXPECT_EQ(shownName->text(), QStringLiteral("upload.bin"));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->body, bytes);
}

// A minified JSON body of 100,000 members on one line (about 2 MB, as an import or a paste
// brings it): its tab's Body editor holds it whole once painted (plain, a line that long is not
// coloured), and Send sends it byte for byte. How soon it paints and how long the window is held
// meanwhile are measured in bench/wide_body.
TEST_F(RequestEditor, AMinifiedBodyOfAHundredThousandMembersIsHeldWholeAndSentByteForByte) {
    ASSERT_NE(openNewRequest(), nullptr);
    std::string body = "{";
    for (int i = 0; i < 100000; ++i)
        body += (i ? ",\"f" : "\"f") + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"";
    body += "}";
    RequestData request;
    request.method = "POST";
    request.url = url("/sink");
    request.body.type = BodyType::raw;
    request.body.rawMode = "JSON";
    request.body.rawContent = body;
    TabContentWidget* tab = openStoredRequest(request, "Wide");
    ASSERT_NE(tab, nullptr);
    showSubTab(tab, TabContentWidget::kBodyTab);
    ASSERT_TRUE(waitFor([&] { return tab->rawBodyEditor() && tab->rawBodyEditor()->editor()->text().size() > 1000; }));
    auto* control = tab->rawBodyEditor()->editor()->control();
    ASSERT_TRUE(waitFor([&] { return control->isVisible(); }));
    control->repaint();  // colours the lines on show, as the window's next paint does
    EXPECT_EQ(tab->rawBodyEditor()->editor()->text().toStdString(), body);
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->body == body) << sent->body.size() << " bytes received of " << body.size();
}

// The same minified object pasted into the Body editor of a new request: the automatic beautify
// lays it out on lines with the view back at their start, and a click in the editor then puts the
// caret where it was clicked (it landed a million columns past every line's end, where the editor
// library aborts). What is sent is the pasted object.
TEST_F(RequestEditor, AMinifiedJsonOfAHundredThousandMembersPastedThenClickedKeepsTheAppAndTheBody) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    choose(tab->methodPicker(), QStringLiteral("POST"));
    typeInto(tab->urlField()->lineEdit(), q(url("/sink")));
    showSubTab(tab, TabContentWidget::kBodyTab);
    choose(tab->bodyTypePicker(), QStringLiteral("Raw"));
    choose(tab->rawModePicker(), QStringLiteral("JSON"));
    ASSERT_TRUE(waitFor([&] {
        return tab->rawBodyEditor() && tab->rawBodyEditor()->editor()->language().toLower() == QStringLiteral("json");
    }));
    CodeForgeEditor* editor = tab->rawBodyEditor()->editor();
    CodeEditorControl* control = editor->control();
    ASSERT_TRUE(waitFor([&] { return control->isVisible(); }));
    std::string body = "{";
    for (int i = 0; i < 100000; ++i)
        body += (i ? ",\"f" : "\"f") + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"";
    body += "}";
    ASSERT_EQ(body.size(), 1777781u);

    QApplication::clipboard()->setText(q(body));
    click(control->viewport());
    QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
    // Beautified: one member a line, and the draft holds that text.
    ASSERT_TRUE(waitFor(
        [&] {
            return control->lines() > 100000 &&
                   tab->tabBloc().state().draft.body.rawContent == editor->text().toStdString();
        },
        60000))
        << control->lines() << " lines";
    drainEvents();
    EXPECT_EQ(control->horizontalScrollBar()->value(), 0) << "the view stays scrolled to the pasted line's end";
    // A click in the middle of the view, on a line of the laid out text.
    const QPoint at(control->viewport()->width() / 2, control->viewport()->height() / 2);
    const long visibleLine = control->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    click(control->viewport(), at);
    drainEvents();
    int line = -1, index = -1;
    control->getCursorPosition(&line, &index);
    EXPECT_GE(line, visibleLine);
    EXPECT_LT(line, visibleLine + control->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN) + 1);
    EXPECT_LE(index, control->lineLength(line)) << "the caret is past the end of its line";
    // Typing there goes into the text where the caret is.
    const auto before = editor->text().size();
    QTest::keyClick(control, Qt::Key_End);
    QTest::keyClick(control, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editor->text().size() == before + 1; }));

    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(nlohmann::json::parse(sent->body, nullptr, false), nlohmann::json::parse(body))
        << sent->body.substr(0, 200);
}

TEST_F(RequestEditor, TheJsonBodyViewChangesNoToken) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/tokens")));
    ASSERT_TRUE(send(tab));
    auto* body = tab->responsePanel()->bodyView();
    ASSERT_TRUE(waitFor([&] { return !body->isProcessing() && body->control()->text().contains(u'\n'); }));
    EXPECT_EQ(body->control()->text(),
              QStringLiteral("{\n  \"big\": 12345678901234567890123,\n  \"e\": 1e2,\n  \"dup\": 1,\n  \"dup\": 2\n}"));
}

TEST_F(RequestEditor, TheAutomaticHeadersAreTheOnesTheServerReceives) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    choose(tab->methodPicker(), QStringLiteral("POST"));
    typeInto(tab->urlField()->lineEdit(), q(url("/echo")));
    showSubTab(tab, TabContentWidget::kBodyTab);
    choose(tab->bodyTypePicker(), QStringLiteral("Form Data"));
    KeyValueTable* form = tab->formDataTable();
    ASSERT_TRUE(waitFor([&] { return form->isVisible(); }));
    if (form->shownRows() == 0) click(tab->addFormDataButton());
    ASSERT_TRUE(waitFor([&] { return form->shownRows() >= 1; }));
    typeInto(tab->formDataTable()->keyBox(0)->lineEdit(), QStringLiteral("name"), false);
    typeInto(tab->formDataTable()->valueBox(0)->lineEdit(), QStringLiteral("Zoë"), false);
    showSubTab(tab, TabContentWidget::kHeadersTab);
    // Form data's boundary is chosen when it is sent: no row of the user's holds it.
    for (const auto& row : tab->headersTable()->rows()) EXPECT_NE(row.key, "Content-Type");
    ASSERT_TRUE(waitFor([&] { return tab->autoHeadersToggle()->isVisible(); }));
    click(tab->autoHeadersToggle());
    KeyValueTable* headers = tab->headersTable();
    ASSERT_TRUE(waitFor([&] { return headers->leadRows().size() >= 4; }));
    // Let the preview follow the last edit.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& lead : headers->leadRows())
            if (lead.key == "Content-Length") return lead.value != "0";
        return false;
    }));

    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    std::set<std::string> listed;
    for (const auto& lead : headers->leadRows()) {
        std::string name = lead.key;
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        listed.insert(name);
        if (lead.key == "Content-Type") {
            EXPECT_TRUE(sent->header("Content-Type").starts_with("multipart/form-data; boundary="));
            continue;
        }
        EXPECT_EQ(sent->header(lead.key), lead.value) << lead.key;
    }
    for (const auto& [name, value] : sent->headers) {
        std::string lower = name;
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" || lower == "local_port")
            continue;
        EXPECT_TRUE(listed.contains(lower)) << "received but not listed: " << name << ": " << value;
    }
    EXPECT_TRUE(listed.contains("host"));
}

TEST_F(RequestEditor, AnAnswerShowsItsOwnStatusAndARequestNeverSentShowsAnError) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/found")));
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(waitFor([&] { return tab->responsePanel()->statusBadge()->text().startsWith(u'3'); }));
    EXPECT_EQ(tab->responsePanel()->statusBadge()->text(), QStringLiteral("302 Found"));

    // A header name the transport refuses: nothing goes out, and no status is made up.
    showSubTab(tab, TabContentWidget::kHeadersTab);
    click(tab->headersTable()->addButton());
    ASSERT_TRUE(waitFor([&] { return tab->headersTable()->shownRows() >= 1; }));
    typeInto(tab->headersTable()->keyBox(0)->lineEdit(), QStringLiteral("X:Bad"), false);
    typeInto(tab->headersTable()->valueBox(0)->lineEdit(), QStringLiteral("1"), false);
    ASSERT_TRUE(waitFor([&] {
        return !tab->tabBloc().state().draft.headers.empty() && tab->tabBloc().state().draft.headers[0].value == "1";
    }));
    const std::size_t before = server.requests().size();
    click(tab->sendButton());
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RequestExecutionFailure>(tab->executionBloc().state()); }));
    EXPECT_TRUE(tab->failureText()->text().startsWith(QStringLiteral("Invalid request: Header name \"X:Bad\"")))
        << tab->failureText()->text().toStdString();
    EXPECT_EQ(server.requests().size(), before);
    // It shows in the panel under its header row: the request's earlier responses stay a click
    // away, and the panel still folds.
    EXPECT_TRUE(tab->responseSection()->showsFailure());
    auto* panel = tab->responsePanel();
    EXPECT_TRUE(panel->historyButton()->isVisible());
    EXPECT_TRUE(panel->minimizeButton()->isVisible());
    EXPECT_TRUE(panel->title()->isVisible()) << "no status, time or size of the response before";
    EXPECT_FALSE(panel->statusBadge()->isVisible());
    EXPECT_TRUE(panel->historyMenuTexts().join(u'\n').contains(QStringLiteral("302")))
        << "the 302 answered before: " << panel->historyMenuTexts().join(u'|').toStdString();
    click(panel->minimizeButton());
    ASSERT_TRUE(waitFor([&] { return panel->isMinimized(); }));
    EXPECT_FALSE(tab->failureText()->isVisible());
    click(panel->minimizeButton());
    ASSERT_TRUE(waitFor([&] { return !panel->isMinimized(); }));
    EXPECT_TRUE(tab->failureText()->isVisible());
    // Sent again once mended, the answer takes its place.
    typeInto(tab->headersTable()->keyBox(0)->lineEdit(), QStringLiteral("X-Good"));
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.headers[0].key == "X-Good"; }));
    ASSERT_TRUE(send(tab));
    ASSERT_TRUE(waitFor([&] { return tab->responseSection()->showsPanel(); }));
    EXPECT_FALSE(tab->responseSection()->showsFailure());
    EXPECT_TRUE(panel->statusBadge()->isVisible());
}

TEST_F(RequestEditor, AResponseHeaderOutsideUtf8IsShownAndTheResponseIsStored) {
    testkit::RawReplyServer raw(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Name: Caf\xE9\r\n"
        "Content-Length: 2\r\nConnection: close\r\n\r\nok");
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(raw.baseUrl() + "/"));
    click(tab->sendButton());
    ASSERT_TRUE(stored(tab));
    EXPECT_EQ(tab->responsePanel()->statusBadge()->text(), QStringLiteral("200 OK"));
    const auto* shown = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
    ASSERT_TRUE(shown && shown->response);
    EXPECT_EQ(shown->response->response.headers.get("X-Name").value_or(""), "Caf\xC3\xA9");
    // The response file is written with the header as it was shown.
    std::string path;
    ASSERT_TRUE(waitFor([&] {
        const auto* now = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
        if (now && now->responseFilePath && !now->responseFilePath->empty()) path = *now->responseFilePath;
        return !path.empty();
    }));
    std::ifstream file(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(written.find("Caf\xC3\xA9"), std::string::npos) << written;
}

TEST_F(RequestEditor, RemovingAParamRowWithThePointerWhileItsSuggestionsOpenLeavesTheAppWhole) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    QLineEdit* field = tab->urlField()->lineEdit();
    typeInto(field, q(url("/echo")));
    typeInto(field, QStringLiteral("?q={{pl"), false);
    ASSERT_TRUE(waitFor([&] { return paramRows(tab) == Rows{"q={{pl"}; })) << ::testing::PrintToString(paramRows(tab));
    KeyValueTable* table = tab->paramsTable();
    QAbstractButton* remove = table->removeButton(0);
    const QPoint over = remove->mapTo(table, remove->rect().center());
    click(remove);
    ASSERT_TRUE(waitFor([&] { return paramRows(tab).empty(); }));
    // The pointer stays and moves over where the row was while the table settles.
    for (int dy = -6; dy <= 6; dy += 3) QTest::mouseMove(table, over + QPoint(0, dy));
    drainEvents();
    EXPECT_EQ(fieldText(tab), q(url("/echo")));
    typeInto(field, QStringLiteral("?again=1"), false);
    ASSERT_TRUE(waitFor([&] { return paramRows(tab) == Rows{"again=1"}; }));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "again=1");
}

// A row's remove button takes the keys with a ring: Shift+Tab from the next row reaches it through
// that row's check box, Tab from the last row's value goes on to it, and Space takes its row out
// of what is sent.
TEST_F(RequestEditor, AParamRowIsRemovedByKeysWithItsRemoveButton) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/echo?a=1&b=2&c=3")));
    ASSERT_TRUE(waitFor([&] {
        return paramRows(tab) == Rows{"a=1", "b=2", "c=3"};
    })) << ::testing::PrintToString(paramRows(tab));
    KeyValueTable* table = tab->paramsTable();
    const auto focusIs = [](QWidget* w) { return waitFor([w] { return QApplication::focusWidget() == w; }); };

    click(table->keyBox(1)->lineEdit());
    ASSERT_TRUE(focusIs(table->keyBox(1)->lineEdit()));
    pressOnFocus(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(focusIs(table->activeBox(1))) << describe(QApplication::focusWidget()).toStdString();
    pressOnFocus(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(focusIs(table->removeButton(0))) << describe(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(ringLit(table->removeButton(0)));
    pressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] {
        return paramRows(tab) == Rows{"b=2", "c=3"};
    })) << ::testing::PrintToString(paramRows(tab));

    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().idle() && table->shownRows() >= 2; }));
    const int last = table->shownRows() - 1;
    click(table->valueBox(last)->lineEdit());
    ASSERT_TRUE(focusIs(table->valueBox(last)->lineEdit()));
    pressOnFocus(Qt::Key_Tab);
    ASSERT_TRUE(focusIs(table->removeButton(last))) << describe(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(ringLit(table->removeButton(last)));

    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "b=2&c=3");
    EXPECT_EQ(fieldText(tab), q(url("/echo?b=2&c=3")));
}

// Two rows of one name both go out, in row order, and their mark says so; a row that the
// authentication writes over is marked as not sent, and the server indeed gets the other value.
TEST_F(RequestEditor, RepeatedHeaderRowsAllGoOutAndEachMarkSaysWhatHappensToItsRow) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    typeInto(tab->urlField()->lineEdit(), q(url("/echo")));
    showSubTab(tab, TabContentWidget::kAuthTab);
    choose(tab->authScreen()->typePicker(), QStringLiteral("Bearer Token"));
    EnvironmentVariableSuggestBox* token = nullptr;
    ASSERT_TRUE(waitFor([&] {
        auto* fields = tab->authScreen()->fieldsEditor();
        return (token = fields ? fields->input(QStringLiteral("bearerAuth_token")) : nullptr) != nullptr;
    }));
    typeInto(token->lineEdit(), QStringLiteral("tok"));

    showSubTab(tab, TabContentWidget::kHeadersTab);
    KeyValueTable* headers = tab->headersTable();
    const std::vector<std::pair<QString, QString>> rows{{QStringLiteral("X-Dup"), QStringLiteral("one")},
                                                        {QStringLiteral("X-Dup"), QStringLiteral("two")},
                                                        {QStringLiteral("Authorization"), QStringLiteral("mine")}};
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (headers->shownRows() <= i) {
            click(headers->addButton());
            ASSERT_TRUE(waitFor([&] { return headers->shownRows() > i; }));
        }
        typeInto(headers->keyBox(i)->lineEdit(), rows[i].first, false);
        typeInto(headers->valueBox(i)->lineEdit(), rows[i].second, false);
    }
    ASSERT_TRUE(waitFor([&] {
        const auto& draft = tab->tabBloc().state().draft.headers;
        return draft.size() >= 3 && draft[2].value == "mine" && tab->tabBloc().state().draft.auth.token == "tok";
    }));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->headerValues("X-Dup"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(sent->headerValues("Authorization"), (std::vector<std::string>{"Bearer tok"}));

    // The marks, once the preview knows the authentication's header.
    ASSERT_TRUE(waitFor([&] { return headers->keyMark(2)->isVisibleTo(tab); }));
    for (int i : {0, 1}) {
        EXPECT_TRUE(headers->keyMark(i)->isVisibleTo(tab)) << i;
        EXPECT_EQ(headers->keyMark(i)->glyph(), glyph::kInfo) << i;
        EXPECT_EQ(headers->keyMark(i)->toolTip(),
                  QStringLiteral("Sent 2 times, in row order: a server may join the values into one, separated "
                                 "by commas"));
    }
    EXPECT_EQ(headers->keyMark(2)->glyph(), glyph::kWarning);
    EXPECT_EQ(headers->keyMark(2)->toolTip(),
              QStringLiteral("Not sent: the Authorization header of the Auth tab goes out in its place"));
}

// A value put into the path keeps every character, escaped where a path may not hold it; a blank
// the user typed into the path goes as "%20" too (dropped, it would name another resource).
TEST_F(RequestEditor, AVariableInThePathAndABlankTypedIntoItGoOutEscaped) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    ASSERT_NO_FATAL_FAILURE(activate(environmentWith("Dev", "seg", "a b/c")));
    const QString typed = q(url("/env/{{seg}}/e nd?q={{seg}}"));
    typeInto(tab->urlField()->lineEdit(), typed);
    ASSERT_TRUE(waitFor([&] { return paramRows(tab) == Rows{"q={{seg}}"}; }))
        << ::testing::PrintToString(paramRows(tab));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->target, "/env/a%20b/c/e%20nd?q=a%20b/c");
    EXPECT_EQ(fieldText(tab), typed);
}

// Pastes `text` into a code editor in place of what it holds.
void pasteInto(EnvironmentVariableCodeForgeEditor* editor, const QString& text) {
    ASSERT_NE(editor, nullptr);
    QWidget* control = editor->editor()->control();
    RequestTabApp::click(control);
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
}

TEST_F(RequestEditor, GraphqlVariablesGoOutAsTypedAndVariablesThatAreNoJsonStopTheSendSayingWhy) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    choose(tab->methodPicker(), QStringLiteral("POST"));
    typeInto(tab->urlField()->lineEdit(), q(url("/echo")));
    showSubTab(tab, TabContentWidget::kBodyTab);
    choose(tab->bodyTypePicker(), QStringLiteral("GraphQL"));
    GraphQLEditor* graphql = nullptr;
    ASSERT_TRUE(waitFor([&] { return (graphql = tab->graphqlEditor()) != nullptr && graphql->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(pasteInto(graphql->queryEditor(), QStringLiteral("{ me }")));
    const QString variables = QString::fromUtf8(R"({"n":"Zoë","big":12345678901234567890123,"f":1.0e+2})");
    ASSERT_NO_FATAL_FAILURE(pasteInto(graphql->variablesEditor(), variables));
    ASSERT_TRUE(waitFor([&] {
        const auto& body = tab->tabBloc().state().draft.body;
        return body.graphqlQuery == "{ me }" && body.graphqlVariables == variables.toStdString();
    }));
    auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body, "{\"query\":\"{ me }\",\"variables\":" + variables.toStdString() + "}");
    EXPECT_FALSE(graphql->variablesProblem()->isVisible());

    // A trailing comma: the editor says what is wrong and where, and nothing goes out.
    ASSERT_NO_FATAL_FAILURE(pasteInto(graphql->variablesEditor(), QStringLiteral("{\"n\":1,}")));
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.body.graphqlVariables == "{\"n\":1,}"; }));
    ASSERT_TRUE(graphql->variablesProblem()->isVisible());
    const QString problem = graphql->variablesProblem()->text();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Variables are not valid JSON at line 1, column 8: ")))
        << problem.toStdString();
    const std::size_t before = server.requests().size();
    click(tab->sendButton());
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RequestExecutionFailure>(tab->executionBloc().state()); }));
    EXPECT_TRUE(tab->failureText()->text().contains(problem)) << tab->failureText()->text().toStdString();
    EXPECT_EQ(server.requests().size(), before);
}

// A user asks for a new request and types its address at once, before its tab shows: every key
// lands in the new request's address field, whichever way it was asked for.
TEST_F(RequestEditor, AnAddressTypedAtOnceAfterAskingForANewRequestGoesWhollyIntoIt) {
    start();
    ASSERT_TRUE(waitFor([&] {
        strip = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
        return strip && strip->isVisible() && app->holders().tabs->tabs() != nullptr;
    }));
    const struct {
        const char* name;
        std::function<void()> ask;
    } ways[] = {
        {"Ctrl+N, then Return on \"New Request\"",
         [&] {
             answer = [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); };
             backToWindow();
             press(Qt::Key_N, Qt::ControlModifier);
             backToWindow();
         }},
        {"the strip's +", [&] { click(strip->addButton()); }},
    };
    int n = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const std::size_t before = strip->headers().size();
        way.ask();
        if (HasFatalFailure()) return;
        // Ctrl+L puts the keyboard into the shown request's address field, and the keys follow at once.
        press(Qt::Key_L, Qt::ControlModifier);
        const QString typed = q(url("/typed-at-once?n=" + std::to_string(++n)));
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClicks(target, typed);
        TabContentWidget* tab = shownTab(before + 1);
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(waitFor([&] { return fieldText(tab) == typed; })) << fieldText(tab).toStdString();
        const auto sent = send(tab);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->path, "/typed-at-once");
        EXPECT_EQ(sent->query, "n=" + std::to_string(n));
        answer = {};
    }
}

// In the address field Ctrl+N stays with the field, as in every text input: no "New..." dialog
// opens over what is being typed, and the text stays as typed. The window's other keys still act
// from there: Ctrl+Enter sends what the field holds.
TEST_F(RequestEditor, CtrlNInTheAddressFieldOpensNoDialogAndCtrlEnterFromItSends) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    QLineEdit* field = tab->urlField()->lineEdit();
    const QString typed = q(url("/from-the-field"));
    typeInto(field, typed);
    press(Qt::Key_N, Qt::ControlModifier);
    drainEvents();
    EXPECT_TRUE(dialogs.empty()) << dialogs.front().toStdString();
    EXPECT_EQ(fieldText(tab), typed);
    EXPECT_EQ(QApplication::focusWidget(), field);
    const std::size_t before = server.requests().size();
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return server.requests().size() > before; }));
    EXPECT_EQ(server.requests().back().path, "/from-the-field");
}

// A new request that cannot be made (no tab id to be had): the keys typed for it go where they
// were typed, and none stays held, whichever way it was asked for.
TEST_F(RequestEditor, KeysTypedForANewRequestThatCannotBeMadeGoWhereTheyWereTypedAndNoneStaysHeld) {
    TabContentWidget* tab = openNewRequest();
    ASSERT_NE(tab, nullptr);
    QLineEdit* field = tab->urlField()->lineEdit();
    const struct Ids {
        std::shared_ptr<SnowflakeIDGenerator> kept = SnowflakeIDGenerator::instance();
        Ids() { SnowflakeIDGenerator::install(nullptr); }
        ~Ids() { SnowflakeIDGenerator::install(kept); }
    } noIds;
    const struct {
        const char* name;
        std::function<void()> ask;
    } ways[] = {
        {"the strip's +", [&] { click(strip->addButton()); }},
        {"Ctrl+N, then Return on \"New Request\"",
         [&] {
             answer = [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); };
             // Asked from the window's root.
             WindowsOsApp::requestAppFocus();
             ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != field; }));
             press(Qt::Key_N, Qt::ControlModifier);
             backToWindow();
         }},
    };
    int n = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        press(Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
        way.ask();
        if (HasFatalFailure()) return;
        // Ctrl+L puts the keyboard into the shown request's address field, and the keys follow at once.
        press(Qt::Key_L, Qt::ControlModifier);
        const QString typed = QStringLiteral("/kept-%1").arg(++n);
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(field, typed);
        EXPECT_TRUE(waitFor([&] { return !strip->awaitsNewRequest(); }));
        EXPECT_EQ(strip->headers().size(), 1u);
        EXPECT_EQ(fieldText(tab), typed);
        // The next key reaches the control that has the keyboard at once.
        press(Qt::Key_X);
        EXPECT_EQ(fieldText(tab), typed + QStringLiteral("x"));
        answer = {};
    }
    EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("newItemDialog")});
}

// The first thing a new user does: "New Request" on the welcome screen, a URL, Send, then Save
// into a collection chosen in the picker.
TEST_F(RequestEditor, ANewRequestFromTheWelcomeScreenIsSentThenSavedIntoTheChosenCollection) {
    start();
    ASSERT_TRUE(waitFor([&] {
        strip = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
        return strip && strip->isVisible() && strip->welcomePage()->isVisible();
    }));
    const std::int64_t shop = addNode("Shop", NodeType::collection);
    click(strip->welcomePage()->findChild<QWidget*>(QStringLiteral("newRequestButton")));
    TabContentWidget* tab = shownTab(1);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(strip->headers()[0]->tab().tabType, TabType::orphanedRequest);
    EXPECT_EQ(strip->headers()[0]->tab().tabName, "Untitled Request");

    typeInto(tab->urlField()->lineEdit(), q(url("/echo?q=1")));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->query, "q=1");

    answer = [](QDialog& dialog) {
        auto& picker = static_cast<CollectionSelectionDialog&>(dialog);
        // The picker reads the workspace's collections once it is up.
        ASSERT_TRUE(waitFor([&] { return picker.row(QStringLiteral("Shop")) != nullptr; }));
        click(picker.row(QStringLiteral("Shop")));
        ASSERT_FALSE(picker.saveButton()->isInactive());
        click(picker.saveButton());
    };
    // Keys typed right before Save are still on their way to the stored request.
    typeInto(tab->urlField()->lineEdit(), QStringLiteral("&r=2"), false);
    click(tab->findChild<QWidget*>(QStringLiteral("requestSaveButton")));
    ASSERT_TRUE(waitFor([&] { return !storedChildren(shop).empty(); })) << "nothing was saved";
    EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("collectionSelectionDialog")});
    EXPECT_EQ(storedChildren(shop), std::vector<std::string>{"GET echo"});
    ASSERT_TRUE(waitFor([&] { return strip->headers()[0]->tab().tabType == TabType::apiRequest; }));
    // They are in the saved request, and the field keeps them.
    const std::int64_t node = strip->headers()[0]->tab().sourceId;
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().idle() && !tab->tabBloc().writingDraft(); }));
    const RequestData saved = app->services().requests->getPersisted(node);
    EXPECT_EQ(saved.url, url("/echo"));
    std::vector<std::string> params;
    for (const auto& p : saved.params) params.push_back(p.key + "=" + p.value);
    EXPECT_EQ(params, (Rows{"q=1", "r=2"}));
    EXPECT_EQ(fieldText(tab).toStdString(), url("/echo?q=1&r=2"));
}

// A stored request keeps its edits as they are typed, once the typing pauses. Quitting before
// that (the URL finished and the window closed at once) keeps the edit too: the next start shows
// it.
TEST_F(RequestEditor, AnEditTypedJustBeforeQuittingIsThereAtTheNextStart) {
    ASSERT_NE(openNewRequest(), nullptr);
    RequestData request;
    request.url = url("/echo");
    TabContentWidget* tab = openStoredRequest(request, "Quick");
    ASSERT_NE(tab, nullptr);
    const std::int64_t node = tab->tabBloc().tabContentId();
    typeInto(tab->urlField()->lineEdit(), QStringLiteral("?late=1"), false);
    stop();
    start();
    const RequestData saved = app->services().requests->getPersisted(node);
    EXPECT_EQ(saved.url, url("/echo"));
    std::vector<std::string> params;
    for (const auto& p : saved.params) params.push_back(p.key + "=" + p.value);
    EXPECT_EQ(params, (Rows{"late=1"}));
}

}  // namespace
}  // namespace tolvo::testing
