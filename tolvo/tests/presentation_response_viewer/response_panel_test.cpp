/*
 * Tests the response panel and its body view as a user meets them, with bodies fetched over HTTP
 * from a loopback server. The usual path is make, then show with a fetched or altered response,
 * then clicks, keys or bloc events, and finally checks on the widgets. Work that would run in the
 * background can be held in a HeldJobs, which lets a test look at the state before the result
 * arrives and decide when it does. The last tests use the body view without the panel, to follow a
 * long body from its first chunk to the whole document.
 */
#include <Qsci/qscilexerjson.h>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <cmath>

#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/common/response_viewer/html_preview.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/response_viewer/response_placeholders.h"
#include "presentation/widgets/code_editor/find_bar.h"
#include "presentation/widgets/code_editor/text_offsets.h"
#include "presentation/widgets/info_bar_notice.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/network/send_fixture.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// Answers the save question without opening a dialog. It records what was proposed and how often
// it was asked, and returns the preset answer, which holds no path until a test sets one.
class FakeSaveDialog : public ResponseSaveDialog {
public:
    std::optional<QString> answer;
    QString title, proposed;
    QStringList extensions;
    int asked = 0;
    std::optional<QString> askSavePath(QWidget*, const QString& t, const QString& p, const QStringList& e) override {
        ++asked;
        title = t;
        proposed = p;
        extensions = e;
        return answer;
    }
};

// Holds the jobs a view starts until the test lets them go; then they run on the shared pool.
class HeldJobs {
public:
    // The returned function points back to this object, so a view may start work through it just
    // as long as the object lives.
    std::function<void(std::function<void()>)> starter() {
        return [this](std::function<void()> job) { held_.push_back(std::move(job)); };
    }
    int held() const { return static_cast<int>(held_.size()); }
    void release() {
        // The list is emptied before the loop, so a job that arrives while these are being started
        // waits for the next release.
        for (auto& job : std::exchange(held_, {})) {
            // Counted before the job starts, so settled cannot find the two counters equal while a
            // released job is still to run.
            ++started_;
            startOnThreadPool([this, job = std::move(job)] {
                job();
                // Raised on a pool thread, hence the atomic, and after the job has returned. When
                // the count is reached, whatever the jobs posted is already queued and draining
                // the events delivers it.
                ++finished_;
            });
        }
    }
    // Every released job has run, and what it posted back has been delivered.
    bool settled() {
        if (finished_ < started_) return false;
        drainEvents();
        return true;
    }

private:
    std::vector<std::function<void()>> held_;
    int started_ = 0;
    std::atomic<int> finished_ = 0;
};

// A loopback server answering with the kinds of body the panel must show.
struct BodyServer : testkit::LoopbackServer {
    BodyServer() {
        http().Get("/json", [](const httplib::Request&, httplib::Response& res) {
            // The same name in two spellings: both lines must arrive, and the panel joins them
            // into one row.
            res.set_header("X-Trace", "a");
            res.set_header("x-trace", "b");
            res.set_header("Set-Cookie", "sid=1; Path=/; HttpOnly");
            res.set_header("Set-Cookie", "theme=dark; Max-Age=60");
            res.set_content(R"({"user":{"id":7,"name":"Ada"},"tags":["a","b"]})", "application/json");
        });
        http().Get("/html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<div><h1>Hello</h1><p>World <a href=\"http://example.invalid/\">go</a></p></div>",
                            "text/html");
        });
        http().Get("/xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<?xml version=\"1.0\"?><note><to>Ada</to><from/></note>", "application/xml");
        });
        http().Get("/image", [](const httplib::Request&, httplib::Response& res) {
            // The length is given because the bytes contain zeros, at which a plain C string would
            // end.
            res.set_content(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png");
        });
        http().Get("/binary", [](const httplib::Request&, httplib::Response& res) {
            std::string bytes;
            // Covers the 256 byte values, among them zero and sequences that are not valid UTF-8.
            for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
            res.set_content(bytes, "application/octet-stream");
        });
        // Longer than what find counts on the UI loop: 2,000 items that each hold "needle" once.
        http().Get("/needles", [](const httplib::Request&, httplib::Response& res) {
            std::string body = "[";
            for (int i = 0; i < 2000; ++i)
                body += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
                        R"(,"note":"a needle in item )" + std::to_string(i) + R"(","tags":["alpha","beta","gamma"]})";
            res.set_content(body + "]", "application/json");
        });
        http().Get("/teapot", [](const httplib::Request&, httplib::Response& res) {
            res.status = 418;
            // An error status with an empty body serves two purposes: the error colour, and a
            // response with nothing to save.
            res.set_content("", "text/plain");
        });
        start();
    }
};

class ResponsePanelTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        host->resize(900, 600);
    }

    // Sends a real request and blocks until the answer is there. The result is const, so a test
    // that wants to alter a response copies it first.
    ResponsePtr fetch(const char* path) {
        return std::make_shared<const ResponseWithMetrics>(sender.send(testkit::getRequest(server.baseUrl() + path)));
    }

    // No history is passed, so what the panel shows comes from the inputs alone. The fake dialog
    // answers when a download asks for a path.
    OptimizedResponseViewer* make(ResponsePanelCallbacks callbacks = {}) {
        panel = place(
            new OptimizedResponseViewer(
                {.theme = manager.get(), .timers = &clock, .saveDialog = &dialog, .temporaryDirectory = temp.path()},
                std::move(callbacks)),
            QRect(0, 0, 900, 560));
        return panel;
    }
    // Shows `response` as a history-item tab shows its stored response.
    void show(ResponsePtr response, std::vector<ConsoleEntry> console = {}, std::vector<TestResult> tests = {}) {
        ResponsePanelInputs inputs;
        inputs.response = std::move(response);
        inputs.consoleEntries = std::move(console);
        inputs.testResults = std::move(tests);
        panel->setInputs(inputs);
        settle();
    }
    // Goes further than an idle bloc: the body must be ready and the view must have loaded the
    // whole text. Tests that set empty inputs have no body to wait for and drain the events
    // instead.
    void settle() {
        ASSERT_TRUE(runEventLoopUntil([&] { return panel->bloc().idle() && panel->state().body.ready; }, 20000));
        runEventLoopUntil([&] { return !panel->bodyView()->isProcessing() && panel->bodyView()->isLoaded(); }, 20000);
        drainEvents();
    }

    BodyServer server;
    testkit::SendFixture sender;
    FakeClock clock;
    FakeSaveDialog dialog;
    QTemporaryDir temp;
    OptimizedResponseViewer* panel = nullptr;
};

TEST_F(ResponsePanelTest, AJsonResponseShowsFormattedWithCountsAndMetrics) {
    make();
    show(fetch("/json"));
    EXPECT_EQ(panel->tab(0)->text(), q("Body"));
    QStringList names;
    int traces = 0;
    // The expected number is worked out from the response, since the server library adds headers
    // of its own. Names are compared without case, as the panel does.
    for (const auto& [name, value] : panel->state().current()->response.headers.entries()) {
        if (!names.contains(QString::fromStdString(name), Qt::CaseInsensitive)) names << QString::fromStdString(name);
        if (headerNameEquals(name, "x-trace")) ++traces;
    }
    EXPECT_EQ(traces, 2);
    EXPECT_EQ(panel->tab(1)->text(), q("Headers (") + QString::number(names.size()) + u')');  // X-Trace counts once
    EXPECT_EQ(panel->tab(2)->text(), q("Cookies (2)"));
    EXPECT_FALSE(panel->tab(3)->isVisible());
    EXPECT_EQ(panel->statusBadge()->text(), q("200 OK"));
    EXPECT_EQ(panel->statusColor(), argb(0xFF0F7B0F));
    EXPECT_TRUE(panel->duration()->text().endsWith(u's'));
    // A body under 1 KB counts in bytes.
    EXPECT_EQ(panel->size()->text(), QString::number(std::llround(panel->state().current()->sizeKb * 1024)) + u'B');
    EXPECT_EQ(panel->typeButton()->text(), q("JSON  ▾"));
    EXPECT_EQ(panel->bodyView()->lexerName(), q("json"));
    EXPECT_EQ(panel->bodyView()->control()->text(), q("{\n  \"user\": {\n    \"id\": 7,\n    \"name\": \"Ada\"\n  },\n "
                                                      " \"tags\": [\n    \"a\",\n    \"b\"\n  ]\n}"));

    // Headers: one row per name, values joined; a row's copy copies exactly that text.
    QTest::mouseClick(panel->tab(1), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(panel->visibleContent(), panel->headersView());
    QWidget* traceRow = nullptr;
    // Looked up without regard to case, because the joined row may carry either spelling.
    for (QWidget* row : panel->headersView()->findChildren<QWidget*>(q("headerRow")))
        if (row->accessibleName().compare(q("x-trace"), Qt::CaseInsensitive) == 0) traceRow = row;
    ASSERT_TRUE(traceRow);
    QTest::mouseClick(traceRow->findChild<QAbstractButton*>(q("headerCopy")), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), q("a, b"));
    ASSERT_FALSE(shownInfoBars(panel).empty());
    EXPECT_TRUE(shownInfoBars(panel).back()->title().endsWith(q(" copied to clipboard")));

    // Cookies: the raw values, attributes included.
    QTest::mouseClick(panel->tab(2), Qt::LeftButton);
    drainEvents();
    const auto cookies = panel->cookiesView()->findChildren<QWidget*>(q("cookieRow"));
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0]->accessibleName(), q("sid=1; Path=/; HttpOnly"));
    // Returning to the body shows the formatted text at once.
    QTest::keyClick(panel, Qt::Key_1, Qt::AltModifier);
    drainEvents();
    EXPECT_EQ(panel->state().selectedTab, 0);
    EXPECT_TRUE(panel->bodyView()->isLoaded());
}

