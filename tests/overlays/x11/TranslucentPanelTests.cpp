// A translucent panel over a solid window shows the blend of both, read back
// with the project's own GetImage reader: with a compositor as an ARGB
// window, without one over the captured screen. Never black.
#include "X11Session.h"
#include "platform/x11/X11ScreenCapture.h"
#include "widgets/TranslucentPanel.h"
#include "x11/TestClients.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::waitUntil;

const QColor kSolid(200, 40, 40);
// Half transparent, and far enough from kSolid that the blend can't pass for either colour within
// near()'s tolerance.
const QColor kTint(20, 60, 220, 128);

class TintPanel final : public TranslucentPanel {
public:
    using TranslucentPanel::TranslucentPanel;

protected:
    void paintBody(QPainter& painter) override { painter.fillRect(rect(), kTint); }
};

QColor pixelAt(X11ScreenCapture& reader, Point root) {
    const auto image = reader.capture(Rect(root.x, root.y, 1, 1));
    if (!image) {
        // An invalid colour, whose channels read as 0, so a failed capture matches neither kSolid
        // nor the blend and a waiting test tries again.
        return {};
    }
    // The bytes come blue first, so red is the third.
    return QColor(image->pixels[2], image->pixels[1], image->pixels[0]);
}

// Compares channel by channel and leaves alpha out; at tolerance 3, 113 passes for 110 and 114
// doesn't.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor blended() {
    const double alpha = kTint.alphaF();
    const auto mix = [&](int tint, int solid) {
        // The usual source-over mix. Alpha is 128/255, about 0.502, so red gives 0.502 · 20 +
        // 0.498 · 200, rounded to 110; the whole blend is (110, 50, 130).
        return static_cast<int>(std::lround(alpha * tint + (1 - alpha) * solid));
    };
    return QColor(mix(kTint.red(), kSolid.red()), mix(kTint.green(), kSolid.green()),
                  mix(kTint.blue(), kSolid.blue()));
}

TEST(TranslucentPanel, ShowsTheBlendOverASolidWindowWithAndWithoutACompositor) {
    auto connection = XcbConnection::open();
    ASSERT_TRUE(connection);
    auto capture = std::make_shared<X11ScreenCapture>(connection, true);
    X11ScreenCapture reader(connection, false); // GetImage only
    // The first pass needs a screen without a compositor, so one that is already running ends the
    // test here.
    ASSERT_FALSE(capture->isCompositing());

    QWidget solid;
    QPalette palette = solid.palette();
    palette.setColor(QPalette::Window, kSolid);
    solid.setPalette(palette);
    solid.setAutoFillBackground(true);
    solid.setGeometry(400, 400, 400, 300);
    solid.show();
    const Point probe{600, 550}; // root pixels, inside the window and the panel
    // Waits for the exact colour before a panel appears: without a compositor the panel paints
    // over captured screen contents, which must already show the solid window.
    ASSERT_TRUE(waitUntil([&] { return near(pixelAt(reader, probe), kSolid, 0); }));

    // The panel covers root (500, 500, 200, 100); primary at the origin, one
    // pixel per point: screen y = 1440 − 500 − 100.
    const CoordinateSpace space{{0, 0}, 1440, 1};
    const Rect frame(500, 840, 200, 100);
    for (const bool withCompositor : {false, true}) {
        SCOPED_TRACE(withCompositor ? "with xcompmgr" : "without a compositor");
        // Declared before the panel, so the panel is destroyed first, with the compositor's object
        // still alive.
        std::unique_ptr<testing::ChildProcess> compositor;
        if (withCompositor) {
            compositor =
                std::make_unique<testing::ChildProcess>(std::vector<std::string>{"xcompmgr"});
            // The panel must not be shown before the capture has noticed the compositor, or it
            // could start in the wrong mode.
            ASSERT_TRUE(waitUntil([&] { return capture->isCompositing(); }));
        }
        TintPanel panel(PanelRole::popupMenu, capture, capture);
        ASSERT_TRUE(panel.showAt(frame, ScreenMapper(space)));
        EXPECT_EQ(panel.isComposited(), withCompositor);
        // Outlives the lambda so that the message can name the last colour read.
        QColor seen;
        EXPECT_TRUE(waitUntil([&] {
            seen = pixelAt(reader, probe);
            return near(seen, blended());
        })) << "read "
            << seen.name().toStdString() << ", expected " << blended().name().toStdString();
        EXPECT_NE(seen, QColor(Qt::black));
        panel.hide();
        // The next pass starts from the bare solid window; a leftover blend could otherwise be
        // captured as background and tinted twice.
        ASSERT_TRUE(waitUntil([&] { return near(pixelAt(reader, probe), kSolid); }));
    }
}

TEST(TranslucentPanel, CarriesItsWindowTypeAndTakesNoFocus) {
    auto connection = XcbConnection::open();
    ASSERT_TRUE(connection);
    auto capture = std::make_shared<X11ScreenCapture>(connection, true);
    for (const PanelRole role : {PanelRole::dropdownMenu, PanelRole::popupMenu}) {
        TranslucentPanel panel(role, capture, capture);
        ASSERT_TRUE(panel.showAt(Rect(100, 1000, 120, 80), ScreenMapper({{0, 0}, 1440, 1})));
        const auto window = static_cast<xcb_window_t>(panel.winId());
        // Mapping is asked for over Qt's connection and checked over this one, so the window may
        // not be viewable at the first look.
        ASSERT_TRUE(waitUntil([&] {
            ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                connection->raw(), xcb_get_window_attributes(connection->raw(), window), nullptr));
            return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        }));
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection->raw(), xcb_get_window_attributes(connection->raw(), window), nullptr));
        // Override-redirect keeps the window manager from placing, framing or focusing the window.
        EXPECT_TRUE(attributes->override_redirect);
        const auto types = connection->values32(window, "_NET_WM_WINDOW_TYPE");
        // Exactly one type is expected, so a list with fallback types would fail.
        ASSERT_EQ(types.size(), 1u);
        EXPECT_EQ(connection->atomName(types[0]), role == PanelRole::dropdownMenu
                                                      ? "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"
                                                      : "_NET_WM_WINDOW_TYPE_POPUP_MENU");
        // Shown without taking the focus from whoever had it.
        const auto active = connection->values32(connection->root(), "_NET_ACTIVE_WINDOW", 1);
        // The property may be missing, for instance without a window manager, and that counts as
        // not having taken the focus. The next check asks Qt for its own view.
        EXPECT_TRUE(active.empty() || active[0] != window);
        EXPECT_FALSE(panel.isActiveWindow());
    }
}

} // namespace
} // namespace marvolan
