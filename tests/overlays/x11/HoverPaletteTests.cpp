// The hover palette and the placement overlay on a real desktop (openbox with
// the test title layout ILMC, LEFT and RIGHT of 1280 × 1440), wired to the
// application model as the shell wires them: a pick places the window
// through the accessibility layer, verified on the server.
#include "PaletteRig.h"

#include "platform/x11/X11ScreenCapture.h"
#include "widgets/PanelStyle.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using namespace marvolan::testing;

// The project's GetImage reader at one root pixel.
QColor pixelAt(X11ScreenCapture& reader, Point root) {
    const auto image = reader.capture(Rect(std::lround(root.x), std::lround(root.y), 1, 1));
    if (!image) {
        return {};
    }
    return QColor(image->pixels[2], image->pixels[1], image->pixels[0]);
}

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `over` drawn with the alpha over `under`.
QColor blend(const QColor& over, double alpha, const QColor& under) {
    const auto mix = [&](int a, int b) {
        return static_cast<int>(std::lround(alpha * a + (1 - alpha) * b));
    };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                  mix(over.blue(), under.blue()));
}

TEST(HoverPalette, PixelsOfTheOverlayAndThePaletteOverASolidWindow) {
    PaletteRig rig;
    ASSERT_TRUE(rig.ready());
    X11ScreenCapture reader(rig.connection, false); // GetImage only
    const QColor solid(200, 120, 40);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, solid);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(0, 0, 1280, 1440); // all of LEFT, under everything we show
    window.show();
    ASSERT_TRUE(waitUntil([&] { return near(pixelAt(reader, {640, 700}), solid, 0); }));

    // Three columns on LEFT: the gap between the first two lies at x 426.7 ± 4.
    const Point gap{1280.0 / 3, 700};
    const Point interior{200, 700};
    const QColor dimmed = blend(Qt::black, 0.18, solid);
    const QColor cellColour = blend(Qt::white, 0.055, dimmed);
    for (const bool withCompositor : {false, true}) {
        SCOPED_TRACE(withCompositor ? "with xcompmgr" : "without a compositor");
        std::unique_ptr<ChildProcess> compositor;
        if (withCompositor) {
            compositor = std::make_unique<ChildProcess>(std::vector<std::string>{"xcompmgr"});
            ASSERT_TRUE(waitUntil([&] { return rig.desktop->capture->isCompositing(); }));
        }
        rig.overlay->useSpaceBesideDock = false;
        rig.overlay->show(threeColumns());
        ASSERT_EQ(rig.overlay->panels().size(), 2u);
        QColor seen;
        EXPECT_TRUE(waitUntil([&] {
            seen = pixelAt(reader, gap);
            return near(seen, dimmed);
        })) << "gap "
            << seen.name().toStdString() << ", expected " << dimmed.name().toStdString();
        EXPECT_TRUE(near(pixelAt(reader, interior), cellColour))
            << "cell " << pixelAt(reader, interior).name().toStdString() << ", expected "
            << cellColour.name().toStdString();

        // The hovered cell is lit and the one the pointer left is not; a
        // drag lights the cells it spans and the gap between them.
        const QColor accent = PanelStyle::accent(rig.overlay->panels()[0]->palette());
        const QColor litCell = blend(accent, 0.38, cellColour);
        const Point next{640, 700};
        const auto reads = [&](Point at, const QColor& expected) {
            QColor last;
            const bool ok = waitUntil([&] {
                last = pixelAt(reader, at);
                return near(last, expected);
            });
            if (!ok) {
                ADD_FAILURE() << "at " << at.x << "," << at.y << ": " << last.name().toStdString()
                              << ", expected " << expected.name().toStdString();
            }
            return ok;
        };
        const auto move = [](Point to) {
            return xdotool({"mousemove", std::to_string(std::lround(to.x)),
                            std::to_string(std::lround(to.y))});
        };
        ASSERT_EQ(move(interior), 0);
        EXPECT_TRUE(reads(interior, litCell));
        EXPECT_TRUE(reads(next, cellColour));
        ASSERT_EQ(move(next), 0);
        EXPECT_TRUE(reads(next, litCell));
        EXPECT_TRUE(reads(interior, cellColour));
        ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
        ASSERT_EQ(move(interior), 0);
        EXPECT_TRUE(reads(gap, blend(accent, 0.38, dimmed)));
        EXPECT_TRUE(reads(interior, litCell));
        EXPECT_TRUE(reads(next, litCell));
        // Released over the other monitor, outside the panel that holds the
        // drag: nothing is chosen.
        ASSERT_EQ(move({1280 + 640, 700}), 0);
        ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
        EXPECT_TRUE(reads(interior, cellColour));
        EXPECT_TRUE(reads(next, cellColour));
        EXPECT_EQ(rig.overlay->panels().size(), 2u);
        rig.overlay->dismiss();
        ASSERT_TRUE(waitUntil([&] { return near(pixelAt(reader, gap), solid); }));

        // The palette's rounded corner shows the window beneath it.
        PaletteContent content;
        content.sections = PaletteSection::make(HoverPaletteDesign::choices(oneCell(), {}));
        content.metrics = HoverPaletteDesign::metrics({1}, 0, 1);
        const Rect frame(300, 600, content.metrics.panelWidth, content.metrics.panelHeight);
        ASSERT_TRUE(rig.panel->present(content, frame, rig.desktop->mapper()));
        const Point corner = rig.space().accessibilityToRoot(
            rig.space().screenToAccessibility(Point{frame.minX(), frame.maxY()}));
        const Point body{corner.x + 113, corner.y + 60};
        ASSERT_TRUE(waitUntil([&] { return !near(pixelAt(reader, body), solid, 10); }));
        EXPECT_TRUE(near(pixelAt(reader, corner), solid))
            << "corner " << pixelAt(reader, corner).name().toStdString();
        rig.panel->orderOut();
        ASSERT_TRUE(waitUntil([&] { return near(pixelAt(reader, body), solid); }));
    }
}

