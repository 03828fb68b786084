/*
 * Checks choosing a position by pointing at grid cells, first the plan as plain calculation, then
 * the overlay with its panels, driven by synthetic mouse events. The plan lays a grid out as one
 * panel per screen, and turns a hovered cell and a drag start into the cells taken. The overlay
 * tests go from show through press, move and release to a recorded selection or a close without
 * one. Screen frames and points in a panel have y growing upwards, while Dock frames and the
 * cursor position count down from the top left.
 */
#include "overlays/GridPlacementOverlay.h"

#include "widgets/GuiEnvironment.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

ScreenInfo screen(const std::string& name, Rect frame, Rect visible) {
    ScreenInfo s;
    s.identifier = name;
    s.localizedName = name;
    s.frame = frame;
    s.visibleFrame = visible;
    return s;
}

// Built anew at each call. The tests rely on cell paths from separately built grids comparing
// equal.
Grid threeColumns() {
    return Grid::columns("Thirds", {1, 1, 1}, {}, 1, GridGaps{});
}

// A dot follows each component, so {1, 2} gives "1.2." and cannot be mistaken for {12}, which
// gives "12.".
std::vector<std::string> pathsText(const std::vector<CellPath>& paths) {
    std::vector<std::string> result;
    for (const CellPath& path : paths) {
        std::string text;
        for (const auto component : path.components) {
            text += std::to_string(component) + ".";
        }
        result.push_back(text);
    }
    return result;
}

PlacementOverlayCell cell(std::string name, Rect frame, std::int64_t index) {
    return {CellPath{{index}}, std::move(name), frame};
}

TEST(GridPlacementPlan, PanelsCoverTheVisibleFramesWithoutADock) {
    // Two screens side by side; a top panel of 30 on LEFT.
    const std::vector<ScreenInfo> screens = {
        screen("LEFT", Rect(0, 0, 1200, 900), Rect(0, 0, 1200, 870)),
        screen("RIGHT", Rect(1200, 0, 900, 900), Rect(1200, 0, 900, 900))};
    const auto panels = GridPlacementPlan::panels(threeColumns(), screens, std::nullopt);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].screen, 0u);
    EXPECT_EQ(panels[0].frame, Rect(0, 0, 1200, 870));
    ASSERT_EQ(panels[0].cells.size(), 3u);
    // A third of 1200 is 400, and the height of 870 leaves the top panel free. On RIGHT a third is
    // 300, and the middle cell starts at x 300, not at 1500.
    EXPECT_EQ(panels[0].cells[0].frame, Rect(0, 0, 400, 870));
    EXPECT_EQ(panels[0].cells[2].frame, Rect(800, 0, 400, 870));
    EXPECT_EQ(panels[1].frame, Rect(1200, 0, 900, 900));
    // Relative to the panel's origin.
    EXPECT_EQ(panels[1].cells[1].frame, Rect(300, 0, 300, 900));
    EXPECT_EQ(panels[1].cells[1].path, threeColumns().cells(Rect(0, 0, 3, 1))[1].path);

    EXPECT_TRUE(GridPlacementPlan::panels(threeColumns(), {}, std::nullopt).empty());
    // A split without children has no cells, and a grid without cells gives no panels even though
    // there are two screens.
    const Grid empty(Uuid::random(), "Empty",
                     GridNode(GridSplit::stored(SplitAxis::horizontal, {}, {})), 1, {}, GridGaps{},
                     24);
    EXPECT_TRUE(GridPlacementPlan::panels(empty, screens, std::nullopt).empty());
}

