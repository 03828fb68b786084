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

#include <atomic>
#include <future>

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

TEST(LateMove, AMoveTheManagerCarriesOutAfterTheReadIsVerified) {
    auto connection = XcbConnection::open();
    ASSERT_TRUE(connection) << "no X display";
    auto desktop = std::make_shared<X11Desktop>(connection);
    ASSERT_TRUE(testing::stopWindowManager(*desktop));
    // No barrier request: the layer can only watch the window settle, which a
    // manager that has not got round to the move outlasts.
    SilentManager late({"_NET_MOVERESIZE_WINDOW", "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"});
    ASSERT_EQ(desktop->windowManagerCheck(), late.check());
    const Rect before(100, 100, 300, 200), target(400, 300, 500, 350);
    OwnWindow window(before);
    late.listClients({window.id()});
    X11AXPlatform platform(desktop, std::make_shared<X11DisplayService>(desktop));
    const AXUIElement application = platform.createApplication(::getpid());
    const AXUIElement element(AXElementKind::window, ::getpid(), window.id());

    std::atomic<bool> returned = false;
    auto write = std::async(std::launch::async, [&] {
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = true; }
        } done{returned};
        return AXWindowController::setFrame(platform, target, element, application, before, false,
                                            EnhancedUIMode::disableEnable);
    });
    // The manager gets round to the moves only once the layer watches for
    // them; a layer that reads back early has given up by then.
    ASSERT_TRUE(eventually([&] {
        if (window.watched()) {
            late.carryOutMoves();
        }
        return returned.load();
    }));
    const AXFrameMutation mutation = write.get(); // a failure throws
    EXPECT_TRUE(approximatelyEqual(mutation.actual, target)) << describe(mutation.actual);
    EXPECT_EQ(mutation.attempts, 1);
}

} // namespace
} // namespace marvolan
