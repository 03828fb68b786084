/*
 * Decides whether two displays are the halves of one monitor and describes them as a single
 * display. A pair must pass two tests: the displays look like the same model, and their frames lie
 * side by side. The joined descriptor starts from the first display, so the order of the arguments
 * shows in the result.
 */
#include "core/PBPCanvasDetector.h"

#include "core/Text.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace {

// Two displays of the same model, as far as their identity shows.
bool sameModel(const DisplayDescriptor& a, const DisplayDescriptor& b) {
    if (a.isBuiltIn || b.isBuiltIn) {
        return false;
    }
    if (text::normalizedDisplayName(a.name) != text::normalizedDisplayName(b.name)) {
        return false;
    }
    // Written as a negated <= so that a NaN difference is rejected, where a plain > 2 would let it
    // through.
    if (!(std::abs(a.logicalSize.width - b.logicalSize.width) <= 2) ||
        !(std::abs(a.logicalSize.height - b.logicalSize.height) <= 2)) {
        return false;
    }
    if (!(std::abs(a.backingScaleFactor - b.backingScaleFactor) < 0.01)) {
        return false;
    }
    // The IDs decide only when both displays report both of them. Otherwise the matching name,
    // size and scale are enough.
    if (a.vendorID && a.productID && b.vendorID && b.productID) {
        return *a.vendorID == *b.vendorID && *a.productID == *b.productID;
    }
    return true;
}

// Side by side and overlapping vertically by nearly their whole height.
bool sideBySide(const Rect& a, const Rect& b, double tolerance) {
    if (!(std::abs(a.maxX() - b.minX()) <= tolerance) &&
        !(std::abs(b.maxX() - a.minX()) <= tolerance)) {
        return false;
    }
    const Rect shared = a.intersection(b);
    const double overlap = shared.isNull() ? 0 : shared.height();
    // Measured against the shorter display: with heights of 1440 and a tolerance of 3, at least
    // 1437 points must be shared.
    return overlap >= std::min(a.height(), b.height()) - tolerance;
}

} // namespace

bool PBPCanvasDetector::formsPair(const DisplaySurface& a, const DisplaySurface& b,
                                  double tolerance) {
    return sameModel(a.display, b.display) && sideBySide(a.frame, b.frame, tolerance);
}

DisplayDescriptor PBPCanvasDetector::combinedDescriptor(const DisplaySurface& a,
                                                        const DisplaySurface& b) {
    const Rect canvas = a.frame.unionWith(b.frame);
    const DisplayDescriptor& first = a.display;
    const DisplayDescriptor& second = b.display;
    // Fields not set below, such as the IDs and the backing scale, stay those of the first
    // display.
    DisplayDescriptor joined = first;
    joined.name = first.name + " PBP canvas";
    joined.logicalSize = {canvas.width(), canvas.height()};
    // Widths add up and the larger height counts, so two halves of 2560 by 1440 give 5120 by 1440.
    joined.nativeResolution = {
        first.nativeResolution.width + second.nativeResolution.width,
        std::max(first.nativeResolution.height, second.nativeResolution.height)};
    // The copy holds the size of one half, which would be wrong for the whole. It is dropped
    // unless both halves are known.
    joined.physicalSizeMM.reset();
    if (first.physicalSizeMM && second.physicalSizeMM) {
        joined.physicalSizeMM =
            Size2D{first.physicalSizeMM->width + second.physicalSizeMM->width,
                   std::max(first.physicalSizeMM->height, second.physicalSizeMM->height)};
    }
    joined.safeAreaInsets = {};
    joined.isBuiltIn = false;
    return joined;
}

} // namespace marvolan
