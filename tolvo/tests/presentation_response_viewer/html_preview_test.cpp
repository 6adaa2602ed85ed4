/*
 * Checks the HTML preview at two levels: the string function htmlPreviewDocument by comparing
 * text, and HtmlPreviewWidget by running it with a web view. The widget tests share a fixture
 * whose loopback server answers GET requests on any path and records them, so an empty request
 * list shows that nothing went out. Start-up and loading advance on the event loop, so each widget
 * test waits for a state before it asserts. Page titles tell the documents apart.
 */
#include <QLabel>
#include <QWebEngineView>

#include "presentation/common/response_viewer/html_preview.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo {
namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

TEST(HtmlPreviewDocumentTest, AFragmentGetsTheStyledPageOfItsTheme) {
    for (const bool dark : {false, true}) {
        const QString doc = htmlPreviewDocument(q("<p>Hi</p>"), dark);
        EXPECT_TRUE(doc.startsWith(q("<!DOCTYPE html>"))) << dark;
        EXPECT_TRUE(doc.contains(q("<meta charset=\"UTF-8\">")));
        EXPECT_TRUE(doc.contains(q("<body>\n<p>Hi</p>\n</body>")));
        EXPECT_TRUE(doc.contains(dark ? q("color:#D4D4D4;background-color:#1E1E1E")
                                      : q("color:#1E1E1E;background-color:#FFFFFF")));
        EXPECT_TRUE(doc.contains(dark ? q("a{color:#58A6FF;}") : q("a{color:#0969DA;}")));
        // This id belongs to the block inserted into whole documents, so finding it here would
        // mean the fragment had taken that path.
        EXPECT_FALSE(doc.contains(q("preview-theme-styles")));
    }
    // An XML body holds neither marker of a whole document: it is wrapped too.
    EXPECT_TRUE(htmlPreviewDocument(q("<?xml version=\"1.0\"?><note/>"), false).startsWith(q("<!DOCTYPE html>")));
}

TEST(HtmlPreviewDocumentTest, AWholeDocumentKeepsItsStructureAndGainsTheStyleBlock) {
    // The doctype is lower case while HTML and HEAD are upper case, so both the detection and the
    // search for the insertion point have to ignore case.
    const QString withHead = q("<!doctype html><HTML><HEAD><title>t</title></HEAD><body>x</body></HTML>");
    const QString styled = htmlPreviewDocument(withHead, true);
    const QString block =
        q("<style id=\"preview-theme-styles\">body{color:#D4D4D4 !important;"
          "background-color:#1E1E1E !important;}</style>");
    // Comparing the full string pins the block directly before the closing head tag and shows that
    // the tags keep their original case.
    EXPECT_EQ(styled, q("<!doctype html><HTML><HEAD><title>t</title>") + block + q("</HEAD><body>x</body></HTML>"));
    // Without a head the block goes in front of everything.
    const QString headless = q("<html><body>x</body></html>");
    EXPECT_TRUE(htmlPreviewDocument(headless, false).startsWith(q("<style id=\"preview-theme-styles\">")));
    EXPECT_TRUE(htmlPreviewDocument(headless, false).endsWith(headless));
}

// The real web view over a loopback server that notes every request it receives.
class HtmlPreviewTest : public WidgetFixture {
protected:
    // The catch-all route is registered before the server starts. Its title, "remote", matches
    // none that the tests expect, so a page from the network cannot pass for a local one.
    void SetUp() override {
        WidgetFixture::SetUp();
        server.http().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<title>remote</title>", "text/html");
        });
        server.start();
    }
    HtmlPreviewWidget* make(const QString& html, HtmlPreviewWidget::ViewFactory factory = {}) {
        return place(new HtmlPreviewWidget(html, false, nullptr, std::move(factory)), QRect(0, 0, 600, 400));
    }
    // Waits until the view has finished loading what it was given last.
    bool loaded(HtmlPreviewWidget* preview, const QString& title) {
        // The title is the signal, so successive documents in one test need different titles;
        // otherwise the previous page would satisfy the wait at once. The view pointer is tested
        // first because it is null until the view exists.
        return runEventLoopUntil(
            [&] { return preview->isInitialized() && preview->view() && preview->view()->title() == title; }, 30000);
    }
    QString remote(const char* path) const { return QString::fromStdString(server.baseUrl()) + q(path); }

    testkit::LoopbackServer server;
};

