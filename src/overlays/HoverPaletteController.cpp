/*
 * Polls the pointer with a timer and opens a palette once it has rested on a window's title
 * button. tick() measures the rest, startQuery() filters by window list and asks the asynchronous
 * hit test, and handleAnswer() checks that the answer still applies before present() shows the
 * panel. A generation counter ties the steps together: dismissing or moving advances it, which
 * makes an answer in flight worthless. When a resting pointer has nothing to open, the timer is
 * parked until an event, a desktop change or a new trigger wakes it.
 */
#include "overlays/HoverPaletteController.h"

#include "core/ScreenCoordinates.h"

#include <cmath>

namespace marvolan {

namespace {

constexpr std::uint32_t kEscapeKeysym = 0xff1b;

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

// The clock is read during initialisation, so env_ must stay declared before stableSince_ and
// environment.now must already be callable.
HoverPaletteController::HoverPaletteController(HoverEnvironment environment,
                                               PalettePresenter presenter, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment))
    , presenter_(std::move(presenter))
    , stableSince_(env_.now()) {}

HoverPaletteController::~HoverPaletteController() {
    // Nothing the environment keeps may call back into a dead controller.
    if (desktopListener_) {
        env_.desktop->removeListener(*desktopListener_);
    }
    // Set only by park(), which runs only with globalEvents present, hence no null test here,
    // unlike for the two monitors below.
    if (wakeMonitor_) {
        env_.globalEvents->removeMonitor(*wakeMonitor_);
    }
    if (localMonitor_ && env_.localEvents) {
        env_.localEvents->removeMonitor(*localMonitor_);
    }
    if (globalMonitor_ && env_.globalEvents) {
        env_.globalEvents->removeMonitor(*globalMonitor_);
    }
}

// A parked decision was made for the old trigger, so polling resumes. An answer still in flight
// for the old trigger is dropped in handleAnswer().
void HoverPaletteController::setTrigger(AXTrafficLightButton trigger) {
    trigger_ = trigger;
    wake();
}

void HoverPaletteController::start() {
    if (timer_) {
        return;
    }
    timer_ = new QTimer(this);
    timer_->setInterval(kIntervalMilliseconds);
    // Qt's coarse timers may fire up to 5 % early or late, which lets the
    // system wake this process together with others.
    timer_->setTimerType(Qt::CoarseTimer);
    connect(timer_, &QTimer::timeout, this, &HoverPaletteController::tick);
    if (env_.desktop) {
        // A window may appear or move under a pointer that rests, which makes no pointer event, so
        // a desktop change has to end the parking too.
        desktopListener_ = env_.desktop->addListener([this](DesktopWatcher::Change) { wake(); });
    }
    timer_->start();
}

void HoverPaletteController::stop() {
    // Ends the parking by hand instead of through wake(), which would start the timer again.
    if (wakeMonitor_) {
        env_.globalEvents->removeMonitor(*wakeMonitor_);
        wakeMonitor_.reset();
    }
    parked_ = false;
    if (desktopListener_) {
        env_.desktop->removeListener(*desktopListener_);
        desktopListener_.reset();
    }
    // Safe before start() and a second time: there may be no timer.
    if (timer_) {
        timer_->stop();
        // Deferred deletion, because stop() may be reached from a callback that runs inside this
        // timer's own timeout.
        timer_->deleteLater();
        timer_ = nullptr;
    }
    dismiss();
}

// Affects the next showing only; an open palette keeps its content. Where gridProvider is set,
// present() overwrites both values.
void HoverPaletteController::update(std::optional<Grid> grid, std::vector<Grid> alternates) {
    grid_ = std::move(grid);
    alternateGrids_ = std::move(alternates);
}

// Both frames are in screen space. A point in neither of them closes an open palette on the next
// tick.
bool HoverPaletteController::insidePanelOrTrigger(Point p) const {
    return (panel_ && panel_->contains(p)) || (triggerFrame_ && triggerFrame_->contains(p));
}

void HoverPaletteController::tick() {
    // The verdict holds for one reading of the pointer, so each tick has to earn it again before
    // the timer may be parked.
    settled_ = false;
    const auto pointer = env_.pointer->state();
    if (!pointer) {
        return; // on another X screen: nothing to decide
    }
    const Point p = pointer->location;
    if (pointer->pressedButtons & mouse_buttons::left) {
        // Every tick while the button is held, so that a drag never opens the
        // palette and an answer in flight is thrown away.
        if (panel_ && insidePanelOrTrigger(p)) {
            return;
        }
        dismiss();
        return;
    }
    if (panel_) {
        lastPoint_ = p;
        if (insidePanelOrTrigger(p)) {
            return;
        }
        stableSince_ = env_.now();
        advanceGeneration();
        dismiss();
        return;
    }
    // lastPoint_ stays put during small moves, so slow drift adds up: in steps of 1 point, the
    // first two (distances 1 and 2) count as still, and the third (3 > 2) restarts the wait.
    if (distance(p, lastPoint_) > HoverDetection::kStillDistance) {
        lastPoint_ = p;
        stableSince_ = env_.now();
        advanceGeneration();
        dismiss();
        return;
    }
    // dismiss() also resets stableSince_, so after a pick or Escape the pointer must rest for the
    // whole dwellInterval again before the palette can return.
    if (env_.now() - stableSince_ < dwellInterval) {
        return;
    }
    // Only a pass without a query settles the matter here. After started or inFlight the timer
    // keeps running, and handleAnswer() may park it later.
    if (startQuery(p) == QueryOutcome::passed) {
        settled_ = true;
        parkIfSettled(*pointer);
    }
}

// Runs the cheap checks first and sends at most one hit test at a time. A missing window list or
// an empty screen list counts as passed, just like a point outside every candidate region.
HoverPaletteController::QueryOutcome HoverPaletteController::startQuery(Point p) {
    const auto windows = env_.desktop->windowList();
    if (!windows) {
        return QueryOutcome::passed;
    }
    const auto screens = env_.desktop->screens();
    if (screens.empty()) {
        return QueryOutcome::passed;
    }
    const double primaryMaxY = screens.front().frame.maxY();
    const auto side = HoverDetection::triggerSide(env_.titleButtonLayout(), trigger_);
    if (!side || !HoverDetection::firstLikelyTrafficLight(*windows, p, primaryMaxY, *side)) {
        return QueryOutcome::passed;
    }
    // The pending query may belong to an older generation; its answer frees the slot, and a later
    // tick asks for the current point.
    if (queries_.pending) {
        return QueryOutcome::inFlight;
    }
    const int generation = queries_.generation;
    queries_.pending = generation;
    const AXTrafficLightButton trigger = trigger_;
    // The hit test takes y downwards from the primary screen's top: with primaryMaxY 1080, a
    // pointer at y 1000 is asked about at 80.
    const Point query{p.x, primaryMaxY - p.y};
    const std::string firstScreen = screens.front().identifier;
    // The answer may arrive after the controller is gone, so the callback holds a guarded pointer
    // and copies of all it needs.
    QPointer<HoverPaletteController> self(this);
    env_.hitTest(query, trigger, [=](std::optional<AXHoverTarget> answer) {
        if (self) {
            self->handleAnswer(generation, trigger, p, firstScreen, primaryMaxY, answer);
        }
    });
    return QueryOutcome::started;
}

void HoverPaletteController::handleAnswer(int generation, AXTrafficLightButton trigger, Point p,
                                          const std::string& firstScreen, double primaryMaxYAtStart,
                                          std::optional<AXHoverTarget> answer) {
    if (!queries_.pending || *queries_.pending != generation) {
        return;
    }
    // Cleared before the generation test, so that even an outdated answer makes room for the next
    // query. The other way round, one move during a query would block all later ones.
    queries_.pending.reset();
    if (queries_.generation != generation) {
        return;
    }
    advanceGeneration();
    // The controller may have been stopped or given another trigger while the query ran.
    if (!timer_ || panel_ || trigger_ != trigger) {
        return;
    }
    // Time has passed since the tick, so the pointer is read afresh. Any pressed button rejects
    // the answer here, whereas tick() looks at the left one only.
    const auto pointer = env_.pointer->state();
    if (!pointer || pointer->pressedButtons != 0 ||
        distance(pointer->location, p) > HoverDetection::kStillDistance) {
        return;
    }
    if (!answer) {
        settled_ = true;
        parkIfSettled(*pointer);
        return;
    }
    // The screen that was first when the query started, as it is now.
    double primaryMaxY = primaryMaxYAtStart;
    for (const ScreenInfo& screen : env_.desktop->screens()) {
        if (screen.identifier == firstScreen) {
            primaryMaxY = screen.frame.maxY();
            break;
        }
    }
    present(*answer, primaryMaxY);
}

void HoverPaletteController::present(const AXHoverTarget& target, double primaryMaxY) {
    if (panel_) {
        return;
    }
    if (gridProvider) {
        Grids grids = gridProvider();
        grid_ = std::move(grids.active);
        alternateGrids_ = std::move(grids.alternates);
    }
    if (!grid_) {
        return;
    }
    const auto pointer = env_.pointer->state();
    const auto featured = HoverPaletteDesign::featuredGrid(
        *grid_, alternateGrids_, pointer ? pointer->modifiers : KeyModifiers{});
    if (!featured) {
        return; // Control held
    }
    // Both are set before content() is called, since it dereferences triggerFrame_.
    currentTarget_ = target;
    triggerFrame_ = ScreenCoordinates::flipped(target.buttonFrame, primaryMaxY);
    if (presenter_.show) {
        PaletteContent shown = content(target, *featured);
        const Rect frame =
            HoverPaletteDesign::panelFrame(*triggerFrame_, shown.metrics, env_.desktop->screens());
        // Filled in last: it depends on the panel's frame, which in turn depends on the metrics
        // that content() computed.
        shown.closeButtonLeft =
            HoverPaletteDesign::closeButtonLeft(frame, *triggerFrame_, shown.scale);
        panel_ = presenter_.show(shown, frame);
    }
    // No presenter, or one that showed nothing: the target is forgotten, so pick() and command()
    // have nothing to act on and no monitors are installed.
    if (!panel_) {
        currentTarget_.reset();
        triggerFrame_.reset();
        return;
    }
    installDismissalMonitors();
}

PaletteContent HoverPaletteController::content(const AXHoverTarget& target, const Grid& featured) {
    PaletteContent result;
    result.target = target;
    result.triggerFrame = *triggerFrame_;
    const auto choices = HoverPaletteDesign::choices(featured, alternateGrids_);
    result.sections = PaletteSection::make(choices);
    // Stays empty without a workspace or when the process is not known to it.
    std::optional<std::string> applicationName;
    if (env_.workspace) {
        if (const auto application = env_.workspace->application(target.key.processIdentifier)) {
            applicationName = application->localizedName;
        }
    }
    result.actions = HoverPaletteDesign::actions(static_cast<bool>(onCommand), applicationName,
                                                 env_.desktop->screens(), *triggerFrame_);
    result.arrangeChoices = HoverPaletteDesign::arrangeChoices(choices);
    // One count per section, in order: sections with 3 and 2 choices give {3, 2}, from which the
    // metrics are computed together with the number of action rows.
    std::vector<std::int64_t> counts;
    for (const PaletteSection& section : result.sections) {
        counts.push_back(static_cast<std::int64_t>(section.choices.size()));
    }
    result.metrics =
        HoverPaletteDesign::metrics(counts, static_cast<int>(result.actions.size()), scale);
    result.scale = scale;
    // The presenter receives these callbacks and may keep them longer than the controller lives,
    // hence the guarded pointer.
    QPointer<HoverPaletteController> self(this);
    result.pick = [self](const PaletteGridChoice& choice) {
        if (self) {
            self->pick(choice);
        }
    };
    result.close = [self] {
        if (self) {
            self->dismiss();
        }
    };
    result.command = [self](const HoverPaletteCommand& command) {
        if (self) {
            self->command(command);
        }
    };
    return result;
}

// Watches for a mouse press or Escape while the palette is open; other keys leave it alone. Either
// event source may be absent, and both get the same handler.
void HoverPaletteController::installDismissalMonitors() {
    QPointer<HoverPaletteController> self(this);
    const auto handler = [self](const GlobalEvent& event) {
        if (!self) {
            return;
        }
        if (event.kind == GlobalEvent::Kind::keyDown) {
            if (event.keysym == kEscapeKeysym) {
                self->dismiss();
            }
            return;
        }
        self->dismissOnMouseDown(event);
    };
    if (env_.localEvents) {
        localMonitor_ = env_.localEvents->addMonitor(kMouseDownEvents | kKeyDownEvents, handler);
    }
    if (env_.globalEvents) {
        globalMonitor_ = env_.globalEvents->addMonitor(kMouseDownEvents | kKeyDownEvents, handler);
    }
}

void HoverPaletteController::dismissOnMouseDown(const GlobalEvent& event) {
    if (event.kind != GlobalEvent::Kind::mouseDown) {
        return;
    }
    // A press inside the palette is its own click: the pick ends it.
    const auto pointer = env_.pointer->state();
    // A press on the title button itself lies outside the panel and closes the palette here,
    // although tick() alone would keep it open. An unknown pointer position closes it as well.
    if (panel_ && pointer && panel_->contains(pointer->location)) {
        return;
    }
    dismiss();
}

void HoverPaletteController::pick(const PaletteGridChoice& choice) {
    if (!currentTarget_) {
        return;
    }
    // Copied first, because dismiss() clears currentTarget_. That also makes a second pick from
    // the same showing do nothing.
    const AXHoverTarget target = *currentTarget_;
    dismiss();
    // A grid with a single cell leaves nothing to choose, so its cell is placed at once. If the
    // grid yields no cells after all, control falls through to the ordinary grid selection.
    if (choice.cellCount == 1) {
        const auto cells = choice.grid.cells(HoverPaletteDesign::kReferenceRect);
        if (!cells.empty()) {
            if (onPlacement) {
                onPlacement(target, choice.grid, {cells.front().path}, choice.grid.name);
            }
            return;
        }
    }
    if (onGridSelection) {
        onGridSelection(target, choice.grid);
    }
}

void HoverPaletteController::command(const HoverPaletteCommand& command) {
    if (!currentTarget_) {
        return;
    }
    const AXHoverTarget target = *currentTarget_;
    dismiss();
    if (onCommand) {
        onCommand(target, command);
    }
}

// Harmless when nothing is open; tick() calls it on every move. It can run inside the handler of a
// monitor it removes, so removeMonitor() has to bear a call from within a callback.
void HoverPaletteController::dismiss() {
    advanceGeneration();
    stableSince_ = env_.now();
    if (localMonitor_) {
        env_.localEvents->removeMonitor(*localMonitor_);
        localMonitor_.reset();
    }
    if (globalMonitor_) {
        env_.globalEvents->removeMonitor(*globalMonitor_);
        globalMonitor_.reset();
    }
    if (panel_) {
        if (presenter_.orderOut) {
            presenter_.orderOut();
        }
        panel_.reset();
    }
    currentTarget_.reset();
    triggerFrame_.reset();
}

// Without global events nothing could report the pointer's next move, so the timer then goes on
// polling. A pending query also prevents parking, since its answer may open the palette.
void HoverPaletteController::parkIfSettled(const PointerState& decidedOn) {
    if (settled_ && timer_ && !parked_ && !panel_ && !queries_.pending && env_.globalEvents) {
        park(decidedOn);
    }
}

void HoverPaletteController::park(const PointerState& decidedOn) {
    parked_ = true;
    timer_->stop();
    // Motion is asked for only while parked and only until its first event:
    // a moving pointer costs nothing while the poll runs anyway.
    wakeMonitor_ =
        env_.globalEvents->addMonitor(kMouseMovedEvents | kMouseDownEvents | kMouseUpEvents,
                                      [this](const GlobalEvent&) { wake(); });
    // A move or a button between the reading the decision rests on and the
    // selection above made no event, yet the decision may no longer hold (a
    // pointer come to rest on a button meanwhile would wait for the next
    // move). Read after the selection, the pointer shows it.
    const auto now = env_.pointer->state();
    // Compared exactly, without the 2 points of tolerance: a needless wake costs a few ticks, a
    // missed move would leave the pointer unnoticed.
    if (!now || now->location != decidedOn.location ||
        now->pressedButtons != decidedOn.pressedButtons) {
        wake();
    }
}

// Does nothing unless parked, so callers need not check. stableSince_ is left as it is: a pointer
// still within 2 points of lastPoint_ has served its wait, and the first tick queries again at
// once.
void HoverPaletteController::wake() {
    if (!parked_) {
        return;
    }
    parked_ = false;
    if (wakeMonitor_) {
        env_.globalEvents->removeMonitor(*wakeMonitor_);
        wakeMonitor_.reset();
    }
    if (timer_) {
        timer_->start();
    }
}

} // namespace marvolan
