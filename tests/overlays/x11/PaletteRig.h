/*
 * Builds a hover palette, a placement overlay and an application model against the running X
 * server, then lets tests drive them with real pointer input and read the outcome back from the
 * server. The rig's constructor stops at the first connection that fails, so a test asks ready()
 * before it goes on. Placements and commands from the palette pass through the callbacks of wire()
 * into the model; a grid picked there first opens the overlay, whose selection then reaches the
 * model. The free functions click, wait for frames and compare window pixels.
 */
#pragma once

// The hover palette and the placement overlay on a real desktop, wired to
// the application model as the shell wires them, and what their tests share.
// First: the model's test support makes a plain QCoreApplication unless a
// QApplication exists already, and the panels need the latter.
#include "widgets/GuiEnvironment.h"

#include "ModelTestSupport.h"
#include "X11Session.h"
#include "model/WindowOperations.h"
#include "overlays/DesktopHoverEnvironment.h"
#include "overlays/HoverPaletteView.h"
#include "platform/x11/X11DesktopWatcher.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11PointerService.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Workspace.h"
#include "x11/TestClients.h"

#include <QAbstractButton>
#include <QPainter>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <cstring>

namespace marvolan::testing {

inline Grid oneCell() {
    return Grid::matrix(Uuid::random(), "Whole", {1}, {1}, {}, 1, GridGaps{});
}
inline Grid threeColumns() {
    return Grid::columns("Thirds", {1, 1, 1}, {}, 1, GridGaps{});
}

// The overlays and the model over one desktop; the callbacks as the shell
// sets them.
struct PaletteRig {
    std::shared_ptr<X11AXPlatform> platform;
    std::optional<DesktopHoverEnvironment> desktop;
    // Wraps the palette's pointer only. The model reads through modelPointer, so its readings
    // don't add to the count that ticks() waits on.
    std::shared_ptr<CountingPointer> pointer;
    // The model's services.
    FakeServices fakes;
    std::shared_ptr<XcbConnection> connection;
    std::shared_ptr<X11Desktop> x11;
    std::shared_ptr<X11DisplayService> displays;
    std::unique_ptr<X11PointerService> modelPointer;
    std::shared_ptr<X11Workspace> workspace;
    std::unique_ptr<AXWindowOperations> operations;
    // Carries bare pointers to the services owned above. Members die in reverse order, so the
    // model, declared later, is gone before the objects it points to; keep that order.
    Services services;
    std::unique_ptr<AppModel> model;
    // The overlays.
    std::unique_ptr<HoverPalettePanel> panel;
    std::unique_ptr<HoverPaletteController> palette;
    std::unique_ptr<GridPlacementOverlayController> overlay;
    // What the palette offers: the model's grids unless a test chooses.
    std::optional<std::vector<Grid>> offered;

    explicit PaletteRig(double scale = 1) {
        platform = X11AXPlatform::connect(scale);
        connection = XcbConnection::open();
        // Leaving here or below keeps palette null, which is what ready() reports.
        if (!platform || !connection) {
            return;
        }
        x11 = std::make_shared<X11Desktop>(connection);
        displays = std::make_shared<X11DisplayService>(x11);
        modelPointer = std::make_unique<X11PointerService>(connection, displays);
        workspace = std::make_shared<X11Workspace>(x11);
        operations = std::make_unique<AXWindowOperations>(platform);
        services = fakes.services();
        // Four of the fakes give way to services on the real desktop; the others stay fake.
        services.displays = displays.get();
        services.pointer = modelPointer.get();
        services.workspace = workspace.get();
        services.windowOperations = operations.get();
        model = std::make_unique<AppModel>(services);
        model->isAccessibilityTrusted = true;

        desktop = DesktopHoverEnvironment::make(platform, scale, workspace);
        if (!desktop) {
            return;
        }
        // A copy: the counting pointer goes into it and desktop->environment keeps its own.
        HoverEnvironment env = desktop->environment;
        pointer = std::make_shared<CountingPointer>(env.pointer);
        env.pointer = pointer;
        panel = std::make_unique<HoverPalettePanel>(desktop->capture, desktop->capture);
        // The lambda asks for the mapper at each call instead of keeping one from construction
        // time.
        palette = std::make_unique<HoverPaletteController>(
            env, panel->presenter([this] { return desktop->mapper(); }));
        overlay = std::make_unique<GridPlacementOverlayController>(
            desktop->placementEnvironment(platform));
        wire();
    }

