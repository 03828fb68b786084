#pragma once

// The parts of a grid tree: splits that divide a rectangle by ratios along one
// axis, leaves that are the regions windows go into, and the small values a
// grid carries beside its tree. Everything here is a plain value; copying a
// node copies its whole subtree.

#include "core/Geometry.h"
#include "core/Json.h"
#include "core/Uuid.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marvolan {

// The one failure of building and editing grids. It names what went wrong and
// carries no user-facing text: callers that report a failed edit use their own
// words.
class GridError : public std::exception {
public:
    enum class Case { ratioCountMismatch, invalidRatio, invalidPath };

    static const GridError ratioCountMismatch;
    static const GridError invalidRatio;
    static const GridError invalidPath;

    explicit GridError(Case value)
        : case_(value) {}
    Case errorCase() const { return case_; }
    const char* what() const noexcept override;

    friend bool operator==(const GridError& a, const GridError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

enum class SplitAxis { horizontal, vertical };

inline constexpr std::array<SplitAxis, 2> kAllSplitAxes = {SplitAxis::horizontal,
                                                           SplitAxis::vertical};

std::string_view rawValue(SplitAxis value);
std::optional<SplitAxis> splitAxisFromRawValue(std::string_view raw);

// First path component of an overlay cell: no tree path can hold it, because
// no split has that many children.
inline constexpr std::int64_t kOverlayCellMarker = std::numeric_limits<std::int64_t>::max();

// Stored trees are refused beyond this depth, and edits never build deeper
// ones. The bound keeps every recursive walk shallow and keeps an encoded
// configuration document well inside the JSON reader's nesting limit, so a
// grid that could be written can always be read back.
inline constexpr std::size_t kMaxGridDepth = 64;

// Child indices from the root to a node; the empty path is the root.
struct CellPath {
    std::vector<std::int64_t> components;

    static CellPath overlayCell(std::int64_t index) { return {{kOverlayCellMarker, index}}; }
    bool namesOverlayCell() const;
    CellPath appending(std::int64_t index) const;

    friend bool operator==(const CellPath&, const CellPath&) = default;
};

// Whether a leaf fills its slot or has a fixed size in points.
struct CellSize {
    std::optional<Size> absoluteSize; // nothing means relative

    static CellSize relative() { return {}; }
    static CellSize absolute(double width, double height) { return {Size{width, height}}; }
    bool isRelative() const { return !absoluteSize.has_value(); }

    friend bool operator==(const CellSize&, const CellSize&) = default;
};

struct GridLeaf {
    Uuid id;
    std::string name;
    CellSize size;
    bool isPrimary = false;

    friend bool operator==(const GridLeaf&, const GridLeaf&) = default;
};

struct GridNode;

struct GridSplit {
    SplitAxis axis;
    std::vector<double> ratios;
    std::vector<GridNode> children;

    // Checks that there is a child for every ratio and that every ratio is a
    // positive finite number, then stores the ratios scaled to sum to 1.
    // Throws GridError.
    GridSplit(SplitAxis axis, std::vector<double> ratios, std::vector<GridNode> children);

    // Keeps the values exactly as given: for stored splits, and for edits that
    // computed ratios which already keep the split's sum.
    static GridSplit stored(SplitAxis axis, std::vector<double> ratios,
                            std::vector<GridNode> children);

    // A stored split may hold fewer ratios than children; such a child has no
    // share of its own.
    double ratioAt(std::size_t index) const { return index < ratios.size() ? ratios[index] : 0; }
    // Defined out of line: GridNode is still incomplete here, and clang does
    // not accept sizing a vector of an incomplete type.
    bool countsMatch() const;

    friend bool operator==(const GridSplit& a, const GridSplit& b);

private:
    struct StoredTag {};
    GridSplit(StoredTag, SplitAxis axis, std::vector<double> ratios,
              std::vector<GridNode> children);
};

struct GridNode {
    std::variant<GridLeaf, GridSplit> value;

    GridNode(GridLeaf leaf)
        : value(std::move(leaf)) {}
    GridNode(GridSplit split)
        : value(std::move(split)) {}

    const GridLeaf* leaf() const { return std::get_if<GridLeaf>(&value); }
    const GridSplit* split() const { return std::get_if<GridSplit>(&value); }
    GridLeaf* leaf() { return std::get_if<GridLeaf>(&value); }
    GridSplit* split() { return std::get_if<GridSplit>(&value); }

    friend bool operator==(const GridNode&, const GridNode&) = default;
};

// A rectangle in fractions of the frame a grid is resolved in.
struct RelativeRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    RelativeRect() = default;
    // Clamps into the unit square: origin within 0...1, sides at least 0.01
    // unless less room is left, never past the far edges.
    RelativeRect(double x, double y, double width, double height);

    friend bool operator==(const RelativeRect&, const RelativeRect&) = default;
};

struct GridGaps {
    double inner = 0;
    double outer = 0;
    bool respectMenuBar = false;
    bool respectDock = false;

    GridGaps() = default;
    // Negative and non-finite spacings become 0.
    GridGaps(double inner, double outer, bool respectMenuBar, bool respectDock);

    friend bool operator==(const GridGaps&, const GridGaps&) = default;
};

// A free cell laid over the tree; its leaf's size is not used.
struct GridOverlayCell {
    RelativeRect frame;
    GridLeaf leaf;

    friend bool operator==(const GridOverlayCell&, const GridOverlayCell&) = default;
};

// Tree walks shared by the grid operations. `nodeAt` follows a path from the
// root and throws GridError::invalidPath when a component does not index a
// child of a split; `replacingNode` puts a node in place of the one at a valid
// path, rebuilding every split on the way with its axis and ratios unchanged.
const GridNode& nodeAt(const GridNode& root, const CellPath& path);
GridNode replacingNode(const GridNode& root, const CellPath& path, GridNode replacement);
CellPath parentPath(const CellPath& path);

Json toJson(SplitAxis value);
SplitAxis fromJson(const JsonValue& v, JsonTag<SplitAxis>);
Json toJson(const CellPath& value);
CellPath fromJson(const JsonValue& v, JsonTag<CellPath>);
Json toJson(const CellSize& value);
CellSize fromJson(const JsonValue& v, JsonTag<CellSize>);
Json toJson(const GridLeaf& value);
GridLeaf fromJson(const JsonValue& v, JsonTag<GridLeaf>);
Json toJson(const GridSplit& value);
GridSplit fromJson(const JsonValue& v, JsonTag<GridSplit>);
Json toJson(const GridNode& value);
GridNode fromJson(const JsonValue& v, JsonTag<GridNode>);
Json toJson(const RelativeRect& value);
RelativeRect fromJson(const JsonValue& v, JsonTag<RelativeRect>);
Json toJson(const GridGaps& value);
GridGaps fromJson(const JsonValue& v, JsonTag<GridGaps>);
Json toJson(const GridOverlayCell& value);
GridOverlayCell fromJson(const JsonValue& v, JsonTag<GridOverlayCell>);

} // namespace marvolan

template <> struct std::hash<marvolan::CellPath> {
    std::size_t operator()(const marvolan::CellPath& path) const noexcept;
};

template <> struct std::hash<marvolan::GridError> {
    std::size_t operator()(const marvolan::GridError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.errorCase()));
    }
};