TEST_F(ResponsePanelTest, AnHtmlResponseHasAPreviewThatLoadsNothingFromOutside) {
    make();
    show(fetch("/html"));
    EXPECT_EQ(panel->state().rawType(), q("HTML"));
    ASSERT_TRUE(panel->previewSwitch()->isVisible());
    EXPECT_EQ(panel->previewSwitch()->accessibleName(), q("Preview"));
    QTest::mouseClick(panel->previewSwitch(), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(panel->preview());
    // The switch is named after what a click leads to, so once the preview is open it reads Code.
    EXPECT_EQ(panel->previewSwitch()->accessibleName(), q("Code"));
    ASSERT_TRUE(runEventLoopUntil([&] { return panel->preview()->isInitialized(); }, 20000));
    QWebEngineView* view = panel->preview()->view();
    bool finished = false;
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool) { finished = true; });
    // The page may have finished loading before the signal was connected. A title that is already
    // there counts as loaded too, or the wait could run out for nothing.
    ASSERT_TRUE(runEventLoopUntil([&] { return finished || view->title().size() > 0; }, 30000));
    EXPECT_FALSE(panel->preview()->servedThroughScheme());
    // The page was not opened at the server's address: the preview shows the body already
    // received.
    EXPECT_NE(view->url().host(), QUrl(QString::fromStdString(server.baseUrl())).host());
    // Choosing another type turns the preview off; XML previews too.
    panel->bloc().add(SelectResponseBodyType{q("JSON")});
    drainEvents();
    EXPECT_FALSE(panel->previewSwitch()->isVisible());
    EXPECT_FALSE(panel->preview());
    panel->bloc().add(SelectResponseBodyType{q("XML")});
    drainEvents();
    EXPECT_TRUE(panel->previewSwitch()->isVisible());
}

TEST_F(ResponsePanelTest, XmlImageAndBinaryBodiesShowAsText) {
    make();
    show(fetch("/xml"));
    EXPECT_EQ(panel->state().compactType(), q("XML"));
    EXPECT_EQ(panel->bodyView()->lexerName(), q("xml"));
    EXPECT_EQ(panel->bodyView()->control()->text(),
              q("<?xml version=\"1.0\"?>\n<note>\n  <to>Ada</to>\n  <from/>\n</note>"));
    for (const char* path : {"/image", "/binary"}) {
        show(fetch(path));
        // The type comes from what the body holds and not from the image/png or octet-stream
        // header.
        EXPECT_EQ(panel->state().compactType(), q("Text")) << path;
        EXPECT_EQ(panel->bodyView()->lexerName(), q("text")) << path;
        // Bytes that are not valid text still give something to show rather than an empty view.
        EXPECT_GT(panel->bodyView()->control()->length(), 0) << path;
    }
    // 418 takes the error colour; 200 and 399 share another one in these tests.
    show(fetch("/teapot"));
    EXPECT_EQ(panel->statusColor(), argb(0xFFC42B1C));
}

TEST_F(ResponsePanelTest, TheStatusBadgeCutsLongMessagesAndTheWidthDecidesTheMetrics) {
    make();
    auto response = std::make_shared<ResponseWithMetrics>(*fetch("/json"));
    response->statusCode = 399;
    // Exactly 20 characters, the longest message that stays whole even in a narrow panel; the
    // other one has 21.
    response->statusMessage = "Exactly twenty chars";
    show(response);
    EXPECT_EQ(panel->statusBadge()->text(), q("399 Exactly twenty chars"));
    EXPECT_EQ(panel->statusColor(), argb(0xFF0F7B0F));
    auto longer = std::make_shared<ResponseWithMetrics>(*response);
    longer->statusCode = 199;
    longer->statusMessage = "Twenty one characters";
    show(longer);
    // Cut only where the header row has no room for it whole.
    panel->resize(1400, 400);
    drainEvents();
    EXPECT_EQ(panel->statusBadge()->text(), q("199 Twenty one characters"));
    panel->resize(330, 400);
    drainEvents();
    // The first 20 characters and three dots: just the final s is lost, and the tooltip keeps the
    // full text.
    EXPECT_EQ(panel->statusBadge()->text(), q("199 Twenty one character..."));
    EXPECT_EQ(panel->statusBadge()->toolTip(), q("199 Twenty one characters"));
    EXPECT_NE(panel->statusColor(), argb(0xFF0F7B0F));
    // The widths lie directly on both sides of the limits: the duration appears from 400 and the
    // size from 500.
    for (const auto& [width, duration, size] : {std::tuple{399, false, false}, std::tuple{400, true, false},
                                                std::tuple{499, true, false}, std::tuple{500, true, true}}) {
        panel->resize(width, 400);
        drainEvents();
        EXPECT_EQ(panel->duration()->isVisibleTo(panel), duration) << width;
        EXPECT_EQ(panel->size()->isVisibleTo(panel), size) << width;
    }
}

