/*
 * Checks the functions that decide what a hover palette offers and where it goes, each called on
 * its own with grids, modifiers, screens or rectangles as plain arguments. Together they form one
 * path: the modifiers choose a featured grid, that grid and its alternates become choices, and the
 * choices fall into sections by cell count. The section sizes and the number of actions then give
 * the panel's size, from which its frame follows. Several expected sizes are written as sums, so
 * each term can be followed.
 */
#include "overlays/HoverPaletteDesign.h"

#include "widgets/GuiEnvironment.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

// Equal columns in one row, so `count` is also the number of cells, which is what sections and the
// Option key go by.
Grid columns(const std::string& name, int count) {
    return Grid::columns(name, std::vector<double>(static_cast<std::size_t>(count), 1.0), {}, 1,
                         GridGaps{});
}

// Gives columnCount × rowCount cells, so 2 by 2 makes the four-cell grids used below.
Grid matrix(const std::string& name, int columnCount, int rowCount) {
    return Grid::matrix(
        Uuid::random(), name, std::vector<double>(static_cast<std::size_t>(columnCount), 1.0),
        std::vector<double>(static_cast<std::size_t>(rowCount), 1.0), {}, 1, GridGaps{});
}

// A split with no children, which yields no cells. Such a grid has nothing to place a window in,
// and choices() leaves it out.
Grid withoutCells(const std::string& name) {
    return Grid(Uuid::random(), name, GridNode(GridSplit::stored(SplitAxis::horizontal, {}, {})), 1,
                {}, GridGaps{}, 24);
}

std::vector<std::string> names(const std::vector<PaletteGridChoice>& choices) {
    std::vector<std::string> result;
    for (const auto& choice : choices) {
        result.push_back(choice.grid.name);
    }
    return result;
}

ScreenInfo screen(const std::string& name, std::uint32_t number, Rect frame) {
    ScreenInfo s;
    s.identifier = name;
    s.localizedName = name;
    s.screenNumber = number;
    s.frame = frame;
    s.visibleFrame = frame;
    return s;
}