TEST(HoverPalette, TheLitCellOutlivesAnExposure) {
    PaletteRig rig;
    ASSERT_TRUE(rig.ready());
    expectTheLitCellToOutliveAnExposure(rig);
}

TEST(HoverPalette, OpensBelowXtermsMinimizeButtonWithoutTakingTheFocus) {
    PaletteRig rig;
    ASSERT_TRUE(rig.ready());
    XTermProgram xterm("80x24+200+200");
    const xcb_window_t window = xterm.window(*rig.x11);
    const auto button = buttonOf(rig, window, TitleButton::minimize);
    ASSERT_TRUE(button);
    // The terminal holds the focus first, so that a manager still focusing
    // the new window cannot pass for the palette taking it.
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", std::to_string(window)}), 0);
    ASSERT_TRUE(waitUntil([&] { return rig.x11->activeWindow() == window; }));
    const auto activeBefore = rig.x11->activeWindow();
    ASSERT_TRUE(rig.openPalette(*button));
    const Rect shown = rig.panelOnServer();
    EXPECT_NEAR(shown.minY(), button->maxY(), 1);
    EXPECT_NEAR(shown.minX(), button->minX(), 1);
    EXPECT_EQ(shown.width(), 226);
    EXPECT_EQ(rig.x11->activeWindow(), activeBefore);
    EXPECT_EQ(rig.connection->text(static_cast<xcb_window_t>(rig.panel->winId()), "WM_WINDOW_ROLE"),
              "MarvolanHoverPaletteCompactSystemV2");
    // The arrange row names xterm by its process.
    bool named = false;
    for (PaletteActionRow* row : rig.paletteWidgets<PaletteActionRow>()) {
        named = named || row->title() == "Arrange XTerm Windows";
    }
    EXPECT_TRUE(named);
}

TEST(HoverPalette, StaysOnTheRightScreenAndOpenWhileThePointerGoesDownIntoIt) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    PaletteRig rig;
    ASSERT_TRUE(rig.ready());
    rig.palette->setTrigger(AXTrafficLightButton::zoom);
    XTermProgram xterm("80x24-0+100");
    const xcb_window_t window = xterm.window(*rig.x11);
    const auto button = buttonOf(rig, window, TitleButton::maximize);
    ASSERT_TRUE(button);
    ASSERT_TRUE(rig.openPalette(*button));
    const Rect shown = rig.panelOnServer();
    EXPECT_GE(shown.minX(), 1280);
    EXPECT_LE(shown.maxX(), 2560);
    EXPECT_LE(shown.minX(), button->minX());
    // Straight down from the button into the palette, a pixel at a time.
    const int x = static_cast<int>(button->midX());
    for (int y = static_cast<int>(button->midY()); y < shown.minY() + 10; ++y) {
        ASSERT_EQ(xdotool({"mousemove", std::to_string(x), std::to_string(y)}), 0);
        ASSERT_TRUE(rig.ticks(1));
        ASSERT_TRUE(rig.palette->isPanelShown()) << "closed at y " << y;
    }
}

