// Loads a JSON body into the response panel and measures, on the UI loop, the time until the panel
// first paints the response (status, time, size and the body's placeholder), the time until the
// formatted body first paints, the longest stall of the loop while the body is prepared, formatted
// and handed to the code view, and the longest single event of the loop in that time, by the clock
// and by the processor time of the UI thread (which leaves out the time the system gave to
// other processes, so it holds on a loaded machine too). What the longest stall was made of tells
// the panel's work from the machine's load: the UI thread's processor time in it, its wait for a
// processor (ready to run), the events handed out in it and the time they took, and when it
// ended; the longest gap between two events names the events on either side. Two sizes:
// 10 MB, shown as plain text (goals: first paint under 500 ms, no stall over 50 ms, release
// build), and 300 KB, which stays highlighted. The 10 MB body is also measured as it replaces
// another of its size that the panel shows (the request sent again). Each figure is the worst of
// the runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <functional>
#include <memory>

#include "bench/common/benchmark_main.h"
#include "bench/common/ui_loop_probe.h"
#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "core/theme/theme_persistence.h"
#include "core/timer.h"
#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "testing/event_loop_wait.h"

namespace {

using namespace tolvo;
using bench::PaintWatch;
using bench::StallWatch;
using bench::TimedApplication;

// Items numbered from `first` (two bodies of one size but different texts).
std::string jsonOfSize(std::size_t bytes, int first = 0) {
    std::string body = "[";
    for (int i = first; body.size() < bytes; ++i) {
        body +=
            R"({"id":)" + std::to_string(i) + R"(,"name":"item number )" + std::to_string(i) +
            R"(","tags":["alpha","beta","gamma"],"price":12.5,"active":true,"owner":{"id":7,"email":"ada@example.com"}},)";
    }
    body.back() = ']';
    return body;
}

// Notes the first paint of the body's code view once it holds the text of the new body.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* viewport, CodeForgeResponseViewer* view, std::function<bool()> forTheNewBody,
               QElapsedTimer& clock)
        : viewport_(viewport), view_(view), forTheNewBody_(std::move(forTheNewBody)), clock_(clock) {
        viewport_->installEventFilter(this);
    }
    qint64 at = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport_ && event->type() == QEvent::Paint && at < 0 && view_->isVisible() &&
            view_->control()->length() > 0 && forTheNewBody_())
            at = clock_.elapsed();
        return false;
    }

private:
    QWidget* viewport_;
    CodeForgeResponseViewer* view_;
    std::function<bool()> forTheNewBody_;
    QElapsedTimer& clock_;
};