TEST_F(HtmlPreviewTest, RunsNoScriptAndFetchesNothingFromTheNetwork) {
    // The stylesheet and the image would be requested during loading without any user action,
    // while the link needs a navigation.
    auto* preview =
        make(q("<html><head><title>local</title><link rel=\"stylesheet\" href=\"") + remote("/style.css") +
             q("\"></head><body><script>document.title = 'script ran';</script><img src=\"") + remote("/pixel.png") +
             q("\"><a id=\"go\" href=\"") + remote("/away") + q("\">away</a></body></html>"));
    ASSERT_TRUE(runEventLoopUntil([&] { return preview->view() != nullptr; }, 30000));
    int finished = 0;
    QObject::connect(preview->view(), &QWebEngineView::loadFinished, [&](bool) { ++finished; });
    // Waiting for the title "local" could succeed before the script had its turn, so the test
    // waits for the load to finish and then reads the title.
    ASSERT_TRUE(runEventLoopUntil([&] { return finished > 0; }, 30000));
    EXPECT_EQ(preview->view()->title(), q("local"));  // the script did not run
    EXPECT_FALSE(preview->servedThroughScheme());
    // Navigating the page away, as a followed link would, is refused: a later document still loads
    // in its place and the server never hears of either.
    preview->view()->load(QUrl(remote("/away")));
    preview->setContent(q("<html><head><title>second</title></head></html>"), false);
    ASSERT_TRUE(loaded(preview, q("second")));
    EXPECT_NE(preview->view()->url().scheme(), q("http"));
    // Checked last, so it covers the stylesheet, the image and the refused navigation together.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HtmlPreviewTest, ALargeDocumentIsServedThroughOurOwnScheme) {
    // Each row adds 32 characters, so the loop stops 1 to 32 characters above the limit, and the
    // closing tags add 14 more. The document is therefore just large enough to leave the inline
    // path.
    QString big = q("<html><head><title>big</title></head><body>");
    while (big.size() <= HtmlPreviewWidget::kInlineDocumentLimit) big += q("<p>row of the large document</p>");
    big += q("</body></html>");
    auto* preview = make(big);
    ASSERT_TRUE(loaded(preview, q("big")));
    EXPECT_TRUE(preview->servedThroughScheme());
    EXPECT_EQ(preview->view()->url().scheme(), q("tolvo-preview"));
    EXPECT_FALSE(preview->errorMessage());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HtmlPreviewTest, ABodyChangedWhileStartingLoadsOnceWithTheLatestText) {
    auto* preview = make(q("<html><head><title>first</title></head></html>"));
    // The event loop has not run since the widget was made, so this text replaces the first one
    // before any load. A count of 1 below shows that "first" was never loaded separately.
    preview->setContent(q("<html><head><title>latest</title></head></html>"), false);
    ASSERT_TRUE(loaded(preview, q("latest")));
    EXPECT_EQ(preview->loads(), 1);
    // The dark flag alone reloads nothing.
    preview->setContent(q("<html><head><title>latest</title></head></html>"), true);
    EXPECT_EQ(preview->loads(), 1);
}

TEST_F(HtmlPreviewTest, AViewThatCannotStartShowsThePreviewError) {
    // The explicit return type is needed: a lambda that only throws would be deduced as returning
    // void and would not fit the factory type. The exception text "no GPU" ends up after the fixed
    // prefix in the error message.
    auto* preview = make(q("<p>x</p>"), [](QWidget*) -> QWebEngineView* { throw std::runtime_error("no GPU"); });
    ASSERT_TRUE(runEventLoopUntil([&] { return preview->errorMessage().has_value(); }, 10000));
    EXPECT_EQ(*preview->errorMessage(), q("Failed to initialize WebView: no GPU"));
    EXPECT_FALSE(preview->isInitialized());
    EXPECT_EQ(preview->view(), nullptr);
    auto* box = preview->findChild<QWidget*>(q("previewError"));
    ASSERT_TRUE(box);
    // The layout shows the box on the next turn of the loop.
    EXPECT_TRUE(runEventLoopUntil([&] { return box->isVisible(); }, 10000));
    // The box and its label are found by object name, so renaming either in the widget breaks this
    // test.
    EXPECT_EQ(preview->findChild<QLabel*>(q("previewErrorMessage"))->text(), *preview->errorMessage());
}

}  // namespace
}  // namespace tolvo
