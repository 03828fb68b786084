#pragma once

// The add-ratio sheet's reading of what the user typed: two whole numbers,
// the ratio they reduce to and the profile that already has it.

#include "core/AspectRatioProfile.h"
#include "core/DisplayAspectRatio.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace marvolan {

class RatioEntry {
public:
    // An optional sign and one or more ASCII digits, nothing else, within a
    // signed 64-bit integer.
    static std::optional<std::int64_t> parseWholeNumber(std::string_view text);

    RatioEntry(std::string_view width, std::string_view height);

    // Both numbers above zero, reduced; nothing otherwise.
    const std::optional<DisplayAspectRatio>& ratio() const { return ratio_; }
    // The first profile of the list with the same reduced ratio.
    std::optional<AspectRatioProfile>
    existingProfile(const std::vector<AspectRatioProfile>& profiles) const;

private:
    std::optional<DisplayAspectRatio> ratio_;
};

} // namespace marvolan
