#include "platform/x11/X11AXPlatform.h"

#include "core/MarvolanLog.h"
#include "platform/WorkerThreadState.h"
#include "platform/x11/JointSending.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11WindowList.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <signal.h>
#include <unordered_map>
#include <utility>

namespace marvolan {

namespace {

using Milliseconds = std::chrono::milliseconds;

Milliseconds timeoutOf(const AXUIElement& element) {
    return Milliseconds(static_cast<long>(std::ceil(element.effectiveMessagingTimeout() * 1000)));
}

bool processExists(std::int32_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

struct ButtonKind {
    std::string_view attribute;
    TitleButton button;
};

// The window attributes that hold title-bar buttons, and the button each names.
constexpr ButtonKind kButtonAttributes[] = {
    {AXName::minimizeButton, TitleButton::minimize},
    {AXName::closeButton, TitleButton::close},
    {AXName::zoomButton, TitleButton::maximize},
    {AXName::fullScreenButton, TitleButton::maximize},
};

std::optional<TitleButton> buttonOfSubrole(std::string_view subrole) {
    for (const ButtonKind& kind : kButtonAttributes) {
        if (kind.attribute == subrole) {
            return kind.button;
        }
    }
    return std::nullopt;
}

// The frame the latest position read of a window found on this thread. The
// size read that comes next takes it instead of asking the server again, so a
// frame read as position then size is one reading, taken at the first call;
// any other call of the platform on the thread drops it.
struct FrameRead {
    const X11AXPlatform* platform = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    Rect frame;
};
thread_local std::optional<FrameRead> lastFrameRead;

// What a process's window list read found of each window, in one round trip.
// The reads of those windows that follow on the same thread take their answers
// from it, as one reading taken with the list, until the thread writes,
// performs an action or lists again; older than a second, it is not used.
struct FactsRead {
    const X11AXPlatform* platform = nullptr;
    std::chrono::steady_clock::time_point taken;
    std::unordered_map<xcb_window_t, WindowFacts> windows;
    bool titles = true; // false: the titles may be older, and are read anew
};
thread_local std::optional<FactsRead> listedFacts;
constexpr auto kListedFactsLifetime = std::chrono::seconds(1);

// What readWindowListsAhead() read on this thread: the listing that the next
// on-screen list takes, and the windows of every process it was asked about
// (their facts are in listedFacts), which the window lists of those processes
// take until the thread reads anything else ahead, writes, performs an
// action or lists again; older than a second, it is not used.
struct ListsRead {
    const X11AXPlatform* platform = nullptr;
    std::chrono::steady_clock::time_point taken;
    std::optional<std::vector<WindowSummary>> listing;
    std::unordered_map<std::int32_t, std::vector<xcb_window_t>> windowsOf;
};
thread_local std::optional<ListsRead> listsAhead;

ListsRead* listsReadAheadBy(const X11AXPlatform* platform) {
    if (!listsAhead || listsAhead->platform != platform ||
        std::chrono::steady_clock::now() - listsAhead->taken > kListedFactsLifetime) {
        return nullptr;
    }
    return &*listsAhead;
}

// The Dock window and its process that the latest dockProcessIdentifier() call
// on this thread found. The children read of that process that comes next
// takes it instead of reading every window's struts again; any other call of
// the platform on the thread drops it.
struct DockRead {
    const X11AXPlatform* platform = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    std::int32_t processIdentifier = 0;
};
thread_local std::optional<DockRead> lastDockRead;

// The frame writes this thread holds between beginFrameWrites and
// endFrameWrites: per window, the latest origin and size asked for, in root
// pixels, in the order of the windows' first writes.
struct HeldFrame {
    AXUIElement element;
    std::string firstAttribute; // named by the window's error
    std::optional<Point> origin;
    std::optional<Size> size;
};
struct HeldWrites {
    const X11AXPlatform* platform = nullptr;
    Milliseconds timeout{0}; // the latest write's
    std::vector<HeldFrame> frames;
    AXPlatform::FrameWriteParty party; // no group: sent alone
};
thread_local std::optional<HeldWrites> heldWrites;

// One party's requests, read on its own thread, and their time-out.
struct HeldPart {
    X11Desktop::PreparedGeometries requests;
    Milliseconds timeout{0};
};
using FrameOutcomes = std::vector<X11Desktop::FrameRequestOutcome>;

// The parts' requests in one sending; their outcomes part by part.
std::vector<FrameOutcomes> sendTogether(X11Desktop& desktop, std::vector<HeldPart> parts) {
    std::vector<X11Desktop::PreparedGeometries> prepared;
    std::vector<std::size_t> counts;
    Milliseconds longest{0};
    for (HeldPart& part : parts) {
        counts.push_back(part.requests.requests.size());
        longest = std::max(longest, part.timeout);
        prepared.push_back(std::move(part.requests));
    }
    const FrameOutcomes all = desktop.sendGeometries(std::move(prepared), longest);
    std::vector<FrameOutcomes> outcomes;
    auto next = all.begin();
    for (const std::size_t count : counts) {
        const auto end = next + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                    count, static_cast<std::size_t>(all.end() - next)));
        outcomes.emplace_back(next, end);
        next = end;
    }
    return outcomes;
}

// The holds of a group, whose requests go out in one sendGeometries.
class HeldWritesGroup final : public AXPlatform::FrameWriteGroup {
public:
    HeldWritesGroup(const X11AXPlatform* platform, std::size_t parties)
        : platform_(platform)
        , sending_(parties, kWait) {}