// The function takes kilobytes, so the byte counts are divided by 1,024. 65,792 bytes are 64.25 KB
// and round up to 64.3. One byte below a megabyte would round to 1024.0KB, so it already reads
// 1.0MB.
TEST(ResponsePanelSize, TheChipReadsBytesThenKilobytesThenMegabytes) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {{0, "0B"},         {36, "36B"},        {1023, "1023B"},    {1024, "1.0KB"},
                 {65792, "64.3KB"}, {1048575, "1.0MB"}, {1048576, "1.0MB"}, {104857600, "100.0MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(OptimizedResponseViewer::responseSizeText(c.bytes / 1024.0), QString::fromLatin1(c.text)) << c.bytes;
}

TEST_F(ResponsePanelTest, ScriptsShowTestsAndConsoleSideBySideWithALimitedDivider) {
    make();
    show(fetch("/json"), {ConsoleEntry(ConsoleLevel::warn, "careful")},
         {TestResult{"status is 200", true, std::nullopt, {}}, TestResult{"has id", false, "expected 1", {}}});
    ASSERT_TRUE(panel->tab(3)->isVisible());
    // One console line and two test results make three.
    EXPECT_EQ(panel->tab(3)->text(), q("Scripts (3)"));
    QTest::keyClick(panel, Qt::Key_4, Qt::AltModifier);
    drainEvents();
    EXPECT_EQ(panel->visibleContent(), panel->scriptsView());
    auto* divider = panel->scriptsView()->findChild<QWidget*>(q("scriptsDivider"));
    ASSERT_TRUE(divider);
    // Ratios outside 0.3 to 0.7 are pulled back to the nearer limit, so neither side of the
    // divider can be squeezed away.
    panel->bloc().add(SetResponseSplitRatio{0.05});
    drainEvents();
    EXPECT_DOUBLE_EQ(panel->state().splitRatio, 0.3);
    panel->bloc().add(SetResponseSplitRatio{0.95});
    drainEvents();
    EXPECT_DOUBLE_EQ(panel->state().splitRatio, 0.7);

    // A new response without script results keeps the Scripts index; Alt+4 is then not taken.
    show(fetch("/xml"));
    EXPECT_EQ(panel->state().selectedTab, 3);
    EXPECT_FALSE(panel->tab(3)->isVisible());
    // Built by hand because QTest::keyClick does not tell whether the key was taken. A key event
    // starts out accepted, so false at the end means it was turned down.
    QKeyEvent alt4(QEvent::KeyPress, Qt::Key_4, Qt::AltModifier);
    QApplication::sendEvent(panel, &alt4);
    EXPECT_FALSE(alt4.isAccepted());
}

TEST_F(ResponsePanelTest, DownloadProposesANameByTypeAndReportsTheOutcome) {
    make();
    show(fetch("/json"));
    dialog.answer = temp.filePath(q("saved.json"));
    panel->downloadResponse();
    EXPECT_EQ(dialog.title, q("Save Response"));
    EXPECT_EQ(dialog.proposed, q("response.json"));
    EXPECT_EQ(dialog.extensions, (QStringList{q("json"), q("txt")}));
    QFile saved(*dialog.answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file gets the text as received, not the indented version on screen.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), panel->state().body.raw);
    EXPECT_EQ(shownInfoBars(panel).back()->title(), q("Response saved to ") + *dialog.answer);

    // A directory that does not exist makes the write fail after the dialog was answered, and the
    // reason follows in the info bar.
    dialog.answer = q("/nonexistent/dir/out.json");
    panel->downloadResponse();
    EXPECT_TRUE(shownInfoBars(panel).back()->title().startsWith(q("Failed to save file: ")));

    show(fetch("/teapot"));  // an empty body opens no dialog
    // The dialog was asked earlier in this test, so the count is compared with its value before
    // the call and not with zero.
    const int asked = dialog.asked;
    panel->downloadResponse();
    EXPECT_EQ(dialog.asked, asked);
    EXPECT_EQ(OptimizedResponseViewer::extensionForType(q("Javascript")), q("js"));
    EXPECT_EQ(OptimizedResponseViewer::extensionForType(q("Text")), q("txt"));
}

