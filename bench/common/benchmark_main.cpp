/*
 * Selects Qt's offscreen platform before the application object is built, because Qt reads the
 * variable then, and keeps that application alive throughout the run.
 */
#include "bench/common/benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include "bench/common/ui_loop_probe.h"

namespace tolvo::bench {

int runUiLoopBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace tolvo::bench
