/*
 * Builds, addresses, rewrites and serializes the tree of splits and leaves that makes up a grid.
 * Splits come about in two ways: the public constructor checks and scales the ratios, while
 * stored() keeps whatever it is given, so decoded or rebuilt trees may hold ratios that do not
 * fit. Paths are lists of child indices followed from the root, both for lookup and for
 * replacement. The JSON functions call each other down the tree, and decoding counts the depth as
 * it goes.
 */
#include "core/GridNode.h"

#include "core/Hash.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

const GridError GridError::ratioCountMismatch{GridError::Case::ratioCountMismatch};
const GridError GridError::invalidRatio{GridError::Case::invalidRatio};
const GridError GridError::invalidPath{GridError::Case::invalidPath};

const char* GridError::what() const noexcept {
    switch (case_) {
    case Case::ratioCountMismatch:
        return "GridError.ratioCountMismatch";
    case Case::invalidRatio:
        return "GridError.invalidRatio";
    case Case::invalidPath:
        return "GridError.invalidPath";
    }
    // Reached only if the stored case is none of the enumerators, so that the caller still gets a
    // string.
    return "GridError";
}

std::string_view rawValue(SplitAxis value) {
    return value == SplitAxis::vertical ? "vertical" : "horizontal";
}

std::optional<SplitAxis> splitAxisFromRawValue(std::string_view raw) {
    return enumFromRawValue<SplitAxis>(kAllSplitAxes, raw);
}

// The marker counts at any position in the path, not just at the front.
bool CellPath::namesOverlayCell() const {
    return std::find(components.begin(), components.end(), kOverlayCellMarker) != components.end();
}

CellPath CellPath::appending(std::int64_t index) const {
    CellPath path = *this;
    path.components.push_back(index);
    return path;
}

GridSplit::GridSplit(SplitAxis axis, std::vector<double> ratios, std::vector<GridNode> children)
    : axis(axis)
    , ratios(std::move(ratios))
    , children(std::move(children)) {
    // The parameters have been moved from and hide the members of the same name, so the body has
    // to go through this.
    if (this->children.empty() || this->ratios.size() != this->children.size()) {
        throw GridError::ratioCountMismatch;
    }
    double sum = 0;
    for (const double ratio : this->ratios) {
        // The negated comparison rejects zero and negative ratios, and isfinite rejects NaN and
        // infinity.
        if (!std::isfinite(ratio) || !(ratio > 0)) {
            throw GridError::invalidRatio;
        }
        sum += ratio;
    }
    // Finite ratios can still add up to infinity; dividing by that would store
    // zeros that no later check would catch.
    if (!std::isfinite(sum)) {
        throw GridError::invalidRatio;
    }
    // Callers may pass weights instead of shares: 1, 3 is stored as 0.25, 0.75.
    for (double& ratio : this->ratios) {
        ratio /= sum;
    }
}

// The tag selects the constructor that checks and scales nothing.
GridSplit::GridSplit(StoredTag, SplitAxis axis, std::vector<double> ratios,
                     std::vector<GridNode> children)
    : axis(axis)
    , ratios(std::move(ratios))
    , children(std::move(children)) {}

// Code that pairs ratios with children by index must test countsMatch() first, since a split made
// here may have lists of different length.
GridSplit GridSplit::stored(SplitAxis axis, std::vector<double> ratios,
                            std::vector<GridNode> children) {
    return GridSplit(StoredTag{}, axis, std::move(ratios), std::move(children));
}

bool GridSplit::countsMatch() const {
    return ratios.size() == children.size();
}

// Ratios are compared exactly, so splits that differ only by rounding are unequal. Comparing the
// children carries the test down the whole subtree.
bool operator==(const GridSplit& a, const GridSplit& b) {
    return a.axis == b.axis && a.ratios == b.ratios && a.children == b.children;
}

// An empty path gives the root itself. The result refers into the given tree and lasts only as
// long as that tree is alive and unchanged. A path that runs on below a leaf is invalid.
const GridNode& nodeAt(const GridNode& root, const CellPath& path) {
    const GridNode* node = &root;
    for (const auto index : path.components) {
        const auto* split = node->split();
        if (split == nullptr || index < 0 ||
            static_cast<std::uint64_t>(index) >= split->children.size()) {
            throw GridError::invalidPath;
        }
        node = &split->children[static_cast<std::size_t>(index)];
    }
    return *node;
}

