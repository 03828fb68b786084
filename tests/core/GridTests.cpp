/*
 * Checks the value types that grids are made of and their JSON form. The first half covers
 * constructors, which scale, clamp or refuse what they are given. The second half covers writing
 * and reading: grids must survive a round trip, decoding keeps stored values without correcting
 * them, and malformed or too deeply nested input is refused. The difference matters, because a
 * decoded grid can hold values that a constructor would not let through.
 */
#include "GridTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace marvolan {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using testing::gridErrorOf;
using testing::gridWith;
using testing::leaf;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GridSplit, InitializerChecksAndNormalises) {
    struct Case {
        const char* name;
        std::vector<double> ratios;
        int children;
        std::optional<GridError::Case> error;
        std::vector<double> stored;
    };
    // Ratios are divided by their sum, so 1 and 3 become 0.25 and 0.75. Two values of 5e-324, the
    // smallest positive double, are still valid and give exact halves. 1e308 twice is refused
    // although both are finite, because their sum overflows to infinity and dividing by it would
    // give zeros. An empty split counts as a mismatch even though both counts are zero.
    const Case cases[] = {
        {"scaled to sum 1", {1, 3}, 2, std::nullopt, {0.25, 0.75}},
        {"subnormal passes", {5e-324, 5e-324}, 2, std::nullopt, {0.5, 0.5}},
        {"zero ratio", {0, 1}, 2, GridError::Case::invalidRatio, {}},
        {"negative ratio", {-1, 2}, 2, GridError::Case::invalidRatio, {}},
        {"nan ratio", {kNaN, 1}, 2, GridError::Case::invalidRatio, {}},
        {"infinite ratio", {kInf, 1}, 2, GridError::Case::invalidRatio, {}},
        {"finite ratios with infinite sum", {1e308, 1e308}, 2, GridError::Case::invalidRatio, {}},
        {"fewer ratios", {1}, 2, GridError::Case::ratioCountMismatch, {}},
        {"no children", {}, 0, GridError::Case::ratioCountMismatch, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GridNode> children;
        for (int i = 0; i < c.children; ++i) {
            children.emplace_back(leaf("L"));
        }
        // Starts empty because the constructor may throw. After a refusal it stays empty, and the
        // comparison of ratios is skipped.
        std::optional<GridSplit> split;
        EXPECT_EQ(gridErrorOf([&] { split.emplace(SplitAxis::horizontal, c.ratios, children); }),
                  c.error);
        if (split) {
            EXPECT_EQ(split->ratios, c.stored);
        }
    }
}

TEST(RelativeRect, ClampsIntoTheFrame) {
    struct Case {
        double x, y, width, height;
        double ex, ey, ewidth, eheight;
    };
    // The origin is clamped to 0..1 first, then the size to at least 0.01 and at most the room
    // left. A width of 0.5 at x = 0.95 becomes 0.05, and at x = 1 it becomes 0, so the room left
    // wins over the minimum. NaN turns into 0 for the origin and into the minimum for a size,
    // while an infinite origin goes to the nearer edge.
    const Case cases[] = {
        {-0.2, 0.5, 2, 0.001, 0, 0.5, 1, 0.01}, {0.95, 0, 0.5, 0.5, 0.95, 0, 0.05, 0.5},
        {1, 1, 0.5, 0.5, 1, 1, 0, 0},           {kNaN, kNaN, kNaN, kNaN, 0, 0, 0.01, 0.01},
        {kInf, -kInf, 0.3, 0.3, 1, 0, 0, 0.3},
    };
    for (const auto& c : cases) {
        const RelativeRect r(c.x, c.y, c.width, c.height);
        EXPECT_EQ(r.x, c.ex);
        EXPECT_EQ(r.y, c.ey);
        // Sizes may come from a subtraction such as 1 - 0.95, which is not exactly 0.05 in binary,
        // so they get a tolerance that the origins do not need.
        EXPECT_NEAR(r.width, c.ewidth, 1e-12);
        EXPECT_NEAR(r.height, c.eheight, 1e-12);
    }
}

TEST(GridGaps, NegativeAndNonFiniteSpacingsBecomeZero) {
    struct Case {
        double inner, outer, einner, eouter;
    };
    // An infinite gap becomes 0 and not some largest value. The two gaps are handled separately,
    // so a bad inner one leaves the outer one as given.
    const Case cases[] = {{-4, 3, 0, 3}, {kNaN, 2, 0, 2}, {kInf, -kInf, 0, 0}, {8, 4, 8, 4}};
    for (const auto& c : cases) {
        const GridGaps gaps(c.inner, c.outer, true, false);
        EXPECT_EQ(gaps.inner, c.einner);
        EXPECT_EQ(gaps.outer, c.eouter);
        EXPECT_TRUE(gaps.respectMenuBar);
        EXPECT_FALSE(gaps.respectDock);
    }
}

TEST(Grid, InitializerRaisesFineSubdivisionToOne) {
    // A subdivision below one is raised rather than refused, and larger values such as 7 pass
    // through unchanged.
    for (const std::int64_t value : {0, -5}) {
        EXPECT_EQ(Grid(Uuid::random(), "G", leaf("L"), value, {}, {}, 24).fineSubdivision, 1);
    }
    EXPECT_EQ(Grid(Uuid::random(), "G", leaf("L"), 7, {}, {}, 24).fineSubdivision, 7);
}

// Mixes nested splits on both axes, relative and absolute sizes, two display classes and an
// overlay cell, so that one grid covers the different JSON shapes.
Grid sampleGrid() {
    GridLeaf fixed{Uuid::random(), "Fixed", CellSize::absolute(800, 600), false};
    Grid grid = gridWith(
        GridSplit(SplitAxis::horizontal, {1, 3},
                  {leaf("A", true), GridSplit(SplitAxis::vertical, {1, 1}, {leaf("B"), fixed})}));
    grid.suitableFor = {DisplayClass::wide, DisplayClass::superWide};
    grid.overlappingCells =
        std::vector<GridOverlayCell>{{RelativeRect(0.5, 0.5, 0.5, 0.5), leaf("O")}};
    return grid;
}

TEST(GridJson, RoundTripsEveryField) {
    const Grid grid = sampleGrid();
    // Goes through text and not just the JSON value, so number formatting and parsing are part of
    // the round trip.
    const std::string text = writeDocument(toJson(grid));
    EXPECT_EQ(decodeJson<Grid>(text), grid);

    Grid plain = grid;
    plain.overlappingCells.reset();
    const Json json = toJson(plain);
    // Without overlays, the key is left out altogether instead of being written as null.
    EXPECT_FALSE(json.contains("overlappingCells"));
    EXPECT_EQ(decodeJson<Grid>(writeDocument(json)), plain);
}

TEST(GridJson, WritesTheDocumentedShapes) {
    const Json json = toJson(sampleGrid());
    const Json& root = json["root"];
    ASSERT_TRUE(root.contains("split"));
    // A node is an object whose single key names its kind, with the content one level down under
    // \"_0\". This is a storage format, so changing it would make existing documents unreadable.
    EXPECT_EQ(root["split"]["_0"]["axis"], "horizontal");
    EXPECT_EQ(root["split"]["_0"]["children"][0]["leaf"]["_0"]["size"],
              Json::parse(R"({"relative":{}})"));
    EXPECT_EQ(
        root["split"]["_0"]["children"][1]["split"]["_0"]["children"][1]["leaf"]["_0"]["size"],
        Json::parse(R"({"absolute":{"width":800.0,"height":600.0}})"));
    // JSON arrays compare in order, so this also fixes the order in which the set of classes is
    // written.
    EXPECT_EQ(json["suitableFor"], Json::parse(R"(["wide","superWide"])"));
    EXPECT_EQ(json["overlappingCells"][0]["frame"],
              Json::parse(R"({"x":0.5,"y":0.5,"width":0.5,"height":0.5})"));
    EXPECT_EQ(toJson(CellPath{{0, 1}}), Json::parse(R"({"components":[0,1]})"));
    // An overlay path starts with the largest 64-bit integer, a child index that no real split can
    // reach, followed by the overlay's own index. This keeps it distinct from tree paths without a
    // separate type.
    EXPECT_EQ(CellPath::overlayCell(3).components,
              (std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max(), 3}));
}

