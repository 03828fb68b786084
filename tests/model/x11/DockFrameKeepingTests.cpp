// The Dock's frame kept between Deals on a real X server: a dock window with a
// strut, made by the test's own client, is changed between two readings of
// the kept operations, whose second reading must show what a fresh reading
// shows; unchanged, it is served without reading again. Each case has a
// session of its own.
#include "EventLoop.h"
#include "TestClients.h"

#include "model/WindowOperations.h"
#include "platform/DesktopAXPlatform.h"
#include "platform/x11/X11DesktopChanges.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace marvolan {

using namespace marvolan::testing;

namespace {

// The count the kept operations go by, telling how often they read.
class CountingChanges final : public ChangeCount {
public:
    explicit CountingChanges(std::shared_ptr<ChangeCount> inner)
        : inner_(std::move(inner)) {}
    std::optional<std::uint64_t> changes() override { return inner_->changes(); }
    std::optional<std::uint64_t> beginReading() override {
        ++readings;
        return inner_->beginReading();
    }
    int readings = 0;

private:
    std::shared_ptr<ChangeCount> inner_;
};

// A dock window of the test's own client, at the bottom of the screen.
class DockWindow {
public:
    explicit DockWindow(XcbConnection& connection)
        : c_(connection) {
        window_ = xcb_generate_id(c_.raw());
        xcb_create_window(c_.raw(), XCB_COPY_FROM_PARENT, window_, c_.root(), kX, kY, kWidth,
                          kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        const xcb_atom_t dock = c_.atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c_.raw(), XCB_PROP_MODE_REPLACE, window_,
                            c_.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    }
    ~DockWindow() {
        if (!destroyed_) {
            xcb_destroy_window(c_.raw(), window_);
            c_.sync();
        }
    }
    // A strut along the bottom edge under the window, or none for 0.
    void setStrut(std::uint32_t bottom) {
        if (bottom == 0) {
            xcb_delete_property(c_.raw(), window_, c_.atom("_NET_WM_STRUT_PARTIAL"));
            xcb_delete_property(c_.raw(), window_, c_.atom("_NET_WM_STRUT"));
        } else {
            const std::uint32_t partial[12] = {0, 0, 0, bottom, 0,  0,
                                               0, 0, 0, 0,      kX, kX + kWidth - 1};
            const std::uint32_t whole[4] = {0, 0, 0, bottom};
            xcb_change_property(c_.raw(), XCB_PROP_MODE_REPLACE, window_,
                                c_.atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                                partial);
            xcb_change_property(c_.raw(), XCB_PROP_MODE_REPLACE, window_, c_.atom("_NET_WM_STRUT"),
                                XCB_ATOM_CARDINAL, 32, 4, whole);
        }
        c_.sync();
    }
    void map() {
        xcb_map_window(c_.raw(), window_);
        c_.sync();
    }
    void unmap() {
        xcb_unmap_window(c_.raw(), window_);
        // As a client withdraws a window (ICCCM), for managers that wait for it.
        xcb_unmap_notify_event_t notice{};
        notice.response_type = XCB_UNMAP_NOTIFY;
        notice.event = c_.root();
        notice.window = window_;
        xcb_send_event(c_.raw(), 0, c_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&notice));
        c_.sync();
    }
    void configure(std::uint16_t mask, std::vector<std::uint32_t> values) {
        xcb_configure_window(c_.raw(), window_, mask, values.data());
        c_.sync();
    }
    bool viewable() {
        ReplyPtr<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
            c_.raw(), xcb_get_window_attributes(c_.raw(), window_), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    void destroy() {
        xcb_destroy_window(c_.raw(), window_);
        c_.sync();
        destroyed_ = true;
    }

    static constexpr std::int16_t kX = 440;
    static constexpr std::int16_t kY = 1392;
    static constexpr std::uint16_t kWidth = 400;
    static constexpr std::uint16_t kHeight = 48;

private:
    XcbConnection& c_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    bool destroyed_ = false;
};

struct DockCase {
    std::string name;
    bool strutFirst = true; // the dock holds its strut before the change
    std::function<void(DockWindow&)> change;
    // What the fresh reading shows once the change is in: nothing (gone),
    // or a frame other than the one before.
    bool gone = false;
};

void PrintTo(const DockCase& c, std::ostream* os) {
    *os << c.name;
}

class DockFrameKeeping : public ::testing::TestWithParam<DockCase> {
protected:
    void SetUp() override {
        ensureApplication();
        workers = XcbConnection::open();
        mainThread = XcbConnection::open();
        client = XcbConnection::open();
        ASSERT_TRUE(workers && mainThread && client) << "no X display";
        // As the application: the workers' desktop, and the changes counted
        // from the events of a connection of the main thread.
        auto desktop = std::make_shared<X11Desktop>(workers, share);
        changes = X11DesktopChanges::over(mainThread, desktop);
        counting = std::make_shared<CountingChanges>(changes->screens());
        kept = std::make_unique<AXWindowOperations>(DesktopAXPlatform::connect(share));
        kept->keepDockFrameWhile(counting);
        fresh = std::make_unique<AXWindowOperations>(DesktopAXPlatform::connect(share));
    }
    std::optional<Rect> keptFrame() {
        // The key that asks for a Deal reaches the main thread's connection
        // after every event of the changes made before it: a round trip on
        // that connection stands in for it.
        mainThread->sync();
        return QCoro::waitFor(kept->dockFrameAside());
    }
    std::optional<Rect> freshFrame() { return QCoro::waitFor(fresh->dockFrameAside()); }
    // Whether, once whatever the manager still does is done, the kept
    // operations answer as a fresh reading does without reading again.
    bool servedWithoutReading() {
        return eventually([&] {
            const int readings = counting->readings;
            const auto frame = keptFrame();
            return counting->readings == readings && frame == freshFrame();
        });
    }