TEST(GridPlacementPlan, CellsReachIntoTheStripBesideTheDock) {
    // LEFT holds a Dock of 60 at the bottom, centred and 400 wide; RIGHT has
    // none. Top-left-origin space: the Dock spans y 840...900.
    const std::vector<ScreenInfo> screens = {
        screen("LEFT", Rect(0, 0, 1200, 900), Rect(0, 60, 1200, 840)),
        screen("RIGHT", Rect(1200, 0, 900, 900), Rect(1200, 0, 900, 900))};
    // Spans x 450 to 750, so it lies within the middle column (400 to 800) and 50 away from each
    // side column. Counted from below, its y range of 840 to 900 is the strip from 0 to 60.
    const Rect dock(450, 840, 300, 60);
    const Grid grid = Grid::matrix(Uuid::random(), "Six", {1, 1, 1}, {1, 1}, {}, 1, GridGaps{});
    const auto panels = GridPlacementPlan::panels(grid, screens, dock);
    ASSERT_EQ(panels.size(), 2u);
    // Every panel covers its full frame.
    EXPECT_EQ(panels[0].frame, Rect(0, 0, 1200, 900));
    EXPECT_EQ(panels[1].frame, Rect(1200, 0, 900, 900));
    // Column-major: left column top and bottom, then the middle column.
    const auto& cells = panels[0].cells;
    ASSERT_EQ(cells.size(), 6u);
    // The visible height of 840 makes two rows of 420: 480 to 900 and 60 to 480. Where the Dock is
    // not in the way, the bottom cell grows down to 0 and becomes 480 high.
    EXPECT_EQ(cells[0].frame, Rect(0, 480, 400, 420)); // top row keeps the visible edge
    EXPECT_EQ(cells[1].frame, Rect(0, 0, 400, 480));   // bottom row reaches the screen's edge
    // The middle column's bottom cell lies over the Dock: it keeps its edge;
    // the side columns keep 50 pt clear of it.
    EXPECT_EQ(cells[3].frame, Rect(400, 60, 400, 420));
    EXPECT_EQ(cells[5].frame, Rect(800, 0, 400, 480));
    // RIGHT's cells keep the visible-frame geometry inside the full panel.
    EXPECT_EQ(panels[1].cells[1].frame, Rect(0, 0, 300, 450));
}

TEST(GridPlacementPlan, Selection) {
    // Three columns of 100 × 300, and an overlay cell over the right half of
    // the middle column and the left of the right one.
    const std::vector<PlacementOverlayCell> cells = {
        cell("Left", Rect(0, 0, 100, 300), 0), cell("Middle", Rect(100, 0, 100, 300), 1),
        cell("Right", Rect(200, 0, 100, 300), 2), cell("Float", Rect(150, 100, 100, 100), 3)};
    using Indices = std::vector<std::size_t>;
    struct Case {
        const char* name;
        std::optional<std::size_t> hovered;
        std::optional<std::size_t> dragStart;
        Indices expected;
    };
    // A drag takes the cells that overlap the rectangle around its start cell and the hovered one.
    // A click on Middle (x 100 to 200) also takes Float (150 to 250), while Left ends at 100 and
    // Right begins at 200, so they share just an edge and stay out. With nothing hovered nothing
    // is taken, even if a drag has begun.
    const std::vector<Case> cases = {
        {"nothing hovered", std::nullopt, 0, {}},
        {"hover alone: the hovered cell", 0, std::nullopt, {0}},
        {"click on a cell no other overlaps", 0, 0, {0}},
        {"a cell that only touches the span stays out", 1, 1, {1, 3}},
        {"drag left to right: every column, in list order", 2, 0, {0, 1, 2, 3}},
        {"drag right to left: the same", 0, 2, {0, 1, 2, 3}},
        {"the floating cell takes both it overlaps", 3, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GridPlacementPlan::selectedIndices(cells, c.hovered, c.dragStart), c.expected);
    }
    EXPECT_EQ(GridPlacementPlan::cellAt(cells, {160, 150}), 1u);           // first in list order
    // x 300 is the right edge of Right and no longer part of it. With half-open cells, a point on
    // the edge between two columns belongs to one of them.
    EXPECT_EQ(GridPlacementPlan::cellAt(cells, {300, 150}), std::nullopt); // half-open
    // A single cell gives its own name; several give the grid's name with a suffix.
    EXPECT_EQ(GridPlacementPlan::selectionName(cells, {1}, "Thirds"), "Middle");
    EXPECT_EQ(GridPlacementPlan::selectionName(cells, {1, 3}, "Thirds"), "Thirds selection");
    EXPECT_EQ(GridPlacementPlan::instruction(), "Choose a position \u00B7 click to place \u00B7 "
                                                "drag to combine \u00B7 right-click to cancel");
}

