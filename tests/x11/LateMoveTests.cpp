// A window manager that carries a move out after the layer's barrier has
// given up (a busy manager on a loaded machine, or one that answers no
// barrier): the verified write must report where the window arrives, not
// where it stood when the read came too early. The session's manager makes
// way for a stand-in that holds every move until the test releases it.
#include "TestClients.h"
#include "ax/AXWindowController.h"
#include "platform/x11/X11AXPlatform.h"
#include "platform/x11/X11DisplayService.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {
namespace {

using testing::eventually;
using testing::SilentManager;

// A window of this process on a connection of its own that selects no events
// on it, so that whether anyone else watches the window shows in its
// attributes.
class OwnWindow {
public:
    explicit OwnWindow(const Rect& frame)
        : connection_(XcbConnection::open()) {
        xcb_connection_t* c = connection_->raw();
        window_ = xcb_generate_id(c);
        xcb_create_window(
            c, XCB_COPY_FROM_PARENT, window_, connection_->root(),
            static_cast<std::int16_t>(frame.minX()), static_cast<std::int16_t>(frame.minY()),
            static_cast<std::uint16_t>(frame.width()), static_cast<std::uint16_t>(frame.height()),
            0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const auto pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, connection_->atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, window_);
        connection_->sync();
    }
    xcb_window_t id() const { return window_; }
    // Whether some client selected the window's structure events.
    bool watched() const {
        xcb_connection_t* c = connection_->raw();
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window_), nullptr));
        return attributes && (attributes->all_event_masks & XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }

private:
    std::shared_ptr<XcbConnection> connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

// The session's manager makes way for one that answers no barrier and holds
// every move until the test carries it out.
class LateMove : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = XcbConnection::open();
        ASSERT_TRUE(connection) << "no X display";
        desktop = std::make_shared<X11Desktop>(connection);
        ASSERT_TRUE(testing::stopWindowManager(*desktop));
        late.emplace(std::vector<std::string>{"_NET_MOVERESIZE_WINDOW", "_NET_CLIENT_LIST",
                                              "_NET_CLIENT_LIST_STACKING"});
        ASSERT_EQ(desktop->windowManagerCheck(), late->check());
        platform =
            std::make_shared<X11AXPlatform>(desktop, std::make_shared<X11DisplayService>(desktop));
    }

    // The verified writes of the windows, each from its frame before to its
    // target. The manager gets round to the moves only once the layer
    // watches every window for them; a layer that reads back early has given
    // up by then.
    std::vector<AXWindowController::FrameOutcome>
    writeLate(const std::vector<const OwnWindow*>& windows,
              std::vector<AXWindowController::FrameJob> jobs) {
        std::vector<xcb_window_t> ids;
        for (const OwnWindow* window : windows) {
            ids.push_back(window->id());
        }
        late->listClients(ids);
        std::atomic<bool> returned = false;
        auto write = std::async(std::launch::async, [&] {
            struct Done {
                std::atomic<bool>& flag;
                ~Done() { flag = true; }
            } done{returned};
            return AXWindowController::setFrames(*platform, jobs,
                                                 platform->createApplication(::getpid()),
                                                 EnhancedUIMode::disableEnable);
        });
        EXPECT_TRUE(eventually([&] {
            if (std::all_of(windows.begin(), windows.end(),
                            [](const OwnWindow* w) { return w->watched(); })) {
                late->carryOutMoves();
            }
            return returned.load();
        }));
        return write.get();
    }

    static AXWindowController::FrameJob job(const OwnWindow& window, const Rect& before,
                                            const Rect& target, bool adjustSizeFirst) {
        return {AXUIElement(AXElementKind::window, ::getpid(), window.id()), target, before,
                adjustSizeFirst};
    }

    static void expectVerifiedOnTheFirstAttempt(const AXWindowController::FrameOutcome& outcome,
                                                const Rect& target) {
        ASSERT_TRUE(outcome.mutation) << outcome.error->localizedDescription();
        EXPECT_TRUE(approximatelyEqual(outcome.mutation->actual, target))
            << describe(outcome.mutation->actual);
        EXPECT_EQ(outcome.mutation->attempts, 1);
    }

    std::shared_ptr<X11Desktop> desktop;
    std::optional<SilentManager> late;
    std::shared_ptr<X11AXPlatform> platform;
};

// No barrier request: the layer can only watch the window settle, which a
// manager that has not got round to the move outlasts.
TEST_F(LateMove, AMoveTheManagerCarriesOutAfterTheReadIsVerified) {
    const Rect before(100, 100, 300, 200), target(400, 300, 500, 350);
    OwnWindow window(before);
    const auto outcomes = writeLate({&window}, {job(window, before, target, false)});
    ASSERT_EQ(outcomes.size(), 1u);
    expectVerifiedOnTheFirstAttempt(outcomes[0], target);
}

// The steps of a frame write (size, position, size again) reach the manager
// as one request per window: it carries out each window's move once, not
// every step on the way, and never sees the window at a size meant for
// another place.
TEST_F(LateMove, EachWindowsWritesReachTheManagerAsOneRequest) {
    const Rect before[] = {{500, 100, 300, 200}, {600, 400, 300, 200}};
    const Rect targets[] = {{100, 80, 420, 260}, {150, 500, 380, 240}};
    OwnWindow first(before[0]), second(before[1]);
    // Moving left: the size is written before the position and after it.
    const auto outcomes = writeLate({&first, &second}, {job(first, before[0], targets[0], true),
                                                        job(second, before[1], targets[1], true)});
    ASSERT_EQ(outcomes.size(), 2u);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(i);
        expectVerifiedOnTheFirstAttempt(outcomes[i], targets[i]);
    }
    EXPECT_EQ(late->messages("_NET_MOVERESIZE_WINDOW"), 2);
}

} // namespace
} // namespace marvolan
