/*
 * Turns one profile, the grid library and the profile's displays into fixed answers for a page to
 * draw. The constructor does the joining: palette identifiers become menu grids, the rest of the
 * library becomes the add list, and the menu is split by section into rows that carry their own
 * permissions. The remaining methods format or test that data without changing it, so a changed
 * profile needs a new object.
 */
#include "settings/AspectRatioPage.h"

#include "settings/SettingsText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace marvolan {

AspectRatioPage::AspectRatioPage(AspectRatioProfile profile, const std::vector<Grid>& library,
                                 std::vector<ConnectedDisplayInfo> displays)
    : profile_(std::move(profile))
    , displays_(std::move(displays)) {
    const auto inLibrary = [&](const Uuid& id) {
        return std::find_if(library.begin(), library.end(),
                            [&](const Grid& grid) { return grid.id == id; });
    };
    // Walking the palette rather than the library keeps the menu order. An identifier the library
    // no longer has is skipped, so the menu can be shorter than the palette.
    for (const Uuid& id : profile_.paletteGridIDs) {
        if (const auto found = inLibrary(id); found != library.end()) {
            menuGrids_.push_back(*found);
        }
    }
    for (const Grid& grid : library) {
        const auto& palette = profile_.paletteGridIDs;
        if (std::find(palette.begin(), palette.end(), grid.id) == palette.end()) {
            availableToAdd_.push_back(grid);
        }
    }
    // Moves are limited to a row's own section, but removal looks at the whole menu. With sections
    // of 1 and 3 grids, the single row can move neither way yet can be removed unless it is the
    // default; the last of the three has 2 + 1 < 3 false, so it cannot move later.
    for (const Section section : {Section::moveAndResize, Section::fillAndArrange}) {
        const std::vector<Grid> grids = sectionGrids(section);
        for (std::size_t index = 0; index < grids.size(); ++index) {
            const bool isDefault = grids[index].id == profile_.defaultGridID;
            rows_.push_back({grids[index], section, index, isDefault, index > 0,
                             index + 1 < grids.size(), !isDefault && menuGrids_.size() != 1});
        }
    }
}

AspectRatioPage::Section AspectRatioPage::sectionOf(const Grid& grid) {
    return grid.cells(Rect(0, 0, 100, 64)).size() < 3 ? Section::moveAndResize
                                                      : Section::fillAndArrange;
}

QString AspectRatioPage::sectionTitle(Section section) {
    // Section titles are shown in capitals, as the user's language writes them.
    const QString title = section == Section::moveAndResize ? settingsText("Move & Resize")
                                                            : settingsText("Fill & Arrange");
    return QLocale().toUpper(title);
}

double AspectRatioPage::aspectRatio() const {
    return static_cast<double>(profile_.aspectRatio.widthUnits()) /
           static_cast<double>(profile_.aspectRatio.heightUnits());
}

QString AspectRatioPage::ratioText() const {
    return QString::fromStdString(profile_.aspectRatio.id());
}

std::vector<Grid> AspectRatioPage::sectionGrids(Section section) const {
    std::vector<Grid> grids;
    std::copy_if(menuGrids_.begin(), menuGrids_.end(), std::back_inserter(grids),
                 [&](const Grid& grid) { return sectionOf(grid) == section; });
    return grids;
}

bool AspectRatioPage::canRemoveProfile() const {
    const auto& common = DisplayAspectRatio::common();
    const auto& ratio = profile_.aspectRatio;
    // Compared by width and height units, not by identifier.
    const bool isCommon = std::any_of(common.begin(), common.end(), [&](const auto& c) {
        return c.widthUnits() == ratio.widthUnits() && c.heightUnits() == ratio.heightUnits();
    });
    return !isCommon && displays_.empty();
}

QString AspectRatioPage::usageText() const {
    if (displays_.empty()) {
        return settingsText("No matching display connected");
    }
    const auto count = static_cast<long long>(displays_.size());
    return count == 1 ? settingsText("Used by %1 connected display", count)
                      : settingsText("Used by %1 connected displays", count);
}

std::int64_t AspectRatioPage::wholeSize(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Casting a double that does not fit the integer type is undefined, so both ends are tested
    // before the cast. The upper test includes equality because 2^63 is already one too large.
    // Inside the range the cast drops the fraction towards zero: 982.9 gives 982.
    constexpr double limit = 9223372036854775807.0; // rounds to 2^63
    if (value >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

QString AspectRatioPage::sizeText(const ConnectedDisplayInfo& display) {
    return settingsText("%1×%2 pt · %3×%4 px")
        .arg(wholeSize(display.logicalSize.width))
        .arg(wholeSize(display.logicalSize.height))
        .arg(wholeSize(display.nativeResolution.width))
        .arg(wholeSize(display.nativeResolution.height));
}

} // namespace marvolan
