#pragma once

#include "ax/AXHoverDetector.h"
#include "core/AppWindowTiling.h"
#include "core/Geometry.h"
#include "core/Grid.h"
#include "overlays/HoverPaletteCommand.h"
#include "platform/DisplayService.h"
#include "platform/PointerService.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace marvolan {

// A grid the palette offers, with the number of cells it resolves to in the
// reference rectangle.
struct PaletteGridChoice {
    Grid grid;
    std::int64_t cellCount = 0;
};

// A titled group of choices.
struct PaletteSection {
    std::string id;
    std::string title;
    std::vector<PaletteGridChoice> choices;

    // "Move & Resize" (two cells or fewer) before "Fill & Arrange" (three or
    // more); a section without choices is left out.
    static std::vector<PaletteSection> make(const std::vector<PaletteGridChoice>& choices);
};

// A row below the grids.
struct PaletteAction {
    struct ChooseArrangement {}; // opens the arrange page; never reaches the controller
    using Kind = std::variant<HoverPaletteCommand, ChooseArrangement>;

    std::string id;
    std::string title;
    std::string symbol;
    Kind kind;
};

// A row of the arrange page.
struct PaletteArrangeChoice {
    std::string id;
    std::string title;
    Grid thumbnail;
    AppWindowLayout layout;
};

struct HoverPaletteMetrics {
    double panelWidth = 0;
    double panelHeight = 0;
    bool showsScrollIndicator = false;
    friend bool operator==(const HoverPaletteMetrics&, const HoverPaletteMetrics&) = default;
};

// What one opening of the palette shows, and where its picks go.
struct PaletteContent {
    AXHoverTarget target;
    Rect triggerFrame; // screen space
    std::vector<PaletteSection> sections;
    std::vector<PaletteAction> actions;
    std::vector<PaletteArrangeChoice> arrangeChoices;
    HoverPaletteMetrics metrics;
    double scale = 1;
    // The close button's left edge in points from the panel's, when it
    // cannot stand at the top-trailing corner; see closeButtonLeft().
    std::optional<double> closeButtonLeft;
    std::function<void(const PaletteGridChoice&)> pick;
    std::function<void()> close;
    std::function<void(const HoverPaletteCommand&)> command;
};

// The palette's fixed design: sizes and the content built for each opening.
namespace HoverPaletteDesign {

inline constexpr char kPanelIdentifier[] = "MarvolanHoverPaletteCompactSystemV2";
// Grids are counted and sorted into sections by their cells in this rectangle.
inline const Rect kReferenceRect{0, 0, 100, 64};
// Option features the first alternate with this many cells in kOptionRect.
inline const Rect kOptionRect{0, 0, 1000, 700};
inline constexpr std::int64_t kOptionMinimumCells = 4;
inline constexpr int kColumns = 4;
inline constexpr int kMaximumVisibleRows = 4;

HoverPaletteMetrics metrics(const std::vector<std::int64_t>& sectionChoiceCounts, int actionCount,
                            double scale);

// The grid guaranteed a place, chosen by the held modifiers; nothing when
// Control is held (no palette).
std::optional<Grid> featuredGrid(const Grid& active, const std::vector<Grid>& alternates,
                                 const KeyModifiers& modifiers);

// The alternates, the featured grid in front when it is not among them;
// repeats and grids without cells left out.
std::vector<PaletteGridChoice> choices(const Grid& featured, const std::vector<Grid>& alternates);

// Full screen, arranging the application's windows, and one row per other
// screen. `applicationName`: the hovered window's application, when known;
// `buttonFrame` in screen space. No rows at all when no command callback is
// set (`hasCommandReceiver` false).
std::vector<PaletteAction> actions(bool hasCommandReceiver,
                                   const std::optional<std::string>& applicationName,
                                   const std::vector<ScreenInfo>& screens, const Rect& buttonFrame);

// Automatic, side by side and stacked, then every choice of more than one cell.
std::vector<PaletteArrangeChoice> arrangeChoices(const std::vector<PaletteGridChoice>& choices);

// Where the panel goes: hanging from the trigger's bottom edge, left edges
// aligned, moved left just enough to end at the right edge of the screen that
// holds the trigger's centre (never past that screen's left edge). Screen
// space.
Rect panelFrame(const Rect& triggerFrame, const HoverPaletteMetrics& metrics,
                const std::vector<ScreenInfo>& screens);

// The close button is 22 points square, 4 points in from the panel's top and
// trailing edges.
inline constexpr double kCloseButtonSize = 22;
inline constexpr double kCloseButtonInset = 4;

// Where the close button goes when the panel was moved left under the
// trigger and its top-trailing corner lies below the trigger: just before the
// trigger's span, so that the pointer moving straight down from the trigger
// into the panel never lands on it. Points from the panel's left edge;
// nothing when the corner is clear. Screen space.
std::optional<double> closeButtonLeft(const Rect& panelFrame, const Rect& triggerFrame,
                                      double scale);

// The tooltip of a grid button.
std::string choiceToolTip(const PaletteGridChoice& choice);

} // namespace HoverPaletteDesign

} // namespace marvolan
