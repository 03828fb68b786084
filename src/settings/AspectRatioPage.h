#pragma once

// What the page of one screen-ratio profile shows and allows, worked out from
// the profile, the grid library and the displays that use the profile. No
// widgets: the page view draws this and sends the user's choices to the model.

#include "core/AspectRatioProfile.h"
#include "core/Grid.h"
#include "model/DisplayRefresh.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace marvolan {

class AspectRatioPage {
public:
    enum class Section { moveAndResize, fillAndArrange };

    // One grid of the minimize-button menu, with what its row allows.
    struct MenuRow {
        Grid grid;
        Section section = Section::moveAndResize;
        std::size_t index = 0; // within its section
        bool isDefault = false;
        bool canMoveEarlier = false;
        bool canMoveLater = false;
        bool canRemove = false;
    };

    // `library`: the grid library in stored order; `displays`: the connected
    // displays that use the profile, in screen order.
    AspectRatioPage(AspectRatioProfile profile, const std::vector<Grid>& library,
                    std::vector<ConnectedDisplayInfo> displays);

    // The menu's section of a grid: fewer than three cells over a 100 × 64
    // rectangle (overlapping cells count) is a move-and-resize grid.
    static Section sectionOf(const Grid& grid);
    static QString sectionTitle(Section section);

    const AspectRatioProfile& profile() const { return profile_; }
    const std::vector<ConnectedDisplayInfo>& displays() const { return displays_; }
    double aspectRatio() const;
    QString ratioText() const;

    // The palette's grids that the library still has, in menu order.
    const std::vector<Grid>& menuGrids() const { return menuGrids_; }
    std::vector<Grid> sectionGrids(Section section) const;
    // Both sections, each in menu order: move-and-resize first.
    const std::vector<MenuRow>& rows() const { return rows_; }
    // Library grids not in the menu, in library order.
    const std::vector<Grid>& availableToAdd() const { return availableToAdd_; }

    // Only a ratio that is not a common one and that no connected display uses.
    bool canRemoveProfile() const;

    // "Used by 2 connected displays" or "No matching display connected".
    QString usageText() const;
    // "1512×982 pt · 3024×1964 px"
    static QString sizeText(const ConnectedDisplayInfo& display);
    // A size as a whole number: the fraction dropped, out-of-range values
    // held at the nearest end, not-a-number as 0.
    static std::int64_t wholeSize(double value);

private:
    AspectRatioProfile profile_;
    std::vector<ConnectedDisplayInfo> displays_;
    std::vector<Grid> menuGrids_;
    std::vector<MenuRow> rows_;
    std::vector<Grid> availableToAdd_;
};

} // namespace marvolan