    const X11AXPlatform* platform() const { return platform_; }
    void leave(std::size_t party) override { sending_.leave(party); }
    JointSending<HeldPart, FrameOutcomes>& sending() { return sending_; }

private:
    const X11AXPlatform* platform_;
    JointSending<HeldPart, FrameOutcomes> sending_;
};

// The windows this thread's latest endFrameWrites sent requests for. The
// first read-back of any of them reads all of them in one round trip; each
// that stands where it was asked to answers its own read-back from that
// reading, once. Any call of the platform on the thread but a read drops it.
struct SentWrites {
    const X11AXPlatform* platform = nullptr;
    std::vector<xcb_window_t> windows;
    bool read = false;
    std::unordered_map<xcb_window_t, Rect> arrived; // root pixels
};
thread_local std::optional<SentWrites> sentWrites;

// What a frame write answers.
AXError errorOf(X11Desktop::FrameRequestOutcome outcome) {
    switch (outcome) {
    case X11Desktop::FrameRequestOutcome::sent:
        return AXError::success;
    case X11Desktop::FrameRequestOutcome::unrepresentable:
        return AXError::illegalArgument;
    case X11Desktop::FrameRequestOutcome::gone:
        break;
    }
    return AXError::invalidUIElement;
}

// The role a window of the type reports.
std::string roleOfType(std::string_view type) {
    return std::string(type == "_NET_WM_WINDOW_TYPE_DOCK"      ? AXName::listRole
                       : type == "_NET_WM_WINDOW_TYPE_DESKTOP" ? "AXScrollArea"
                                                               : AXName::windowRole);
}

void forgetReads() {
    lastFrameRead.reset();
    sentWrites.reset();
    lastDockRead.reset();
    listedFacts.reset();
    listsAhead.reset();
}

// The next job of a worker thread starts with nothing read ahead or held.
const bool droppedAfterEachJob = dropAfterEachJob([] {
    forgetReads();
    heldWrites.reset();
});

AXAttributeValue windowList(std::vector<AXUIElement> elements) {
    AXAttributeValue::Array array;
    for (AXUIElement& element : elements) {
        array.emplace_back(std::move(element));
    }
    return AXAttributeValue(std::move(array));
}

} // namespace

X11AXPlatform::X11AXPlatform(std::shared_ptr<X11Desktop> desktop,
                             std::shared_ptr<DisplayService> displays)
    : desktop_(std::move(desktop))
    , displays_(std::move(displays)) {}

std::unique_ptr<X11AXPlatform> X11AXPlatform::connect(double scale) {
    auto connection = XcbConnection::open();
    return connection ? over(std::move(connection), scale) : nullptr;
}

std::unique_ptr<X11AXPlatform> X11AXPlatform::over(std::shared_ptr<XcbConnection> connection,
                                                   double scale,
                                                   std::shared_ptr<X11DesktopShare> share) {
    auto desktop = std::make_shared<X11Desktop>(std::move(connection), std::move(share));
    // Known before the first batch of moves, which would otherwise try the
    // probes itself and be read back too early under a manager that never
    // answers them.
    desktop->learnBarrierAnswersInBackground();
    auto displays = std::make_shared<X11DisplayService>(desktop, scale);
    return std::make_unique<X11AXPlatform>(desktop, displays);
}

bool X11AXPlatform::isProcessTrusted(bool) {
    // No permission exists on X11: control works when an EWMH manager runs
    // and publishes the client list that every window read starts from.
    return !desktop_->connection().hasError() && desktop_->windowManagerCheck().has_value() &&
           (desktop_->supports("_NET_CLIENT_LIST_STACKING") ||
            desktop_->supports("_NET_CLIENT_LIST"));
}