    // The callbacks hold the rig's address or the model's, so the rig must stay where it was
    // built.
    void wire() {
        AppModel& m = *model;
        palette->onPlacement = [&m](const AXHoverTarget& target, const Grid& grid,
                                    const std::vector<CellPath>& paths, const std::string& name) {
            m.placeHoveredWindow(target, grid, paths, name, std::nullopt);
        };
        palette->onCommand = [&m](const AXHoverTarget& target, const HoverPaletteCommand& command) {
            if (std::holds_alternative<HoverPaletteCommand::FullScreen>(command.value)) {
                m.toggleFullScreen(target);
            } else if (const auto* move =
                           std::get_if<HoverPaletteCommand::MoveToDisplay>(&command.value)) {
                // The command carries only a screen number, so the screen is looked up among the
                // model's present ones; a number that matches none moves nothing.
                for (const ScreenInfo& screen : m.screens()) {
                    if (screen.screenNumber == move->screenNumber) {
                        m.moveHoveredWindow(target, screen);
                    }
                }
            } else {
                // The last alternative is taken without a test: std::get throws if the variant
                // holds yet another kind of command, so a new kind needs its own branch above.
                m.arrangeApplicationWindows(
                    target,
                    std::get<HoverPaletteCommand::ArrangeApplicationWindows>(command.value).layout);
            }
        };
        palette->gridProvider = [this] {
            model->refreshDisplayGeometry();
            if (offered) {
                // The first offered grid doubles as the active one, so a test that sets offered
                // must put at least one grid in it.
                return HoverPaletteController::Grids{offered->front(), *offered};
            }
            return HoverPaletteController::Grids{*model->activeGrid, *model->availableGrids};
        };
        palette->onGridSelection = [this](const AXHoverTarget& target, const Grid& grid) {
            // Set anew before each show, with the target copied in, because the selection comes
            // after this callback has returned and must go to the window the palette was opened
            // for.
            overlay->onSelection = [this, target](const GridPlacementSelection& selection) {
                model->placeHoveredWindow(target, selection.grid, selection.paths, selection.name,
                                          selection.screenFrame);
            };
            overlay->show(grid);
        };
    }

    bool ready() const { return palette != nullptr; }
    CoordinateSpace space() { return desktop->watcher->coordinateSpace(); }
    // Counts from the present reading: at 7 readings, ticks(3) waits for the tenth. False means
    // that waitUntil ran out of time.
    bool ticks(int count) {
        const int target = pointer->readings + count;
        return waitUntil([&] { return pointer->readings >= target; });
    }
    // The panel's window as the server has it, root pixels.
    Rect panelOnServer() {
        const auto window = static_cast<xcb_window_t>(panel->winId());
        // No error pointer is passed, so a failed request gives a null reply, which becomes the
        // null rectangle.
        ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
            connection->raw(), xcb_get_geometry(connection->raw(), window), nullptr));
        return geometry ? Rect(geometry->x, geometry->y, geometry->width, geometry->height)
                        : Rect::null();
    }
    // Needs both the controller's word and the server's, since a window counts as shown on the
    // client's side before the server has mapped it.
    bool paletteMapped() {
        return palette->isPanelShown() &&
               x11->isViewable(static_cast<xcb_window_t>(panel->winId()));
    }
    // Rests on the button until the palette is on the screen.
    bool openPalette(const Rect& button) {
        palette->start();
        // movePointer cuts fractions off: a centre of (300.5, 20.5) warps to (299, 20) and then
        // steps to (300, 20).
        movePointer(button.center());
        return waitUntil([&] { return paletteMapped(); });
    }
    // The dynamic_cast also tells apart classes without their own Q_OBJECT, which findChildren
    // alone can't. Hidden widgets are left out, and without a view the list is empty. The pointers
    // last only as long as the view keeps its widgets.
    template <class T> std::vector<T*> paletteWidgets() {
        std::vector<T*> result;
        if (!panel->view()) {
            return result;
        }
        for (QWidget* widget : panel->view()->findChildren<QWidget*>()) {
            if (auto* typed = dynamic_cast<T*>(widget); typed && widget->isVisible()) {
                result.push_back(typed);
            }
        }
        return result;
    }
    // The widget's centre in root pixels (one point per pixel unless scaled).
    static Point rootCentre(QWidget& widget) {
        const QPoint global = widget.mapToGlobal(widget.rect().center());
        // Qt answers in logical pixels: (150, 40) at ratio 2 is (300, 80) on the root.
        const double ratio = widget.devicePixelRatioF();
        return {global.x() * ratio, global.y() * ratio};
    }
    // A point of an overlay panel (points, y up, from its origin) in root pixels.
    Point rootOf(GridPlacementPanel& p, Point local) {
        // With a primary 1440 high at the origin and scale 1, a panel at (500, 840) and the local
        // point (100, 50) give screen (600, 890). Turned to y down that is 1440 − 890 = 550, so
        // root (600, 550).
        const Rect screen(p.frame().minX() + local.x, p.frame().minY() + local.y, 0, 0);
        const Point accessibility = space().screenToAccessibility(screen.origin);
        return space().accessibilityToRoot(accessibility);
    }
    // The cell's centre in root pixels.
    Point cellCentre(GridPlacementPanel& p, std::size_t cell) {
        // at() throws for a cell the panel doesn't have.
        return rootOf(p, p.cells().at(cell).frame.center());
    }
};

