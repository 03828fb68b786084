/*
 * Builds and decodes profiles that tie a screen shape to grids, suggests layout names for a shape,
 * and picks the profile that suits a given size. The suggestions are chosen by the ratio's text,
 * so they rely on how DisplayAspectRatio reduces and names its terms. Matching relies on its
 * relative distance instead, so a screen need not have exactly the profile's ratio. Constructing a
 * profile tidies its palette, whereas decoding puts the stored palette back untouched.
 */
#include "core/AspectRatioProfile.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace marvolan {

namespace {

// insert() reports whether the id was new, so the set filters repeats while the vector keeps the
// original order: A, B, A, C becomes A, B, C.
std::vector<Uuid> withoutRepeats(const std::vector<Uuid>& ids) {
    std::vector<Uuid> kept;
    std::unordered_set<Uuid> seen;
    for (const auto& id : ids) {
        if (seen.insert(id).second) {
            kept.push_back(id);
        }
    }
    return kept;
}

} // namespace

AspectRatioProfile::AspectRatioProfile(Uuid id, DisplayAspectRatio aspectRatio, Uuid defaultGridID,
                                       std::vector<Uuid> paletteGridIDs, Date modifiedAt,
                                       std::optional<std::int64_t> recommendationVersion)
    : id(id)
    , aspectRatio(aspectRatio)
    , defaultGridID(defaultGridID)
    , paletteGridIDs(withoutRepeats(paletteGridIDs))
    , modifiedAt(modifiedAt)
    , recommendationVersion(recommendationVersion) {
    // Inside the constructor the plain name means the parameter, which may still hold repeats;
    // this-> reaches the tidied member.
    if (std::find(this->paletteGridIDs.begin(), this->paletteGridIDs.end(), defaultGridID) ==
        this->paletteGridIDs.end()) {
        this->paletteGridIDs.insert(this->paletteGridIDs.begin(), defaultGridID);
    }
}

// The texts compared here must be the ones id() produces. A 1920 by 1200 screen reduces to 8:5 but
// is named "16:10", so a branch for "8:5" would never be reached.
std::vector<std::string> AspectRatioRecommendations::layoutNames(const DisplayAspectRatio& ratio) {
    const std::string id = ratio.id();
    if (id == "16:9") {
        return {
            "Full", "Halves", "70/30", "Thirds", "Quarters", "3\u00D72", "Top 3 \u00B7 Bottom 2"};
    }
    if (id == "16:10") {
        return {
            "Full", "Halves", "60/40", "Thirds", "Quarters", "3\u00D72", "Top 3 \u00B7 Bottom 2"};
    }
    if (id == "21:9") {
        return {
            "Full", "Halves", "40/60", "Thirds", "30/40/30", "4\u00D72", "Top 3 \u00B7 Bottom 2"};
    }
    if (id == "32:9") {
        return {"Full",     "Halves",   "Thirds",
                "30/40/30", "25/50/25", "20/60/20",
                "50/25/25", "6\u00D72", "Top 3 \u00B7 Bottom 2"};
    }
    if (id == "3:2") {
        return {"Full", "Halves", "60/40", "Quarters", "Golden", "Top 3 \u00B7 Bottom 2"};
    }
    // Upright shapes get stacked layouts. A square has the value 1 and falls through to the
    // general list.
    if (ratio.value() < 1) {
        return {"Full", "Stacked halves", "Stacked thirds", "70/30 stacked"};
    }
    return {"Full", "Halves", "Thirds", "Quarters"};
}

// Each name returned here is also in the list layoutNames gives for the same ratio; keep that true
// when changing either.
std::string AspectRatioRecommendations::defaultLayoutName(const DisplayAspectRatio& ratio) {
    const std::string id = ratio.id();
    if (id == "21:9") {
        return "Thirds";
    }
    if (id == "32:9") {
        return "30/40/30";
    }
    return ratio.value() < 1 ? "Stacked halves" : "Halves";
}

std::optional<AspectRatioProfile>
AspectRatioProfileResolver::bestMatch(double width, double height,
                                      const std::vector<AspectRatioProfile>& profiles,
                                      double tolerance) {
    if (!(height > 0)) {
        return std::nullopt;
    }
    const double r = width / height;
    const AspectRatioProfile* best = nullptr;
    double bestDistance = 0;
    for (const auto& profile : profiles) {
        const double distance = profile.aspectRatio.relativeDistance(r);
        // Written as a negation so that a NaN distance or tolerance skips the profile. A width of
        // zero or less gives an infinite distance, which no finite tolerance admits.
        if (!(distance <= tolerance)) {
            continue;
        }
        // For a ratio of 1.7, 16:9 lies about 0.044 away and 16:10 lies 0.0625 away, so 16:9 wins.
        // Ties compare text, not numbers, which puts "16:10" before "16:9". Two profiles of the
        // same ratio keep the earlier one.
        if (!best || distance < bestDistance ||
            (distance == bestDistance && profile.aspectRatio.id() < best->aspectRatio.id())) {
            best = &profile;
            bestDistance = distance;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return *best;
}

Json toJson(const AspectRatioProfile& value) {
    Json object{{"id", toJson(value.id)},
                {"aspectRatio", toJson(value.aspectRatio)},
                {"defaultGridID", toJson(value.defaultGridID)},
                {"paletteGridIDs", toJson(value.paletteGridIDs)},
                {"modifiedAt", toJson(value.modifiedAt)}};
    setOptional(object, "recommendationVersion", value.recommendationVersion);
    return object;
}

AspectRatioProfile fromJson(const JsonValue& v, JsonTag<AspectRatioProfile>) {
    // The empty palette passed here makes the constructor insert the default grid; the assignment
    // below then replaces it. A decoded palette may therefore hold repeats or lack the default
    // grid.
    AspectRatioProfile profile(v.get<Uuid>("id"), v.get<DisplayAspectRatio>("aspectRatio"),
                               v.get<Uuid>("defaultGridID"), {}, v.get<Date>("modifiedAt"),
                               v.getOptional<std::int64_t>("recommendationVersion"));
    // Stored as it was, without the constructor's tidying.
    profile.paletteGridIDs = v.get<std::vector<Uuid>>("paletteGridIDs");
    return profile;
}

} // namespace marvolan
