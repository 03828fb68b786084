/*
 * Decides from window list data alone whether the pointer may be over a window's title button, so
 * that the accessibility query runs only where it can succeed. triggerSide() picks the end of the
 * title bar, trafficLightRegion() turns a window's bounds into a strip there, and the two
 * remaining tests look for the point in that strip.
 */
#include "overlays/HoverDetection.h"

#include <algorithm>
#include <cmath>

namespace marvolan::HoverDetection {

namespace {

bool holds(const std::vector<TitleButton>& side, TitleButton button) {
    return std::find(side.begin(), side.end(), button) != side.end();
}

} // namespace

std::optional<TriggerSide> triggerSide(const TitleButtonLayout& layout,
                                       AXTrafficLightButton trigger) {
    const auto button = marvolan::titleButton(trigger);
    if (!button) {
        return std::nullopt;
    }
    if (holds(layout.left, *button)) {
        return TriggerSide::left;
    }
    // Reached only when the left side lacks the button, so a layout listing it on both sides
    // counts as left.
    if (holds(layout.right, *button)) {
        return TriggerSide::right;
    }
    return std::nullopt;
}

Rect trafficLightRegion(const Rect& bounds, double primaryMaxY, TriggerSide side) {
    const double width = std::min(kRegionWidth, bounds.width());
    const double x = side == TriggerSide::left ? bounds.minX() : bounds.maxX() - width;
    // Flips to y upwards: with primaryMaxY 1080 and a window top at 100, the strip's lower edge is
    // 1080 - 100 - 55 = 925 and its upper edge 980.
    return Rect(x, primaryMaxY - bounds.minY() - kRegionHeight, width, kRegionHeight);
}

bool likelyTrafficLight(const WindowListEntry& entry, Point point, double primaryMaxY,
                        TriggerSide side) {
    // An entry without a layer passes, while one without an owner or bounds is rejected below.
    if (entry.layer && *entry.layer > kHighestLayer) {
        return false;
    }
    if (!entry.ownerName || std::find(excludedWindowOwners.begin(), excludedWindowOwners.end(),
                                      *entry.ownerName) != excludedWindowOwners.end()) {
        return false;
    }
    if (!entry.bounds || entry.bounds->isNull() || !std::isfinite(entry.bounds->width())) {
        return false;
    }
    return trafficLightRegion(*entry.bounds, primaryMaxY, side).contains(point);
}

const WindowListEntry* firstLikelyTrafficLight(const std::vector<WindowListEntry>& entries,
                                               Point point, double primaryMaxY, TriggerSide side) {
    for (const WindowListEntry& entry : entries) {
        if (likelyTrafficLight(entry, point, primaryMaxY, side)) {
            // Points into the caller's vector, so it is valid only as long as that is unchanged.
            return &entry;
        }
    }
    return nullptr;
}

} // namespace marvolan::HoverDetection
