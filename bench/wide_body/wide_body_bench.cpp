// A stored request whose raw JSON body is minified, 100,000 members on one line (about 2 MB, as an
// import or a paste brings it), opened in a tab of the running application and its Body sub-tab
// chosen with the pointer: the time from the click until the body's editor first paints with the
// whole body in it (`first_frame_ms`), and the longest stall of the UI loop in that time and the
// second after it (`ui_stall_ms`; the longest single event beside it). Each figure is the median
// of the runs, the worst printed beside it. Goals: the first frame within 500 ms and no stall over 100 ms, so that the
// window keeps painting while the body shows. Beside them, the longest stall while the tab opens, from the tab's
// opening until it has settled (`open_stall_ms`), where the body's editor is made. Its colouring once cost the square
// of the line's length and held the window for minutes.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "bench/app_common/running_app.h"
#include "bench/common/benchmark_main.h"
#include "bench/common/ui_loop_probe.h"
#include "core/event_loop.h"
#include "presentation/common/bloc_tabs/tabs_event.h"
#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/home/home_page.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"
#include "repository/collections/collection_repository.h"
#include "testing/event_loop_wait.h"

namespace {

using namespace tolvo;
using bench::PaintWatch;
using bench::StallWatch;
using bench::TimedApplication;

constexpr int kMembers = 100'000;

std::string minifiedBody() {
    std::string body = "{";
    for (int i = 0; i < kMembers; ++i)
        body += (i ? ",\"f" : "\"f") + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"";
    return body + "}";
}

void BM_AMinifiedBodyShownInItsTab(benchmark::State& state) {
    bench::RunningApp running("wide_body", QSize(1280, 800));
    if (!running.ready) {
        state.SkipWithError("the application did not reach its home page");
        return;
    }
    auto* page = MyWindowsHomePage::current();
    auto* strip = page ? page->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
    if (!strip ||
        !runEventLoopUntil([&] { return strip->isVisible() && running.app->holders().tabs->tabs(); }, 10000)) {
        state.SkipWithError("the tab area did not show");
        return;
    }
    const std::string body = minifiedBody();
    const QString shownBody = QString::fromStdString(body);
    RequestData request;
    request.method = "POST";
    request.url = "http://127.0.0.1:9/sink";
    request.body.type = BodyType::raw;
    request.body.rawMode = "JSON";
    request.body.rawContent = body;
    auto& collections = *running.app->services().collections;
    const auto collection = collections.insertNode("Collection", "collection", running.workspaceId(), std::nullopt);
    auto* timed = TimedApplication::instance();
    double worstFrame = 0, worstStall = 0, worstEvent = 0, worstOpenStall = 0;
    std::vector<double> frames, stalls, events, openStalls;
    QByteArray worstEventWhat, worstStallWhat;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "Wide " + std::to_string(++round);
        const auto node = collections.createRequestInCollection(name, collection, request, running.workspaceId());
        const std::size_t before = strip->headers().size();
        QElapsedTimer openClock;
        openClock.start();
        StallWatch openStall(openClock);
        running.app->holders().tabs->add(AddTabEvent{.workspaceId = running.workspaceId(),
                                                     .tabName = name,
                                                     .tabType = TabType::apiRequest,
                                                     .sourceId = node,
                                                     .method = request.method});
        TabContentWidget* tab = nullptr;
        runEventLoopUntil(
            [&] {
                tab = strip->headers().size() == before + 1 ? dynamic_cast<TabContentWidget*>(strip->shownContent())
                                                            : nullptr;
                return tab && tab->isVisible() && !tab->tabBloc().state().needsLoading;
            },
            30000);
        if (!tab) {
            state.SkipWithError("the request's tab did not open");
            return;
        }
        drainEvents();
        openStall.note();
        worstOpenStall = std::max(worstOpenStall, static_cast<double>(openStall.longest));
        openStalls.push_back(static_cast<double>(openStall.longest));
        QTabBar* bar = tab->subTabs();
        const QPoint at = bar->tabRect(TabContentWidget::kBodyTab).center();
        QTest::mouseMove(bar, at);
        drainEvents();

        QElapsedTimer clock;
        PaintWatch frame(
            [tab]() -> QWidget* {
                auto* editor = tab->rawBodyEditor();
                return editor ? editor->editor()->control() : nullptr;
            },
            [&] {
                auto* editor = tab->rawBodyEditor();
                return editor && editor->isVisible() && editor->editor()->text().size() == shownBody.size();
            },
            clock);
        state.ResumeTiming();
        timed->startMeasuring();
        clock.start();
        StallWatch stall(clock);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
        stall.note();
        const bool painted = runEventLoopUntil([&] { return frame.at >= 0; }, 120000);
        const qint64 shownAt = clock.elapsed();
        runEventLoopUntil([&] { return clock.elapsed() >= shownAt + 1000; }, 5000);
        stall.note();
        timed->stopMeasuring();
        state.PauseTiming();
        if (!painted) {
            state.SkipWithError("the body's editor did not paint the body within 120 s");
            return;
        }
        if (tab->rawBodyEditor()->editor()->text() != shownBody) {
            state.SkipWithError("the editor does not hold the body whole");
            return;
        }
        worstFrame = std::max(worstFrame, static_cast<double>(frame.atNs) / 1e6);
        frames.push_back(static_cast<double>(frame.atNs) / 1e6);
        stalls.push_back(static_cast<double>(stall.longest));
        events.push_back(static_cast<double>(timed->longestEvent));
        if (static_cast<double>(stall.longest) > worstStall) {
            worstStall = static_cast<double>(stall.longest);
            worstStallWhat = stall.longestHeaviestWhat;
        }
        if (static_cast<double>(timed->longestEvent) > worstEvent) {
            worstEvent = static_cast<double>(timed->longestEvent);
            worstEventWhat = timed->longestEventWhat;
        }
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> values) {
        if (values.empty()) return -1.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double frame = median(frames), stall = median(stalls), event = median(events), open = median(openStalls);
    state.counters["first_frame_ms"] = frame;
    state.counters["ui_stall_ms"] = stall;
    state.counters["ui_event_ms"] = event;
    state.counters["open_stall_ms"] = open;
    std::fprintf(stderr, "longest event: %s\nlongest stall's heaviest event: %s\n", worstEventWhat.constData(),
                 worstStallWhat.constData());
    std::printf(
        "A minified body of %d members in its tab's Body, median (worst) of %d:\n"
        "  click to first frame: %7.0f ms (%4.0f) (goal 500 ms: %s)\n"
        "  longest UI stall:     %7.0f ms (%4.0f) (goal 100 ms: %s)\n"
        "  longest single event: %7.0f ms (%4.0f)\n"
        "  longest UI stall while the tab opens: %7.0f ms (%4.0f)\n",
        kMembers, round, frame, worstFrame, frame <= 500 ? "met" : "not met", stall, worstStall,
        stall <= 100 ? "met" : "not met", event, worstEvent, open, worstOpenStall);
}

BENCHMARK(BM_AMinifiedBodyShownInItsTab)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return tolvo::bench::runUiLoopBenchmarks(argc, argv);
}