inline int xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return runProgram(arguments);
}

inline int click(Point root, const char* button = "1") {
    // One xdotool run does both steps, so the click follows the move. Coordinates are rounded
    // here, not cut off as in movePointer: 300.5 becomes 301.
    return xdotool({"mousemove", std::to_string(std::lround(root.x)),
                    std::to_string(std::lround(root.y)), "click", button});
}

// Pixels of one row of a window's own contents, as the server holds them
// (what a compositor takes), from `at` on, window pixels.
inline std::vector<std::uint32_t> windowRow(XcbConnection& connection, xcb_window_t window,
                                            QPoint at, int width) {
    xcb_connection_t* c = connection.raw();
    // The server refuses the request if the window isn't viewable or the row reaches outside it;
    // the reply is then null and the row stays empty.
    ReplyPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(at.x()),
                      static_cast<std::int16_t>(at.y()), static_cast<std::uint16_t>(width), 1, ~0u),
        nullptr));
    std::vector<std::uint32_t> row;
    // Four bytes for each pixel are expected, so a width of 3 needs at least 12; a shorter reply
    // also gives an empty row.
    if (image && xcb_get_image_data_length(image.get()) >= 4 * width) {
        row.resize(static_cast<std::size_t>(width));
        std::memcpy(row.data(), xcb_get_image_data(image.get()), 4 * row.size());
    }
    return row;
}

// Until every request Qt has sent has reached the server.
inline void syncQt() {
    xcb_connection_t* qt =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    // The server handles one connection's requests in order, so a reply to this small one proves
    // that the earlier ones are done. It must go over Qt's own connection, as the rig's says
    // nothing about Qt's requests. The reply is malloc'ed by xcb and freed here.
    std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
}

struct ExposureCounter final : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            ++count;
        }
        // False lets the event travel on, so Qt still answers the exposure.
        return false;
    }
    int count = 0;
};