TEST(HoverPaletteDesign, Metrics) {
    struct Case {
        const char* name;
        // Choices in each section. A row takes four and each section starts a row of its own, so
        // {3, 6} makes 1 + 2 = 3 rows.
        std::vector<std::int64_t> counts;
        int actions;
        double scale;
        HoverPaletteMetrics expected;
    };
    // The height is 20, plus 21 for each section, 38 for each row, 8 between rows of one section
    // and 17 between sections; actions add 17 and 24 each. For {3, 6} with 3 actions: 20 + 42 +
    // 114 + 8 + 17 = 201, then 17 + 72 = 89, in all 290. A fifth row is not shown but sets the
    // flag.
    const std::vector<Case> cases = {
        {"two sections of 3 and 6, three actions", {3, 6}, 3, 1, {226, 290, false}},
        {"five choices in one section, no actions", {5}, 0, 1, {226, 125, false}},
        {"seventeen choices: four rows visible, scrolling",
         {17},
         0,
         1,
         {226, 20 + 21 + 38 * 4 + 8 * 3, true}},
        {"no sections, no actions", {}, 0, 1, {226, 79, false}},
        {"no sections, two actions", {}, 2, 1, {226, 79 + 48 + 17, false}},
        {"scale 1.5 multiplies every term", {3, 6}, 3, 1.5, {339, 290 * 1.5, false}},
        {"four rows exactly: no indicator",
         {4, 4, 4, 4},
         0,
         1,
         {226, 20 + 84 + 152 + 0 + 51, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HoverPaletteDesign::metrics(c.counts, c.actions, c.scale), c.expected);
    }
}

TEST(HoverPaletteDesign, FeaturedGridByModifiers) {
    const Grid halves = columns("Halves", 2);
    const Grid thirds = columns("Thirds", 3);
    const Grid quarters = matrix("Quarters", 2, 2);
    const Grid active = columns("Active", 1);
    struct Case {
        const char* name;
        Grid active;
        std::vector<Grid> alternates;
        KeyModifiers modifiers;
        // Empty means that no palette is to be shown.
        std::optional<std::string> featured;
    };
    KeyModifiers shift;
    shift.shift = true;
    KeyModifiers option;
    option.option = true;
    KeyModifiers control;
    control.control = true;
    // Shift is set as well, to show that Control wins over it.
    control.shift = true;
    KeyModifiers shiftOption = shift;
    shiftOption.option = true;
    // Shift steps from the active grid to the next alternate and wraps at the end. If the active
    // grid is not in the list there is no place to step from, and Option is tried next: the first
    // alternate with at least four cells. If that finds nothing either, the active grid is used.
    const std::vector<Case> cases = {
        {"no modifier: the active grid", halves, {halves, thirds}, {}, "Halves"},
        {"Control: no palette", halves, {halves, thirds}, control, std::nullopt},
        {"Shift: the alternate after the active one", halves, {halves, thirds}, shift, "Thirds"},
        {"Shift, active last: wraps to the first", thirds, {halves, thirds}, shift, "Halves"},
        {"Shift, active not among them: as without Shift",
         active,
         {halves, thirds},
         shift,
         "Active"},
        {"Shift, active not among them, Option: the first of 4 cells",
         active,
         {halves, quarters},
         shiftOption,
         "Quarters"},
        {"Shift without alternates", active, {}, shift, "Active"},
        {"Option: the first alternate of 4 or more cells",
         active,
         {halves, quarters, thirds},
         option,
         "Quarters"},
        {"Option, none of 4 cells: the active grid", active, {halves, thirds}, option, "Active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto featured = HoverPaletteDesign::featuredGrid(c.active, c.alternates, c.modifiers);
        // Must stop here on a mismatch, since c.featured is read below after testing only
        // `featured`.
        ASSERT_EQ(featured.has_value(), c.featured.has_value());
        if (featured) {
            EXPECT_EQ(featured->name, *c.featured);
        }
    }
}

TEST(HoverPaletteDesign, ChoicesAndSections) {
    const Grid one = columns("One", 1);
    const Grid two = columns("Two", 2);
    const Grid three = columns("Three", 3);
    const Grid empty = withoutCells("Empty");
    const Grid four = matrix("Four", 2, 2);
    struct Case {
        const char* name;
        Grid featured;
        std::vector<Grid> alternates;
        std::vector<std::string> choices;
        std::vector<std::string> sectionIds;
    };
    // One or two cells go to move-resize, three or more to fill-arrange. A section that would have
    // no choices is not made, so the expected ids may be one or none.
    const std::vector<Case> cases = {
        {"featured among the alternates keeps their order",
         two,
         {one, two, three},
         {"One", "Two", "Three"},
         {"move-resize", "fill-arrange"}},
        {"featured not among them goes in front",
         four,
         {one, two},
         {"Four", "One", "Two"},
         {"move-resize", "fill-arrange"}},
        {"the same grid twice is offered once",
         two,
         {two, one, two},
         {"Two", "One"},
         {"move-resize"}},
        {"a grid without cells is not offered", empty, {empty, three}, {"Three"}, {"fill-arrange"}},
        {"nothing resolves: no sections", empty, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choices = HoverPaletteDesign::choices(c.featured, c.alternates);
        EXPECT_EQ(names(choices), c.choices);
        const auto sections = PaletteSection::make(choices);
        std::vector<std::string> ids;
        for (const auto& section : sections) {
            ids.push_back(section.id);
        }
        EXPECT_EQ(ids, c.sectionIds);
    }
    const auto sections =
        PaletteSection::make(HoverPaletteDesign::choices(one, {one, two, three, four}));
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Move & Resize");
    EXPECT_EQ(names(sections[0].choices), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(sections[1].title, "Fill & Arrange");
    EXPECT_EQ(sections[1].choices[1].cellCount, 4);
}

TEST(HoverPaletteDesign, Actions) {
    // RIGHT and NONUMBER both lie beside LEFT, but a display with number 0 gets no row, which
    // leaves three actions and not four.
    const std::vector<ScreenInfo> screens = {screen("LEFT", 71, Rect(0, 0, 1280, 1440)),
                                             screen("RIGHT", 72, Rect(1280, 0, 1280, 1440)),
                                             screen("NONUMBER", 0, Rect(2560, 0, 800, 600))};
    // Lies on LEFT, x 100 to 114, so the window is already there and LEFT is not offered as a
    // display to move to.
    const Rect onLeft(100, 1300, 14, 14);

    EXPECT_TRUE(HoverPaletteDesign::actions(false, "XTerm", screens, onLeft).empty());

    const auto actions = HoverPaletteDesign::actions(true, "XTerm", screens, onLeft);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].id, "full-screen");
    EXPECT_EQ(actions[0].title, "Full Screen");
    EXPECT_EQ(actions[0].symbol, "arrow.up.left.and.arrow.down.right");
    // The kind is a variant whose command holds another variant, so both layers are opened.
    // std::get throws if the row is of the other kind, which fails the test.
    EXPECT_TRUE(std::holds_alternative<HoverPaletteCommand::FullScreen>(
        std::get<HoverPaletteCommand>(actions[0].kind).value));
    EXPECT_EQ(actions[1].id, "arrange-app");
    EXPECT_EQ(actions[1].title, "Arrange XTerm Windows");
    EXPECT_EQ(actions[1].symbol, "square.grid.2x2");
    EXPECT_TRUE(std::holds_alternative<PaletteAction::ChooseArrangement>(actions[1].kind));
    EXPECT_EQ(actions[2].id, "display-72");
    EXPECT_EQ(actions[2].title, "Move to RIGHT");
    EXPECT_EQ(actions[2].symbol, "display");
    const auto& move = std::get<HoverPaletteCommand::MoveToDisplay>(
        std::get<HoverPaletteCommand>(actions[2].kind).value);
    EXPECT_EQ(move.screenNumber, 72u);

    // Unknown application; a button on RIGHT offers LEFT.
    const auto other =
        HoverPaletteDesign::actions(true, std::nullopt, screens, Rect(1400, 1300, 14, 14));
    ASSERT_EQ(other.size(), 3u);
    EXPECT_EQ(other[1].title, "Arrange All App Windows");
    EXPECT_EQ(other[2].id, "display-71");
    // A name that looks like a placeholder goes in as it is.
    EXPECT_EQ(HoverPaletteDesign::actions(true, "%1 & %2", screens, onLeft)[1].title,
              "Arrange %1 & %2 Windows");
}

TEST(HoverPaletteDesign, ArrangeChoices) {
    const Grid one = columns("One", 1);
    const Grid three = columns("Three", 3);
    const auto choices =
        HoverPaletteDesign::arrangeChoices(HoverPaletteDesign::choices(one, {one, three}));
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[0].id, "automatic");
    EXPECT_EQ(choices[0].title, "Automatic");
    EXPECT_EQ(choices[0].layout, AppWindowLayout::automatic());
    EXPECT_EQ(choices[0].thumbnail.cells(Rect(0, 0, 100, 64)).size(), 4u);
    EXPECT_EQ(choices[1].id, "columns");
    EXPECT_EQ(choices[1].title, "Side by Side");
    EXPECT_EQ(choices[1].layout, AppWindowLayout::columns());
    EXPECT_EQ(choices[1].thumbnail.cells(Rect(0, 0, 100, 64)).size(), 3u);
    EXPECT_EQ(choices[2].id, "rows");
    EXPECT_EQ(choices[2].title, "Stacked");
    EXPECT_EQ(choices[2].layout, AppWindowLayout::rows());
    // A height of 60 divides evenly by three rows, so the first frame can be compared as exactly
    // 20 high.
    const auto stacked = choices[2].thumbnail.cells(Rect(0, 0, 100, 60));
    ASSERT_EQ(stacked.size(), 3u);
    EXPECT_EQ(stacked[0].frame, Rect(0, 0, 100, 20));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(choices[static_cast<std::size_t>(i)].thumbnail.fineSubdivision, 8);
        EXPECT_EQ(choices[static_cast<std::size_t>(i)].thumbnail.gaps, GridGaps(0, 0, true, true));
        EXPECT_EQ(choices[static_cast<std::size_t>(i)].thumbnail.suitableFor.size(),
                  kAllDisplayClasses.size());
    }
    // The one-cell grid is left out; the three-column grid follows.
    EXPECT_EQ(choices[3].id, three.id.string());
    EXPECT_EQ(choices[3].title, "Three");
    EXPECT_EQ(choices[3].layout, AppWindowLayout::grid(three));
}

