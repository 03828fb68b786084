#pragma once

#include "core/Date.h"
#include "core/DisplayAspectRatio.h"
#include "core/Json.h"
#include "core/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// The default grid and the palette grids chosen for one screen shape.
struct AspectRatioProfile {
    Uuid id;
    DisplayAspectRatio aspectRatio;
    Uuid defaultGridID;
    std::vector<Uuid> paletteGridIDs;
    Date modifiedAt;
    std::optional<std::int64_t> recommendationVersion;

    // The palette keeps the first occurrence of each grid and always offers
    // the default grid (at the front when it was missing). Decoding keeps
    // stored values as they are.
    AspectRatioProfile(Uuid id, DisplayAspectRatio aspectRatio, Uuid defaultGridID,
                       std::vector<Uuid> paletteGridIDs, Date modifiedAt,
                       std::optional<std::int64_t> recommendationVersion = std::nullopt);

    friend bool operator==(const AspectRatioProfile&, const AspectRatioProfile&) = default;
};

// Built-in grid names a new profile starts with, by screen shape.
struct AspectRatioRecommendations {
    AspectRatioRecommendations() = delete;

    static constexpr std::int64_t currentVersion = 1;

    static std::vector<std::string> layoutNames(const DisplayAspectRatio& ratio);
    static std::string defaultLayoutName(const DisplayAspectRatio& ratio);
};

struct AspectRatioProfileResolver {
    AspectRatioProfileResolver() = delete;

    // The profile whose ratio is nearest to width / height within the
    // relative tolerance; on equal distance the smaller ratio text wins.
    static std::optional<AspectRatioProfile>
    bestMatch(double width, double height, const std::vector<AspectRatioProfile>& profiles,
              double tolerance);
};

Json toJson(const AspectRatioProfile& value);
AspectRatioProfile fromJson(const JsonValue& v, JsonTag<AspectRatioProfile>);

} // namespace marvolan
