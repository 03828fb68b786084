#pragma once

// What the benches of the settings window share: a screen of a given frame,
// painting a widget as a showing would, and a main() that runs offscreen
// unless the caller chose a platform.

#include "platform/DisplayService.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <string>

namespace marvolan::bench {

inline ScreenInfo screen(const std::string& name, Rect frame) {
    ScreenInfo info;
    info.identifier = name;
    info.localizedName = name;
    info.frame = frame;
    info.visibleFrame = frame;
    info.physicalSizeMillimeters = {600, 340};
    return info;
}

// Lays out and paints the widget as a first showing would.
inline void paint(QWidget& widget) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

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
