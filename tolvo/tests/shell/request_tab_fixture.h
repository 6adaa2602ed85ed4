#pragma once

// The running application with one request tab open in its tab area, and a loopback server that
// records every request byte for byte: a test types and clicks in the tab as a user does and
// compares what the server received with what the tab shows.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "core/cache/tab_caches.h"
#include "network/transfer_options.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/environment/environment_tab_content.h"
#include "presentation/environment/environments_list_view.h"
#include "presentation/home/activity_bar.h"
#include "presentation/request/key_value_table.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/widgets/dialogs.h"
#include "tab_walk.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"

namespace tolvo::testing {

// Answers /echo... with what it received, /bytes with 65,792 bytes of every value, /tokens with
// JSON whose tokens a parser would re-encode, /found with a 302 that names no place to go, /huge
// with a text body 4 KB longer than the application keeps of a response, /sign-in with a cookie,
// a POST to /sink with an empty object.
class EditorServer : public testkit::LoopbackServer {
public:
    static std::string bytes() {
        std::string out;
        for (int i = 0; i < 65792; ++i) out += static_cast<char>(i % 256);
        return out;
    }
    static constexpr const char* kTokens = R"({"big":12345678901234567890123,"e":1e2,"dup":1,"dup":2})";

    EditorServer() {
        const auto echo = [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json headers = nlohmann::json::object();
            for (const auto& [k, v] : req.headers) headers[k] = v;
            const auto q = req.target.find('?');
            res.set_content(nlohmann::json{{"method", req.method},
                                           {"query", q == std::string::npos ? "" : req.target.substr(q + 1)},
                                           {"headers", headers},
                                           {"body", req.body}}
                                .dump(),
                            "application/json");
        };
        http().Get("/bytes",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content(bytes(), "image/png"); });
        http().Get("/tokens", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kTokens, "application/json");
        });
        http().Get("/found", [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
        // A chain of redirects without end: hop n sends on to hop n + 1.
        http().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int hop = std::stoi(req.matches[1]);
            res.set_content(nlohmann::json{{"hop", hop}}.dump(), "application/json");
            res.status = 302;
            res.set_header("Location", "/hop/" + std::to_string(hop + 1));
        });
        http().Get("/sign-in", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=abc; Path=/");
            res.set_content("{}", "application/json");
        });
        http().Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            constexpr std::size_t kChunk = 1 << 20;
            constexpr std::size_t kLength = kDefaultResponseBodyCapBytes + 4096;
            res.set_content_provider(
                kLength, "text/plain",
                [chunk = std::string(kChunk, 'x')](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    (void)offset;
                    return sink.write(chunk.data(), std::min(length, chunk.size()));
                });
        });
        http().Get("/set-cookie", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=" + req.get_param_value("sid") + "; Path=/");
            res.set_content("{}", "application/json");
        });
        // Answers once the test lets it (or after 10 s): a send that stays in flight meanwhile.
        http().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 1000 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("{}", "application/json");
        });
        // Takes a body and answers with none: an echo of a body of megabytes would be compressed
        // here for longer than a test waits.
        http().Post("/sink",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
        http().Get("/.*", echo);
        http().Post("/.*", echo);
        http().Put("/.*", echo);
        start();
    }
    void releaseSlow() { released_ = true; }

private:
    std::atomic<bool> released_{false};
};

struct RequestTabApp : DrivenApplication {
    EditorServer server;
    TabViewWidget* strip = nullptr;

    std::string url(const std::string& path) const { return server.baseUrl() + path; }