TEST_F(ResponsePanelTest, WithoutAResponseThePanelInvitesToSendAndMinimizes) {
    std::vector<bool> toggles;
    make({.onToggleMinimize = [&](bool m) { toggles.push_back(m); }});
    panel->setInputs({});
    drainEvents();
    EXPECT_EQ(panel->visibleContent()->objectName(), q("enhancedResponseEmptyState"));
    EXPECT_TRUE(panel->title()->isVisible());
    QTest::mouseClick(panel->minimizeButton(), Qt::LeftButton);
    // The callback gets the state asked for: true, to minimize.
    EXPECT_EQ(toggles, std::vector<bool>{true});
    show(fetch("/json"));
    // The same inputs again with both flags set. The button now offers to restore the panel, and
    // the status stays visible.
    panel->setInputs(panel->state().inputs, true, true);
    drainEvents();
    EXPECT_EQ(panel->minimizeButton()->toolTip(), q("Restore panel"));
    EXPECT_TRUE(panel->statusBadge()->isVisibleTo(panel));
}

TEST_F(ResponsePanelTest, TheBodyFindBarCountsMatches) {
    make();
    show(fetch("/json"));
    CodeForgeResponseViewer* body = panel->bodyView();
    QTest::keyClick(body->control(), Qt::Key_F, Qt::ControlModifier);
    drainEvents();
    ASSERT_TRUE(body->findBar()->isVisible());
    EXPECT_EQ(body->findBar()->replaceField(), nullptr);  // read-only: no replace row
    QTest::keyClicks(body->findBar()->findField(), q("\""));
    // Seven quoted strings, user, id, name, Ada, tags, a and b, have two quotes each, which makes
    // 14. The body is short enough to be counted while typing, so no wait is needed.
    EXPECT_EQ(body->findBar()->counter()->text(), q("1/14"));
    QTest::keyClick(body->findBar()->findField(), Qt::Key_Escape);
    EXPECT_FALSE(body->findBar()->isVisible());
}

// A long body is counted off the UI loop: typing selects the match at the caret at once, the
// counter reads "…" until the count arrives, moves asked for meanwhile are taken then, a count
// that newer typing overtook is never shown, and a query found nowhere says so at once.
TEST_F(ResponsePanelTest, FindInALongBodySelectsAMatchAtOnceAndCountsOffTheLoop) {
    make();
    show(fetch("/needles"));
    CodeForgeResponseViewer* body = panel->bodyView();
    const QString text = body->control()->text();
    // Makes sure the body is over the limit; a shorter one would be counted at once and no job
    // would be held.
    ASSERT_GT(text.size(), FindState::kCountedOnTheLoop);
    std::vector<long> needles;  // byte offsets: the body is ASCII
    for (auto at = text.indexOf(q("needle")); at >= 0; at = text.indexOf(q("needle"), at + 1)) needles.push_back(at);
    ASSERT_EQ(needles.size(), 2000u);
    HeldJobs jobs;
    // Has to be in place before the first key, since typing starts the counts.
    body->findState().setWorkStarter(jobs.starter());
    const auto selectionStart = [&] {
        return body->control()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    };

    QTest::keyClick(body->control(), Qt::Key_F, Qt::ControlModifier);
    drainEvents();
    FindBar* bar = body->findBar();
    QTest::keyClicks(bar->findField(), q("needle"));
    EXPECT_EQ(bar->counter()->text(), q("\u2026"));
    EXPECT_EQ(body->control()->selectedText(), q("needle"));
    EXPECT_EQ(selectionStart(), needles[0]);
    // Both moves are asked for while the total is still unknown. They are remembered, and once the
    // count arrives they lead from the first match to the third.
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    EXPECT_EQ(bar->counter()->text(), q("\u2026"));
    ASSERT_EQ(jobs.held(), 6);  // one count a key; the five before "needle" are overtaken
    jobs.release();
    ASSERT_TRUE(runEventLoopUntil([&] { return jobs.settled() && !body->findState().isCounting(); }, 20000));
    EXPECT_EQ(bar->counter()->text(), q("3/2000"));
    EXPECT_EQ(selectionStart(), needles[2]);

    // The query is now needlex, which occurs nowhere. That is known without a count, so no job is
    // started.
    QTest::keyClick(bar->findField(), Qt::Key_X);
    EXPECT_EQ(bar->counter()->text(), q("No results"));
    EXPECT_EQ(jobs.held(), 0);
    // Back to needle: the counting starts again, and the selection is at the third match as
    // before, not at the first.
    QTest::keyClick(bar->findField(), Qt::Key_Backspace);
    EXPECT_EQ(bar->counter()->text(), q("\u2026"));
    jobs.release();
    ASSERT_TRUE(runEventLoopUntil([&] { return jobs.settled() && !body->findState().isCounting(); }, 20000));
    EXPECT_EQ(bar->counter()->text(), q("3/2000"));
    EXPECT_EQ(selectionStart(), needles[2]);
}