void BM_JsonIntoTheResponsePanel(benchmark::State& state) {
    static InMemoryPreferencesStore prefs;
    ThemePersistence::initialize(&prefs);
    EnhancedThemeManager theme;
    theme.initialize();
    auto response = std::make_shared<ResponseWithMetrics>();
    response->statusCode = 200;
    response->statusMessage = "OK";
    response->response.headers = HttpHeaders{{"Content-Type", "application/json"}};
    response->response.body = jsonOfSize(static_cast<std::size_t>(state.range(0)));
    response->sizeKb = static_cast<double>(response->response.body.size()) / 1024.0;

    const bool replacing = state.range(1) != 0;
    ResponsePtr shownBefore;
    if (replacing) {
        auto other = std::make_shared<ResponseWithMetrics>(*response);
        other->response.body = jsonOfSize(response->response.body.size(), 1000);
        shownBefore = other;
    }
    auto* app = TimedApplication::instance();
    double firstPaint = 0, bodyPaint = 0, longestStall = 0, longestStallCpu = 0, longestStallRunWait = 0,
           stallEvents = 0, stallInEvents = 0, stallEndsAt = 0, longestEvent = 0, longestEventCpu = 0, total = 0;
    TimedApplication::Gap longestGap;
    QByteArray longestEventWhat;
    for (auto _ : state) {
        QWidget window;
        window.resize(1100, 800);
        auto* panel = new OptimizedResponseViewer(
            {.theme = &theme, .timers = &TimerFactory::system(), .temporaryDirectory = QDir::tempPath()}, {}, &window);
        panel->setGeometry(window.rect());
        window.show();
        drainEvents();
        const auto loaded = [panel](const ResponsePtr& shown) {
            return panel->bloc().idle() && panel->state().body.ready && panel->state().body.forResponse == shown &&
                   panel->bodyView()->isLoaded() && !panel->bodyView()->isProcessing();
        };
        if (replacing) {
            // A body of other text: the same text again would leave the shown one in place.
            ResponsePanelInputs before;
            before.response = shownBefore;
            panel->setInputs(before);
            runEventLoopUntil([&] { return loaded(before.response); }, 120000);
            drainEvents();
        }

        // A new response each run (the panel shows responses by identity), made before the clock
        // starts: it arrives made, and copying 10 MB onto fresh pages is no work of the panel's.
        ResponsePanelInputs inputs;
        inputs.response = std::make_shared<const ResponseWithMetrics>(*response);
        QElapsedTimer clock;
        FirstPaint paint(
            panel->bodyView()->control()->viewport(), panel->bodyView(),
            [panel, shown = inputs.response] {
                return panel->state().body.forResponse == shown && panel->state().body.ready &&
                       !panel->bodyView()->isProcessing();
            },
            clock);
        PaintWatch panelPaint(
            panel->statusBadge(), [panel] { return !panel->statusBadge()->text().isEmpty(); }, clock);
        app->startMeasuring();
        clock.start();
        StallWatch stall(clock);
        panel->setInputs(inputs);
        stall.note();
        runEventLoopUntil([&] { return loaded(inputs.response) && paint.at >= 0 && panelPaint.at >= 0; }, 120000);
        stall.note();
        app->stopMeasuring();
        // The worst of the runs counts.
        total = std::max(total, static_cast<double>(clock.elapsed()));
        firstPaint = std::max(firstPaint, static_cast<double>(panelPaint.at));
        bodyPaint = std::max(bodyPaint, static_cast<double>(paint.at));
        if (static_cast<double>(stall.longest) > longestStall) {
            longestStall = static_cast<double>(stall.longest);
            longestStallCpu = stall.longestCpu;
            longestStallRunWait = stall.longestRunWait;
            stallEvents = static_cast<double>(stall.longestEvents);
            stallInEvents = stall.longestInEvents;
            stallEndsAt = static_cast<double>(stall.longestEndsAt);
        }
        if (app->longestGap.ms > longestGap.ms) longestGap = app->longestGap;
        if (static_cast<double>(app->longestEvent) > longestEvent) {
            longestEvent = static_cast<double>(app->longestEvent);
            longestEventWhat = app->longestEventWhat;
        }
        longestEventCpu = std::max(longestEventCpu, app->longestEventCpu);
    }
    state.counters["first_paint_ms"] = firstPaint;
    state.counters["body_first_paint_ms"] = bodyPaint;
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["longest_stall_cpu_ms"] = longestStallCpu;
    state.counters["longest_stall_run_wait_ms"] = longestStallRunWait;
    state.counters["stall_events"] = stallEvents;
    state.counters["stall_in_events_ms"] = stallInEvents;
    state.counters["stall_ends_at_ms"] = stallEndsAt;
    state.counters["longest_gap_ms"] = longestGap.ms;
    state.counters["longest_gap_cpu_ms"] = longestGap.cpuMs;
    state.counters["longest_gap_ends_at_ms"] = longestGap.at;
    state.SetLabel("longest event " + longestEventWhat.toStdString() + "; longest gap after " +
                   longestGap.before.toStdString() + ", before " + longestGap.after.toStdString());
    state.counters["longest_event_ms"] = longestEvent;
    state.counters["longest_event_cpu_ms"] = longestEventCpu;
    state.counters["fully_loaded_ms"] = total;
}
BENCHMARK(BM_JsonIntoTheResponsePanel)
    ->ArgNames({"bytes", "replacing"})
    ->Args({10 * 1024 * 1024, 0})
    ->Args({10 * 1024 * 1024, 1})
    ->Args({300 * 1024, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return tolvo::bench::runUiLoopBenchmarks(argc, argv);
}