    std::shared_ptr<X11DesktopShare> share = std::make_shared<X11DesktopShare>();
    std::shared_ptr<XcbConnection> workers, mainThread, client;
    std::shared_ptr<X11DesktopChanges> changes;
    std::shared_ptr<CountingChanges> counting;
    std::unique_ptr<AXWindowOperations> kept, fresh;
};

TEST_P(DockFrameKeeping, TheSecondDockReadingShowsTheChange) {
    const DockCase& c = GetParam();
    DockWindow dock(*client);
    if (c.strutFirst) {
        dock.setStrut(DockWindow::kHeight);
    }
    dock.map();
    std::optional<Rect> before;
    ASSERT_TRUE(eventually([&] {
        before = freshFrame();
        return dock.viewable() && before.has_value() == c.strutFirst;
    }));
    // Once the manager is done with the new dock, a reading with nothing
    // changed since the last one is served without reading again.
    ASSERT_TRUE(servedWithoutReading());
    if (!c.change) {
        return;
    }

    const int readings = counting->readings;
    c.change(dock);
    std::optional<Rect> after;
    ASSERT_TRUE(eventually([&] {
        after = freshFrame();
        return c.gone ? !after : after && after != before;
    }));
    // The change was in before it was asked for: never the earlier frame.
    const auto first = keptFrame();
    if (c.gone) {
        EXPECT_FALSE(first);
    } else {
        EXPECT_TRUE(first);
        EXPECT_NE(first, before);
    }
    EXPECT_GT(counting->readings, readings);
    // And kept again once the manager is done with the change.
    EXPECT_TRUE(servedWithoutReading());
}

INSTANTIATE_TEST_SUITE_P(
    Dock, DockFrameKeeping,
    ::testing::Values(DockCase{"Unchanged", true, nullptr, false},
                      DockCase{"Moved", true,
                               [](DockWindow& dock) {
                                   dock.configure(XCB_CONFIG_WINDOW_X, {DockWindow::kX + 200});
                               },
                               false},
                      DockCase{"Resized", true,
                               [](DockWindow& dock) {
                                   dock.configure(XCB_CONFIG_WINDOW_WIDTH,
                                                  {DockWindow::kWidth + 120});
                               },
                               false},
                      DockCase{"Unmapped", true, [](DockWindow& dock) { dock.unmap(); }, true},
                      DockCase{"StrutRemoved", true, [](DockWindow& dock) { dock.setStrut(0); },
                               true},
                      DockCase{"StrutAdded", false,
                               [](DockWindow& dock) { dock.setStrut(DockWindow::kHeight); }, false},
                      DockCase{"Destroyed", true, [](DockWindow& dock) { dock.destroy(); }, true}),
    [](const ::testing::TestParamInfo<DockCase>& info) { return info.param.name; });

} // namespace

} // namespace marvolan
