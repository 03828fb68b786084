#pragma once

// Saved window sets: where the windows of the user's applications were, so
// that they can be put back by hand, after a display change or after wake.

#include "core/DisplayDescriptor.h"
#include "core/DisplayFingerprint.h"
#include "core/GridNode.h"
#include "core/Json.h"
#include "core/Uuid.h"
#include "core/WindowMatcher.h"

#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// Where an entry's window goes: a cell of a grid, resolved on the target
// display at restore time, or exactly a frame in the global top-left space.
struct LayoutTarget {
    enum class Kind { cell, absoluteFrame };

    Kind kind = Kind::cell;
    Uuid gridID;   // cell
    CellPath path; // cell
    Rect frame;    // absoluteFrame

    static LayoutTarget cell(Uuid gridID, CellPath path) {
        return {Kind::cell, gridID, std::move(path), {}};
    }
    static LayoutTarget absoluteFrame(Rect frame) { return {Kind::absoluteFrame, {}, {}, frame}; }

    friend bool operator==(const LayoutTarget& a, const LayoutTarget& b);
};

struct LayoutEntry {
    std::string appBundleID;
    WindowMatcher windowMatcher;
    LayoutTarget target;

    friend bool operator==(const LayoutEntry&, const LayoutEntry&) = default;
};

struct Layout {
    Uuid id;
    std::string name;
    DisplayClass sourceDisplayClass = DisplayClass::standard;
    std::optional<DisplayFingerprint> sourceDisplayFingerprint;
    std::optional<std::string> sourceSpaceID;
    std::vector<LayoutEntry> entries;
    bool launchMissingApps = false;
    bool ignoreMissingApps = false;
    bool applyOnDisplayChange = false;
    bool applyOnWake = false;

    friend bool operator==(const Layout&, const Layout&) = default;
};

Json toJson(const LayoutTarget& target);
LayoutTarget fromJson(const JsonValue& v, JsonTag<LayoutTarget>);
Json toJson(const LayoutEntry& entry);
LayoutEntry fromJson(const JsonValue& v, JsonTag<LayoutEntry>);
Json toJson(const Layout& layout);
Layout fromJson(const JsonValue& v, JsonTag<Layout>);

} // namespace marvolan