AXUIElement X11AXPlatform::createSystemWide() {
    return AXUIElement(AXElementKind::systemWide, 0, 0);
}

AXUIElement X11AXPlatform::createApplication(std::int32_t processIdentifier) {
    return AXUIElement(AXElementKind::application, processIdentifier, 0);
}

CoordinateSpace X11AXPlatform::space() {
    return space_.get([&] { return displays_->coordinateSpace(); });
}

TitleButtonLayout X11AXPlatform::layout() {
    return layout_.get([&] { return desktop_->titleButtonLayout(); });
}

AXUIElement X11AXPlatform::windowElement(const AXUIElement& through, xcb_window_t window) const {
    const std::int32_t pid = desktop_->processIdentifier(window).value_or(0);
    return through.derive(AXElementKind::window, pid, window);
}

std::optional<Rect> X11AXPlatform::buttonFrame(xcb_window_t window, TitleButton button) {
    const auto outer = desktop_->outerFrame(window);
    if (!outer) {
        return std::nullopt;
    }
    const auto frame = layout().buttonFrame(button, *outer, desktop_->frameExtents(window).top);
    if (!frame) {
        return std::nullopt;
    }
    return space().rootToAccessibility(*frame);
}

std::optional<AXUIElement> X11AXPlatform::buttonElement(const AXUIElement& window,
                                                        TitleButton button,
                                                        std::string_view subrole) {
    const auto xid = static_cast<xcb_window_t>(window.id());
    if (!buttonFrame(xid, button)) {
        return std::nullopt;
    }
    return window.derive(AXElementKind::titleBarButton, window.processIdentifier(), window.id(),
                         std::string(subrole));
}

AXError X11AXPlatform::copyAttributeValue(const AXUIElement& element, std::string_view attribute,
                                          AXAttributeValue& value) {
    const X11Desktop::ReadTimeout bounded(timeoutOf(element));
    const auto previous = std::exchange(lastFrameRead, std::nullopt);
    const auto dock = std::exchange(lastDockRead, std::nullopt);
    switch (element.kind()) {
    case AXElementKind::systemWide:
        if (attribute == AXName::focusedApplication) {
            const auto active = desktop_->activeWindow();
            const auto pid = active ? desktop_->processIdentifier(*active) : std::nullopt;
            value = pid ? AXAttributeValue(element.derive(AXElementKind::application, *pid, 0))
                        : AXAttributeValue();
            return AXError::success;
        }
        if (attribute == AXName::role) {
            value = AXAttributeValue("AXSystemWide");
            return AXError::success;
        }
        return AXError::attributeUnsupported;
    case AXElementKind::application:
        return applicationAttribute(element, attribute, value,
                                    dock && dock->platform == this &&
                                            dock->processIdentifier == element.processIdentifier()
                                        ? std::optional<xcb_window_t>(dock->window)
                                        : std::nullopt);
    case AXElementKind::window: {
        if (attribute == AXName::size && previous && previous->platform == this &&
            previous->window == static_cast<xcb_window_t>(element.id())) {
            value = AXAttributeValue(AXValue::size(previous->frame.size));
            return AXError::success;
        }
        if (listedAttribute(element, attribute, value)) {
            return AXError::success;
        }
        const AXError answer = windowAttribute(element, attribute, value);
        // A frame is read only from a window that is there.
        const bool frameRead = (attribute == AXName::position || attribute == AXName::size) &&
                               answer == AXError::success;
        return frameRead ? answer : answerForWindow(element, answer);
    }
    case AXElementKind::titleBarButton:
        return answerForWindow(element, buttonAttribute(element, attribute, value));
    default:
        return AXError::invalidUIElement;
    }
}