TEST(HoverPaletteDesign, PanelHangsBelowTheTriggerAndStaysOnItsScreen) {
    const std::vector<ScreenInfo> screens = {screen("LEFT", 1, Rect(0, 0, 1280, 1440)),
                                             screen("RIGHT", 2, Rect(1280, 0, 1280, 1440))};
    const HoverPaletteMetrics metrics{226, 125, false};
    struct Case {
        const char* name;
        Rect trigger;
        double expectedX;
    };
    // The panel starts at the trigger's left edge and moves left only as far as its screen
    // requires. From 1250 it would end at 1476, past LEFT's edge at 1280, so it starts at 1280 −
    // 226 = 1054; RIGHT's edge at 2560 gives 2334 in the same way. Off every screen there is no
    // edge to keep to.
    const std::vector<Case> cases = {
        {"room to the right: left edges aligned", Rect(100, 1400, 20, 20), 100},
        {"rightmost button of LEFT: ends at LEFT's right edge", Rect(1250, 1400, 20, 20),
         1280 - 226},
        {"rightmost button of RIGHT: ends at RIGHT's right edge", Rect(2530, 1400, 20, 20),
         2560 - 226},
        {"left edge of RIGHT: stays on RIGHT", Rect(1280, 1400, 20, 20), 1280},
        {"a trigger wider than the panel keeps its left edge on a narrow screen",
         Rect(2300, 1400, 250, 20), 2300},
        {"off every screen: as hung", Rect(5000, 1400, 20, 20), 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect frame = HoverPaletteDesign::panelFrame(c.trigger, metrics, screens);
        EXPECT_EQ(frame, Rect(c.expectedX, c.trigger.minY() - 125, 226, 125));
        // The pointer can go straight down from the button into the panel.
        if (c.trigger.width() <= 226 && c.expectedX != 5000) {
            EXPECT_LE(frame.minX(), c.trigger.minX());
            EXPECT_GE(frame.maxX(), c.trigger.maxX());
        }
    }
    // A screen narrower than the panel: its left edge wins.
    const std::vector<ScreenInfo> narrow = {screen("SMALL", 1, Rect(0, 0, 200, 300))};
    // Keeping the right edge on the screen would need x 200 − 226 = −26; the left edge is held at
    // 0 and the panel runs over on the right.
    EXPECT_EQ(HoverPaletteDesign::panelFrame(Rect(150, 280, 20, 20), metrics, narrow).minX(), 0);
}

TEST(HoverPaletteDesign, TheCloseButtonKeepsClearOfTheTriggersSpan) {
    // Panels of 226 points hung from triggers of 20 (screen space).
    struct Case {
        const char* name;
        Rect panel;
        Rect trigger;
        double scale;
        // Distance from the panel's left edge. Empty means that the button keeps its usual corner.
        std::optional<double> expected;
    };
    // In its usual place the button covers 200 to 222 from the panel's left: it is 22 wide and
    // ends 4 short of 226. The second trigger covers 201 to 221 and overlaps it, so the button
    // goes to 201 − 22 − 4 = 175. Touching edges do not count as overlap.
    const std::vector<Case> cases = {
        {"left edges aligned: the corner is far from the trigger", Rect(100, 1275, 226, 125),
         Rect(100, 1400, 20, 20), 1, std::nullopt},
        {"moved left under a right-edge trigger: just before its span",
         Rect(1280 - 226, 1275, 226, 125), Rect(1255, 1400, 20, 20), 1, 1255 - 1054 - 22 - 4},
        {"trigger ending where the button begins: clear", Rect(1054, 1275, 226, 125),
         Rect(1054 + 180, 1400, 20, 20), 1, std::nullopt},
        {"trigger starting where the button ends: clear", Rect(1054, 1275, 226, 125),
         Rect(1054 + 222, 1400, 4, 20), 1, std::nullopt},
        {"scaled: the button and its inset scale too", Rect(2560 - 339, 1200, 339, 200),
         Rect(2530, 1400, 20, 20), 1.5, 2530 - 2221 - 33 - 6},
        {"trigger at the panel's left: the button keeps its inset", Rect(0, 1275, 226, 125),
         Rect(2, 1400, 224, 20), 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto left = HoverPaletteDesign::closeButtonLeft(c.panel, c.trigger, c.scale);
        EXPECT_EQ(left, c.expected);
        // In the last case 2 − 22 − 4 = −24 is raised to the inset of 4. The button then still
        // overlaps the trigger, so the check applies only above the inset.
        if (left && *left > 4 * c.scale) {
            EXPECT_LE(c.panel.minX() + *left + 22 * c.scale, c.trigger.minX());
        }
    }
}

TEST(HoverPaletteDesign, ToolTips) {
    const Grid one = columns("Whole", 1);
    const Grid four = matrix("Quarters", 2, 2);
    // One cell leaves nothing to choose, so the name is enough; with more, the tip asks for a
    // position.
    EXPECT_EQ(HoverPaletteDesign::choiceToolTip({one, 1}), "Whole");
    EXPECT_EQ(HoverPaletteDesign::choiceToolTip({four, 4}), "Choose a position in Quarters");
}

} // namespace
} // namespace marvolan
