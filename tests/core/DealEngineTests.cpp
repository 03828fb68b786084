/*
 * Checks how windows are dealt onto the cells of a grid. Windows that cannot be placed and cells
 * without area are left out, the windows are ordered by recency, and the cells are turned as a
 * ring to start at the primary cell plus the rotation. Windows beyond the last cell pile up there
 * as a cascade that must stay inside the area covered by the cells. The builders at the top number
 * windows and cells so that the tests can recognise them in the results.
 */
#include "core/DealEngine.h"

#include <gtest/gtest.h>

#include <limits>

namespace marvolan {
namespace {

// A lower order is dealt earlier. The first part of the key is the same for all windows here, so
// id alone tells them apart.
WindowState window(std::uint32_t id, std::int64_t order) {
    WindowState w;
    w.key = {100, id};
    w.mostRecentOrder = order;
    return w;
}

// The path holds the zero-based index that cellIndices() reads back, while the name counts from 1.
ResolvedCell cell(std::int64_t index, Rect frame, bool primary = false) {
    GridLeaf leaf;
    leaf.name = "Cell " + std::to_string(index + 1);
    leaf.isPrimary = primary;
    return {CellPath{{index}}, leaf, frame};
}

// Four quadrants of (0, 0, 1000, 1000): top-left, top-right, bottom-left,
// bottom-right.
std::vector<ResolvedCell> quadrants(std::optional<std::int64_t> primary = std::nullopt) {
    const Rect frames[] = {
        {0, 0, 500, 500}, {500, 0, 500, 500}, {0, 500, 500, 500}, {500, 500, 500, 500}};
    std::vector<ResolvedCell> cells;
    for (std::int64_t i = 0; i < 4; ++i) {
        // An empty optional compares unequal to a number, so without an argument no cell is
        // primary.
        cells.push_back(cell(i, frames[i], primary == i));
    }
    return cells;
}

std::vector<WindowState> windows(std::size_t count) {
    std::vector<WindowState> result;
    for (std::size_t i = 0; i < count; ++i) {
        // Ids start at 1 and orders at 0, both rising, so the deal order equals the order of the
        // list.
        result.push_back(window(static_cast<std::uint32_t>(i + 1), static_cast<std::int64_t>(i)));
    }
    return result;
}

std::vector<std::uint32_t> windowIDs(const std::vector<DealAssignment>& assignments) {
    std::vector<std::uint32_t> ids;
    for (const auto& a : assignments) {
        ids.push_back(a.window.key.windowID);
    }
    return ids;
}

std::vector<std::int64_t> cellIndices(const std::vector<DealAssignment>& assignments) {
    std::vector<std::int64_t> indices;
    for (const auto& a : assignments) {
        // at() throws on an empty path, so a result without a cell index fails the test instead of
        // reading past the end.
        indices.push_back(a.cellPath.components.at(0));
    }
    return indices;
}

TEST(DealEngine, EmptyInputs) {
    EXPECT_TRUE(DealEngine::assignments(windows(3), {}, 0, 24).empty());
    auto hidden = windows(3);
    // Each window is ruled out by a different flag while four usable cells are offered, so the
    // empty result can come only from the windows.
    hidden[0].isMinimized = true;
    hidden[1].isHidden = true;
    hidden[2].isResizable = false;
    EXPECT_TRUE(DealEngine::assignments(hidden, quadrants(), 0, 24).empty());
}

TEST(DealEngine, FrontmostFirstWithStableTies) {
    // Orders 5, 1, 3, 3 put window 2 first and window 1 last. Windows 3 and 4 tie and must keep
    // their input order.
    const std::vector<WindowState> input = {window(1, 5), window(2, 1), window(3, 3), window(4, 3)};
    const auto result = DealEngine::assignments(input, quadrants(), 0, 24);
    EXPECT_EQ(windowIDs(result), (std::vector<std::uint32_t>{2, 3, 4, 1}));
}

TEST(DealEngine, OrderAndRotationTable) {
    // The primary turns the whole ring rather than moving one cell: with cell 2 primary the deal
    // runs 2, 3, 0, 1. The rotation is added to that start and wrapped to 0..3, so rotation 1 on
    // primary 2 starts at 3. Negative values wrap upwards, so -5 starts at 3. The lowest 64-bit
    // value is a multiple of 4 and starts at 0; the highest leaves 3.
    const struct {
        const char* name;
        std::optional<std::int64_t> primary;
        std::int64_t rotation;
        std::vector<std::int64_t> cells; // cell index per window, in deal order
    } cases[] = {
        {"no primary", std::nullopt, 0, {0, 1, 2, 3}},
        {"third cell primary", 2, 0, {2, 3, 0, 1}},
        {"rotation 1", std::nullopt, 1, {1, 2, 3, 0}},
        {"rotation 4 equals rotation 0", std::nullopt, 4, {0, 1, 2, 3}},
        {"rotation -1 wraps backwards", std::nullopt, -1, {3, 0, 1, 2}},
        {"rotation -5 wraps backwards", std::nullopt, -5, {3, 0, 1, 2}},
        {"lowest rotation", std::nullopt, std::numeric_limits<std::int64_t>::min(), {0, 1, 2, 3}},
        {"highest rotation", std::nullopt, std::numeric_limits<std::int64_t>::max(), {3, 0, 1, 2}},
        {"rotation on a primary", 2, 1, {3, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            DealEngine::assignments(windows(4), quadrants(c.primary), c.rotation, 24);
        EXPECT_EQ(cellIndices(result), c.cells);
    }
}

TEST(DealEngine, CascadeInTheLastCellStaysInsideTheBounds) {
    const auto result = DealEngine::assignments(windows(6), quadrants(), 0, 24);
    ASSERT_EQ(result.size(), 6u);
    const auto cells = quadrants();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(result[i].targetFrame, cells[i].frame);
    }
    // The last cell lies at the bottom right with no room beyond it, so the offset runs up and
    // left: 500 - 24 = 476, then 500 - 48 = 452. The size stays that of the cell.
    EXPECT_EQ(result[4].targetFrame, Rect(476, 476, 500, 500));
    EXPECT_EQ(result[5].targetFrame, Rect(452, 452, 500, 500));
    EXPECT_EQ(cellIndices(result), (std::vector<std::int64_t>{0, 1, 2, 3, 3, 3}));
}

TEST(DealEngine, CascadeMovesTowardsTheRoomAndIsPulledBack) {
    // The last cell is top-left, so the cascade runs right and down; a step
    // larger than the room is pulled back to the bounds' far edge.
    const std::vector<ResolvedCell> cells = {cell(0, {500, 500, 500, 500}),
                                             cell(1, {0, 0, 500, 500})};
    const auto result = DealEngine::assignments(windows(4), cells, 0, 400);
    ASSERT_EQ(result.size(), 4u);
    // 400 + 500 = 900 still fits below 1000. For the next window 800 + 500 = 1300 does not, which
    // is why its direction turns.
    EXPECT_EQ(result[2].targetFrame, Rect(400, 400, 500, 500));
    EXPECT_EQ(result[3].targetFrame, Rect(0, 0, 500, 500)); // 800 would leave; -800 pulled to 0
}

TEST(DealEngine, SingleCellTakesEveryWindow) {
    const std::vector<ResolvedCell> cells = {cell(0, {0, 0, 800, 600})};
    // Rotation 7 wraps to 0 with one cell. That cell is also the whole area, so no offset can
    // survive.
    const auto result = DealEngine::assignments(windows(3), cells, 7, 24);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].targetFrame, Rect(0, 0, 800, 600));
    EXPECT_EQ(result[1].targetFrame, Rect(0, 0, 800, 600)); // no room: -24 pulled back to 0
    EXPECT_EQ(result[2].targetFrame, Rect(0, 0, 800, 600));
}

TEST(DealEngine, NullAndEmptyCellsTakeNoWindows) {
    // An overlay cell stored outside the frame resolves to the null rectangle;
    // a degenerate one to an empty one. Neither may receive a window.
    std::vector<ResolvedCell> cells = quadrants();
    // The null cell is marked primary, yet the deal must still start at cell 0: a dropped cell has
    // no say in where the ring starts.
    cells.insert(cells.begin() + 1, cell(7, Rect::null(), true));
    // This zero-width cell comes last. If it stayed in the list, the extra windows would cascade
    // there instead of in cell 3.
    cells.push_back(cell(8, {1000, 0, 0, 500}));
    const auto result = DealEngine::assignments(windows(6), cells, 0, 24);
    EXPECT_EQ(cellIndices(result), (std::vector<std::int64_t>{0, 1, 2, 3, 3, 3}));
    for (const auto& a : result) {
        EXPECT_FALSE(a.targetFrame.isEmpty());
        EXPECT_TRUE(Rect(0, 0, 1000, 1000).contains(a.targetFrame)) << describe(a.targetFrame);
    }
    // When no cell has area, the result is empty even though windows are waiting.
    EXPECT_TRUE(DealEngine::assignments(windows(2), {cell(0, Rect::null())}, 0, 24).empty());
}

} // namespace
} // namespace marvolan
