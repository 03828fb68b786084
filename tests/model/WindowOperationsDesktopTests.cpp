// The window operations end to end over the real accessibility layer and an
// in-memory desktop.

#include "ModelTestSupport.h"
#include "model/WindowOperations.h"
#include "platform/DisplayService.h"
#include "platform/Workspace.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePointerService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

constexpr std::int32_t kTerminal = 300;

// Both windows carry the same title and differ in number and frame, so a restore that went by
// title could mix them up.
FakeWindow terminal(std::uint32_t number, Rect frame) {
    FakeWindow w;
    w.number = number;
    w.frame = frame;
    w.title = "bash";
    return w;
}

// Runs the event loop until the condition holds; the bound only stops a hang.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 60'000) {
            return false;
        }
        // Without a flag to wait for events this returns once the queue is empty, so the loop
        // polls. The 20 ms bound one pass, so that a steady stream of events cannot keep the
        // condition and the guard from being looked at.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(WindowOperationsOnADesktop, SameTitledTerminalsDealtAndUndoneGoBackToTheirOwnFrames) {
    auto desktop = std::make_shared<FakeDesktop>();
    desktop->setTrusted(true);
    const Rect first(50, 60, 500, 400);
    const Rect second(300, 500, 600, 300);
    desktop->addApplication(FakeApplication::make(kTerminal, "xterm", "XTerm"));
    desktop->addWindow(kTerminal, terminal(11, first));
    desktop->addWindow(kTerminal, terminal(12, second));

    ScreenInfo left;
    left.identifier = "LEFT";
    left.frame = left.visibleFrame = Rect(0, 0, 1280, 1440);
    left.physicalSizeMillimeters = {338, 381};
    left.isPrimary = true;
    FakeDisplayService displays({left}, CoordinateSpace{{0, 0}, 1440, 1});
    FakeWorkspace workspace({{kTerminal, "xterm", "XTerm", true}});
    FakePointerService pointer(Point{10, 10});
    AXWindowOperations operations(desktop);

    ModelFixture fixture;
    // The services are handed over by address. These locals are declared before the fixture and
    // therefore outlive it.
    fixture.services.displays = &displays;
    fixture.services.workspace = &workspace;
    fixture.services.pointer = &pointer;
    fixture.services.windowOperations = &operations;
    AppModel& model = fixture.make();
    model.isAccessibilityTrusted = true;

    model.deal();
    // The undo entry is recorded after the batch has been answered, so a count of one also tells
    // that the frames may be compared.
    ASSERT_TRUE(runUntil([&] { return model.undoStack.count() == 1; }));
    EXPECT_TRUE(model.lastActionMessage->starts_with("Dealt 2 windows in "));
    EXPECT_NE(desktop->window(11)->frame, first);
    EXPECT_NE(desktop->window(12)->frame, second);

    model.undo();
    // Waits for the message and not for an empty stack: undo() takes its entry off before the
    // windows have moved back.
    ASSERT_TRUE(runUntil([&] { return model.lastActionMessage->starts_with("Undid Deal"); }));
    EXPECT_EQ(*model.lastActionMessage, "Undid Deal — 2/2");
    EXPECT_EQ(desktop->window(11)->frame, first);
    EXPECT_EQ(desktop->window(12)->frame, second);
    EXPECT_EQ(model.undoStack.count(), 0u);
}

} // namespace
} // namespace marvolan::testing