AXError X11AXPlatform::applicationAttribute(const AXUIElement& element, std::string_view attribute,
                                            AXAttributeValue& value,
                                            std::optional<xcb_window_t> dockJustFound) {
    const std::int32_t pid = element.processIdentifier();
    if (!processExists(pid)) {
        return AXError::invalidUIElement;
    }
    if (attribute == AXName::role) {
        value = AXAttributeValue(std::string(AXName::applicationRole));
    } else if (const ListsRead* ahead = listsReadAheadBy(this);
               attribute == AXName::windows && ahead && ahead->windowsOf.contains(pid)) {
        std::vector<AXUIElement> windows;
        for (const xcb_window_t window : ahead->windowsOf.at(pid)) {
            windows.push_back(element.derive(AXElementKind::window, pid, window));
        }
        value = windowList(std::move(windows));
    } else if (attribute == AXName::windows) {
        FactsRead read{this, std::chrono::steady_clock::now(), {}, true};
        std::vector<AXUIElement> windows;
        for (auto& [window, facts] : desktop_->applicationWindowFacts({pid})) {
            windows.push_back(element.derive(AXElementKind::window, pid, window));
            read.windows.emplace(window, std::move(facts));
        }
        listedFacts = std::move(read);
        value = windowList(std::move(windows));
    } else if (attribute == AXName::children) {
        // Every managed window of the process, docks and panels included. When
        // the process shows the Dock, the panel chosen as the Dock leads: its
        // other panels (a top bar) report the list role too.
        std::vector<xcb_window_t> windows;
        if (dockJustFound) {
            windows.push_back(*dockJustFound);
        } else if (const auto dock = desktop_->dock();
                   dock && desktop_->processIdentifier(dock->window) == pid) {
            windows.push_back(dock->window);
        }
        // One round trip for every client's process, not one per client.
        const auto stacked = desktop_->stackingTopmostFirst();
        const auto processes = desktop_->processIdentifiers(stacked);
        for (std::size_t i = 0; i < stacked.size(); ++i) {
            if (processes[i] == pid &&
                std::find(windows.begin(), windows.end(), stacked[i]) == windows.end()) {
                windows.push_back(stacked[i]);
            }
        }
        std::vector<AXUIElement> children;
        for (const xcb_window_t window : windows) {
            children.push_back(element.derive(AXElementKind::window, pid, window));
        }
        value = windowList(std::move(children));
    } else if (attribute == AXName::focusedWindow) {
        const auto active = desktop_->activeWindow();
        const bool ours = active && desktop_->processIdentifier(*active) == pid &&
                          desktop_->isApplicationWindow(*active);
        value = ours ? AXAttributeValue(element.derive(AXElementKind::window, pid, *active))
                     : AXAttributeValue();
    } else {
        if (attribute == AXName::enhancedUserInterface) {
            noteEnhancedUserInterfaceAbsent();
        }
        return AXError::attributeUnsupported;
    }
    return AXError::success;
}

void X11AXPlatform::noteEnhancedUserInterfaceAbsent() {
    // Asked around every window write; the answer never changes, so the log
    // tells it once instead of once per move.
    if (!enhancedUserInterfaceNoted_.exchange(true)) {
        MarvolanLog::info("AXEnhancedUserInterface does not exist on X11: window writes leave "
                          "it alone",
                          MarvolanLogCategory::ax);
    }
}

const WindowFacts* X11AXPlatform::listed(xcb_window_t window) const {
    if (!listedFacts || listedFacts->platform != this ||
        std::chrono::steady_clock::now() - listedFacts->taken > kListedFactsLifetime) {
        return nullptr;
    }
    const auto found = listedFacts->windows.find(window);
    return found != listedFacts->windows.end() && found->second.exists && found->second.visibleFrame
               ? &found->second
               : nullptr;
}

bool X11AXPlatform::listedAttribute(const AXUIElement& element, std::string_view attribute,
                                    AXAttributeValue& value) {
    const WindowFacts* facts = listed(static_cast<xcb_window_t>(element.id()));
    if (!facts) {
        return false;
    }
    if (attribute == AXName::position || attribute == AXName::size) {
        const Rect frame = space().rootToAccessibility(*facts->visibleFrame);
        value = attribute == AXName::position ? AXAttributeValue(AXValue::point(frame.origin))
                                              : AXAttributeValue(AXValue::size(frame.size));
    } else if (attribute == AXName::minimized) {
        value = AXAttributeValue(facts->minimized);
    } else if (attribute == AXName::role) {
        value = AXAttributeValue(roleOfType(facts->firstType));
    } else if (attribute == AXName::title && listedFacts->titles) {
        value = AXAttributeValue(facts->title);
    } else {
        return false;
    }
    return true;
}

AXError X11AXPlatform::answerForWindow(const AXUIElement& element, AXError answer) const {
    if (answer == AXError::invalidUIElement ||
        desktop_->exists(static_cast<xcb_window_t>(element.id()))) {
        return answer;
    }
    return AXError::invalidUIElement;
}

