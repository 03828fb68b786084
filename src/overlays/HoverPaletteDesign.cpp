/*
 * Works out what one opening of the palette shows and where it stands, from the grids on offer,
 * the held modifiers, the screens and the trigger's frame. The results build on each other:
 * featuredGrid() picks the grid that must appear, choices() counts and filters the candidates, and
 * PaletteSection::make() splits them by count. metrics() turns the section sizes into a panel
 * size, which panelFrame() needs, and closeButtonLeft() in turn needs that frame. Nothing is kept
 * between calls; titles are translated as they are built.
 */
#include "overlays/HoverPaletteDesign.h"

#include "core/DisplayDescriptor.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

namespace marvolan::HoverPaletteDesign {

namespace {

std::string text(const char* english) {
    return QCoreApplication::translate("HoverPalette", english).toStdString();
}

// "Arrange %1 Windows" and the like: the name goes in as it is.
std::string text(const char* english, const std::string& inserted) {
    return QCoreApplication::translate("HoverPalette", english)
        .arg(QString::fromStdString(inserted))
        .toStdString();
}

// The count holds for this rectangle only: choices() and the Option rule in featuredGrid() measure
// in different ones, so their numbers are not interchangeable.
std::int64_t cellCount(const Grid& grid, const Rect& in) {
    return static_cast<std::int64_t>(grid.cells(in).size());
}

std::set<DisplayClass> everyDisplayClass() {
    return {kAllDisplayClasses.begin(), kAllDisplayClasses.end()};
}

// The thumbnails of the fixed arrangements: no gaps, both edges respected.
std::optional<Grid> thumbnailMatrix(const char* name, const std::vector<double>& columns,
                                    const std::vector<double>& rows) {
    // A grid that cannot be built gives nothing, so arrangeChoices() drops that one row and the
    // palette still opens.
    try {
        return Grid::matrix(Uuid::random(), text(name), columns, rows, everyDisplayClass(), 8,
                            GridGaps(0, 0, true, true));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Grid> thumbnailColumns(const char* name, const std::vector<double>& ratios) {
    try {
        return Grid::columns(text(name), ratios, everyDisplayClass(), 8,
                             GridGaps(0, 0, true, true));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

HoverPaletteMetrics metrics(const std::vector<std::int64_t>& sectionChoiceCounts, int actionCount,
                            double scale) {
    // Rows are counted per section, as a section starts on a new row: counts of 2 and 5 take 1 + 2
    // = 3 rows, though seven buttons in one run would take 2.
    std::int64_t rows = 0;
    for (const std::int64_t count : sectionChoiceCounts) {
        rows += (std::max<std::int64_t>(count, 0) + kColumns - 1) / kColumns;
    }
    // An empty palette still gets the height of one row and one section title, so the panel never
    // collapses.
    const std::int64_t visible = rows <= 0 ? 1 : std::min<std::int64_t>(rows, kMaximumVisibleRows);
    const auto sections =
        static_cast<std::int64_t>(sectionChoiceCounts.empty() ? 1 : sectionChoiceCounts.size());
    // 24 points for each action row, plus 17 for the divider above them (8 + 1 + 8). These figures
    // mirror the layout in PaletteDivisionsView and must change together with it.
    const double actionsHeight = actionCount > 0 ? 24.0 * actionCount + 17 : 0;
    // 20 is the outer margin, 21 a section title with its spacing, 38 a button row, 8 the gap
    // between rows of one section and 17 the divider between sections. Counts of 2 and 5 with
    // three actions at scale 1 give 20 + 42 + 114 + 8 + 17 + 89 = 290.
    const double height = 20 + 21.0 * sections + 38.0 * visible +
                          8.0 * std::max<std::int64_t>(visible - sections, 0) +
                          17.0 * (sections - 1) + actionsHeight;
    // 226 is four buttons of 44, three gaps of 10 and two margins of 10. The indicator is wanted
    // once rows were cut off, so from a fifth row on.
    return {226 * scale, scale * height, visible < rows};
}

std::optional<Grid> featuredGrid(const Grid& active, const std::vector<Grid>& alternates,
                                 const KeyModifiers& modifiers) {
    if (modifiers.control) {
        return std::nullopt;
    }
    // Shift steps to the alternate after the active grid and wraps from the last to the first.
    // When the active grid is not among the alternates there is no next one, and the choice falls
    // through to Option and then to the active grid.
    if (modifiers.shift && !alternates.empty()) {
        const auto found = std::find_if(alternates.begin(), alternates.end(),
                                        [&](const Grid& g) { return g.id == active.id; });
        if (found != alternates.end()) {
            const auto next = static_cast<std::size_t>(found - alternates.begin() + 1);
            return alternates[next % alternates.size()];
        }
    }
    if (modifiers.option) {
        for (const Grid& alternate : alternates) {
            if (cellCount(alternate, kOptionRect) >= kOptionMinimumCells) {
                return alternate;
            }
        }
    }
    return active;
}

std::vector<PaletteGridChoice> choices(const Grid& featured, const std::vector<Grid>& alternates) {
    std::vector<const Grid*> candidates;
    // Grids are matched by id. A featured grid already among the alternates keeps its place there
    // instead of moving to the front.
    const bool offered = std::any_of(alternates.begin(), alternates.end(),
                                     [&](const Grid& g) { return g.id == featured.id; });
    if (!offered) {
        candidates.push_back(&featured);
    }
    for (const Grid& alternate : alternates) {
        candidates.push_back(&alternate);
    }
    std::vector<PaletteGridChoice> result;
    std::unordered_set<Uuid> seen;
    for (const Grid* grid : candidates) {
        // The first grid with an id wins; later ones are dropped even if the first turns out to
        // have no cells.
        if (!seen.insert(grid->id).second) {
            continue;
        }
        if (const std::int64_t count = cellCount(*grid, kReferenceRect); count > 0) {
            result.push_back({*grid, count});
        }
    }
    return result;
}

std::vector<PaletteAction> actions(bool hasCommandReceiver,
                                   const std::optional<std::string>& applicationName,
                                   const std::vector<ScreenInfo>& screens,
                                   const Rect& buttonFrame) {
    std::vector<PaletteAction> result;
    if (!hasCommandReceiver) {
        return result;
    }
    result.push_back({"full-screen", text("Full Screen"), "arrow.up.left.and.arrow.down.right",
                      HoverPaletteCommand{HoverPaletteCommand::FullScreen{}}});
    result.push_back({"arrange-app",
                      applicationName && !applicationName->empty()
                          ? text("Arrange %1 Windows", *applicationName)
                          : text("Arrange All App Windows"),
                      "square.grid.2x2", PaletteAction::ChooseArrangement{}});
    // The screen holding the button's centre is the one the window is taken to be on, so it gets
    // no row.
    const Point centre = buttonFrame.center();
    for (const ScreenInfo& screen : screens) {
        // A number of 0 names no monitor: the display service never hands it out.
        if (screen.frame.contains(centre) || screen.screenNumber == 0) {
            continue;
        }
        result.push_back(
            {"display-" + std::to_string(screen.screenNumber),
             text("Move to %1", screen.localizedName), "display",
             HoverPaletteCommand{HoverPaletteCommand::MoveToDisplay{screen.screenNumber}}});
    }
    return result;
}

std::vector<PaletteArrangeChoice> arrangeChoices(const std::vector<PaletteGridChoice>& choices) {
    std::vector<PaletteArrangeChoice> result;
    if (auto grid = thumbnailMatrix("Automatic", {1, 1}, {1, 1})) {
        result.push_back({"automatic", text("Automatic"), *grid, AppWindowLayout::automatic()});
    }
    if (auto grid = thumbnailColumns("Side by Side", {1, 1, 1})) {
        result.push_back({"columns", text("Side by Side"), *grid, AppWindowLayout::columns()});
    }
    if (auto grid = thumbnailMatrix("Stacked", {1}, {1, 1, 1})) {
        result.push_back({"rows", text("Stacked"), *grid, AppWindowLayout::rows()});
    }
    for (const PaletteGridChoice& choice : choices) {
        // A single-cell grid has no second place to put a window, so it is not offered as an
        // arrangement.
        if (choice.cellCount > 1) {
            result.push_back({choice.grid.id.string(), choice.grid.name, choice.grid,
                              AppWindowLayout::grid(choice.grid)});
        }
    }
    return result;
}

Rect panelFrame(const Rect& triggerFrame, const HoverPaletteMetrics& metrics,
                const std::vector<ScreenInfo>& screens) {
    double x = triggerFrame.minX();
    const Point centre = triggerFrame.center();
    const auto holder = std::find_if(screens.begin(), screens.end(),
                                     [&](const ScreenInfo& s) { return s.frame.contains(centre); });
    if (holder != screens.end()) {
        // The left edge is applied last and so wins on a screen narrower than the panel. With a
        // screen from 0 to 1920, a panel 226 wide and a trigger at 1800, x becomes 1694. When no
        // screen holds the centre, x stays at the trigger's left edge.
        x = std::max(std::min(x, holder->frame.maxX() - metrics.panelWidth), holder->frame.minX());
    }
    // Screen space has y growing upwards, so subtracting the height puts the panel's top edge on
    // the trigger's bottom edge.
    return {x, triggerFrame.minY() - metrics.panelHeight, metrics.panelWidth, metrics.panelHeight};
}

std::optional<double> closeButtonLeft(const Rect& panelFrame, const Rect& triggerFrame,
                                      double scale) {
    const double size = kCloseButtonSize * scale;
    const double inset = kCloseButtonInset * scale;
    const double corner = panelFrame.width() - size - inset;
    const double triggerLeft = triggerFrame.minX() - panelFrame.minX();
    const double triggerRight = triggerFrame.maxX() - panelFrame.minX();
    // Spans that merely touch do not count as overlapping. At scale 1 and width 226 the corner
    // button covers 200 to 222.
    if (triggerRight <= corner || triggerLeft >= corner + size) {
        return std::nullopt;
    }
    // A trigger from 206 to 220 puts the button at 206 - 22 - 4 = 180, so it ends at 202, 4 points
    // before the trigger. Near the left edge the inset is the lower limit.
    return std::max(inset, triggerLeft - size - inset);
}

std::string choiceToolTip(const PaletteGridChoice& choice) {
    return choice.cellCount == 1 ? choice.grid.name
                                 : text("Choose a position in %1", choice.grid.name);
}

} // namespace marvolan::HoverPaletteDesign

namespace marvolan {

std::vector<PaletteSection> PaletteSection::make(const std::vector<PaletteGridChoice>& choices) {
    PaletteSection small{"move-resize",
                         QCoreApplication::translate("HoverPalette", "Move & Resize").toStdString(),
                         {}};
    PaletteSection large{
        "fill-arrange",
        QCoreApplication::translate("HoverPalette", "Fill & Arrange").toStdString(),
        {}};
    // The order of the choices is kept within each section: counts 1, 4, 2, 6 become {1, 2} and
    // {4, 6}.
    for (const PaletteGridChoice& choice : choices) {
        (choice.cellCount <= 2 ? small : large).choices.push_back(choice);
    }
    std::vector<PaletteSection> result;
    for (PaletteSection* section : {&small, &large}) {
        if (!section->choices.empty()) {
            result.push_back(std::move(*section));
        }
    }
    return result;
}

} // namespace marvolan
