#pragma once

#include "core/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// The three coordinate spaces of the desktop and the conversions between
// them. Root: X11 root-window pixels, origin top-left of the root. Accessibility:
// points, origin top-left of the primary screen, y down (window frames).
// Screen: points, origin bottom-left of the primary screen, y up (screen frames).
struct CoordinateSpace {
    Point primaryOrigin;      // the primary screen's top-left, root pixels
    double primaryHeight = 0; // the primary screen's height, points
    double scale = 1;         // device pixels per point

    Point rootToAccessibility(Point root) const;
    Point accessibilityToRoot(Point accessibility) const;
    Rect rootToAccessibility(const Rect& root) const;
    Rect accessibilityToRoot(const Rect& accessibility) const;
    // Flips between the y-down and the y-up space; the same formula both ways.
    Rect accessibilityToScreen(const Rect& accessibility) const;
    Rect screenToAccessibility(const Rect& screen) const;
    Point accessibilityToScreen(Point accessibility) const;
    Point screenToAccessibility(Point screen) const;
};

// One connected screen, as the desktop's display service reports it.
struct ScreenInfo {
    std::string identifier;    // the monitor's name, stable for the session
    std::string localizedName; // the EDID product name, else the output or monitor name
    std::string outputName;    // the first RandR output, empty for a virtual monitor
    // One number per monitor, stable while it stays connected: its first
    // output's RandR id, else the atom of its name (a monitor set up without
    // an output has only that).
    std::uint32_t screenNumber = 0;
    std::optional<std::uint32_t> outputID; // the first RandR output's id
    Rect frame;                            // screen space
    Rect visibleFrame;                     // screen space, without the struts of docks and panels
    double backingScaleFactor = 1;
    Size physicalSizeMillimeters;
    double refreshRate = 0; // Hz, 0 when unknown
    std::optional<std::uint16_t> vendorID;
    std::optional<std::uint16_t> productID;
    std::optional<std::uint32_t> serialNumber;
    std::string serialText;
    bool isBuiltIn = false;
    bool isPrimary = false;
};

// True for the output names of panels built into a laptop.
bool isBuiltInOutputName(std::string_view outputName);

// The screens and the coordinate space of one moment.
struct DisplayState {
    std::vector<ScreenInfo> screens;
    CoordinateSpace space;
};

// Screens of the session, primary first.
class DisplayService {
public:
    virtual ~DisplayService() = default;
    virtual std::vector<ScreenInfo> screens() const = 0;
    virtual CoordinateSpace coordinateSpace() const = 0;
    // Both from one reading.
    virtual DisplayState state() const { return {screens(), coordinateSpace()}; }
    // The coordinate space in two halves: begun here, taken when the answer
    // is called. A service that asks a server sends its requests at once, so
    // that they travel with the caller's own instead of costing a round trip
    // of their own.
    virtual std::function<CoordinateSpace()> coordinateSpaceAhead() const {
        return [this] { return coordinateSpace(); };
    }
};

// Screens given by a test.
class FakeDisplayService final : public DisplayService {
public:
    FakeDisplayService(std::vector<ScreenInfo> screens, CoordinateSpace space)
        : screens_(std::move(screens))
        , space_(space) {}
    std::vector<ScreenInfo> screens() const override {
        ++reads_;
        return screens_;
    }
    CoordinateSpace coordinateSpace() const override { return space_; }
    void setScreens(std::vector<ScreenInfo> screens) { screens_ = std::move(screens); }
    // How often the screens were read.
    int reads() const { return reads_; }

private:
    std::vector<ScreenInfo> screens_;
    CoordinateSpace space_;
    mutable int reads_ = 0;
};

// A screen's visible area: its frame (root pixels) less every strut rectangle
// (root pixels) that overlaps it, each cut from the side the strut holds.
struct StrutArea {
    enum class Edge { left, right, top, bottom } edge;
    Rect area;
};
Rect visibleRootFrame(const Rect& monitor, const std::vector<StrutArea>& struts);

} // namespace marvolan
