/*
 * Converts points and rectangles between root pixels, y-down points and y-up points, and cuts the
 * space held by struts out of a monitor's frame. The y-down space is the hub: root values pass
 * through it on their way to the y-up space.
 */
#include "platform/DisplayService.h"

#include <algorithm>

namespace marvolan {

Point CoordinateSpace::rootToAccessibility(Point root) const {
    return {(root.x - primaryOrigin.x) / scale, (root.y - primaryOrigin.y) / scale};
}

Point CoordinateSpace::accessibilityToRoot(Point accessibility) const {
    return {accessibility.x * scale + primaryOrigin.x, accessibility.y * scale + primaryOrigin.y};
}

Rect CoordinateSpace::rootToAccessibility(const Rect& root) const {
    // Only the origin is shifted by the primary screen's position; a size is merely scaled.
    return {rootToAccessibility(root.origin), {root.size.width / scale, root.size.height / scale}};
}

Rect CoordinateSpace::accessibilityToRoot(const Rect& accessibility) const {
    return {accessibilityToRoot(accessibility.origin),
            {accessibility.size.width * scale, accessibility.size.height * scale}};
}

Rect CoordinateSpace::accessibilityToScreen(const Rect& r) const {
    // The y-up origin is the rectangle's lower edge, hence maxY. With height 1080, y 100 and
    // height 200 give 780, and 780 gives 100 again.
    return {r.minX(), primaryHeight - r.maxY(), r.width(), r.height()};
}

Rect CoordinateSpace::screenToAccessibility(const Rect& r) const {
    return accessibilityToScreen(r);
}

Point CoordinateSpace::accessibilityToScreen(Point p) const {
    return {p.x, primaryHeight - p.y};
}

Point CoordinateSpace::screenToAccessibility(Point p) const {
    return accessibilityToScreen(p);
}

bool isBuiltInOutputName(std::string_view name) {
    return name.starts_with("eDP") || name.starts_with("LVDS") || name.starts_with("DSI");
}

Rect visibleRootFrame(const Rect& monitor, const std::vector<StrutArea>& struts) {
    double minX = monitor.minX(), maxX = monitor.maxX();
    double minY = monitor.minY(), maxY = monitor.maxY();
    for (const StrutArea& strut : struts) {
        if (!strut.area.overlaps(monitor)) {
            continue;
        }
        switch (strut.edge) {
        case StrutArea::Edge::left:
            // The furthest edge wins, so struts on one side don't add up: 0 to 64 and 0 to 48
            // leave minX at 64.
            minX = std::max(minX, strut.area.maxX());
            break;
        case StrutArea::Edge::right:
            maxX = std::min(maxX, strut.area.minX());
            break;
        case StrutArea::Edge::top:
            minY = std::max(minY, strut.area.maxY());
            break;
        case StrutArea::Edge::bottom:
            maxY = std::min(maxY, strut.area.minY());
            break;
        }
    }
    // Struts that meet or cross leave an empty size, not a negative one.
    return {minX, minY, std::max(0.0, maxX - minX), std::max(0.0, maxY - minY)};
}

} // namespace marvolan
