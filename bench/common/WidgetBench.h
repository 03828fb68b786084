#pragma once

// What the widget benches share: a widget application (offscreen unless the
// caller chose a platform) around Google Benchmark's run.

#include <QApplication>
#include <benchmark/benchmark.h>

namespace marvolan::bench {

inline int runWidgetBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace marvolan::bench