    // A stored environment of the workspace with one variable.
    std::int64_t environmentWith(const std::string& name, const std::string& key, const std::string& value) {
        auto& repository = *app->services().environments;
        const auto id = repository.insertEnvironment(name, workspaceId());
        auto row = db::EnvironmentVariablesCompanion::insert(id, workspaceId());
        row.variableKey = std::optional<std::string>(key);
        row.initialValue = std::optional<std::string>(value);
        row.currentValue = std::optional<std::string>(value);
        repository.insertEnvironmentVariable(row);
        return id;
    }
    // Makes it the active environment, as the environment picker does.
    void activate(std::int64_t environmentId) {
        auto& environments = *app->holders().environments;
        ASSERT_TRUE(waitFor([&] {
            for (const auto& e : environments.currentEnvironments())
                if (e.id == environmentId) return true;
            return false;
        }));
        environments.add(SetActiveEnvironment{workspaceId(), environmentId});
        ASSERT_TRUE(waitFor([&] { return environments.activeEnvironmentId() == environmentId; }));
    }
    // The tab of the workspace's environment `environmentId`, opened by keys from where the window
    // has them: Tab to the activity bar, Down to its environments and Return; Tab on into the
    // sidebar's list of environments, Down to the environment's row and Return.
    EnvironmentTabContent* openEnvironmentByKeys(std::int64_t environmentId) {
        auto* bar = find<ActivityBar>(QStringLiteral("activityBar"));
        EXPECT_NE(bar, nullptr);
        if (!bar) return nullptr;
        WindowsOsApp::requestAppFocus();
        EXPECT_TRUE(testing::tabTo(bar));
        for (int i = 0; i < 4 && bar->keyboardSection() != ActivityBarSection::environment; ++i)
            testing::pressOnFocus(Qt::Key_Down);
        EXPECT_EQ(bar->keyboardSection(), ActivityBarSection::environment) << "Down never reached the environments";
        testing::pressOnFocus(Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] {
            return homePage()->sidebarSection() == SliderSelection::environment && EnvironmentsListView::current() &&
                   EnvironmentsListView::current()->isVisible() &&
                   EnvironmentsListView::current()->rowOf(environmentId);
        })) << "the sidebar does not list the environment";
        auto* list = EnvironmentsListView::current();
        if (!list) return nullptr;
        const auto reached = testing::tabTo(list);
        EXPECT_TRUE(reached);
        if (!reached) return nullptr;
        testing::pressOnFocus(Qt::Key_Home);
        for (int i = 0; i < 64 && list->keyboardCursor() != environmentId; ++i) testing::pressOnFocus(Qt::Key_Down);
        EXPECT_EQ(list->keyboardCursor(), environmentId) << "Down never reached the environment's row";
        testing::pressOnFocus(Qt::Key_Return);
        EnvironmentTabContent* tab = nullptr;
        EXPECT_TRUE(waitFor([&] {
            tab = find<EnvironmentTabContent>(QStringLiteral("environmentTabContent"));
            return tab && tab->isVisible() && tab->environmentId() == environmentId;
        })) << "Return on the environment's row opened no tab of it";
        return tab;
    }
    static bool waitFor(const std::function<bool()>& condition, int limitMs = 15000) {
        return runEventLoopUntil(condition, limitMs);
    }

    // Starts the application and opens a new request with the strip's "+".
    TabContentWidget* openNewRequest() {
        start();
        EXPECT_TRUE(waitFor([&] {
            strip = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
            return strip && strip->isVisible() && app->holders().tabs->tabs() != nullptr;
        }));
        if (!strip) return nullptr;
        const std::size_t before = strip->headers().size();
        click(strip->addButton());
        return shownTab(before + 1);
    }
    // Starts the application and opens a new request from the home page by keys: Tab from where
    // the window has the keys to the strip's "+", and Space.
    TabContentWidget* openNewRequestByKeys() {
        start();
        EXPECT_TRUE(waitFor([&] {
            strip = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
            return strip && strip->isVisible() && app->holders().tabs->tabs() != nullptr;
        }));
        if (!strip) return nullptr;
        WindowsOsApp::requestAppFocus();
        return newRequestByKeys();
    }
    // A new request opened by keys in the running application: with the strip's "+", or the
    // welcome page's "New Request" while no tab is open.
    TabContentWidget* newRequestByKeys() {
        const std::size_t before = strip->headers().size();
        QWidget* add = strip->addButton();
        if (!add->isVisible() && strip->welcomePage())
            add = strip->welcomePage()->findChild<QWidget*>(QStringLiteral("newRequestButton"));
        const auto reached = testing::tabTo(add);
        EXPECT_TRUE(reached);
        if (!reached) return nullptr;
        testing::pressOnFocus(Qt::Key_Space);
        return shownTab(before + 1);
    }
    // A stored request in a new collection, opened in its tab as the tree opens it.
    TabContentWidget* openStoredRequest(const RequestData& request, const std::string& name = "Stored") {
        auto& collections = *app->services().collections;
        const auto collection = collections.insertNode("Collection", "collection", workspaceId(), std::nullopt);
        const auto node = collections.createRequestInCollection(name, collection, request, workspaceId());
        return openInTab(node, name, request.method);
    }
    // The stored request `node` opened in a tab of its own, as the tree opens it.
    TabContentWidget* openInTab(std::int64_t node, const std::string& name, const std::string& method = "GET") {
        const std::size_t before = strip->headers().size();
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = name,
                                             .tabType = TabType::apiRequest,
                                             .sourceId = node,
                                             .method = method});
        return shownTab(before + 1);
    }
    // The request tab shown once the strip holds `count` tabs, loaded.
    TabContentWidget* shownTab(std::size_t count) {
        TabContentWidget* tab = nullptr;
        EXPECT_TRUE(waitFor([&] {
            tab = strip->headers().size() == count ? dynamic_cast<TabContentWidget*>(strip->shownContent()) : nullptr;
            return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading;
        }));
        return tab;
    }

    // Picks the newest entry of the response panel's history menu with the pointer; the entry
    // opens in a tab of its own.
    TabContentWidget* openNewestHistoryEntry(TabContentWidget* tab) {
        auto* panel = tab->responsePanel();
        EXPECT_TRUE(waitFor([&] { return panel->historyButton()->isVisible(); }));
        // The menu runs its own loop while it is open: the entry is clicked from inside it.
        QMenu* menu = panel->historyButton()->menu();
        bool picked = false;
        QTimer picker;
        QObject::connect(&picker, &QTimer::timeout, [&] {
            QAction* entry = menu->findChild<QAction*>(QStringLiteral("historyItem0"));
            if (!menu->isVisible() || !entry) return;
            picker.stop();
            picked = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        });
        picker.start(0);
        const std::size_t before = strip->headers().size();
        click(panel->historyButton());
        EXPECT_TRUE(waitFor([&] { return picked; }));
        return picked ? shownTab(before + 1) : nullptr;
    }
    static void click(QWidget* widget, QPoint at = {}) {
        ASSERT_NE(widget, nullptr);
        if (at.isNull()) at = widget->rect().center();
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    }
    // A click into a line edit, then its text replaced by typing (Ctrl+A first) or typed at its end.
    static void typeInto(QLineEdit* edit, const QString& text, bool replace = true) {
        ASSERT_NE(edit, nullptr);
        click(edit);
        // What is typed goes in place of the whole text, or after it.
        if (replace)
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClick(edit, Qt::Key_End);
        keyClicks(edit, text);
    }
    // Key presses for each character; one outside ASCII goes as the text of a key press, as an
    // input method gives it.
    static void keyClicks(QWidget* target, const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].unicode() < 0x80) {
                QTest::keyClick(target, text[i].toLatin1());
                continue;
            }
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
            i += n - 1;
        }
    }
    // Opens a drop-down with the pointer and picks the entry with this text from its list by keys
    // (the list takes no click in the first moments it is open).
    static void choose(QComboBox* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        click(box);
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        for (int step = 0; list->currentIndex().row() != row && step < box->count(); ++step)
            QTest::keyClick(list, list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return box->currentText() == text && !list->isVisible(); }))
            << box->currentText().toStdString();
    }
    static void showSubTab(TabContentWidget* tab, int index) {
        QTabBar* bar = tab->subTabs();
        click(bar, bar->tabRect(index).center());
        ASSERT_EQ(bar->currentIndex(), index);
    }

    static QString fieldText(TabContentWidget* tab) { return tab->urlField()->lineEdit()->text(); }
    // The params table as "key=value" (a flag as its key alone), in order.
    static std::vector<std::string> paramRows(TabContentWidget* tab) {
        std::vector<std::string> out;
        const auto& params = tab->tabBloc().state().draft.params;
        const auto& shown = tab->paramsTable()->rows();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].key.empty() && shown[i].value.empty()) continue;
            const bool flag = i < params.size() && params[i].isFlag;
            out.push_back(flag ? shown[i].key : shown[i].key + "=" + shown[i].value);
        }
        return out;
    }

    // Clicks Send and waits for the server to have one more request and the tab to show the outcome.
    std::optional<testkit::RecordedRequest> send(TabContentWidget* tab) {
        const std::size_t before = server.requests().size();
        click(tab->sendButton());
        const bool arrived = waitFor([&] {
            return server.requests().size() > before &&
                   !std::holds_alternative<RequestExecutionLoading>(tab->executionBloc().state()) &&
                   !std::holds_alternative<RequestExecutionInitial>(tab->executionBloc().state());
        });
        if (!arrived) return std::nullopt;
        return server.requests().back();
    }
    // The targets of the requests the server received, from its request `from` (counted from 0) on.
    std::vector<std::string> targetsSince(std::size_t from) {
        std::vector<std::string> targets;
        const auto all = server.requests();
        for (std::size_t k = from; k < all.size(); ++k) targets.push_back(all[k].target);
        return targets;
    }
    // Waits until the sent response was stored (its file written and the history row made).
    static bool stored(TabContentWidget* tab) {
        return waitFor([&] {
            const auto* shown = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
            return shown && shown->responseFilePath;
        });
    }
};

}  // namespace tolvo::testing