namespace {

// Copies the splits along the path with their siblings and puts the replacement at its end. An
// empty path returns the replacement as the whole tree.
GridNode replacingBelow(const GridNode& node, const CellPath& path, std::size_t depth,
                        GridNode replacement) {
    if (depth == path.components.size()) {
        return replacement;
    }
    const auto* split = node.split();
    const auto index = path.components[depth];
    if (split == nullptr || index < 0 ||
        static_cast<std::uint64_t>(index) >= split->children.size()) {
        throw GridError::invalidPath;
    }
    auto children = split->children;
    auto& child = children[static_cast<std::size_t>(index)];
    child = replacingBelow(child, path, depth + 1, std::move(replacement));
    // Using stored() keeps the ratios of the splits above exactly as they were, even ones that the
    // checking constructor would reject.
    return GridSplit::stored(split->axis, split->ratios, std::move(children));
}

} // namespace

GridNode replacingNode(const GridNode& root, const CellPath& path, GridNode replacement) {
    return replacingBelow(root, path, 0, std::move(replacement));
}

// The root's path is its own parent here, so callers that need a real parent must rule out the
// empty path first.
CellPath parentPath(const CellPath& path) {
    CellPath parent = path;
    if (!parent.components.empty()) {
        parent.components.pop_back();
    }
    return parent;
}

namespace {

double clampUnit(double value) {
    // NaN needs its own test because it would pass through std::max and std::min unchanged.
    // Infinities end at 0 or 1.
    return std::isnan(value) ? 0 : std::min(std::max(value, 0.0), 1.0);
}

double clampSide(double side, double origin) {
    const double wanted = std::isnan(side) ? 0.01 : side;
    // The upper limit is applied last and wins over the least side of 0.01: an origin of 0.995
    // leaves about 0.005, and an origin of 1 leaves 0.
    return std::min(std::max(wanted, 0.01), 1 - origin);
}

double clampGap(double value) {
    // Unlike clampUnit, this turns positive infinity into 0, as a gap has no upper limit to fall
    // back on.
    return std::isfinite(value) ? std::max(value, 0.0) : 0;
}

} // namespace

RelativeRect::RelativeRect(double x, double y, double width, double height)
    : x(clampUnit(x))
    , y(clampUnit(y)) {
    // Sides are limited by the clamped origin, not by the raw argument: x = 0.75 with width 0.5
    // gives a width of 0.25.
    this->width = clampSide(width, this->x);
    this->height = clampSide(height, this->y);
}

GridGaps::GridGaps(double inner, double outer, bool respectMenuBar, bool respectDock)
    : inner(clampGap(inner))
    , outer(clampGap(outer))
    , respectMenuBar(respectMenuBar)
    , respectDock(respectDock) {}

// JSON ---------------------------------------------------------------------

Json toJson(SplitAxis value) {
    return std::string(rawValue(value));
}

SplitAxis fromJson(const JsonValue& v, JsonTag<SplitAxis>) {
    return decodeRawEnum<SplitAxis>(v, kAllSplitAxes, "SplitAxis");
}

Json toJson(const CellPath& value) {
    return Json{{"components", value.components}};
}

CellPath fromJson(const JsonValue& v, JsonTag<CellPath>) {
    return {v.get<std::vector<std::int64_t>>("components")};
}

Json toJson(const CellSize& value) {
    if (value.isRelative()) {
        return enumObject("relative");
    }
    return enumObject("absolute", Json{{"width", value.absoluteSize->width},
                                       {"height", value.absoluteSize->height}});
}

CellSize fromJson(const JsonValue& v, JsonTag<CellSize>) {
    const std::string name = v.enumCase({"relative", "absolute"}).first;
    return v.with(name, [&](const JsonValue& p) {
        if (name == "relative") {
            // A case without payload is still written as an empty object.
            p.requireObject();
            return CellSize::relative();
        }
        return CellSize::absolute(p.get<double>("width"), p.get<double>("height"));
    });
}

Json toJson(const GridLeaf& value) {
    return Json{{"id", toJson(value.id)},
                {"name", value.name},
                {"size", toJson(value.size)},
                {"isPrimary", value.isPrimary}};
}

GridLeaf fromJson(const JsonValue& v, JsonTag<GridLeaf>) {
    return {v.get<Uuid>("id"), v.get<std::string>("name"), v.get<CellSize>("size"),
            v.get<bool>("isPrimary")};
}

// Ratios and children are written as two separate lists without a check, so a split whose lists
// disagree is written that way too.
Json toJson(const GridSplit& value) {
    Json children = Json::array();
    for (const auto& child : value.children) {
        children.push_back(toJson(child));
    }
    return Json{{"axis", toJson(value.axis)}, {"ratios", value.ratios}, {"children", children}};
}

