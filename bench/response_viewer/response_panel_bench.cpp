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
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <functional>
#include <memory>

#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "core/theme/theme_persistence.h"
#include "core/timer.h"
#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/theme/enhanced_theme_manager.h"

namespace {

using namespace tolvo;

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

// Processor time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times every event the UI loop hands out while `measuring`: the longest one is the work of one
// turn of the loop, apart from the time the system gave to other processes (on a loaded machine
// the ticker's stall holds both); its processor time leaves out the waits for a processor too.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool measuring = false;
    qint64 longestEvent = 0;
    double longestEventCpu = 0;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!measuring || depth_ > 0) return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        longestEvent = std::max(longestEvent, clock.elapsed());
        longestEventCpu = std::max(longestEventCpu, threadCpuMs() - cpuStart);
        return handled;
    }

private:
    int depth_ = 0;
};

// Notes the first paint of a widget once `ready` holds.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<bool()> ready, QElapsedTimer& clock)
        : widget_(widget), ready_(std::move(ready)), clock_(clock) {
        widget_->installEventFilter(this);
    }
    qint64 at = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint && at < 0 && ready_()) at = clock_.elapsed();
        return false;
    }

private:
    QWidget* widget_;
    std::function<bool()> ready_;
    QElapsedTimer& clock_;
};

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

    auto* app = static_cast<TimedApplication*>(QApplication::instance());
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
        qint64 lastTick = 0, stall = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            stall = std::max(stall, now - lastTick);
            lastTick = now;
        });
        app->longestEvent = 0;
        app->longestEventCpu = 0;
        app->measuring = true;
        clock.start();
        ticker.start();
        ResponsePanelInputs inputs;
        inputs.response = std::make_shared<const ResponseWithMetrics>(*response);
        panel->setInputs(inputs);
        lastTick = clock.elapsed();
        stall = std::max(stall, lastTick);
        runEventLoopUntil(
            [&] {
                return panel->bloc().idle() && panel->state().body.ready && panel->bodyView()->isLoaded() &&
                       !panel->bodyView()->isProcessing() && paint.at >= 0 && panelPaint.at >= 0;
            },
            120000);
        ticker.stop();
        app->measuring = false;
        // The worst of the runs counts.
        total = std::max(total, static_cast<double>(clock.elapsed()));
        firstPaint = std::max(firstPaint, static_cast<double>(panelPaint.at));
        bodyPaint = std::max(bodyPaint, static_cast<double>(paint.at));
        longestStall = std::max(longestStall, static_cast<double>(stall));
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