TEST_F(ResponsePanelTest, TheBodyToolbarCopiesTheRawTextWrapsWithoutReformattingAndKeepsTypesApart) {
    make();
    show(fetch("/json"));
    // A body received as text is copied as it came.
    const QString raw = q(R"({"user":{"id":7,"name":"Ada"},"tags":["a","b"]})");
    EXPECT_EQ(panel->state().body.raw, raw);
    QTest::mouseClick(panel->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), raw);
    EXPECT_EQ(shownInfoBars(panel).back()->title(), q("Response Body copied to clipboard"));

    // Wrapping changes the view, not its text.
    const int generation = panel->bodyView()->bloc().state().generation;
    EXPECT_EQ(panel->wrapButton()->toolTip(), q("Enable Word Wrap"));
    QTest::mouseClick(panel->wrapButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(panel->wrapButton()->toolTip(), q("Disable Word Wrap"));
    EXPECT_TRUE(panel->bodyView()->inputs().wordWrap);
    EXPECT_EQ(panel->bodyView()->bloc().state().generation, generation);

    // "Text" shows the body unformatted; copy gives the same text.
    EXPECT_TRUE(panel->bodyView()->control()->text().contains(u'\n'));
    panel->bloc().add(SelectResponseBodyType{q("Text")});
    settle();
    EXPECT_EQ(panel->bodyView()->lexerName(), q("text"));
    EXPECT_EQ(panel->bodyView()->control()->text(), raw);
    QTest::mouseClick(panel->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), raw);
}

TEST_F(ResponsePanelTest, ViewsWithNothingToListSayWhy) {
    make();
    // The notice a view shows: its title and message.
    const auto notice = [](QWidget* view) {
        for (auto* n : view->findChildren<CenteredNotice*>())
            if (n->isVisibleTo(view)) return n->title() + u'|' + n->message();
        return QString();
    };
    // Before any response the panel invites to send; the lists behind it have no response to list.
    panel->setInputs({});
    drainEvents();
    EXPECT_EQ(panel->visibleContent()->objectName(), q("enhancedResponseEmptyState"));
    EXPECT_EQ(notice(panel->headersView()).toStdString(), "No Response|Execute a request to see headers");
    EXPECT_EQ(notice(panel->cookiesView()).toStdString(), "No Response|Execute a request to see cookies");

    auto bare = std::make_shared<ResponseWithMetrics>(*fetch("/xml"));
    // Without headers there are no Set-Cookie lines either, so one response brings out both
    // notices, and with no script results the third as well.
    bare->response.headers = HttpHeaders{};
    show(bare);
    EXPECT_EQ(notice(panel->headersView()).toStdString(), "No Headers|This response contains no headers");
    EXPECT_EQ(notice(panel->cookiesView()).toStdString(), "No Cookies|This response set no cookies");
    EXPECT_EQ(notice(panel->scriptsView()).toStdString(),
              "No script results|Run a request with scripts to see results here");
}

TEST_F(ResponsePanelTest, OnlyABodyOverHalfAMillionCharactersIsShownInLargeMode) {
    make();
    for (const auto& [length, large] : {std::pair{500000, false}, std::pair{500001, true}}) {
        // The teapot response has no body of its own, which makes it a plain base for one of the
        // wanted length.
        auto response = std::make_shared<ResponseWithMetrics>(*fetch("/teapot"));
        response->response.body = std::string(static_cast<std::size_t>(length), 'x');
        show(response);
        EXPECT_EQ(panel->bodyView()->inputs().isLargeContent, large) << length;
        EXPECT_EQ(panel->bodyView()->inputs().highlightingDisabled, large) << length;
        EXPECT_EQ(panel->bodyView()->banner()->isVisibleTo(panel->bodyView()), large) << length;
        // The large one came through the files, cut into lines of 5,000.
        EXPECT_EQ(panel->bodyView()->control()->lines(), large ? 101 : 1) << length;
        // The extra 100 characters are the feeds between 101 lines. The body is ASCII, so the
        // control's length in bytes equals the number of characters.
        EXPECT_EQ(panel->bodyView()->control()->length(), length + (large ? 100 : 0)) << length;
    }
}

