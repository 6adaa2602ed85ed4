// Find in a 10 MB JSON response the way a user does it: the running application (window,
// databases), a request in a collection opened from the tree and sent with its Send button to a
// loopback server that answers with the body, the body clicked, Ctrl+F, then one key typed in the
// find field: a space, and `.` with the ".*" option on. Reported per key: the time the key press
// itself took on the UI loop, the longest stall of the loop (a 1 ms ticker) from the press until
// the counter shows the count, when the count arrived, and whether a match was selected in the
// body as soon as the key was handled. The goal: no stall over 50 ms while typing. Each figure is
// the worst of the runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "app/application.h"
#include "bench/app_common/running_app.h"
#include "bench/common/benchmark_main.h"
#include "bench/common/ui_loop_probe.h"
#include "bench/loopback/keep_alive_server.h"
#include "core/event_loop.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/home/home_page.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/tree/collection_tree_view.h"
#include "presentation/widgets/code_editor/find_bar.h"
#include "testing/event_loop_wait.h"

namespace {

using namespace tolvo;
using bench::click;
using bench::StallWatch;
using bench::TimedApplication;

// Upper bound in milliseconds for each wait on the event loop. A wait that runs out makes the
// benchmark skip with an error text instead of hanging.
constexpr int kLimitMs = 120000;

// Appends whole items until the text has at least `bytes` characters, so the result can run over
// by up to one item. `bytes` must be above 1: with no item added, the closing step would overwrite
// the opening bracket.
std::string jsonOfSize(std::size_t bytes) {
    std::string body = "[";
    for (int i = 0; body.size() < bytes; ++i) {
        body +=
            R"({"id":)" + std::to_string(i) + R"(,"name":"item number )" + std::to_string(i) +
            R"(","tags":["alpha","beta","gamma"],"price":12.5,"active":true,"owner":{"id":7,"email":"ada@example.com"}},)";
    }
    // Each item ends in a comma, so the last one is replaced by the closing bracket, which keeps
    // the array valid and the size unchanged.
    body.back() = ']';
    return body;
}

// Waits until the tree exists and its model holds a row for `id`, then clicks the middle of that
// row. Returns false, without a click, when the row does not appear in time.
bool clickTreeRow(std::int64_t id) {
    CollectionTreeView* tree = nullptr;
    if (!runEventLoopUntil(
            [&] {
                tree = CollectionTreeView::current();
                return tree && tree->model().rowOf(id) >= 0;
            },
            kLimitMs))
        return false;
    auto* list = tree->list();
    // The row is looked up again by id at the moment of the click. visualRect gives viewport
    // coordinates, so the click has to go to the viewport and not to the list itself.
    click(list->viewport(), list->visualRect(tree->model().index(tree->model().rowOf(id), 0)).center());
    return true;
}

// The application on a fresh profile with the response of one sent request in its panel.
struct SentRequest {
    // Must stay declared before `app`, which is initialized from it: members are initialized in
    // the order of their declaration.
    bench::RunningApp running{"response_find", QSize(1400, 900)};
    TolvoApplication* app = running.app.get();
    OptimizedResponseViewer* panel = nullptr;
    std::string failure;

    // An empty `failure` means the response is shown and `panel` is set. Callers check it before
    // they touch `panel`, which can still be null after a failure.
    explicit SentRequest(const bench::KeepAliveServer& server) {
        failure = running.ready ? send(server) : "the application did not reach its home page";
    }

    // Returns an empty string on success, else the text of the step that failed. Each step waits
    // for the visible effect of the one before, since the next click needs widgets that appear
    // while the event loop runs.
    std::string send(const bench::KeepAliveServer& server) {
        TabViewWidget* strip = nullptr;
        if (!runEventLoopUntil(
                [&] {
                    auto* page = MyWindowsHomePage::current();
                    strip = page ? page->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
                    return strip && strip->welcomePage();
                },
                kLimitMs))
            return "the home page shows no tabs";
        const auto workspace = running.workspaceId();
        click(strip->welcomePage()->findChild<QWidget*>(QStringLiteral("createCollectionButton")));
        // Exactly one header is expected: the tab of the new collection, whose sourceId then
        // serves as the collection's id.
        if (!runEventLoopUntil([&] { return strip->headers().size() == 1; }, kLimitMs)) return "no collection made";
        const std::int64_t collection = strip->headers()[0]->tab().sourceId;
        if (!runEventLoopUntil(
                [&] {
                    auto* tree = CollectionTreeView::current();
                    return tree && tree->model().rowOf(collection) >= 0;
                },
                kLimitMs))
            return "the tree did not show the collection";
        RequestData request;
        request.method = "GET";
        request.url = server.url("/large");
        const auto id = app->services().collections->createRequestInCollection("Large", collection, request, workspace);
        // The request was stored through the service, not through the UI, so the bloc is told
        // about it here; clickTreeRow then waits for the row.
        app->holders().collections->add(RefreshAfterRequestCreated{.nodeId = id, .parentId = collection});
        if (!clickTreeRow(id)) return "the tree did not show the request";
        QWidget* sendButton = nullptr;
        if (!runEventLoopUntil(
                [&] {
                    auto* content = strip->shownContent();
                    sendButton = content ? content->findChild<QWidget*>(QStringLiteral("requestSendButton")) : nullptr;
                    auto* url = content ? static_cast<EnvironmentVariableSuggestBox*>(
                                              content->findChild<QWidget*>(QStringLiteral("requestUrlField")))
                                        : nullptr;
                    // The button alone is not enough: the URL field must already hold this
                    // request's address before Send is clicked.
                    return sendButton && sendButton->isVisible() && url &&
                           url->lineEdit()->text().toStdString() == request.url;
                },
                kLimitMs))
            return "the request did not open";
        click(sendButton);
        if (!runEventLoopUntil(
                [&] {
                    panel = static_cast<OptimizedResponseViewer*>(
                        strip->shownContent()->findChild<QWidget*>(QStringLiteral("responsePanel")));
                    // Waits for the code view as well as the response state, so that loading and
                    // formatting of the body do not run into the measured find.
                    return panel && panel->state().current() && panel->state().body.ready &&
                           panel->bodyView()->isVisible() && panel->bodyView()->isLoaded() &&
                           !panel->bodyView()->isProcessing();
                },
                kLimitMs))
            return "the response did not show";
        drainEvents();
        return {};
    }
};

