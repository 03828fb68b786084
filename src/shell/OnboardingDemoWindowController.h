#pragma once

// The practice windows of the welcome guide: three windows of this program,
// named like everyday applications, on which the user tries the palette and
// Deal without touching real work. Opened around the centre of the primary
// screen's visible frame and dealt, while open, into the active grid's cells
// instead of the real windows. Main thread only.

#include "core/Geometry.h"
#include "core/Grid.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QParallelAnimationGroup;

namespace marvolan {

// What the delegate needs of the practice windows.
class PracticeWindowsControl {
public:
    virtual ~PracticeWindowsControl() = default;
    // Opens the three windows unless they are open; never activates them.
    // `shown` runs once the window manager has put each of them on screen (at
    // once when they were open already); not after close().
    virtual void show(std::function<void()> shown) = 0;
    virtual void close() = 0;
    // Deals the open windows into the grid's cells on the primary screen;
    // false, and nothing moves, without windows or cells.
    virtual bool deal(const Grid& grid) = 0;
    // Whether the window with this X window number is one of them.
    virtual bool owns(std::uint32_t windowNumber) const = 0;
    // Where the open windows' contents are, in Qt's logical coordinates:
    // each title bar lies just above its content.
    virtual std::vector<QRect> contentGeometries() const { return {}; }
};

struct PracticeWindowSpecification {
    const char* title;
    QColor colour;
    // From the centre of the visible frame to the content's centre, in
    // top-left screen coordinates (y grows downwards).
    Point offset;
};

namespace PracticeWindowLayout {
inline constexpr Size kContentSize{360, 230};
inline constexpr double kDealInset = 5;
inline constexpr int kDealMilliseconds = 280;

const std::array<PracticeWindowSpecification, 3>& specifications();
// The content rectangles around the centre of the visible frame; every
// rectangle here is in top-left screen coordinates (points).
std::array<Rect, 3> contentFrames(const Rect& visibleFrame);
// The outer frames of a Deal of `windowCount` windows: window i takes cell
// min(i, n - 1) of the grid over the visible frame, inset by 5 points. Empty
// without windows or without cells.
std::vector<Rect> dealFrames(const Grid& grid, const Rect& visibleFrame, std::size_t windowCount);
} // namespace PracticeWindowLayout

// The content of one practice window: a stylised application window.
class PracticeWindowView final : public QWidget {
public:
    PracticeWindowView(QString title, QColor colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QColor colour_;
};

class OnboardingDemoWindowController final : public PracticeWindowsControl {
public:
    // The primary screen's visible frame in top-left points, and the mapping
    // of such a rectangle onto Qt's logical coordinates.
    struct Screen {
        Rect visibleFrame;
        std::function<QRect(const Rect&)> toQt;
    };
    using ScreenSource = std::function<std::optional<Screen>()>;
    // The decorations the window manager draws around one of the windows now,
    // in Qt's logical pixels; nothing where they cannot be read, and Qt's own
    // idea of them serves.
    using DecorationSource = std::function<std::optional<QMargins>(const QWidget&)>;

    explicit OnboardingDemoWindowController(ScreenSource primaryScreen,
                                            DecorationSource decorations = {});
    ~OnboardingDemoWindowController() override;

    void show(std::function<void()> shown) override;
    void close() override;
    bool deal(const Grid& grid) override;
    bool owns(std::uint32_t windowNumber) const override;
    std::vector<QRect> contentGeometries() const override;

    // The open windows, in the order they were made; a window the user closed
    // stays listed (hidden) until close().
    std::vector<QWidget*> windows() const;

private:
    void stopDeal();
    QMargins decorationsOf(const QWidget& window) const;

    ScreenSource primaryScreen_;
    DecorationSource decorations_;
    std::vector<QPointer<QWidget>> windows_;
    std::unique_ptr<QParallelAnimationGroup> dealAnimation_;
    // Waits for the manager to show the windows; gone with them.
    std::unique_ptr<QObject> exposure_;
};

} // namespace marvolan
