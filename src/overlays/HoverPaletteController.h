#pragma once

#include "ax/AXHoverDetector.h"
#include "ax/AXTrafficLightButton.h"
#include "core/Grid.h"
#include "overlays/HoverDetection.h"
#include "overlays/HoverPaletteCommand.h"
#include "overlays/HoverPaletteDesign.h"
#include "platform/DesktopWatcher.h"
#include "platform/GlobalEventMonitor.h"
#include "platform/PointerService.h"
#include "platform/TitleButtonLayout.h"
#include "platform/Workspace.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// The generation under which the one outstanding hit test was started, and
// the counter every invalidating transition advances.
struct HoverQueryGate {
    int generation = 0;
    std::optional<int> pending;
};

// What the controller reads and calls of the desktop; every piece has a real
// and a fake implementation.
struct HoverEnvironment {
    // Read after a monitor of `globalEvents` was added, the pointer shows
    // every move that monitor does not report (the real one reads on the
    // connection the monitor selects on).
    std::shared_ptr<PointerService> pointer;
    std::shared_ptr<DesktopWatcher> desktop;
    // The hit test of the accessibility layer: answers once, on the main
    // thread, through the callback; it may answer late or never.
    using Answer = std::function<void(std::optional<AXHoverTarget>)>;
    std::function<void(Point query, AXTrafficLightButton kind, Answer answer)> hitTest;
    std::function<TitleButtonLayout()> titleButtonLayout;
    // Raw pointer events wake a parked poll.
    std::shared_ptr<GlobalEventMonitor> globalEvents;
    // Events of this application. Raw events reach the palette's monitor
    // for every program, this one included, so the real environment leaves
    // this unset; a given monitor closes the palette on the same events.
    std::shared_ptr<GlobalEventMonitor> localEvents;
    // Names the hovered window's application in the arrange row.
    std::shared_ptr<Workspace> workspace;
    // Monotonic seconds.
    std::function<double()> now;
};

// The panel that shows the palette's content (HoverPalettePanel on the
// desktop). `show` answers the frame the panel took, in screen space, or
// nothing when nothing was shown; `orderOut` hides it.
struct PalettePresenter {
    std::function<std::optional<Rect>(const PaletteContent& content, const Rect& frame)> show;
    std::function<void()> orderOut;
};

// Opens the hover palette when the pointer rests on a title-bar button of
// another program's window: a pointer poll, dwell detection, a cheap
// pre-filter over the window list and one accessibility hit test at a time,
// whose answer is used only while it is still current. Main thread only.
//
// The poll parks when no tick could decide otherwise until something changes
// (no palette, no query, the dwell passed and the pre-filter failed or the hit
// test found nothing): then it sleeps until the pointer moves or a button is
// pressed, the window list or the screens change, or the trigger is set.
class HoverPaletteController final : public QObject {
public:
    using PlacementCallback = std::function<void(const AXHoverTarget&, const Grid&,
                                                 const std::vector<CellPath>&, const std::string&)>;
    using GridSelectionCallback = std::function<void(const AXHoverTarget&, const Grid&)>;
    using CommandCallback = std::function<void(const AXHoverTarget&, const HoverPaletteCommand&)>;
    struct Grids {
        std::optional<Grid> active;
        std::vector<Grid> alternates;
    };
    using GridProvider = std::function<Grids()>;

    static constexpr int kIntervalMilliseconds = 100;

    explicit HoverPaletteController(HoverEnvironment environment, PalettePresenter presenter = {},
                                    QObject* parent = nullptr);
    ~HoverPaletteController() override;

    double dwellInterval = 0.15;
    double scale = 1.0;
    AXTrafficLightButton trigger() const { return trigger_; }
    // A change wakes a parked poll: the pre-filter's region moves with it.
    void setTrigger(AXTrafficLightButton trigger);
    PlacementCallback onPlacement;
    GridSelectionCallback onGridSelection;
    CommandCallback onCommand;
    GridProvider gridProvider;

    void start();
    void stop();
    void update(std::optional<Grid> grid, std::vector<Grid> alternates);

    // One firing of the poll. The timer calls it; tests on a virtual clock
    // call it themselves.
    void tick();
    // Closes the palette and invalidates any query in flight.
    void dismiss();

    // Observation, for tests and diagnostics.
    bool isStarted() const { return timer_ != nullptr; }
    bool isParked() const { return parked_; }
    bool isPanelShown() const { return panel_.has_value(); }
    const HoverQueryGate& queries() const { return queries_; }
    const std::optional<AXHoverTarget>& currentTarget() const { return currentTarget_; }
    const std::optional<Grid>& grid() const { return grid_; }
    const std::vector<Grid>& alternateGrids() const { return alternateGrids_; }

private:
    enum class QueryOutcome { started, passed, inFlight };
    QueryOutcome startQuery(Point p);
    void handleAnswer(int generation, AXTrafficLightButton trigger, Point p,
                      const std::string& firstScreen, double primaryMaxYAtStart,
                      std::optional<AXHoverTarget> answer);
    void present(const AXHoverTarget& target, double primaryMaxY);
    PaletteContent content(const AXHoverTarget& target, const Grid& featured);
    void installDismissalMonitors();
    void dismissOnMouseDown(const GlobalEvent& event);
    // The palette's picks; each ends the palette before it calls out.
    void pick(const PaletteGridChoice& choice);
    void command(const HoverPaletteCommand& command);
    bool insidePanelOrTrigger(Point p) const;
    void advanceGeneration() { ++queries_.generation; }

    // Parking, on the pointer reading the decision rests on.
    void parkIfSettled(const PointerState& decidedOn);
    void park(const PointerState& decidedOn);
    void wake();

    HoverEnvironment env_;
    PalettePresenter presenter_;
    AXTrafficLightButton trigger_ = AXTrafficLightButton::minimize;

    QTimer* timer_ = nullptr;   // a child of the controller while started
    std::optional<Rect> panel_; // the shown palette's frame, screen space
    std::optional<Grid> grid_;
    std::vector<Grid> alternateGrids_;
    Point lastPoint_;
    double stableSince_ = 0;
    HoverQueryGate queries_;
    std::optional<GlobalEventMonitor::Token> localMonitor_;
    std::optional<GlobalEventMonitor::Token> globalMonitor_;
    std::optional<AXHoverTarget> currentTarget_;
    std::optional<Rect> triggerFrame_;

    bool parked_ = false;
    // The last tick ended with nothing a later still tick could change.
    bool settled_ = false;
    std::optional<GlobalEventMonitor::Token> wakeMonitor_;
    std::optional<DesktopWatcher::Token> desktopListener_;
};

} // namespace marvolan