AXError X11AXPlatform::windowAttribute(const AXUIElement& element, std::string_view attribute,
                                       AXAttributeValue& value) {
    const auto window = static_cast<xcb_window_t>(element.id());
    if (attribute == AXName::position || attribute == AXName::size) {
        auto frame = arrivedFrame(window);
        if (!frame) {
            frame = desktop_->visibleFrame(window);
        }
        if (!frame) {
            return AXError::invalidUIElement;
        }
        const Rect converted = space().rootToAccessibility(*frame);
        value = attribute == AXName::position ? AXAttributeValue(AXValue::point(converted.origin))
                                              : AXAttributeValue(AXValue::size(converted.size));
        if (attribute == AXName::position) {
            lastFrameRead = FrameRead{this, window, converted};
        }
    } else if (attribute == AXName::minimized) {
        value = AXAttributeValue(desktop_->isMinimized(window));
    } else if (attribute == AXName::fullScreen) {
        value = AXAttributeValue(desktop_->isFullScreen(window));
    } else if (attribute == AXName::role) {
        const auto types = desktop_->windowTypes(window);
        value = AXAttributeValue(roleOfType(types.empty() ? "" : std::string_view(types.front())));
    } else if (attribute == AXName::subrole) {
        value = AXAttributeValue(std::string(AXName::standardWindowSubrole));
    } else if (attribute == AXName::title) {
        value = AXAttributeValue(desktop_->title(window));
    } else if (attribute == AXName::parent) {
        value = AXAttributeValue(
            element.derive(AXElementKind::application, element.processIdentifier(), 0));
    } else if (const auto kind =
                   std::find_if(std::begin(kButtonAttributes), std::end(kButtonAttributes),
                                [&](const ButtonKind& k) { return k.attribute == attribute; });
               kind != std::end(kButtonAttributes)) {
        // A full-screen window shows no title bar; its full-screen button then
        // reports the zoom subrole, which is how callers recognise the state.
        if (attribute == AXName::fullScreenButton && desktop_->isFullScreen(window)) {
            value = AXAttributeValue(element.derive(AXElementKind::titleBarButton,
                                                    element.processIdentifier(), element.id(),
                                                    std::string(AXName::zoomButton)));
            return AXError::success;
        }
        const auto button = buttonElement(element, kind->button, kind->attribute);
        value = button ? AXAttributeValue(*button) : AXAttributeValue();
    } else {
        return AXError::attributeUnsupported;
    }
    return AXError::success;
}

AXError X11AXPlatform::buttonAttribute(const AXUIElement& element, std::string_view attribute,
                                       AXAttributeValue& value) {
    const auto window = static_cast<xcb_window_t>(element.id());
    if (attribute == AXName::role) {
        value = AXAttributeValue(std::string(AXName::buttonRole));
    } else if (attribute == AXName::subrole) {
        value = AXAttributeValue(element.detail());
    } else if (attribute == AXName::parent) {
        value = AXAttributeValue(
            element.derive(AXElementKind::window, element.processIdentifier(), element.id()));
    } else if (attribute == AXName::position || attribute == AXName::size) {
        const auto button = buttonOfSubrole(element.detail());
        const auto frame =
            button && !desktop_->isFullScreen(window) ? buttonFrame(window, *button) : std::nullopt;
        if (!frame) {
            value = AXAttributeValue();
        } else {
            value = attribute == AXName::position ? AXAttributeValue(AXValue::point(frame->origin))
                                                  : AXAttributeValue(AXValue::size(frame->size));
        }
    } else {
        return AXError::attributeUnsupported;
    }
    return AXError::success;
}

AXError X11AXPlatform::isAttributeSettable(const AXUIElement& element, std::string_view attribute,
                                           bool& settable) {
    lastFrameRead.reset();
    const X11Desktop::ReadTimeout bounded(timeoutOf(element));
    if (element.kind() != AXElementKind::window) {
        AXAttributeValue ignored;
        const AXError error = copyAttributeValue(element, attribute, ignored);
        if (error == AXError::success) {
            settable = false;
        }
        return error;
    }
    const auto window = static_cast<xcb_window_t>(element.id());
    if (const WindowFacts* facts = listed(window);
        facts && (attribute == AXName::position || attribute == AXName::size)) {
        settable = attribute == AXName::position ? facts->movable : facts->resizable;
        return AXError::success;
    }
    bool answer = false;
    if (attribute == AXName::position) {
        answer = desktop_->canMove(window);
    } else if (attribute == AXName::size) {
        answer = desktop_->canResize(window);
    } else if (attribute == AXName::minimized) {
        answer = desktop_->allowsAction(window, "MINIMIZE");
    } else if (attribute == AXName::fullScreen) {
        answer = desktop_->supports("_NET_WM_STATE_FULLSCREEN") &&
                 desktop_->allowsAction(window, "FULLSCREEN");
    } else {
        AXAttributeValue ignored;
        const AXError error =
            answerForWindow(element, windowAttribute(element, attribute, ignored));
        if (error == AXError::success) {
            settable = false;
        }
        return error;
    }
    // A gone window reads as allowing everything: only a window that is still
    // there after the reads gives an answer.
    const AXError error = answerForWindow(element, AXError::success);
    if (error == AXError::success) {
        settable = answer;
    }
    return error;
}