// With xcompmgr: the placement overlay's window holds the hovered cell lit
// and the cell the pointer left unlit, pixel for pixel as a full paint draws
// them, also after an exposure, which Qt answers with its backing store
// alone.
inline void expectTheLitCellToOutliveAnExposure(PaletteRig& rig) {
    // A failed ASSERT returns from this function only; the calling test runs on unless it checks
    // for the failure.
    ChildProcess compositor({"xcompmgr"});
    ASSERT_TRUE(waitUntil([&] { return rig.desktop->capture->isCompositing(); }));
    rig.overlay->useSpaceBesideDock = false;
    rig.overlay->show(threeColumns());
    ASSERT_EQ(rig.overlay->panels().size(), 2u);
    GridPlacementPanel& left = *rig.overlay->panels()[0];
    const auto window = static_cast<xcb_window_t>(left.winId());
    ASSERT_TRUE(waitUntil([&] { return rig.x11->isViewable(window); }));
    ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
        rig.connection->raw(), xcb_get_geometry(rig.connection->raw(), window), nullptr));
    ASSERT_TRUE(geometry);
    const QPoint origin(geometry->x, geometry->y); // an unmanaged window's parent is the root
    std::vector<QPoint> centres;                   // window pixels
    for (std::size_t cell = 0; cell < 3; ++cell) {
        const Point root = rig.cellCentre(left, cell);
        // Root (600, 550) in a window at (500, 500) is window pixel (100, 50).
        centres.push_back(QPoint(std::lround(root.x), std::lround(root.y)) - origin);
    }
    const auto pixel = [&](std::size_t cell) {
        const auto row = windowRow(*rig.connection, window, centres[cell], 1);
        return row.empty() ? std::optional<std::uint32_t>() : row.front();
    };
    // From the first cell's centre across the border into the second one.
    const auto acrossBorder = [&] {
        // Both centres are included: from x 100 to x 300 makes 201 pixels.
        return windowRow(*rig.connection, window, centres[0], centres[1].x() - centres[0].x() + 1);
    };
    const auto hover = [&](std::size_t cell) {
        const Point root = rig.cellCentre(left, cell);
        return xdotool({"mousemove", std::to_string(std::lround(root.x)),
                        std::to_string(std::lround(root.y))});
    };
    // The third cell stays unlit throughout.
    ASSERT_EQ(hover(0), 0);
    // pixel(0) must hold a value first, because an empty optional also differs from a colour that
    // was read.
    ASSERT_TRUE(waitUntil([&] { return pixel(0) && pixel(0) != pixel(2); }));
    ASSERT_EQ(hover(1), 0);
    ASSERT_TRUE(waitUntil([&] { return pixel(1) != pixel(2) && pixel(0) == pixel(2); }));
    const auto shown = acrossBorder();
    // Two failed reads would compare equal further down, so the reference row must not be empty.
    ASSERT_FALSE(shown.empty());

    ExposureCounter exposures;
    // Expose events go to the QWindow, not to the widget, hence the filter on the handle.
    left.windowHandle()->installEventFilter(&exposures);
    // Zero width and height reach to the window's far edges. The 1 asks for Expose events, which
    // go to Qt although the request comes over the rig's connection.
    xcb_clear_area(rig.connection->raw(), 1, window, 0, 0, 0, 0);
    // xcb buffers requests; unflushed, the clear might never reach the server during the wait.
    rig.connection->flush();
    ASSERT_TRUE(waitUntil([&] { return exposures.count > 0; }));
    // The pixels are read over another connection, so Qt's drawing must have arrived first.
    syncQt();
    EXPECT_EQ(acrossBorder(), shown) << "after an exposure";
    EXPECT_EQ(pixel(0), pixel(2));

    // repaint() paints at once, without waiting for the event loop.
    left.repaint();
    syncQt();
    EXPECT_EQ(acrossBorder(), shown) << "after a full paint";
}

inline std::optional<Rect> buttonOf(PaletteRig& rig, xcb_window_t window, TitleButton which) {
    return titleButtonFrame(*rig.x11, window, which);
}

inline ::testing::AssertionResult frameIs(PaletteRig& rig, xcb_window_t window,
                                          const Rect& expected, double tolerance = 1) {
    // Kept outside the lambda so that the failure message can name the last frame read.
    std::optional<Rect> frame;
    if (waitUntil([&] {
            frame = rig.x11->outerFrame(window);
            // The tolerance holds for each edge and size by itself: with 1, a width of 641 passes
            // for 640 and 642 doesn't.
            return frame && std::abs(frame->minX() - expected.minX()) <= tolerance &&
                   std::abs(frame->minY() - expected.minY()) <= tolerance &&
                   std::abs(frame->width() - expected.width()) <= tolerance &&
                   std::abs(frame->height() - expected.height()) <= tolerance;
        })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the frame is " << describe(frame.value_or(Rect::null())) << ", not "
           << describe(expected);
}

} // namespace marvolan::testing