TEST(HoverPalette, PickingAOneCellGridPlacesTheWindowInThatCell) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    PaletteRig rig;
    ASSERT_TRUE(rig.ready());
    rig.offered = std::vector<Grid>{oneCell(), threeColumns()};
    TestWindowProgram program;
    const xcb_window_t window = program.open("w", "1500 300 400 300", *rig.x11);
    const auto button = buttonOf(rig, window, TitleButton::minimize);
    ASSERT_TRUE(button);
    ASSERT_TRUE(rig.openPalette(*button));
    auto buttons = rig.paletteWidgets<PaletteDivisionButton>();
    ASSERT_EQ(buttons.size(), 2u);
    ASSERT_EQ(buttons[0]->choice().cellCount, 1);
    ASSERT_EQ(click(PaletteRig::rootCentre(*buttons[0])), 0);
    // RIGHT's whole visible frame; no overlay.
    EXPECT_TRUE(frameIs(rig, window, Rect(1280, 0, 1280, 1440)));
    EXPECT_FALSE(rig.palette->isPanelShown());
    EXPECT_TRUE(rig.overlay->panels().empty());
}

TEST(HoverPalette, ThreeColumnsThroughThePlacementOverlay) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    PaletteRig rig;
    ASSERT_TRUE(rig.ready());
    rig.offered = std::vector<Grid>{threeColumns(), oneCell()};
    TestWindowProgram program;
    const xcb_window_t window = program.open("w", "300 300 400 300", *rig.x11);
    const auto pick = [&] {
        const auto button = buttonOf(rig, window, TitleButton::minimize);
        ASSERT_TRUE(button);
        ASSERT_TRUE(rig.openPalette(*button));
        for (PaletteDivisionButton* b : rig.paletteWidgets<PaletteDivisionButton>()) {
            if (b->choice().cellCount == 3) {
                ASSERT_EQ(click(PaletteRig::rootCentre(*b)), 0);
            }
        }
        ASSERT_TRUE(waitUntil([&] { return rig.overlay->panels().size() == 2u; }));
        for (GridPlacementPanel* p : rig.overlay->panels()) {
            ASSERT_TRUE(waitUntil(
                [&] { return rig.x11->isViewable(static_cast<xcb_window_t>(p->winId())); }));
        }
    };
    // A click on RIGHT's middle cell.
    pick();
    GridPlacementPanel& right = *rig.overlay->panels()[1];
    ASSERT_EQ(click(rig.cellCentre(right, 1)), 0);
    EXPECT_TRUE(frameIs(rig, window, Rect(1280 + 1280.0 / 3, 0, 1280.0 / 3, 1440)));
    EXPECT_TRUE(waitUntil([&] { return rig.overlay->panels().empty(); }));

    // A drag from the left column to the right one on LEFT.
    pick();
    GridPlacementPanel& left = *rig.overlay->panels()[0];
    const Point from = rig.cellCentre(left, 0);
    const Point to = rig.cellCentre(left, 2);
    ASSERT_EQ(xdotool({"mousemove", std::to_string(std::lround(from.x)),
                       std::to_string(std::lround(from.y)), "mousedown", "1", "mousemove",
                       std::to_string(std::lround(to.x)), std::to_string(std::lround(to.y)),
                       "mouseup", "1"}),
              0);
    // All of LEFT's usable area, in root pixels: fluxbox's toolbar takes its
    // bottom.
    const Rect leftVisible = rig.displays->screens().front().visibleFrame;
    EXPECT_TRUE(frameIs(rig, window,
                        Rect(leftVisible.minX(), 1440 - leftVisible.maxY(), leftVisible.width(),
                             leftVisible.height())));

    // A release on the other screen's panel commits nothing; a right click
    // closes, and nothing moves.
    pick();
    const auto before = rig.x11->outerFrame(window);
    const Point start = rig.cellCentre(*rig.overlay->panels()[0], 1);
    const Point end = rig.cellCentre(*rig.overlay->panels()[1], 1);
    GridPlacementPanel& first = *rig.overlay->panels()[0];
    ASSERT_EQ(xdotool({"mousemove", std::to_string(std::lround(start.x)),
                       std::to_string(std::lround(start.y)), "mousedown", "1"}),
              0);
    ASSERT_TRUE(waitUntil([&] { return first.dragStartIndex() == 1u; }));
    ASSERT_EQ(xdotool({"mousemove", std::to_string(std::lround(end.x)),
                       std::to_string(std::lround(end.y)), "mouseup", "1"}),
              0);
    // The drag stays with the panel where it began, and ends outside its cells.
    ASSERT_TRUE(waitUntil([&] { return !first.dragStartIndex().has_value(); }));
    EXPECT_FALSE(first.hoveredIndex().has_value());
    EXPECT_EQ(rig.overlay->panels().size(), 2u);
    ASSERT_EQ(click(end, "3"), 0);
    EXPECT_TRUE(waitUntil([&] { return rig.overlay->panels().empty(); }));
    EXPECT_EQ(rig.x11->outerFrame(window), before);
}

