#include "core/Grid.h"

namespace marvolan {

std::vector<Rect> childRectangles(const GridSplit& split, const Rect& frame) {
    const bool horizontal = split.axis == SplitAxis::horizontal;
    const double length = horizontal ? frame.width() : frame.height();
    const double farEdge = horizontal ? frame.maxX() : frame.maxY();
    double cursor = horizontal ? frame.minX() : frame.minY();
    std::vector<Rect> rects;
    rects.reserve(split.children.size());
    for (std::size_t i = 0; i < split.children.size(); ++i) {
        const bool last = i + 1 == split.children.size();
        const double extent = last ? farEdge - cursor : split.ratioAt(i) * length;
        rects.push_back(horizontal ? Rect(cursor, frame.minY(), extent, frame.height())
                                   : Rect(frame.minX(), cursor, frame.width(), extent));
        cursor += extent;
    }
    return rects;
}

namespace {

Rect leafFrame(const GridLeaf& leaf, const Rect& slot) {
    if (leaf.size.isRelative()) {
        return slot;
    }
    const double width = std::min(slot.width(), leaf.size.absoluteSize->width);
    const double height = std::min(slot.height(), leaf.size.absoluteSize->height);
    return {slot.midX() - width / 2, slot.midY() - height / 2, width, height};
}

void resolveNode(const GridNode& node, const Rect& frame, const CellPath& path,
                 std::vector<ResolvedCell>& cells) {
    if (const auto* leaf = node.leaf()) {
        cells.push_back({path, *leaf, leafFrame(*leaf, frame)});
        return;
    }
    // Trees deeper than any the system reads or builds resolve no further.
    if (path.components.size() >= kMaxGridDepth) {
        return;
    }
    const auto& split = *node.split();
    const auto rects = childRectangles(split, frame);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        resolveNode(split.children[i], rects[i], path.appending(static_cast<std::int64_t>(i)),
                    cells);
    }
}

} // namespace

std::vector<ResolvedCell> Grid::cells(const Rect& frame) const {
    std::vector<ResolvedCell> cells;
    resolveNode(root, frame, CellPath{}, cells);
    if (!overlappingCells) {
        return cells;
    }
    for (std::size_t i = 0; i < overlappingCells->size(); ++i) {
        const auto& overlay = (*overlappingCells)[i];
        const Rect placed(frame.minX() + frame.width() * overlay.frame.x,
                          frame.minY() + frame.height() * overlay.frame.y,
                          frame.width() * overlay.frame.width,
                          frame.height() * overlay.frame.height);
        cells.push_back({CellPath::overlayCell(static_cast<std::int64_t>(i)), overlay.leaf,
                         placed.intersection(frame)});
    }
    return cells;
}

std::optional<Rect> Grid::frame(const std::unordered_set<CellPath>& spanning,
                                const Rect& in) const {
    std::optional<Rect> united;
    for (const auto& cell : cells(in)) {
        if (spanning.contains(cell.path)) {
            united = united ? united->unionWith(cell.frame) : cell.frame;
        }
    }
    return united;
}

} // namespace marvolan
