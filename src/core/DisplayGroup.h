#pragma once

#include "core/Date.h"
#include "core/DisplayDescriptor.h"
#include "core/Json.h"
#include "core/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// Recognises one display of a group.
struct DisplayGroupMatcher {
    std::string name;
    Size2D logicalSize;
    Size2D nativeResolution;
    double backingScaleFactor = 1;
    std::optional<std::uint32_t> vendorID;
    std::optional<std::uint32_t> productID;
    DisplayArrangement arrangement = DisplayArrangement::main;

    // Raises a scale below 1 (or not a number) to 1.
    DisplayGroupMatcher(std::string name, Size2D logicalSize, Size2D nativeResolution,
                        double backingScaleFactor, std::optional<std::uint32_t> vendorID,
                        std::optional<std::uint32_t> productID, DisplayArrangement arrangement);
    // Copies the display's fields unchanged.
    explicit DisplayGroupMatcher(const DisplayDescriptor& display);

    // 0.7...1 when the display is this one (sizes and scale within a small
    // slack), nothing otherwise.
    std::optional<double> score(const DisplayDescriptor& display) const;

    friend bool operator==(const DisplayGroupMatcher&, const DisplayGroupMatcher&) = default;
};

struct DisplayGroupMember {
    Uuid id;
    std::string label;
    DisplayGroupMatcher matcher;
    Uuid gridID;
    std::optional<std::vector<Uuid>> paletteGridIDs;
    std::optional<DisplayClass> displayClass;

    friend bool operator==(const DisplayGroupMember&, const DisplayGroupMember&) = default;
};

// A whole desk of displays, one member per display.
struct DisplayGroup {
    Uuid id;
    std::string name;
    std::vector<DisplayGroupMember> members;
    Date modifiedAt;

    friend bool operator==(const DisplayGroup&, const DisplayGroup&) = default;
};

struct DisplayGroupAssignment {
    Uuid groupID;
    std::map<Uuid, std::size_t> displayIndexByMemberID;
    double score = 0; // mean member score

    friend bool operator==(const DisplayGroupAssignment&, const DisplayGroupAssignment&) = default;
};

struct DisplayGroupResolver {
    DisplayGroupResolver() = delete;

    // Gives every member a different display, choosing the mapping with the
    // highest total score (the first found among equals). Nothing when the
    // counts differ or no complete mapping exists. The search is exhaustive.
    static std::optional<DisplayGroupAssignment>
    assignment(const DisplayGroup& group, const std::vector<DisplayDescriptor>& displays);

    // The best assignment over all groups; equal scores go to the group whose
    // id text sorts first.
    static std::optional<DisplayGroupAssignment>
    bestMatch(const std::vector<DisplayGroup>& groups,
              const std::vector<DisplayDescriptor>& displays);
};

Json toJson(const DisplayGroupMatcher& value);
DisplayGroupMatcher fromJson(const JsonValue& v, JsonTag<DisplayGroupMatcher>);
Json toJson(const DisplayGroupMember& value);
DisplayGroupMember fromJson(const JsonValue& v, JsonTag<DisplayGroupMember>);
Json toJson(const DisplayGroup& value);
DisplayGroup fromJson(const JsonValue& v, JsonTag<DisplayGroup>);

} // namespace marvolan