// The name is pasted in without escaping, so it must not contain quotes or backslashes.
std::string leafJson(const char* name) {
    return std::string(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":")") + name +
           R"(","size":{"relative":{}},"isPrimary":false})";
}

// The subdivision of 0 and the inner gap of -4 are values that the constructors would correct. The
// extra text is placed right before the closing brace, so it has to begin with a comma.
std::string gridJson(const std::string& root, const std::string& extra = "") {
    return R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"S","root":)" + root +
           R"(,"fineSubdivision":0,"suitableFor":["tiny"],"gaps":{"inner":-4,"outer":2,"respectMenuBar":true,"respectDock":false},"overlapOffset":24)" +
           extra + "}";
}

TEST(GridJson, DecodesAsStoredWithoutChecks) {
    const std::string root =
        R"({"split":{"_0":{"axis":"vertical","ratios":[2,2],"children":[{"leaf":{"_0":)" +
        leafJson("A") + R"(}}]}}})";
    const Grid grid = decodeJson<Grid>(gridJson(root, R"(,"overlappingCells":[])"));
    // Two ratios for one child would make the split constructor throw, and the constructors would
    // turn the subdivision into 1 and the gap into 0. Reading keeps all of them as stored, so
    // later edits must cope with such grids.
    EXPECT_EQ(grid.fineSubdivision, 0);
    EXPECT_EQ(grid.gaps.inner, -4);
    ASSERT_NE(grid.root.split(), nullptr);
    EXPECT_EQ(grid.root.split()->ratios, (std::vector<double>{2, 2}));
    EXPECT_EQ(grid.root.split()->children.size(), 1u);
    // An empty array reads back as a present but empty list, unlike a missing key.
    ASSERT_TRUE(grid.overlappingCells.has_value());
    EXPECT_TRUE(grid.overlappingCells->empty());
}