// One key typed into the find field of the response body: `regex` turns ".*" on first.
void BM_TypeInFindOnA10MbBody(benchmark::State& state, const char* key, bool regex) {
    // Declared before `sent`, so it is destroyed after it and the application has its server for
    // its whole life.
    const bench::KeepAliveServer server(jsonOfSize(10 * 1024 * 1024));
    SentRequest sent(server);
    if (!sent.failure.empty()) {
        state.SkipWithError(sent.failure.c_str());
        return;
    }
    CodeForgeResponseViewer* body = sent.panel->bodyView();
    QWidget* viewport = body->control()->viewport();
    click(viewport, QPoint(40, 20));
    QTest::keyClick(body->control(), Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = body->findBar();
    QLineEdit* field = bar->findField();
    if (!runEventLoopUntil([&] { return bar->isVisible() && field->hasFocus(); }, kLimitMs)) {
        state.SkipWithError("Ctrl+F did not open the find bar");
        return;
    }
    // Clicked once, ahead of the loop, so all runs share the option.
    if (regex) click(bar->findChild<QWidget*>(QStringLiteral("findRegex")));
    auto* counter = bar->counter();
    auto* timed = TimedApplication::instance();
    double keyMs = 0, stallMs = 0, stallCpuMs = 0, countMs = 0, eventMs = 0;
    QByteArray eventWhat;
    bool shownAtOnce = true;
    QString count;
    for (auto _ : state) {
        state.PauseTiming();
        field->setFocus();
        // Each run starts from an empty field; otherwise the second run would search for two
        // spaces instead of one.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        // Drops the match selected by the previous run, which would otherwise pass for one
        // selected by this key.
        body->control()->SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 0L);
        drainEvents();
        // A text that starts with a digit is taken as the count; an empty text or a message in
        // words is not.
        const auto counted = [&] {
            const QString text = counter->text();
            return !text.isEmpty() && text[0].isDigit();
        };
        QElapsedTimer clock;
        state.ResumeTiming();
        timed->startMeasuring();
        // Started before the watch and the readings below use it, because the elapsed time of a
        // QElapsedTimer that was not started is undefined.
        clock.start();
        StallWatch stall(clock);
        QTest::keyClicks(field, QString::fromLatin1(key));
        // keyClicks returns after the key has been handled, and no timer fires on the loop
        // meanwhile, so this stretch is noted by hand.
        stall.note();
        const double pressed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // Read before the event loop runs again, so a match selected by later work does not count.
        // Scintilla answers 0 when the selection is not empty.
        const bool selected = body->control()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) == 0;
        // The result is not used here; a timeout shows up in the check of `counted` after the
        // measurement has stopped.
        runEventLoopUntil(counted, kLimitMs);
        stall.note();
        const double arrived = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // Painting the count is part of it.
        drainEvents();
        stall.note();
        timed->stopMeasuring();
        state.PauseTiming();
        if (!counted()) {
            state.SkipWithError("the counter never showed the count");
            return;
        }
        count = counter->text();
        keyMs = std::max(keyMs, pressed);
        countMs = std::max(countMs, arrived);
        // The processor time is taken from the same run as the longest stall, not as a maximum of
        // its own: stalls of 60 ms with 10 ms of processor time and 50 ms with 45 ms give 60 and
        // 10.
        if (static_cast<double>(stall.longest) > stallMs) {
            stallMs = static_cast<double>(stall.longest);
            stallCpuMs = stall.longestCpu;
        }
        if (static_cast<double>(timed->longestEvent) > eventMs) {
            eventMs = static_cast<double>(timed->longestEvent);
            eventWhat = timed->longestEventWhat;
        }
        // One run without an immediate match turns the result to 0 for the whole benchmark.
        shownAtOnce = shownAtOnce && selected;
        state.ResumeTiming();
    }
    state.counters["key_press_ms"] = keyMs;
    state.counters["longest_stall_ms"] = stallMs;
    state.counters["longest_stall_cpu_ms"] = stallCpuMs;
    state.counters["longest_event_ms"] = eventMs;
    state.counters["count_arrived_ms"] = countMs;
    state.counters["match_shown_at_once"] = shownAtOnce ? 1 : 0;
    // The count in the label is that of the last run, while the event named is the longest of all
    // runs.
    state.SetLabel("counter " + count.toStdString() + "; longest event " + eventWhat.toStdString());
}
// Real time is used because waiting in the event loop takes little processor time.
BENCHMARK_CAPTURE(BM_TypeInFindOnA10MbBody, space, " ", false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
// As a regular expression the dot matches nearly every character of the body, far more than the
// literal dots in values such as 12.5.
BENCHMARK_CAPTURE(BM_TypeInFindOnA10MbBody, regex_dot, ".", true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return tolvo::bench::runUiLoopBenchmarks(argc, argv);
}