Json toJson(const GridNode& value) {
    if (const auto* leaf = value.leaf()) {
        return enumObject("leaf", Json{{"_0", toJson(*leaf)}});
    }
    // A node without a leaf is taken to hold a split, so the pointer is used without a test.
    return enumObject("split", Json{{"_0", toJson(*value.split())}});
}

namespace {

GridNode decodeNode(const JsonValue& v, std::size_t depth);

// Nodes are decoded as stored, without the split checks, but no deeper than
// kMaxGridDepth so that hand-made documents cannot build trees that the
// recursive walks would struggle with.
GridSplit decodeSplit(const JsonValue& v, std::size_t depth) {
    std::vector<GridNode> children;
    v.with("children", [&](const JsonValue& list) {
        children.reserve(list.size());
        list.forEachElement([&](const JsonValue& child, std::size_t) {
            children.push_back(decodeNode(child, depth + 1));
        });
        // The value is only a filler, as the children leave through the captured vector.
        return 0;
    });
    return GridSplit::stored(v.get<SplitAxis>("axis"), v.get<std::vector<double>>("ratios"),
                             std::move(children));
}

GridNode decodeNode(const JsonValue& v, std::size_t depth) {
    // Tested before the node's content is read, so decoding goes no further down. The root has
    // depth 0, and a node at exactly kMaxGridDepth is still accepted, the same limit that
    // splittingRegion keeps.
    if (depth > kMaxGridDepth) {
        v.fail("Grid tree is nested deeper than " + std::to_string(kMaxGridDepth) + " levels.");
    }
    // A plain variable, not a structured binding: clang 14 cannot capture
    // those in the lambda below.
    const std::string name = v.enumCase({"leaf", "split"}).first;
    return v.with(name, [&](const JsonValue& p) -> GridNode {
        if (name == "leaf") {
            return p.get<GridLeaf>("_0");
        }
        // The depth is passed on unchanged because the wrapping object is not a tree level.
        // decodeSplit adds one for each child.
        return p.with("_0", [&](const JsonValue& split) { return decodeSplit(split, depth); });
    });
}

} // namespace

GridSplit fromJson(const JsonValue& v, JsonTag<GridSplit>) {
    return decodeSplit(v, 0);
}

GridNode fromJson(const JsonValue& v, JsonTag<GridNode>) {
    return decodeNode(v, 0);
}

Json toJson(const RelativeRect& value) {
    return Json{{"x", value.x}, {"y", value.y}, {"width", value.width}, {"height", value.height}};
}

RelativeRect fromJson(const JsonValue& v, JsonTag<RelativeRect>) {
    // The fields are assigned one by one instead of through the clamping constructor, so the
    // numbers come back as written, even outside the range that the constructor keeps.
    RelativeRect rect;
    rect.x = v.get<double>("x");
    rect.y = v.get<double>("y");
    rect.width = v.get<double>("width");
    rect.height = v.get<double>("height");
    return rect;
}

Json toJson(const GridGaps& value) {
    return Json{{"inner", value.inner},
                {"outer", value.outer},
                {"respectMenuBar", value.respectMenuBar},
                {"respectDock", value.respectDock}};
}

GridGaps fromJson(const JsonValue& v, JsonTag<GridGaps>) {
    // As with RelativeRect, the clamping constructor is bypassed and stored gaps are taken over
    // unchanged.
    GridGaps gaps;
    gaps.inner = v.get<double>("inner");
    gaps.outer = v.get<double>("outer");
    gaps.respectMenuBar = v.get<bool>("respectMenuBar");
    gaps.respectDock = v.get<bool>("respectDock");
    return gaps;
}

Json toJson(const GridOverlayCell& value) {
    return Json{{"frame", toJson(value.frame)}, {"leaf", toJson(value.leaf)}};
}

GridOverlayCell fromJson(const JsonValue& v, JsonTag<GridOverlayCell>) {
    return {v.get<RelativeRect>("frame"), v.get<GridLeaf>("leaf")};
}

} // namespace marvolan

std::size_t
std::hash<marvolan::CellPath>::operator()(const marvolan::CellPath& path) const noexcept {
    // The length is the starting value and the components are mixed in from root to leaf, so equal
    // paths get equal hashes.
    std::size_t seed = path.components.size();
    for (const auto component : path.components) {
        marvolan::hashCombine(seed, component);
    }
    return seed;
}