TEST(GridJson, RefusesMalformedValues) {
    const std::string leafNode = R"({"leaf":{"_0":)" + leafJson("A") + "}}";
    struct Case {
        const char* name;
        std::string json;
        const char* reason;
        bool cellSize = false; // decoded as a CellSize rather than a GridNode
    };
    // A value must have exactly one known kind, so two kinds, none, or just an unknown key give
    // the same reason. The texts are compared in full, which means that rewording a message breaks
    // this test.
    const Case cases[] = {
        {"both cases", R"({"leaf":{"_0":)" + leafJson("A") + R"(},"split":{"_0":{}}})",
         kInvalidEnumKeyCount},
        {"no case", "{}", kInvalidEnumKeyCount},
        {"only an unknown key", R"({"branch":{"_0":{}}})", kInvalidEnumKeyCount},
        {"cell size with two cases", R"({"relative":{},"absolute":{"width":1,"height":2}})",
         kInvalidEnumKeyCount, true},
        {"relative cell size without its empty object", R"({"relative":5})",
         "Expected to decode Dictionary but found a number instead.", true},
        {"unknown axis",
         R"({"split":{"_0":{"axis":"diagonal","ratios":[1],"children":[)" + leafNode + "]}}}",
         "Cannot initialize SplitAxis from invalid String value diagonal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.cellSize) {
                decodeJson<CellSize>(c.json);
            } else {
                decodeJson<GridNode>(c.json);
            }
            // Reached only when decoding succeeds, which none of these inputs may do.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.reason(), c.reason);
        }
    }
}

TEST(GridJson, RefusesTreesDeeperThanTheLimit) {
    // Wraps one leaf in the given number of one-child splits, so the number equals the depth of
    // the leaf.
    auto nested = [](std::size_t depth) {
        std::string json = R"({"leaf":{"_0":)" + leafJson("A") + "}}";
        for (std::size_t i = 0; i < depth; ++i) {
            json =
                R"({"split":{"_0":{"axis":"horizontal","ratios":[1],"children":[)" + json + "]}}}";
        }
        return json;
    };
    // Tests both sides of the limit: a leaf at exactly the greatest depth is read, and one level
    // more is refused.
    EXPECT_NO_THROW(decodeJson<GridNode>(nested(kMaxGridDepth)));
    EXPECT_THROW(decodeJson<GridNode>(nested(kMaxGridDepth + 1)), DecodingError);
}

TEST(GridJson, DeepestStorableGridReadsBack) {
    // A grid as deep as edits may build must survive a write and a read inside
    // a document that wraps it a few levels down.
    GridNode node = leaf("A");
    for (std::size_t i = 0; i < kMaxGridDepth; ++i) {
        node = GridSplit(i % 2 ? SplitAxis::vertical : SplitAxis::horizontal, {1}, {node});
    }
    Json document{{"grids", Json::array({toJson(gridWith(node))})}};
    const Json wrapped{{"a", {{"b", {{"c", Json::array({document})}}}}}};
    // Each split adds four JSON levels, three objects and an array, so the text nests far deeper
    // than the grid does. The parser's own limit has to leave room for that as well as for the
    // wrapping document.
    EXPECT_NO_THROW(parseJson(writeDocument(wrapped)));
}

TEST(GridError, CasesCompareAndHash) {
    EXPECT_EQ(GridError::invalidPath, GridError(GridError::Case::invalidPath));
    EXPECT_FALSE(GridError::invalidPath == GridError::invalidRatio);
    // The standard does not promise different hashes for different values, but these two cases are
    // expected not to collide.
    EXPECT_NE(std::hash<GridError>{}(GridError::invalidPath),
              std::hash<GridError>{}(GridError::invalidRatio));
    EXPECT_EQ(splitAxisFromRawValue("vertical"), SplitAxis::vertical);
    // Axis names are matched with their exact case, and an unknown name gives an empty result
    // instead of an exception.
    EXPECT_EQ(splitAxisFromRawValue("Vertical"), std::nullopt);
}

} // namespace
} // namespace marvolan