// A body cut at the size cap says so over the body, and what is shown is exactly the body's
// beginning; a whole body says nothing.
TEST_F(ResponsePanelTest, ABodyCutAtTheSizeCapSaysSoAndShowsItsExactBeginning) {
    // Numbered lines make each part of the body different, so a beginning cut at the wrong place
    // would show in the comparison.
    std::string sent;
    for (int i = 0; sent.size() < 5000; ++i) sent += "line " + std::to_string(i) + "\n";
    server.http().Get("/long",
                      [&](const httplib::Request&, httplib::Response& res) { res.set_content(sent, "text/plain"); });
    // A data source with a cap of 1,000 bytes takes the place of the shared sender, whose bodies
    // in the other tests arrive whole.
    DioRequestDataSource capped{DioRequestDataSource::Collaborators{.responseBodyCapBytes = 1000}};
    make();
    const auto cut = capped.executeBlocking(testkit::getRequest(server.baseUrl() + "/long"), nullptr, {}, {});
    ASSERT_TRUE(cut.has_value()) << cut.error().message;
    show(std::make_shared<const ResponseWithMetrics>(*cut));
    EXPECT_TRUE(panel->cutNotice()->isVisibleTo(panel));
    EXPECT_EQ(panel->cutNotice()->text(), OptimizedResponseViewer::cutBodyNotice());
    // Plain text is not reformatted, so the control can be compared directly with the first 1,000
    // bytes sent.
    EXPECT_EQ(panel->bodyView()->control()->text().toStdString(), sent.substr(0, 1000));

    // The panel is used again on purpose: the notice must go away with the body it belonged to.
    show(fetch("/xml"));
    EXPECT_FALSE(panel->cutNotice()->isVisibleTo(panel));
}

// A body of several chunks reaches the control whole and in order: a character of two code units
// across a chunk's end, a NUL inside a chunk, and each chunk's lines where they belong.
TEST_F(ResponsePanelTest, ABodyOfManyChunksReachesTheControlWholeAndInOrder) {
    auto* view = place(new CodeForgeResponseViewer(manager.get(), temp.path()), QRect(0, 0, 900, 560));
    QString content;
    // Stops 40 short of the chunk. A line here is well under 40 characters, so the last one cannot
    // overshoot and the padding below has a positive length.
    for (int line = 0; content.size() < CodeForgeResponseViewer::kChunk - 40; ++line)
        content += QStringLiteral("line %1 of the first chunk\n").arg(line);
    // Fills up to one code unit before the chunk's end. The emoji takes two, so cutting exactly at
    // the chunk would split it and damage the character.
    content += QString(CodeForgeResponseViewer::kChunk - 1 - content.size(), u'a');
    content += QString::fromUtf8("\xF0\x9F\x98\x80");  // its first code unit ends the first chunk
    content += QStringLiteral("after the emoji");
    content += QChar(u'\0');
    // Runs past three chunks, so a fourth, shorter one has to be put in its place too.
    for (int line = 0; content.size() < 3 * CodeForgeResponseViewer::kChunk + 1000; ++line)
        content += QStringLiteral("tail line %1\n").arg(line);
    view->setInputs({.content = content,
                     .contentType = QStringLiteral("Text"),
                     .isLargeContent = true,
                     .highlightingDisabled = true});
    ASSERT_TRUE(runEventLoopUntil([&] { return !view->isProcessing() && view->isLoaded(); }, 20000));
    const QByteArray expected = content.toUtf8();
    ASSERT_EQ(view->control()->length(), expected.size());
    // One byte more than the text, for the zero that Scintilla writes at the end; it is chopped
    // off before the comparison. Reading into a buffer of known size keeps the zero inside the
    // body from ending the text early.
    QByteArray shown(expected.size() + 1, '\0');
    view->control()->SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(shown.size()),
                                   shown.data());
    shown.chop(1);
    EXPECT_TRUE(shown == expected);
    // Checks the line table as well as the bytes: one line more than there are feeds.
    EXPECT_EQ(view->control()->lines(), content.count(u'\n') + 1);
}

