/*
 * Captures the lasting traits of a display and scores how well two such captures agree. The score
 * is a weighted mean over the terms both sides can supply, so a missing optional value shrinks the
 * total weight and does not count as a mismatch. matches() turns that score into a yes or no,
 * while the hash works on the exact fields and has no notion of closeness.
 */
#include "core/DisplayFingerprint.h"

#include "core/Hash.h"
#include "core/Text.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

DisplayFingerprint DisplayFingerprint::fromDisplay(const DisplayDescriptor& display) {
    // The order follows the member order of DisplayFingerprint. The two ids share a type, so
    // swapping them would compile unnoticed.
    return {display.vendorID,
            display.productID,
            display.physicalSizeMM,
            display.nativeResolution,
            display.refreshRate,
            display.arrangement,
            display.name};
}

namespace {

// Weighted agreement: each counted term adds its weight, and its score when
// it agrees (fully or in part).
struct Tally {
    double score = 0;
    double weight = 0;

    void add(double termWeight, double fraction) {
        weight += termWeight;
        score += termWeight * fraction;
    }
};

// 1 for equal sizes, falling linearly to 0 at a total difference of `scale`.
double closeness(const Size2D& a, const Size2D& b, double scale) {
    const double difference = std::abs(a.width - b.width) + std::abs(a.height - b.height);
    // With a scale of 100, sizes that differ by 10 in width and 5 in height give 1 - 15 / 100 =
    // 0.85.
    return std::max(0.0, 1 - difference / scale);
}

} // namespace

double DisplayFingerprint::similarity(const DisplayFingerprint& other) const {
    Tally tally;
    // Both ids are needed on both sides, and they agree only as a pair: the same vendor with
    // another product scores 0 for the full 0.35.
    if (vendorID && productID && other.vendorID && other.productID) {
        const bool same = *vendorID == *other.vendorID && *productID == *other.productID;
        tally.add(0.35, same ? 1 : 0);
    }
    if (physicalSizeMM && other.physicalSizeMM) {
        tally.add(0.15, closeness(*physicalSizeMM, *other.physicalSizeMM, 100));
    }
    // The floor of 1 avoids dividing by zero for an empty resolution. For 3840 by 2160 the extent
    // is 6000, so 2560 by 1440, which differs by 2000, scores about 0.67.
    const double ownExtent = std::max(nativeResolution.width + nativeResolution.height, 1.0);
    tally.add(0.15, closeness(nativeResolution, other.nativeResolution, ownExtent));
    if (refreshRate && other.refreshRate) {
        // The term reaches 0 at a difference of 60: 144 against 120 gives 0.6, and 120 against 60
        // gives 0.
        tally.add(0.1, std::max(0.0, 1 - std::abs(*refreshRate - *other.refreshRate) / 60));
    }
    tally.add(0.1, arrangement == other.arrangement ? 1 : 0);
    const bool sameName =
        text::normalizedDisplayName(name) == text::normalizedDisplayName(other.name);
    tally.add(0.15, sameName ? 1 : 0);
    // Resolution, arrangement and name are counted unconditionally, for a weight of 0.4. If only
    // these count and the arrangement alone differs, the result is 0.3 / 0.4 = 0.75.
    return tally.weight > 0 ? tally.score / tally.weight : 0;
}

bool DisplayFingerprint::matches(const DisplayFingerprint& other, double threshold) const {
    return similarity(other) >= threshold;
}

Json toJson(const DisplayFingerprint& value) {
    Json object{{"nativeResolution", toJson(value.nativeResolution)},
                {"arrangement", toJson(value.arrangement)},
                {"name", value.name}};
    setOptional(object, "vendorID", value.vendorID);
    setOptional(object, "productID", value.productID);
    setOptional(object, "physicalSizeMM", value.physicalSizeMM);
    setOptional(object, "refreshRate", value.refreshRate);
    return object;
}

DisplayFingerprint fromJson(const JsonValue& v, JsonTag<DisplayFingerprint>) {
    return {v.getOptional<std::uint32_t>("vendorID"),
            v.getOptional<std::uint32_t>("productID"),
            v.getOptional<Size2D>("physicalSizeMM"),
            v.get<Size2D>("nativeResolution"),
            v.getOptional<double>("refreshRate"),
            v.get<DisplayArrangement>("arrangement"),
            v.get<std::string>("name")};
}

} // namespace marvolan

std::size_t std::hash<marvolan::DisplayFingerprint>::operator()(
    const marvolan::DisplayFingerprint& f) const noexcept {
    using marvolan::hashCombine;
    using marvolan::hashCombineNumber;
    std::size_t seed = 0;
    hashCombine(seed, f.vendorID);
    hashCombine(seed, f.productID);
    hashCombine(seed, f.physicalSizeMM);
    hashCombine(seed, f.nativeResolution);
    // Presence is hashed apart from the value, because an absent rate and a rate of 0 are unequal
    // yet both feed 0 into the next step.
    hashCombine(seed, f.refreshRate.has_value());
    hashCombineNumber(seed, f.refreshRate.value_or(0));
    hashCombine(seed, f.arrangement);
    hashCombine(seed, f.name);
    return seed;
}
