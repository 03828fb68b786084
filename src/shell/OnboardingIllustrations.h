#pragma once

// The welcome guide's two illustrations: the miniature of a grid on the
// starting-grid cards and the window sliding into the left half on the first
// step. Each is a pure layout function of its input and the size it is
// given; the views only paint what the function returns.

#include "core/Geometry.h"
#include "core/Grid.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace marvolan {

// One cell of a grid miniature, in the miniature's own coordinates. Named
// apart from the settings' preview tile: two types of one name in one
// program break each other's vectors.
struct MiniatureTile {
    Rect frame;
    bool isPrimary = false;
    friend bool operator==(const MiniatureTile&, const MiniatureTile&) = default;
};

namespace OnboardingGridLayout {
inline constexpr double kCardRadius = 10;
inline constexpr double kTileRadius = 5;
inline constexpr double kCardOpacity = 0.08;
inline constexpr double kPrimaryOpacity = 0.48;
inline constexpr double kOtherOpacity = 0.22;
// Space between neighbouring tiles; half of it on each side of a cell.
inline constexpr double kSpacing = 5;

// The grid's cells over (0, 0, size), each shrunk by 2.5 points on every side
// (never below zero), in the grid's order. No grid: no tiles, the card only.
std::vector<MiniatureTile> tiles(const std::optional<Grid>& grid, Size size);
} // namespace OnboardingGridLayout

// The shapes of the permission sketch for one state of its animation, in the
// coordinates of the view (its stack padded by 10 points).
struct PermissionPreviewShapes {
    Rect screen;
    Rect window;
    Rect target;
    // The three title-bar buttons: close, minimize, zoom.
    std::array<Rect, 3> buttons;
    friend bool operator==(const PermissionPreviewShapes&,
                           const PermissionPreviewShapes&) = default;
};

namespace WindowPermissionLayout {
inline constexpr Size kViewSize{360, 180};
inline constexpr double kPadding = 10;
inline constexpr double kWindowHeight = 116;
inline constexpr double kWideWindow = 232;
inline constexpr double kHalfWindow = 142;
inline constexpr double kHalfOffset = 78;
inline constexpr double kButtonSize = 10;
inline constexpr double kButtonSpacing = 6;
inline constexpr double kButtonStackWidth = 42;

PermissionPreviewShapes shapes(bool isAnimating, Size size = kViewSize);
// Between the two states, for a progress from 0 (still) to 1 (animating).
PermissionPreviewShapes interpolated(double progress, Size size = kViewSize);
} // namespace WindowPermissionLayout

// A grid as a miniature on a faint blue card.
class OnboardingGridPreview final : public QWidget {
public:
    OnboardingGridPreview(QSize size, QWidget* parent = nullptr);
    void setGrid(std::optional<Grid> grid);
    const std::optional<Grid>& grid() const { return grid_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Grid> grid_;
};

// The window sketch of the first step; `progress` swings between the still
// state (0) and the window in the left half (1).
class WindowPermissionPreview final : public QWidget {
public:
    explicit WindowPermissionPreview(QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What never moves: the shadow and the screen, drawn once per size,
    // palette and pixel ratio; only the window and its buttons are redrawn
    // as the animation runs, and only where they were or are.
    void renderBackground();
    QRect movingArea(double progress) const;

    double progress_ = 0;
    QPixmap background_;
};

} // namespace marvolan
