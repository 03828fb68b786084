// What the welcome guide costs the main thread: closed, nothing of it may run
// (no animation, no rapid trust polling); shown at its first step, the
// swinging illustration's processor time as a share of one core, beside the
// same with reduced motion, where it stands still. Over the model's offline
// services, drawn offscreen or on an X server (QT_QPA_PLATFORM=xcb inside
// scripts/x11-session).
//
//   marvolan-guide-bench [seconds per measure]

#include "common/OfflineServices.h"
#include "model/AppModel.h"
#include "shell/WelcomeWindow.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using namespace marvolan;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The main thread's processor time while the event loop runs for the span,
// as a percentage of one core.
double mainThreadLoad(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadSeconds();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (threadSeconds() - cpuStart) / wall;
}

int runningAnimations(const QWidget& window) {
    int running = 0;
    for (const QAbstractAnimation* animation : window.findChildren<QAbstractAnimation*>()) {
        running += animation->state() == QAbstractAnimation::Running;
    }
    return running;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    ScreenInfo screen;
    screen.identifier = "bench";
    screen.frame = Rect(0, 0, 1440, 900);
    screen.visibleFrame = Rect(0, 0, 1440, 875);
    bench::OfflineServices fakes({screen});
    AppModel model(fakes.services());
    std::printf("platform %s, %.1f s per measure\n", qPrintable(QGuiApplication::platformName()),
                seconds);

    for (const bool reduce : {false, true}) {
        const auto motion = std::make_shared<FixedMotionPreference>(reduce);
        WelcomeWindow window(model, motion, {});
        const double closedLoad = mainThreadLoad(seconds);
        std::printf("reduce motion %-3s closed:  %d animations, rapid polling %-3s, main thread "
                    "%.2f%% of a core\n",
                    reduce ? "on" : "off", runningAnimations(window),
                    model.usesRapidAccessibilityPolling ? "on" : "off", closedLoad);
        window.show();
        const double shownLoad = mainThreadLoad(seconds);
        std::printf("reduce motion %-3s step 0:  %d animations, illustration %s, main thread "
                    "%.2f%% of a core (goal: at most 5%%%s)\n",
                    reduce ? "on" : "off", runningAnimations(window),
                    window.isIllustrationRunning() ? "swinging" : "still", shownLoad,
                    reduce ? ", 0 for the animation" : "");
        window.close();
        const double afterLoad = mainThreadLoad(seconds);
        std::printf("reduce motion %-3s closed again: %d animations, rapid polling %-3s, main "
                    "thread %.2f%% of a core\n",
                    reduce ? "on" : "off", runningAnimations(window),
                    model.usesRapidAccessibilityPolling ? "on" : "off", afterLoad);
    }
    return 0;
}
