// Loads a JSON body into the response panel and measures, on the UI loop, the time until the panel
// first paints the response (status, time, size and the body's placeholder), the time until the
// formatted body first paints, the longest stall of the loop while the body is prepared, formatted
// and handed to the code view, and the longest single event of the loop in that time, by the clock
// and by the processor time of the UI thread (which leaves out the time the system gave to
// other processes, so it holds on a loaded machine too). Two sizes:
// 10 MB, shown as plain text (goals: first paint under 500 ms, no stall over 50 ms, release
// build), and 300 KB, which stays highlighted. Each figure is the worst of the runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <memory>

#include "bench/common/ui_loop_probe.h"
#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "core/theme/theme_persistence.h"
#include "core/timer.h"
#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/theme/enhanced_theme_manager.h"

namespace {

using namespace tolvo;
using bench::PaintWatch;
using bench::StallWatch;
using bench::TimedApplication;

std::string jsonOfSize(std::size_t bytes) {
    std::string body = "[";
    for (int i = 0; body.size() < bytes; ++i) {
        body +=
            R"({"id":)" + std::to_string(i) + R"(,"name":"item number )" + std::to_string(i) +
            R"(","tags":["alpha","beta","gamma"],"price":12.5,"active":true,"owner":{"id":7,"email":"ada@example.com"}},)";
    }
    body.back() = ']';
    return body;
}

// Notes the first paint of the body's code view once it holds text.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* viewport, CodeForgeResponseViewer* view, QElapsedTimer& clock)
        : viewport_(viewport), view_(view), clock_(clock) {
        viewport_->installEventFilter(this);
    }
    qint64 at = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport_ && event->type() == QEvent::Paint && at < 0 && view_->isVisible() &&
            view_->control()->length() > 0)
            at = clock_.elapsed();
        return false;
    }

private:
    QWidget* viewport_;
    CodeForgeResponseViewer* view_;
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

    auto* app = TimedApplication::instance();
    double firstPaint = 0, bodyPaint = 0, longestStall = 0, longestEvent = 0, longestEventCpu = 0, total = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(1100, 800);
        auto* panel = new OptimizedResponseViewer(
            {.theme = &theme, .timers = &TimerFactory::system(), .temporaryDirectory = QDir::tempPath()}, {}, &window);
        panel->setGeometry(window.rect());
        window.show();
        drainEvents();

        QElapsedTimer clock;
        FirstPaint paint(panel->bodyView()->control()->viewport(), panel->bodyView(), clock);
        PaintWatch panelPaint(
            panel->statusBadge(), [panel] { return !panel->statusBadge()->text().isEmpty(); }, clock);
        app->startMeasuring();
        clock.start();
        StallWatch stall(clock);
        ResponsePanelInputs inputs;
        inputs.response = std::make_shared<const ResponseWithMetrics>(*response);
        panel->setInputs(inputs);
        stall.note();
        runEventLoopUntil(
            [&] {
                return panel->bloc().idle() && panel->state().body.ready && panel->bodyView()->isLoaded() &&
                       !panel->bodyView()->isProcessing() && paint.at >= 0 && panelPaint.at >= 0;
            },
            120000);
        stall.note();
        app->stopMeasuring();
        // The worst of the runs counts.
        total = std::max(total, static_cast<double>(clock.elapsed()));
        firstPaint = std::max(firstPaint, static_cast<double>(panelPaint.at));
        bodyPaint = std::max(bodyPaint, static_cast<double>(paint.at));
        longestStall = std::max(longestStall, static_cast<double>(stall.longest));
        longestEvent = std::max(longestEvent, static_cast<double>(app->longestEvent));
        longestEventCpu = std::max(longestEventCpu, app->longestEventCpu);
    }
    state.counters["first_paint_ms"] = firstPaint;
    state.counters["body_first_paint_ms"] = bodyPaint;
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["longest_event_ms"] = longestEvent;
    state.counters["longest_event_cpu_ms"] = longestEventCpu;
    state.counters["fully_loaded_ms"] = total;
}
BENCHMARK(BM_JsonIntoTheResponsePanel)
    ->Arg(10 * 1024 * 1024)
    ->Arg(300 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
