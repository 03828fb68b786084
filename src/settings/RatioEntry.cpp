/*
 * Reads a typed width and height strictly and keeps a ratio only when both are positive whole
 * numbers. The lookup of an existing profile then compares that ratio's units and finds nothing
 * when the input gave no ratio.
 */
#include "settings/RatioEntry.h"

#include <algorithm>
#include <charconv>

namespace marvolan {

std::optional<std::int64_t> RatioEntry::parseWholeNumber(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Turns away empty text and a lone sign, so text.front() below has a character to read.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars takes a minus sign but no plus sign.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The digits are already checked, so what fails here is a number too large for 64 bits.
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

RatioEntry::RatioEntry(std::string_view width, std::string_view height) {
    const auto w = parseWholeNumber(width);
    const auto h = parseWholeNumber(height);
    if (w && h && *w > 0 && *h > 0) {
        ratio_ = DisplayAspectRatio(*w, *h);
    }
}

std::optional<AspectRatioProfile>
RatioEntry::existingProfile(const std::vector<AspectRatioProfile>& profiles) const {
    if (!ratio_) {
        return std::nullopt;
    }
    // Units are compared after reduction, so 32 and 18 find a 16:9 profile.
    const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const auto& profile) {
        return profile.aspectRatio.widthUnits() == ratio_->widthUnits() &&
               profile.aspectRatio.heightUnits() == ratio_->heightUnits();
    });
    return found == profiles.end() ? std::nullopt : std::optional(*found);
}

} // namespace marvolan