// The overlay on Qt's offscreen screen (800 × 600): LEFT and RIGHT halves.
struct Rig {
    std::shared_ptr<FakeDisplayService> displays;
    std::shared_ptr<FakeScreenCapture> capture = std::make_shared<FakeScreenCapture>();
    // Does not run by itself: a test calls fire by hand instead of waiting. Cancelling just sets
    // the flag, which the tests read.
    struct Timeout {
        double seconds;
        std::function<void()> fire;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Timeout>> timeouts;
    int dockReads = 0;
    std::optional<Rect> dock;
    std::vector<GridPlacementSelection> selections;
    // The last member, so it is destroyed first, while the records its callbacks write to still
    // exist.
    std::unique_ptr<GridPlacementOverlayController> overlay;

    Rig() {
        displays = std::make_shared<FakeDisplayService>(
            std::vector<ScreenInfo>{
                screen("LEFT", Rect(0, 0, 400, 600), Rect(0, 0, 400, 600)),
                screen("RIGHT", Rect(400, 0, 400, 600), Rect(400, 0, 400, 580))},
            CoordinateSpace{{0, 0}, 600, 1});
        PlacementOverlayEnvironment env;
        env.displays = displays;
        // Counting the reads lets a test show that the Dock is left unread when its space is not
        // used.
        env.dockFrame = [this] {
            ++dockReads;
            return dock;
        };
        env.compositor = capture;
        env.capture = capture;
        env.schedule = [this](double seconds, std::function<void()> fire) {
            auto timeout = std::make_shared<Timeout>(Timeout{seconds, std::move(fire)});
            timeouts.push_back(timeout);
            // The canceller shares the entry with the list, so the flag the controller sets is the
            // one the test sees.
            return std::function<void()>([timeout] { timeout->cancelled = true; });
        };
        overlay = std::make_unique<GridPlacementOverlayController>(env);
        overlay->onSelection = [this](const GridPlacementSelection& s) { selections.push_back(s); };
    }