AXError X11AXPlatform::setAttributeValue(const AXUIElement& element, std::string_view attribute,
                                         const AXAttributeValue& value) {
    forgetReads();
    const X11Desktop::ReadTimeout bounded(timeoutOf(element));
    if (element.kind() == AXElementKind::application) {
        if (!processExists(element.processIdentifier())) {
            return AXError::invalidUIElement;
        }
        if (attribute == AXName::enhancedUserInterface) {
            noteEnhancedUserInterfaceAbsent();
        }
        return AXError::attributeUnsupported;
    }
    if (element.kind() != AXElementKind::window) {
        return element.isValid() ? AXError::attributeUnsupported : AXError::invalidUIElement;
    }
    return setWindowAttribute(element, attribute, value);
}

AXError X11AXPlatform::setWindowAttribute(const AXUIElement& element, std::string_view attribute,
                                          const AXAttributeValue& value) {
    const auto window = static_cast<xcb_window_t>(element.id());
    const Milliseconds timeout = timeoutOf(element);
    // A frame write reads the window's decorations first and sends nothing
    // to a gone window.
    if (attribute == AXName::position || attribute == AXName::size) {
        const AXValue* boxed = value.axValue();
        const auto point = boxed ? boxed->pointValue() : std::nullopt;
        const auto size = boxed ? boxed->sizeValue() : std::nullopt;
        if (attribute == AXName::position ? !point : !size) {
            return AXError::illegalArgument;
        }
        const CoordinateSpace s = space();
        std::optional<Point> origin;
        std::optional<Size> rootSize;
        if (attribute == AXName::position) {
            origin = s.accessibilityToRoot(*point);
        } else {
            rootSize = Size{size->width * s.scale, size->height * s.scale};
        }
        if (heldWrites && heldWrites->platform == this) {
            hold(element, attribute, origin, rootSize);
            return AXError::success;
        }
        // The write is asynchronous and a refusal is silent: the next read of
        // the window waits until the manager has dealt with it, never for a
        // change.
        return errorOf(desktop_->requestGeometries({{window, origin, rootSize}}, timeout).front());
    }
    if (!desktop_->exists(window)) {
        return AXError::invalidUIElement;
    }
    if (attribute == AXName::minimized || attribute == AXName::fullScreen) {
        const bool* flag = value.boolean();
        if (!flag) {
            return AXError::illegalArgument;
        }
        if (attribute == AXName::fullScreen && !desktop_->supports("_NET_WM_STATE_FULLSCREEN")) {
            return AXError::attributeUnsupported;
        }
        const bool done = attribute == AXName::minimized
                              ? desktop_->setMinimized(window, *flag, timeout)
                              : desktop_->setFullScreen(window, *flag, timeout);
        return answerForWindow(element, done ? AXError::success : AXError::cannotComplete);
    }
    AXAttributeValue ignored;
    const AXError error = answerForWindow(element, windowAttribute(element, attribute, ignored));
    return error == AXError::success ? AXError::attributeUnsupported : error;
}

std::shared_ptr<AXPlatform::FrameWriteGroup> X11AXPlatform::frameWriteGroup(std::size_t parties) {
    return std::make_shared<HeldWritesGroup>(this, parties);
}

void X11AXPlatform::beginFrameWrites(const FrameWriteParty& party) {
    // A hold of another platform on this thread keeps its writes; these go
    // out at once then, and the group does not wait for them.
    if (heldWrites) {
        if (party.group) {
            party.group->leave(party.party);
        }
        return;
    }
    const auto* group = dynamic_cast<const HeldWritesGroup*>(party.group.get());
    heldWrites =
        HeldWrites{this, {}, {}, group && group->platform() == this ? party : FrameWriteParty{}};
    if (party.group && !heldWrites->party.group) {
        party.group->leave(party.party);
    }
}

void X11AXPlatform::hold(const AXUIElement& element, std::string_view attribute,
                         std::optional<Point> origin, std::optional<Size> size) {
    HeldWrites& held = *heldWrites;
    held.timeout = timeoutOf(element);
    auto frame = std::find_if(held.frames.begin(), held.frames.end(),
                              [&](const HeldFrame& f) { return f.element.id() == element.id(); });
    if (frame == held.frames.end()) {
        frame = held.frames.insert(held.frames.end(), HeldFrame{element, std::string(attribute),
                                                                std::nullopt, std::nullopt});
    }
    frame->origin = origin ? origin : frame->origin;
    frame->size = size ? size : frame->size;
}