TEST(HoverPalette, MoveToTheOtherDisplayByItsScreenNumber) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    PaletteRig rig;
    ASSERT_TRUE(rig.ready());
    rig.offered = std::vector<Grid>{oneCell()};
    TestWindowProgram program;
    const xcb_window_t window = program.open("w", "300 300 400 300", *rig.x11);
    const auto button = buttonOf(rig, window, TitleButton::minimize);
    ASSERT_TRUE(button);
    ASSERT_TRUE(rig.openPalette(*button));
    PaletteActionRow* move = nullptr;
    for (PaletteActionRow* row : rig.paletteWidgets<PaletteActionRow>()) {
        EXPECT_NE(row->title(), "Move to LEFT"); // the window's own screen has no row
        if (row->title() == "Move to RIGHT") {
            move = row;
        }
    }
    ASSERT_NE(move, nullptr);
    ASSERT_EQ(click(PaletteRig::rootCentre(*move)), 0);
    EXPECT_TRUE(waitUntil([&] {
        const auto frame = rig.x11->outerFrame(window);
        return frame && frame->minX() >= 1280 && frame->maxX() <= 2560;
    }));
}

TEST(HoverPalette, DismissalByKeysClicksAndLeaving) {
    PaletteRig rig;
    ASSERT_TRUE(rig.ready());
    rig.offered = std::vector<Grid>{oneCell()};
    XTermProgram xterm("80x24+200+300");
    const xcb_window_t window = xterm.window(*rig.x11);
    const auto button = buttonOf(rig, window, TitleButton::minimize);
    ASSERT_TRUE(button);

    // Escape.
    ASSERT_TRUE(rig.openPalette(*button));
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !rig.palette->isPanelShown(); }));

    // The wheel over the palette keeps it; a click elsewhere closes it.
    ASSERT_TRUE(waitUntil([&] { return rig.paletteMapped(); })); // reopens: still resting
    const Rect shown = rig.panelOnServer();
    const Point inside{shown.midX(), shown.maxY() - 5};
    ASSERT_EQ(click(inside, "5"), 0);
    ASSERT_TRUE(rig.ticks(3));
    EXPECT_TRUE(rig.palette->isPanelShown());
    ASSERT_EQ(click({1000, 1200}), 0);
    EXPECT_TRUE(waitUntil([&] { return !rig.palette->isPanelShown(); }));

    // Leaving the palette and the button closes it.
    ASSERT_TRUE(rig.openPalette(*button));
    ASSERT_EQ(xdotool({"mousemove", "1000", "1200"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !rig.palette->isPanelShown(); }));

    // Control held while resting: none opens; released, it opens.
    ASSERT_EQ(xdotool({"keydown", "ctrl"}), 0);
    movePointer(button->center());
    ASSERT_TRUE(rig.ticks(8));
    EXPECT_FALSE(rig.palette->isPanelShown());
    ASSERT_EQ(xdotool({"keyup", "ctrl"}), 0);
    EXPECT_TRUE(waitUntil([&] { return rig.paletteMapped(); }));
}

} // namespace
} // namespace marvolan