// While the whole body is built on a worker the first chunk is shown and may be read; the whole one
// then takes its place with what belongs to the document set again, and the reader stays where
// they were.
TEST_F(ResponsePanelTest, TheWholeBodyTakesTheFirstChunksPlaceWithItsSettingsAndTheReadersPlace) {
    HeldJobs jobs;
    auto* view = place(new CodeForgeResponseViewer(manager.get(), temp.path()), QRect(0, 0, 900, 560));
    // Set before the inputs, so the build of the whole document is held and the first chunk can be
    // examined by itself.
    view->setWorkStarter(jobs.starter());
    CodeEditorControl* control = view->control();
    QString json = q("[");
    for (int i = 0; json.size() < 200000; ++i) json += q(R"({"id":%1,"name":"item %1"},)").arg(i);
    // The item before ends with a comma, so this one closes the array and keeps it valid JSON. Its
    // characters of more than one byte stand before the word searched for at the end.
    json += q(R"({"note":"Grüße 😀 needle"}])");
    view->setInputs({.content = json, .contentType = q("JSON")});
    ASSERT_TRUE(runEventLoopUntil([&] { return jobs.held() == 1; }, 20000));
    const QString formatted = view->formattedContent();
    // A text that fits in one chunk would need no build on a worker, and the rest of this test
    // would prove nothing.
    ASSERT_GT(formatted.size(), CodeForgeResponseViewer::kChunk);
    ASSERT_FALSE(view->isLoaded());
    const long lexer = control->SendScintilla(QsciScintillaBase::SCI_GETLEXER);
    EXPECT_EQ(lexer, QsciScintillaBase::SCLEX_JSON);
    // The reader scrolls the first chunk and selects in it meanwhile.
    control->SendScintilla(QsciScintillaBase::SCI_SETSEL, 120UL, 100L);
    // Comes after the selection, because setting that scrolls the caret into view and would undo
    // the scrolling.
    control->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 50UL);
    ASSERT_EQ(control->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 50);

    jobs.release();
    ASSERT_TRUE(runEventLoopUntil([&] { return view->isLoaded(); }, 20000));
    EXPECT_EQ(control->length(), formatted.toUtf8().size());
    EXPECT_EQ(control->SendScintilla(QsciScintillaBase::SCI_GETANCHOR), 120);
    EXPECT_EQ(control->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 100);
    EXPECT_EQ(control->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 50);
    // In Scintilla the read-only flag, the code page and undo collection belong to the document,
    // so a new one does not bring the old settings along.
    EXPECT_TRUE(control->isReadOnly());
    EXPECT_EQ(control->SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE), QsciScintillaBase::SC_CP_UTF8);
    EXPECT_EQ(control->SendScintilla(QsciScintillaBase::SCI_GETUNDOCOLLECTION), 0);
    // The lexer works on the new document: a property past the first chunk is styled as one.
    EXPECT_EQ(control->SendScintilla(QsciScintillaBase::SCI_GETLEXER), lexer);
    // The search gives a position in UTF-16 units, while Scintilla counts bytes; the two part ways
    // as soon as a character takes more than one byte.
    const long note = text_offsets::utf8OffsetOf(formatted, static_cast<int>(formatted.lastIndexOf(q("\"note\""))));
    ASSERT_GT(note, CodeForgeResponseViewer::kChunk);
    // Styling is otherwise done as text is needed for display, and this property lies far below
    // the visible lines. From 0 to -1 means the whole document.
    control->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    // One byte further on, to read the style inside the name rather than at its opening quote.
    EXPECT_EQ(control->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(note) + 1),
              QsciLexerJSON::Property);
    // Offsets in UTF-16 still meet the right bytes behind characters of two, three and four bytes.
    view->findState().open(false);
    view->findState().setQuery(q("needle"));
    EXPECT_EQ(control->selectedText(), q("needle"));
}

// A body replaced, or a view closed, while the whole body is still being built never reaches the
// control (nor a view that is gone).
TEST_F(ResponsePanelTest, ABodyReplacedOrClosedWhileItIsBuiltIsNeverShown) {
    HeldJobs jobs;
    auto* kept = place(new CodeForgeResponseViewer(manager.get(), temp.path()), QRect(0, 0, 900, 280));
    auto* closed = place(new CodeForgeResponseViewer(manager.get(), temp.path()), QRect(0, 280, 900, 280));
    const CodeForgeResponseViewer::Inputs large{.content = QString(3 * CodeForgeResponseViewer::kChunk, u'x'),
                                                .contentType = q("Text"),
                                                .isLargeContent = true,
                                                .highlightingDisabled = true};
    // Both views put their builds into the same holder, so two held jobs mean that each view is
    // waiting for its whole body.
    for (auto* view : {kept, closed}) {
        view->setWorkStarter(jobs.starter());
        view->setInputs(large);
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return jobs.held() == 2; }, 20000));
    // The first chunk is already in the control, so the view closed below is one that has begun to
    // show its body.
    EXPECT_GT(closed->control()->length(), 0);
    ASSERT_FALSE(kept->isLoaded());

    // The short body loads while the old build is still held, so the old result will arrive after
    // the new text is in place.
    kept->setInputs({.content = q("a short body"), .contentType = q("Text")});
    ASSERT_TRUE(runEventLoopUntil([&] { return kept->isLoaded(); }, 20000));
    // Deleted before the release, so its job finishes with no view to report to. Qt takes a
    // deleted widget off its parent's list, so it is not destroyed a second time.
    delete closed;
    jobs.release();
    // Waits for the jobs and for what they posted. Checking earlier could pass simply because the
    // outdated result had not arrived yet.
    ASSERT_TRUE(runEventLoopUntil([&] { return jobs.settled(); }, 20000));
    EXPECT_EQ(kept->control()->text(), q("a short body"));
    EXPECT_TRUE(kept->isLoaded());
}

}  // namespace
}  // namespace tolvo