std::vector<AXPlatform::FailedWrite> X11AXPlatform::endFrameWrites() {
    if (!heldWrites || heldWrites->platform != this) {
        return {};
    }
    const HeldWrites held = std::move(*heldWrites);
    heldWrites.reset();
    forgetReads();
    const X11Desktop::ReadTimeout bounded(held.timeout);
    std::vector<X11Desktop::FrameRequest> requests;
    requests.reserve(held.frames.size());
    for (const HeldFrame& frame : held.frames) {
        requests.push_back(
            {static_cast<xcb_window_t>(frame.element.id()), frame.origin, frame.size});
    }
    // Read on this thread, from what its latest listing vouched for.
    HeldPart part{desktop_->prepareGeometries(std::move(requests)), held.timeout};
    const auto sendNow = [this](std::vector<HeldPart> parts) {
        return sendTogether(*desktop_, std::move(parts));
    };
    FrameOutcomes outcomes;
    if (held.party.group) {
        outcomes = static_cast<HeldWritesGroup&>(*held.party.group)
                       .sending()
                       .send(held.party.party, std::move(part), sendNow);
    } else {
        std::vector<HeldPart> alone;
        alone.push_back(std::move(part));
        outcomes = std::move(sendNow(std::move(alone)).front());
    }
    std::vector<FailedWrite> failed;
    SentWrites sent{this, {}, false, {}};
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (const AXError error = errorOf(outcomes[i]); error != AXError::success) {
            failed.push_back({held.frames[i].element, held.frames[i].firstAttribute, error});
        } else {
            sent.windows.push_back(static_cast<xcb_window_t>(held.frames[i].element.id()));
        }
    }
    sentWrites = std::move(sent);
    return failed;
}

std::optional<Rect> X11AXPlatform::arrivedFrame(xcb_window_t window) {
    if (!sentWrites || sentWrites->platform != this ||
        std::find(sentWrites->windows.begin(), sentWrites->windows.end(), window) ==
            sentWrites->windows.end()) {
        return std::nullopt;
    }
    if (!sentWrites->read) {
        sentWrites->read = true;
        const auto frames = desktop_->framesAtRequests(sentWrites->windows);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i]) {
                sentWrites->arrived.emplace(sentWrites->windows[i], *frames[i]);
            }
        }
    }
    const auto found = sentWrites->arrived.find(window);
    if (found == sentWrites->arrived.end()) {
        return std::nullopt;
    }
    const Rect frame = found->second;
    sentWrites->arrived.erase(found);
    return frame;
}

AXError X11AXPlatform::performAction(const AXUIElement& element, std::string_view action) {
    forgetReads();
    const X11Desktop::ReadTimeout bounded(timeoutOf(element));
    if (element.kind() != AXElementKind::titleBarButton || action != AXName::press) {
        return AXError::actionUnsupported;
    }
    const auto window = static_cast<xcb_window_t>(element.id());
    if (!desktop_->exists(window)) {
        return AXError::invalidUIElement;
    }
    const auto button = buttonOfSubrole(element.detail());
    if (button == TitleButton::minimize) {
        return desktop_->setMinimized(window, true, timeoutOf(element)) ? AXError::success
                                                                        : AXError::cannotComplete;
    }
    if (button == TitleButton::close) {
        desktop_->connection().sendRootMessage(window, "_NET_CLOSE_WINDOW", {0, 2, 0, 0, 0});
        desktop_->connection().flush();
        return AXError::success;
    }
    return AXError::actionUnsupported;
}

AXError X11AXPlatform::copyElementAtPosition(const AXUIElement& element, float x, float y,
                                             AXUIElement& result) {
    forgetReads();
    const X11Desktop::ReadTimeout bounded(timeoutOf(element));
    if (element.kind() != AXElementKind::systemWide &&
        element.kind() != AXElementKind::application) {
        return AXError::illegalArgument;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return AXError::illegalArgument;
    }
    const Point point{x, y};
    const auto window = desktop_->clientAt(space().accessibilityToRoot(point));
    if (!window) {
        return AXError::noValue;
    }
    AXUIElement found = windowElement(element, *window);
    if (element.kind() == AXElementKind::application &&
        found.processIdentifier() != element.processIdentifier()) {
        return AXError::noValue;
    }
    // The deepest element: a title-bar button when the point is on one.
    for (const ButtonKind& kind : kButtonAttributes) {
        const auto frame = buttonFrame(*window, kind.button);
        if (frame && frame->contains(point) && !desktop_->isFullScreen(*window)) {
            const std::string_view subrole =
                kind.button == TitleButton::maximize ? AXName::fullScreenButton : kind.attribute;
            result = found.derive(AXElementKind::titleBarButton, found.processIdentifier(),
                                  found.id(), std::string(subrole));
            return AXError::success;
        }
    }
    result = found;
    return AXError::success;
}