    GridPlacementPanel& panel(std::size_t i) { return *overlay->panels().at(i); }
    // Sends a mouse event at a point of the panel (points, y up).
    void send(GridPlacementPanel& p, QEvent::Type type, Point at,
              Qt::MouseButton button = Qt::LeftButton) {
        // Qt counts y from the top: in a panel 580 high, y 300 becomes 280, and y -10 becomes 590,
        // past the bottom edge.
        const QPointF local(at.x, p.frame().height() - at.y);
        // As in Qt's own events, a release no longer lists its button as held, and a move names no
        // button of its own while the held one stays listed.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        QMouseEvent event(type, local, p.mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        // Goes straight to this panel whatever lies under the point, so a drag that leaves the
        // panel still ends there, as with a grabbed mouse.
        QCoreApplication::sendEvent(&p, &event);
    }
    // Sends no move, so the panel has to find the cell from the press and release alone. The
    // release follows even if the press has closed the overlay, so the panel must outlive its
    // closing.
    void click(GridPlacementPanel& p, Point at, Qt::MouseButton button = Qt::LeftButton) {
        send(p, QEvent::MouseButtonPress, at, button);
        send(p, QEvent::MouseButtonRelease, at, button);
    }
    bool firstTimeoutLive() const { return !timeouts.empty() && !timeouts[0]->cancelled; }
};

TEST(GridPlacementOverlay, ClickPlacesIntoOneCellOfThatScreen) {
    Rig rig;
    rig.overlay->show(threeColumns());
    ASSERT_EQ(rig.overlay->panels().size(), 2u);
    EXPECT_TRUE(rig.panel(0).isVisible());
    EXPECT_EQ(rig.panel(1).frame(), Rect(400, 0, 400, 580));
    ASSERT_EQ(rig.timeouts.size(), 1u);
    EXPECT_EQ(rig.timeouts[0]->seconds, 20);
    EXPECT_EQ(rig.dockReads, 1);

    // The screen's frame as it stands at the commit.
    auto screens = rig.displays->screens();
    // Changed after the panels were laid out at a height of 580. The selection must carry the new
    // height of 620, so the frame has to be read at the click.
    screens[1].frame = Rect(400, 0, 400, 620);
    rig.displays->setScreens(screens);
    // The columns are 400 / 3, about 133.3 wide, so x 200 falls into the second one, which ends at
    // about 266.7.
    rig.click(rig.panel(1), {200, 300});
    ASSERT_EQ(rig.selections.size(), 1u);
    const GridPlacementSelection& s = rig.selections[0];
    EXPECT_EQ(s.grid.name, "Thirds");
    EXPECT_EQ(pathsText(s.paths), pathsText({threeColumns().cells(Rect(0, 0, 3, 1))[1].path}));
    EXPECT_EQ(s.screenFrame, Rect(400, 0, 400, 620));
    EXPECT_EQ(s.name, threeColumns().cells(Rect(0, 0, 3, 1))[1].leaf.name);
    EXPECT_TRUE(rig.overlay->panels().empty());
    EXPECT_TRUE(rig.timeouts[0]->cancelled);
}

TEST(GridPlacementOverlay, TheCellUnderAStillPointerIsLitWhenShown) {
    Rig rig;
    // RIGHT's middle third, before the panels exist.
    QCursor::setPos(600, 300);
    // No mouse event is sent, so the hovered cell has to come from the cursor's position at
    // showing: 600 - 400 = 200 lies in RIGHT's second column.
    rig.overlay->show(threeColumns());
    ASSERT_EQ(rig.overlay->panels().size(), 2u);
    EXPECT_FALSE(rig.panel(0).hoveredIndex().has_value());
    EXPECT_EQ(rig.panel(1).hoveredIndex(), 1u);
}

TEST(GridPlacementOverlay, DragCombinesAndReleasesOutsideCommitNothing) {
    Rig rig;
    rig.overlay->show(threeColumns());
    GridPlacementPanel& left = rig.panel(0);
    // A release outside every cell (past the panel's edge) keeps it open.
    rig.send(left, QEvent::MouseButtonPress, {50, 300});
    // x 450 would be over RIGHT, but the release goes to the panel that took the press, and that
    // one is just 400 wide.
    rig.send(left, QEvent::MouseButtonRelease, {450, 300});
    EXPECT_TRUE(rig.selections.empty());
    EXPECT_EQ(rig.overlay->panels().size(), 2u);
    // The start is cleared although nothing was taken; left in place, it would turn a later hover
    // into a drag.
    EXPECT_FALSE(left.dragStartIndex().has_value());

    rig.send(left, QEvent::MouseButtonPress, {50, 300});
    rig.send(left, QEvent::MouseMove, {200, 300});
    EXPECT_EQ(left.hoveredIndex(), 1u);
    // No move leads to x 350, so the release itself must advance the hovered cell from the second
    // to the third; otherwise two cells would be taken instead of three.
    rig.send(left, QEvent::MouseButtonRelease, {350, 300});
    ASSERT_EQ(rig.selections.size(), 1u);
    EXPECT_EQ(rig.selections[0].paths.size(), 3u);
    EXPECT_EQ(rig.selections[0].name, "Thirds selection");
    EXPECT_EQ(rig.selections[0].screenFrame, Rect(0, 0, 400, 600));
    EXPECT_TRUE(rig.overlay->panels().empty());
}

TEST(GridPlacementOverlay, PressOutsideCellsThenReleaseOverOneTakesThatCell) {
    Rig rig;
    rig.overlay->show(Grid::matrix(Uuid::random(), "Inset", {1}, {1}, {}, 1, GridGaps{}));
    // One cell of the whole visible frame: a press below it, on RIGHT's strut.
    GridPlacementPanel& right = rig.panel(1);
    // There is no cell under the press and so no drag start; the release then takes the hovered
    // cell alone.
    rig.send(right, QEvent::MouseButtonPress, {200, -10});
    rig.send(right, QEvent::MouseButtonRelease, {200, 100});
    ASSERT_EQ(rig.selections.size(), 1u);
    EXPECT_EQ(rig.selections[0].paths.size(), 1u);
}

TEST(GridPlacementOverlay, RightClickAndTimeOutCloseWithoutCalling) {
    {
        Rig rig;
        rig.overlay->show(threeColumns());
        rig.click(rig.panel(1), {200, 300}, Qt::RightButton);
        EXPECT_TRUE(rig.overlay->panels().empty());
        EXPECT_TRUE(rig.selections.empty());
        EXPECT_TRUE(rig.timeouts[0]->cancelled);
    }
    {
        Rig rig;
        rig.overlay->show(threeColumns());
        rig.timeouts[0]->fire();
        EXPECT_TRUE(rig.overlay->panels().empty());
        EXPECT_TRUE(rig.selections.empty());
        EXPECT_FALSE(rig.overlay->isTimeoutPending());
    }
    {
        // A new showing closes the old panels and cancels the old time-out;
        // the cancelled one, should it still fire, closes nothing.
        Rig rig;
        rig.overlay->show(threeColumns());
        rig.overlay->show(threeColumns());
        ASSERT_EQ(rig.timeouts.size(), 2u);
        EXPECT_TRUE(rig.timeouts[0]->cancelled);
        // The new showing has its own time-out, so it does not end early with what was left of the
        // first.
        EXPECT_FALSE(rig.timeouts[1]->cancelled);
        EXPECT_EQ(rig.overlay->panels().size(), 2u);
    }
}

TEST(GridPlacementOverlay, EdgeCases) {
    {
        Rig rig;
        // Without screens there are no panels to close later, so no time-out is scheduled either.
        rig.displays->setScreens({});
        rig.overlay->show(threeColumns());
        EXPECT_TRUE(rig.overlay->panels().empty());
        EXPECT_TRUE(rig.timeouts.empty());
    }
    {
        Rig rig;
        // Calling an empty std::function throws, so the commit has to skip the call and still
        // close the panels.
        rig.overlay->onSelection = nullptr;
        rig.overlay->show(threeColumns());
        rig.click(rig.panel(0), {50, 50});
        EXPECT_TRUE(rig.overlay->panels().empty());
    }
    {
        Rig rig;
        // With this off the Dock is not even read, and RIGHT's panel keeps its visible height of
        // 580 instead of the full 600.
        rig.overlay->useSpaceBesideDock = false;
        rig.dock = Rect(0, 580, 400, 20);
        rig.overlay->show(threeColumns());
        EXPECT_EQ(rig.dockReads, 0);
        EXPECT_EQ(rig.panel(1).frame(), Rect(400, 0, 400, 580));
    }
    {
        Rig rig;
        // y 0 to 20 from the top is 580 to 600 from below, the part above RIGHT's visible frame.
        // The panel now covers the full height of 600.
        rig.dock = Rect(500, 0, 200, 20); // top-left space: RIGHT's strut
        rig.overlay->show(threeColumns());
        EXPECT_EQ(rig.panel(1).frame(), Rect(400, 0, 400, 600));
    }
    {
        // Panels serve every showing: no new native windows. The pointer
        // stands on RIGHT's strut, outside both panels.
        QCursor::setPos(600, 10);
        Rig rig;
        rig.overlay->show(threeColumns());
        const std::vector<GridPlacementPanel*> first = rig.overlay->panels();
        // Closing hides the panels without deleting them, so the pointers in first stay valid for
        // the checks below.
        rig.click(*first[0], {50, 300}, Qt::RightButton);
        EXPECT_FALSE(first[0]->isVisible());
        rig.overlay->show(threeColumns());
        EXPECT_EQ(rig.overlay->panels(), first);
        // The click left the pointer over a cell of this panel. Showing it again must drop that
        // state, or a cell would be lit with the pointer elsewhere.
        EXPECT_FALSE(first[0]->hoveredIndex().has_value());
        EXPECT_TRUE(first[0]->isVisible());
    }
    {
        // The controller goes first: its panels go with it.
        Rig rig;
        rig.overlay->show(threeColumns());
        QPointer<GridPlacementPanel> panel(&rig.panel(0));
        rig.overlay.reset();
        // Runs deletions that are still queued, so the check holds whether the panels go at once
        // or through deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(panel.isNull());
        // Left live, the scheduler would still hold a call meant for a controller that is gone.
        EXPECT_TRUE(rig.timeouts[0]->cancelled);
    }
}

} // namespace
} // namespace marvolan
