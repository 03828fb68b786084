/*
 * Represents a screen shape as a pair of whole numbers and finds the simple pair closest to a
 * measured size. Every pair passes through the constructor, which clamps and reduces it, so equal
 * shapes end up with equal terms, text and hash. The search tries one height after another, rounds
 * the matching width, and keeps the candidate with the smallest relative error. Decoded values
 * take the same constructor path.
 */
#include "core/DisplayAspectRatio.h"

#include "core/Hash.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace marvolan {

namespace {

struct Terms {
    std::int64_t width;
    std::int64_t height;
};

// Lowest terms, with the two shapes people name differently rewritten.
Terms reduced(std::int64_t width, std::int64_t height) {
    // Both arguments must be positive, which the constructor ensures; two zeros would give a
    // divisor of zero. Rewriting applies only to exact matches: 2560 by 1080 reduces to 64:27 and
    // stays so.
    const std::int64_t divisor = std::gcd(width, height);
    Terms terms{width / divisor, height / divisor};
    if (terms.width == 7 && terms.height == 3) {
        return {21, 9};
    }
    if (terms.width == 8 && terms.height == 5) {
        return {16, 10};
    }
    return terms;
}

// x rounded half away from zero, when the result fits a signed 64-bit integer.
std::optional<std::int64_t> roundedToInteger(double x) {
    const double rounded = std::round(x);
    // 2^63 is exactly representable; everything below it converts safely.
    constexpr double kLimit = 9223372036854775808.0;
    // The negated test also rejects NaN and infinities, whose conversion to an integer would be
    // undefined.
    if (!(rounded > -kLimit && rounded < kLimit)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

struct Candidate {
    DisplayAspectRatio ratio;
    double distance;

    // Sum of the terms without overflow: each term is below 2^63.
    std::uint64_t termSum() const {
        return static_cast<std::uint64_t>(ratio.widthUnits()) +
               static_cast<std::uint64_t>(ratio.heightUnits());
    }
    // On equal error the simpler pair wins. A full tie counts as not better, so the earlier
    // candidate stays.
    bool isBetterThan(const Candidate& best) const {
        return distance < best.distance ||
               (distance == best.distance && termSum() < best.termSum());
    }
};

Candidate candidate(std::int64_t width, std::int64_t height, double r) {
    const DisplayAspectRatio ratio(width, height);
    // The error is taken relative to the candidate's own value, after clamping and reduction, in
    // the same way as relativeDistance.
    return {ratio, std::abs(ratio.value() - r) / ratio.value()};
}

} // namespace

DisplayAspectRatio::DisplayAspectRatio(std::int64_t width, std::int64_t height) {
    // Zero and negative sizes become 1, which keeps the division in value() defined.
    const Terms terms =
        reduced(std::max<std::int64_t>(width, 1), std::max<std::int64_t>(height, 1));
    widthUnits_ = terms.width;
    heightUnits_ = terms.height;
}

std::string DisplayAspectRatio::id() const {
    return std::to_string(widthUnits_) + ":" + std::to_string(heightUnits_);
}

double DisplayAspectRatio::value() const {
    return static_cast<double>(widthUnits_) / static_cast<double>(heightUnits_);
}

const std::vector<DisplayAspectRatio>& DisplayAspectRatio::common() {
    // The constructor reduces 16:10 to 8:5 and then rewrites it, so the entries keep the terms
    // written here.
    static const std::vector<DisplayAspectRatio> ratios = {
        {16, 9}, {16, 10}, {21, 9}, {32, 9}, {3, 2}};
    return ratios;
}

double DisplayAspectRatio::relativeDistance(double x) const {
    if (!std::isfinite(x) || !(x > 0)) {
        // Infinity keeps an unusable ratio from matching under any finite tolerance.
        return std::numeric_limits<double>::infinity();
    }
    return std::abs(value() - x) / value();
}

bool DisplayAspectRatio::matches(double x, double tolerance) const {
    return relativeDistance(x) <= tolerance;
}

DisplayAspectRatio DisplayAspectRatio::approximating(double width, double height,
                                                     std::int64_t maximumUnit) {
    const DisplayAspectRatio fallback(16, 9);
    const bool usable = std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
    const double r = usable ? width / height : 0;
    const auto first = roundedToInteger(r);
    if (!usable || !std::isfinite(r) || !first) {
        return fallback;
    }
    // Starting from the whole-number ratio guarantees a result even when the loop stops at once,
    // as it does for a maximumUnit below 1. This starting width is not held to maximumUnit.
    Candidate best = candidate(*first, 1, r);
    const std::int64_t lastHeight = std::max<std::int64_t>(maximumUnit, 1);
    // For 1920 by 1080 with a maximumUnit of 20, height 4 gives 7:4 with an error near 0.016,
    // height 5 gives 9:5 near 0.012, and height 9 gives 16:9 exactly, which ends the search.
    for (std::int64_t h = 1;; ++h) {
        // Terms grow with h, so once one is too large every later one is too.
        const auto w = roundedToInteger(static_cast<double>(h) * r);
        if (!w || std::max<std::int64_t>(*w, 1) > maximumUnit) {
            break;
        }
        // A narrow upright shape can round to width 0: a ratio of 0.3 at height 1 does, and is
        // tried as 1:1.
        const Candidate next = candidate(std::max<std::int64_t>(*w, 1), h, r);
        if (next.isBetterThan(best)) {
            best = next;
        }
        // An exact fit cannot be beaten: later terms of the same ratio reduce alike.
        if (best.distance == 0 || h == lastHeight) {
            break;
        }
    }
    return best.ratio;
}

Json toJson(const DisplayAspectRatio& value) {
    return Json{{"widthUnits", value.widthUnits()}, {"heightUnits", value.heightUnits()}};
}

DisplayAspectRatio fromJson(const JsonValue& v, JsonTag<DisplayAspectRatio>) {
    // Stored terms are clamped and reduced again, so 1920 and 1080 decode as 16:9.
    return {v.get<std::int64_t>("widthUnits"), v.get<std::int64_t>("heightUnits")};
}

} // namespace marvolan

std::size_t std::hash<marvolan::DisplayAspectRatio>::operator()(
    const marvolan::DisplayAspectRatio& ratio) const noexcept {
    // Hashing the reduced terms gives 1920 by 1080 and 16 by 9 the same hash.
    std::size_t seed = std::hash<std::int64_t>{}(ratio.widthUnits());
    marvolan::hashCombine(seed, ratio.heightUnits());
    return seed;
}