AXError X11AXPlatform::getPid(const AXUIElement& element, std::int32_t& processIdentifier) {
    if (!element.isValid() || element.kind() == AXElementKind::systemWide ||
        element.processIdentifier() <= 0) {
        return AXError::invalidUIElement;
    }
    processIdentifier = element.processIdentifier();
    return AXError::success;
}

AXError X11AXPlatform::getWindow(const AXUIElement& element, std::uint32_t& windowNumber) {
    if (element.kind() != AXElementKind::window) {
        return AXError::illegalArgument;
    }
    windowNumber = static_cast<std::uint32_t>(element.id());
    return AXError::success;
}

std::optional<std::vector<WindowListEntry>> X11AXPlatform::copyOnScreenWindowList() {
    if (ListsRead* ahead = listsReadAheadBy(this); ahead && ahead->listing) {
        lastFrameRead.reset();
        lastDockRead.reset();
        const auto listing = std::exchange(ahead->listing, std::nullopt);
        return onScreenWindowList(*desktop_, *listing, space(), false);
    }
    forgetReads();
    return onScreenWindowList(*desktop_, space(), false);
}

ListingToken X11AXPlatform::readWindowListsAhead(const std::vector<AXUIElement>& applications) {
    forgetReads();
    std::vector<pid_t> processes;
    for (const AXUIElement& application : applications) {
        if (application.kind() == AXElementKind::application &&
            application.processIdentifier() > 0) {
            processes.push_back(application.processIdentifier());
        }
    }
    if (processes.empty()) {
        return {};
    }
    const X11Desktop::ReadTimeout bounded(timeoutOf(applications.front()));
    ListsRead lists{this, std::chrono::steady_clock::now(), std::vector<WindowSummary>{}, {}};
    FactsRead facts{this, lists.taken, {}, true};
    for (const pid_t process : processes) {
        lists.windowsOf[process];
    }
    // The space the listed frames are given in, when it is due to be read
    // again: asked for before the listing's round trip and answered with it,
    // rather than in a round trip of its own when the first frame is given.
    std::function<CoordinateSpace()> spaceAhead;
    const auto spaceAsked = std::chrono::steady_clock::now();
    if (space_.due()) {
        spaceAhead = displays_->coordinateSpaceAhead();
    }
    ListingToken token;
    for (auto& [window, read] :
         desktop_->applicationWindowFacts(processes, &*lists.listing, &token.value)) {
        lists.windowsOf[read.processIdentifier].push_back(window);
        facts.windows.emplace(window, std::move(read));
    }
    if (spaceAhead) {
        space_.put(spaceAhead(), spaceAsked);
    }
    listsAhead = std::move(lists);
    listedFacts = std::move(facts);
    return token;
}

void X11AXPlatform::readWindowsAheadOfWrites(const AXUIElement& application,
                                             const std::vector<std::uint32_t>& windows,
                                             ListingToken plannedFrom) {
    forgetReads();
    const std::int32_t pid = application.processIdentifier();
    if (application.kind() != AXElementKind::application || pid <= 0) {
        return;
    }
    std::vector<xcb_window_t> unique;
    for (const std::uint32_t window : windows) {
        if (std::find(unique.begin(), unique.end(), window) == unique.end()) {
            unique.push_back(window);
        }
    }
    const X11Desktop::ReadTimeout bounded(timeoutOf(application));
    auto facts = desktop_->unchangedWindowFacts(pid, unique, plannedFrom.value);
    if (!facts) {
        return;
    }
    ListsRead lists{this, std::chrono::steady_clock::now(), std::nullopt, {}};
    FactsRead read{this, lists.taken, {}, false};
    std::vector<xcb_window_t>& listed = lists.windowsOf[pid];
    for (auto& [window, windowFacts] : *facts) {
        listed.push_back(window);
        read.windows.emplace(window, std::move(windowFacts));
    }
    listsAhead = std::move(lists);
    listedFacts = std::move(read);
}

std::optional<std::int32_t> X11AXPlatform::dockProcessIdentifier() {
    forgetReads();
    const auto dock = desktop_->dock();
    if (!dock) {
        return std::nullopt;
    }
    const auto pid = desktop_->processIdentifier(dock->window);
    if (!pid) {
        return std::nullopt;
    }
    lastDockRead = DockRead{this, dock->window, *pid};
    return *pid;
}

} // namespace marvolan
