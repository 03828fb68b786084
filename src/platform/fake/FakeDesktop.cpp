/*
 * Simulates a desktop of applications, windows, title-bar buttons and menus in memory behind the
 * element interface, for tests to set up, disturb and inspect. Nearly all interface calls are
 * packed into a FakeCall and passed to run(), which asks the fault hook, moves a virtual clock,
 * runs the call's body and logs the outcome. Bodies that work on an element first resolve its
 * handle with locate(), then read or change what it found. All state is guarded by lock_, which is
 * taken again by nested calls on the same thread and so must be recursive. stacking_ holds the
 * windows' element ids from front to back.
 */
#include "platform/fake/FakeDesktop.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace marvolan {

namespace FakeConstraints {

// The window keeps its frame, yet setLocated still reports success, as with every constraint here:
// the caller learns of it only by reading the frame back.
FakeConstraint ignoreAll() {
    return [](const Rect& current, const Rect&) { return current; };
}

// Moves take effect while the size stays, so a size write, whose proposed origin is the current
// one, changes nothing.
FakeConstraint refuseSize() {
    return [](const Rect& current, const Rect& proposed) {
        return Rect(proposed.origin, current.size);
    };
}

// Raises each dimension on its own: with a minimum of 300 x 200, a proposal of 250 x 400 becomes
// 300 x 400.
FakeConstraint minimumSize(Size minimum) {
    return [minimum](const Rect&, const Rect& proposed) {
        return Rect(proposed.origin, {std::max(proposed.size.width, minimum.width),
                                      std::max(proposed.size.height, minimum.height)});
    };
}

// Rounds down to whole steps but never below one step: with a step of 10, 805 becomes 800 and 4
// becomes 10. A step of 0 or less leaves that dimension free.
FakeConstraint sizeIncrements(Size step) {
    const auto snap = [](double value, double by) {
        return by > 0 ? std::max(by, std::floor(value / by) * by) : value;
    };
    return [step, snap](const Rect&, const Rect& proposed) {
        return Rect(proposed.origin, {snap(proposed.size.width, step.width),
                                      snap(proposed.size.height, step.height)});
    };
}

FakeConstraint clampAtScreenBottom(double bottom) {
    return [bottom](const Rect& current, const Rect& proposed) {
        // A pure move passes unchanged, so a window may be moved to hang below the bottom; only a
        // resize is cut.
        if (proposed.size == current.size) {
            return proposed;
        }
        // With the bottom at 900 and the origin at y 700, a height of 400 is cut to 200. An origin
        // below the bottom leaves room 0 rather than a negative height.
        const double room = std::max(0.0, bottom - proposed.origin.y);
        return Rect(proposed.origin, {proposed.size.width, std::min(proposed.size.height, room)});
    };
}

// Each constraint gets the result of the one before as its proposal, but the same frame from
// before the write as current, so order matters. Take a window 500 high, a resize to 100, a
// minimum of 300 and room for 200: minimum first gives 300, then 200; the clamp first gives 100,
// then 300. An empty chain accepts the proposal as it is.
FakeConstraint chain(std::vector<FakeConstraint> constraints) {
    return [constraints = std::move(constraints)](const Rect& current, const Rect& proposed) {
        Rect result = proposed;
        for (const auto& constraint : constraints) {
            result = constraint(current, result);
        }
        return result;
    };
}

} // namespace FakeConstraints

namespace {

// These words open each line of callLog(), so a change to one changes the text that tests see.
std::string callName(FakeCallKind kind) {
    switch (kind) {
    case FakeCallKind::trustCheck:
        return "trust prompt";
    case FakeCallKind::createSystemWide:
        return "system-wide";
    case FakeCallKind::createApplication:
        return "application";
    case FakeCallKind::copyAttribute:
        return "copy";
    case FakeCallKind::isSettable:
        return "settable";
    case FakeCallKind::setAttribute:
        return "set";
    case FakeCallKind::performAction:
        return "action";
    case FakeCallKind::elementAtPosition:
        return "element at";
    case FakeCallKind::getPid:
        return "pid";
    case FakeCallKind::getWindow:
        return "window number";
    case FakeCallKind::setTimeout:
        return "timeout";
    case FakeCallKind::windowList:
        return "window list";
    case FakeCallKind::dockLookup:
        return "dock";
    }
    return "call";
}

// Names the kinds whose calls are made with a value worth logging. A new kind that carries one
// must be added here, or describe() leaves the value out.
bool hasContent(FakeCallKind kind) {
    return kind == FakeCallKind::trustCheck || kind == FakeCallKind::setAttribute ||
           kind == FakeCallKind::elementAtPosition || kind == FakeCallKind::setTimeout ||
           kind == FakeCallKind::createApplication;
}

// Reverses childPath(): "/0/2" gives the indexes 0 and 2. The empty part before the leading slash
// is skipped, and an empty detail gives an empty path, which means the menu bar itself. std::stoul
// throws on a part that holds no number.
std::vector<std::size_t> parseMenuPath(const std::string& detail) {
    std::vector<std::size_t> path;
    std::stringstream stream(detail);
    std::string part;
    while (std::getline(stream, part, '/')) {
        if (!part.empty()) {
            path.push_back(static_cast<std::size_t>(std::stoul(part)));
        }
    }
    return path;
}

// A missing text becomes an empty value, which is still answered with success rather than with an
// error.
AXAttributeValue optionalString(const std::optional<std::string>& text) {
    return text ? AXAttributeValue(*text) : AXAttributeValue();
}

bool finitePoint(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
bool finiteSize(Size s) {
    return std::isfinite(s.width) && std::isfinite(s.height);
}

// Fills in what the caller knows; run() adds the time, thread, time-out and result.
FakeCall makeCall(FakeCallKind kind, AXUIElement element = {}, std::string name = {},
                  AXAttributeValue value = {}) {
    FakeCall call;
    call.kind = kind;
    call.element = std::move(element);
    call.name = std::move(name);
    call.value = std::move(value);
    return call;
}

} // namespace

// Joins the kind, the name if there is one, and the value for kinds that carry one, so reading a
// title is logged as "copy AXTitle".
std::string describe(const FakeCall& call) {
    std::string text = callName(call.kind);
    if (!call.name.empty()) {
        text += ' ';
        text += call.name;
    }
    if (hasContent(call.kind)) {
        text += ' ';
        text += describe(call.value);
    }
    return text;
}

// What a handle stands for right now. locate() fills only the pointers that fit the kind: a button
// has its window set as well, the system-wide element has none. They point into applications_, so
// they hold only under lock_ and until a window or application is added or removed.
struct FakeDesktop::Located {
    AXElementKind kind = AXElementKind::none;
    FakeApplication* application = nullptr;
    FakeWindow* window = nullptr;
    const FakeTitleBarButton* button = nullptr;
    const FakeMenuNode* menu = nullptr;
    const FakePlainElement* plain = nullptr;
};

// --- the desktop -------------------------------------------------------------

void FakeDesktop::addApplication(FakeApplication application) {
    std::lock_guard guard(lock_);
    // The windows are taken out and passed to addWindow one by one, since that is where a window
    // gets its element id and its place in stacking_. The pid is read before the application is
    // moved away. It should be unique: findApplication returns the first match, so windows of a
    // second application with the same pid would go to the first.
    auto windows = std::move(application.windows);
    application.windows.clear();
    const auto pid = application.processIdentifier;
    applications_.push_back(std::move(application));
    for (auto& window : windows) {
        addWindow(pid, std::move(window));
    }
}

void FakeDesktop::removeApplication(std::int32_t processIdentifier) {
    std::lock_guard guard(lock_);
    // The ids leave stacking_ while the windows that name them still exist; after the applications
    // are erased they could no longer be looked up.
    if (auto* app = findApplication(processIdentifier)) {
        for (const auto& window : app->windows) {
            std::erase(stacking_, window.elementID);
        }
    }
    std::erase_if(applications_, [&](const FakeApplication& app) {
        return app.processIdentifier == processIdentifier;
    });
}

void FakeDesktop::addWindow(std::int32_t processIdentifier, FakeWindow window) {
    std::lock_guard guard(lock_);
    auto* app = findApplication(processIdentifier);
    // A window for an unknown process is dropped without a sign to the caller.
    if (!app) {
        return;
    }
    // Any id the caller set is replaced. Ids come from a running counter and are not handed out
    // again, so a handle to a removed window cannot come to mean a later one, even if a test
    // reuses the window number. The new window goes behind those already there.
    window.elementID = nextElementID_++;
    stacking_.push_back(window.elementID);
    app->windows.push_back(std::move(window));
}

void FakeDesktop::removeWindow(std::uint32_t number) {
    std::lock_guard guard(lock_);
    for (auto& app : applications_) {
        const auto found = std::find_if(app.windows.begin(), app.windows.end(),
                                        [&](const FakeWindow& w) { return w.number == number; });
        if (found != app.windows.end()) {
            // The id must be read before the window is erased. Erasing also ends the loop at once,
            // as it invalidates the iterators and any Located pointer into these windows.
            std::erase(stacking_, found->elementID);
            app.windows.erase(found);
            return;
        }
    }
}

std::optional<FakeWindow> FakeDesktop::window(std::uint32_t number) const {
    std::lock_guard guard(lock_);
    for (const auto& app : applications_) {
        for (const auto& window : app.windows) {
            if (window.number == number) {
                // Returns a copy, so the test can look at it without the lock; changes to it do
                // not reach the desktop. updateWindow does that.
                return window;
            }
        }
    }
    return std::nullopt;
}

std::optional<FakeApplication> FakeDesktop::application(std::int32_t processIdentifier) const {
    std::lock_guard guard(lock_);
    for (const auto& app : applications_) {
        if (app.processIdentifier == processIdentifier) {
            return app;
        }
    }
    return std::nullopt;
}

void FakeDesktop::updateWindow(std::uint32_t number,
                               const std::function<void(FakeWindow&)>& change) {
    std::lock_guard guard(lock_);
    for (auto& app : applications_) {
        for (auto& window : app.windows) {
            if (window.number == number) {
                // The id is put back even if the change assigns a whole new window; otherwise
                // stacking_ and the handles already given out would lose it. The change runs under
                // the lock and must not add or remove windows, since it holds a reference into the
                // vector. For an unknown number it is not run.
                const auto id = window.elementID;
                change(window);
                window.elementID = id;
                return;
            }
        }
    }
}

void FakeDesktop::updateApplication(std::int32_t processIdentifier,
                                    const std::function<void(FakeApplication&)>& change) {
    std::lock_guard guard(lock_);
    if (auto* app = findApplication(processIdentifier)) {
        // Unlike updateWindow, this restores no element ids, and windows pushed here directly get
        // neither an id nor a place in stacking_; use addWindow for those.
        change(*app);
    }
}

void FakeDesktop::raise(std::uint32_t number) {
    std::lock_guard guard(lock_);
    for (const auto& app : applications_) {
        for (const auto& window : app.windows) {
            if (window.number == number) {
                // Erasing first keeps each id in stacking_ once. Only the order changes; the
                // focused window and application stay as they were.
                std::erase(stacking_, window.elementID);
                stacking_.insert(stacking_.begin(), window.elementID);
                return;
            }
        }
    }
}

void FakeDesktop::setFocusedApplication(std::optional<std::int32_t> processIdentifier) {
    std::lock_guard guard(lock_);
    // The process need not exist: copyLocated checks when it is asked and answers noValue for one
    // that is not there.
    focusedApplication_ = processIdentifier;
}

void FakeDesktop::setTrusted(bool trusted) {
    std::lock_guard guard(lock_);
    trusted_ = trusted;
}

void FakeDesktop::setDockProcess(std::optional<std::int32_t> processIdentifier) {
    std::lock_guard guard(lock_);
    dockProcess_ = processIdentifier;
}

// The two optionals give three cases: an empty outer one has the list built from the windows, an
// empty inner one makes the call return no list, and an inner list is returned as it stands.
void FakeDesktop::setWindowListOverride(
    std::optional<std::optional<std::vector<WindowListEntry>>> list) {
    std::lock_guard guard(lock_);
    windowListOverride_ = std::move(list);
}

// The hook is asked before the body of every call that goes through run(); an empty hook means no
// faults.
void FakeDesktop::setFaultHook(FakeFaultHook hook) {
    std::lock_guard guard(lock_);
    hook_ = std::move(hook);
}

std::vector<FakeCall> FakeDesktop::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<std::string> FakeDesktop::callLog(std::vector<FakeCallKind> kinds) const {
    std::lock_guard guard(lock_);
    std::vector<std::string> log;
    for (const auto& call : calls_) {
        // With no kinds given, every call is listed.
        if (kinds.empty() || std::find(kinds.begin(), kinds.end(), call.kind) != kinds.end()) {
            log.push_back(describe(call));
        }
    }
    return log;
}

void FakeDesktop::clearCalls() {
    std::lock_guard guard(lock_);
    // Both go together because each entry of windowsAhead_ holds a position in calls_, which would
    // mean nothing in an emptied log. The clock, the prompt count and the listing tokens run on.
    calls_.clear();
    windowsAhead_.clear();
}

std::vector<FakeWindowsAhead> FakeDesktop::windowsReadAhead() const {
    std::lock_guard guard(lock_);
    return windowsAhead_;
}

// Moves only by the durations that the fault hook gives, so tests of slow applications need not
// wait.
double FakeDesktop::virtualTime() const {
    std::lock_guard guard(lock_);
    return clock_;
}

int FakeDesktop::trustPrompts() const {
    std::lock_guard guard(lock_);
    return trustPrompts_;
}

// --- internals ---------------------------------------------------------------

AXError FakeDesktop::run(FakeCall call, const std::function<AXError()>& body) {
    std::lock_guard guard(lock_);
    // Read before the body, so a call that sets the time-out is logged with the one in force until
    // then. The time, too, is that of the start.
    call.timeoutInForce = call.element.messagingTimeout();
    call.time = clock_;
    call.thread = std::this_thread::get_id();
    // The hook gets the desktop itself and may change it. As the body resolves its handle
    // afterwards, a hook can make a window vanish just before the call reaches it.
    const FakeFault fault = hook_ ? hook_(*this, call) : FakeFault::none();
    AXError result = fault.error;
    // An error from the hook wins over a duration: the clock stands still and the body is skipped.
    if (result == AXError::success && fault.duration > 0) {
        // Calls without a valid element are bounded by the default time-out.
        const double bound = call.element.isValid() ? call.element.effectiveMessagingTimeout()
                                                    : kDefaultMessagingTimeout;
        // With a bound of 1 s, a duration of 3 s moves the clock by 1 s and ends in cannotComplete
        // without running the body; 0.4 s moves it by 0.4 s and the body runs. A duration equal to
        // the bound still succeeds.
        if (fault.duration > bound) {
            clock_ += bound;
            result = AXError::cannotComplete;
        } else {
            clock_ += fault.duration;
        }
    }
    if (result == AXError::success) {
        result = body();
    }
    // Failed calls are logged as well, with the result the caller got.
    call.result = result;
    calls_.push_back(std::move(call));
    return result;
}

// The pointer leads into applications_ and is lost when an application is added or removed.
FakeApplication* FakeDesktop::findApplication(std::int32_t processIdentifier) {
    const auto found =
        std::find_if(applications_.begin(), applications_.end(), [&](const FakeApplication& app) {
            return app.processIdentifier == processIdentifier;
        });
    return found == applications_.end() ? nullptr : &*found;
}

// The owner is written only when the window is found, so callers start with a null pointer.
FakeWindow* FakeDesktop::findWindowByElement(std::uint64_t elementID, FakeApplication** owner) {
    for (auto& app : applications_) {
        for (auto& window : app.windows) {
            if (window.elementID == elementID) {
                if (owner) {
                    *owner = &app;
                }
                return &window;
            }
        }
    }
    return nullptr;
}

// Handles hold only a kind, a pid, an id and a text, and are looked up anew in each call. One
// whose target is gone therefore gives an empty result, which callers report as invalidUIElement.
std::optional<FakeDesktop::Located> FakeDesktop::locate(const AXUIElement& element) {
    Located found;
    found.kind = element.kind();
    if (element.kind() == AXElementKind::systemWide) {
        return found;
    }
    found.application = findApplication(element.processIdentifier());
    if (!found.application) {
        return std::nullopt;
    }
    switch (element.kind()) {
    case AXElementKind::application:
        return found;
    case AXElementKind::window:
    case AXElementKind::titleBarButton: {
        FakeApplication* owner = nullptr;
        found.window = findWindowByElement(element.id(), &owner);
        // The id alone finds the window; its owner must also match the pid in the handle.
        if (!found.window || owner != found.application) {
            return std::nullopt;
        }
        if (element.kind() == AXElementKind::window) {
            return found;
        }
        // A button is known by the attribute under which its window offers it, carried as the
        // handle's detail.
        for (const auto& button : found.window->buttons) {
            if (button.attribute == element.detail()) {
                found.button = &button;
                return found;
            }
        }
        return std::nullopt;
    }
    case AXElementKind::menuNode: {
        if (!found.application->menuBar) {
            return std::nullopt;
        }
        // Starts at the menu bar and goes down one level for each index: "/1/0" is the first child
        // of the second menu. The path names places, not nodes, so after a menu changes the same
        // handle may mean another item.
        const FakeMenuNode* node = &*found.application->menuBar;
        for (const auto index : parseMenuPath(element.detail())) {
            if (index >= node->children.size()) {
                return std::nullopt;
            }
            node = &node->children[index];
        }
        found.menu = node;
        return found;
    }
    case AXElementKind::other:
        // The id is an index into the application's children, so this handle too names a place in
        // the list.
        if (element.id() >= found.application->children.size()) {
            return std::nullopt;
        }
        found.plain = &found.application->children[element.id()];
        return found;
    case AXElementKind::none:
    case AXElementKind::systemWide:
        break;
    }
    return std::nullopt;
}

namespace {

// Stores the value and gives success in one expression, which lets the branches below pick between
// an answer and an error with a conditional.
AXError answer(AXAttributeValue& out, AXAttributeValue value) {
    out = std::move(value);
    return AXError::success;
}

// Callers pass only position or size; any name but position would give the size.
AXAttributeValue frameValue(std::string_view attribute, const Rect& frame) {
    return attribute == AXName::position ? AXAttributeValue(AXValue::point(frame.origin))
                                         : AXAttributeValue(AXValue::size(frame.size));
}

// The menu bar's path is empty, so its first child is "/0" and the third child of that is "/0/2".
std::string childPath(const std::string& parent, std::size_t index) {
    return parent + "/" + std::to_string(index);
}

} // namespace

AXError FakeDesktop::copyWindowAttribute(const AXUIElement& element, const Located& found,
                                         std::string_view attribute, AXAttributeValue& value) {
    const FakeWindow& window = *found.window;
    const auto pid = found.application->processIdentifier;
    // Overrides come first, so a test can replace any attribute, even with a value of the wrong
    // type. setLocated does not look at them: an overridden position reads the same after a write
    // that moved the window.
    if (const auto override = window.overrides.find(attribute);
        override != window.overrides.end()) {
        return answer(value, override->second);
    }
    if (attribute == AXName::position || attribute == AXName::size) {
        return answer(value, frameValue(attribute, window.frame));
    }
    if (attribute == AXName::minimized) {
        return answer(value, window.minimized);
    }
    if (attribute == AXName::fullScreen) {
        return answer(value, window.fullScreen);
    }
    if (attribute == AXName::role) {
        return answer(value, window.role);
    }
    if (attribute == AXName::subrole) {
        return answer(value, window.subrole);
    }
    if (attribute == AXName::title) {
        return answer(value, window.title);
    }
    // The pid serves as the id, as in createApplication, so both ways lead to a handle with the
    // same kind, pid and id.
    if (attribute == AXName::parent) {
        return answer(value, element.derive(AXElementKind::application, pid, std::uint64_t(pid)));
    }
    if (attribute == AXName::children) {
        AXAttributeValue::Array buttons;
        for (const auto& button : window.buttons) {
            buttons.emplace_back(element.derive(AXElementKind::titleBarButton, pid,
                                                window.elementID, button.attribute));
        }
        return answer(value, std::move(buttons));
    }
    // Any other name is looked for among the buttons, so a window without a certain button answers
    // attributeUnsupported for it.
    for (const auto& button : window.buttons) {
        if (button.attribute == attribute) {
            return answer(value, element.derive(AXElementKind::titleBarButton, pid,
                                                window.elementID, button.attribute));
        }
    }
    return AXError::attributeUnsupported;
}

AXError FakeDesktop::copyApplicationAttribute(const AXUIElement& element, const Located& found,
                                              std::string_view attribute, AXAttributeValue& value) {
    const FakeApplication& app = *found.application;
    const auto pid = app.processIdentifier;
    if (const auto override = app.overrides.find(attribute); override != app.overrides.end()) {
        return answer(value, override->second);
    }
    if (attribute == AXName::role) {
        return answer(value, std::string(AXName::applicationRole));
    }
    if (attribute == AXName::title) {
        return answer(value, app.name);
    }
    if (attribute == AXName::windows) {
        AXAttributeValue::Array windows;
        // In the order the windows were added, not in stacking order.
        for (const auto& window : app.windows) {
            windows.emplace_back(element.derive(AXElementKind::window, pid, window.elementID));
        }
        return answer(value, std::move(windows));
    }
    if (attribute == AXName::focusedWindow) {
        // The focus is kept as a window number. If it is unset, or no window of this application
        // has that number, the answer is noValue.
        for (const auto& window : app.windows) {
            if (app.focusedWindow && window.number == *app.focusedWindow) {
                return answer(value, element.derive(AXElementKind::window, pid, window.elementID));
            }
        }
        return AXError::noValue;
    }
    if (attribute == AXName::enhancedUserInterface) {
        return app.enhancedUserInterface ? answer(value, *app.enhancedUserInterface)
                                         : AXError::attributeUnsupported;
    }
    if (attribute == AXName::menuBar) {
        // The empty detail is the path of the menu bar itself, from which childPath builds the
        // paths of its items.
        return app.menuBar ? answer(value, element.derive(AXElementKind::menuNode, pid, 0, ""))
                           : AXError::noValue;
    }
    if (attribute == AXName::children) {
        AXAttributeValue::Array children;
        for (std::size_t i = 0; i < app.children.size(); ++i) {
            children.emplace_back(element.derive(AXElementKind::other, pid, i));
        }
        return answer(value, std::move(children));
    }
    return AXError::attributeUnsupported;
}

AXError FakeDesktop::copyMenuAttribute(const AXUIElement& element, const Located& found,
                                       std::string_view attribute, AXAttributeValue& value) {
    const FakeMenuNode& node = *found.menu;
    const auto pid = found.application->processIdentifier;
    if (attribute == AXName::title) {
        return answer(value, optionalString(node.title));
    }
    if (attribute == AXName::role) {
        return answer(value, node.role);
    }
    if (attribute == AXName::enabled) {
        // An unset state makes the attribute unsupported, whereas an unset title is a success with
        // an empty value.
        return node.enabled ? answer(value, *node.enabled) : AXError::attributeUnsupported;
    }
    if (attribute == AXName::children) {
        AXAttributeValue::Array children;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            children.emplace_back(
                element.derive(AXElementKind::menuNode, pid, 0, childPath(element.detail(), i)));
        }
        return answer(value, std::move(children));
    }
    return AXError::attributeUnsupported;
}

AXError FakeDesktop::copyLocated(const AXUIElement& element, const Located& found,
                                 std::string_view attribute, AXAttributeValue& value) {
    switch (found.kind) {
    case AXElementKind::systemWide:
        if (attribute == AXName::role) {
            return answer(value, "AXSystemWide");
        }
        if (attribute == AXName::focusedApplication) {
            // The focused process may have been removed since it was set, or never added.
            if (!focusedApplication_ || !findApplication(*focusedApplication_)) {
                return AXError::noValue;
            }
            return answer(value, element.derive(AXElementKind::application, *focusedApplication_,
                                                std::uint64_t(*focusedApplication_)));
        }
        return AXError::attributeUnsupported;
    case AXElementKind::application:
        return copyApplicationAttribute(element, found, attribute, value);
    case AXElementKind::window:
        return copyWindowAttribute(element, found, attribute, value);
    case AXElementKind::titleBarButton: {
        const auto pid = found.application->processIdentifier;
        // Buttons are placed relative to their window, so they follow when it moves: with the
        // window at (100, 50), a button at (8, 6) is reported at (108, 56).
        const Rect frame = found.button->frameInWindow.offsetBy(found.window->frame.origin.x,
                                                                found.window->frame.origin.y);
        if (attribute == AXName::role) {
            return answer(value, std::string(AXName::buttonRole));
        }
        if (attribute == AXName::subrole) {
            return answer(value, found.button->subrole);
        }
        if (attribute == AXName::position || attribute == AXName::size) {
            return answer(value, frameValue(attribute, frame));
        }
        if (attribute == AXName::parent) {
            return answer(value,
                          element.derive(AXElementKind::window, pid, found.window->elementID));
        }
        return AXError::attributeUnsupported;
    }
    case AXElementKind::menuNode:
        return copyMenuAttribute(element, found, attribute, value);
    case AXElementKind::other:
        if (attribute == AXName::role) {
            return answer(value, found.plain->role);
        }
        if (attribute == AXName::position || attribute == AXName::size) {
            return answer(value, frameValue(attribute, found.plain->frame));
        }
        return AXError::attributeUnsupported;
    case AXElementKind::none:
        break;
    }
    return AXError::invalidUIElement;
}

AXError FakeDesktop::setLocated(const Located& found, std::string_view attribute,
                                const AXAttributeValue& value) {
    if (found.kind == AXElementKind::application && attribute == AXName::enhancedUserInterface) {
        // Checked before the value, so an application without the attribute answers
        // attributeUnsupported whatever is written.
        if (!found.application->enhancedUserInterface) {
            return AXError::attributeUnsupported;
        }
        if (!value.boolean()) {
            return AXError::illegalArgument;
        }
        found.application->enhancedUserInterface = *value.boolean();
        return AXError::success;
    }
    if (found.kind != AXElementKind::window) {
        return AXError::attributeUnsupported;
    }
    FakeWindow& window = *found.window;
    if (attribute == AXName::position || attribute == AXName::size) {
        const bool isPosition = attribute == AXName::position;
        // A window that refuses the attribute answers so before the value is looked at.
        if (!(isPosition ? window.positionSettable : window.sizeSettable)) {
            return AXError::attributeUnsupported;
        }
        const AXValue* boxed = value.axValue();
        const auto point = boxed ? boxed->pointValue() : std::nullopt;
        const auto size = boxed ? boxed->sizeValue() : std::nullopt;
        // A real window system takes integers: refuse what cannot become one.
        if (isPosition ? !(point && finitePoint(*point)) : !(size && finiteSize(*size))) {
            return AXError::illegalArgument;
        }
        // A write changes one half of the frame and takes the other from the current one, so
        // moving and resizing takes two writes, and the constraint sees each of them separately.
        const Rect proposed =
            isPosition ? Rect(*point, window.frame.size) : Rect(window.frame.origin, *size);
        // The constraint has the last word on the frame, and the write succeeds even if the window
        // ends up elsewhere than asked.
        window.frame = window.constraint ? window.constraint(window.frame, proposed) : proposed;
        return AXError::success;
    }
    // These two have no settable flag and do not touch the frame or consult the constraint.
    if (attribute == AXName::minimized || attribute == AXName::fullScreen) {
        if (!value.boolean()) {
            return AXError::illegalArgument;
        }
        (attribute == AXName::minimized ? window.minimized : window.fullScreen) = *value.boolean();
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

// --- the element interface ---------------------------------------------------

bool FakeDesktop::isProcessTrusted(bool prompt) {
    bool trusted = false;
    // The result of run() is not needed: when a fault keeps the body from running, trusted stays
    // false. A prompt counts only if it was asked for and the process is not trusted yet.
    run(makeCall(FakeCallKind::trustCheck, {}, {}, prompt), [&] {
        trustPrompts_ += prompt && !trusted_ ? 1 : 0;
        trusted = trusted_;
        return AXError::success;
    });
    return trusted;
}

AXUIElement FakeDesktop::createSystemWide() {
    AXUIElement element(AXElementKind::systemWide, 0, 0);
    // The handle is returned even when the hook reports a fault; the call is made for its log
    // entry and its effect on the clock.
    run(makeCall(FakeCallKind::createSystemWide, element), [] { return AXError::success; });
    return element;
}

AXUIElement FakeDesktop::createApplication(std::int32_t processIdentifier) {
    // A handle is given for any pid, whether or not such an application exists; calls that resolve
    // it later answer invalidUIElement.
    AXUIElement element(AXElementKind::application, processIdentifier,
                        std::uint64_t(processIdentifier));
    run(makeCall(FakeCallKind::createApplication, element, {}, double(processIdentifier)),
        [] { return AXError::success; });
    return element;
}

AXError FakeDesktop::copyAttributeValue(const AXUIElement& element, std::string_view attribute,
                                        AXAttributeValue& value) {
    return run(makeCall(FakeCallKind::copyAttribute, element, std::string(attribute)), [&] {
        const auto found = locate(element);
        return found ? copyLocated(element, *found, attribute, value) : AXError::invalidUIElement;
    });
}

AXError FakeDesktop::isAttributeSettable(const AXUIElement& element, std::string_view attribute,
                                         bool& settable) {
    return run(makeCall(FakeCallKind::isSettable, element, std::string(attribute)), [&] {
        const auto found = locate(element);
        if (!found) {
            return AXError::invalidUIElement;
        }
        AXAttributeValue current;
        // Reading the attribute first gives an attribute that cannot be read the same error here
        // as in a copy; the value itself is thrown away.
        if (const auto error = copyLocated(element, *found, attribute, current);
            error != AXError::success) {
            return error;
        }
        // The kind must be tested too, because a title-bar button also has its window set. The
        // names below have to match what setLocated accepts.
        if (found->window && found->kind == AXElementKind::window) {
            settable = (attribute == AXName::position && found->window->positionSettable) ||
                       (attribute == AXName::size && found->window->sizeSettable) ||
                       attribute == AXName::minimized || attribute == AXName::fullScreen;
        } else {
            settable = found->kind == AXElementKind::application &&
                       attribute == AXName::enhancedUserInterface;
        }
        return AXError::success;
    });
}

AXError FakeDesktop::setAttributeValue(const AXUIElement& element, std::string_view attribute,
                                       const AXAttributeValue& value) {
    // The value is logged with the call, so a test can see what was written even if the write was
    // refused.
    return run(makeCall(FakeCallKind::setAttribute, element, std::string(attribute), value), [&] {
        const auto found = locate(element);
        return found ? setLocated(*found, attribute, value) : AXError::invalidUIElement;
    });
}

AXError FakeDesktop::performAction(const AXUIElement& element, std::string_view action) {
    return run(makeCall(FakeCallKind::performAction, element, std::string(action)), [&] {
        const auto found = locate(element);
        if (!found) {
            return AXError::invalidUIElement;
        }
        if (action != AXName::press) {
            return AXError::actionUnsupported;
        }
        // Pressing a menu node changes nothing, not even for a disabled one; a test finds the
        // press in the call log.
        if (found->kind == AXElementKind::menuNode) {
            return AXError::success;
        }
        if (found->kind != AXElementKind::titleBarButton) {
            return AXError::actionUnsupported;
        }
        if (found->button->attribute == AXName::minimizeButton) {
            found->window->minimized = true;
        } else if (found->button->attribute == AXName::closeButton) {
            // Takes lock_ a second time on this thread. The number is passed by value, and
            // afterwards found points to an erased window, so nothing may use it after this.
            removeWindow(found->window->number);
        } else {
            // Any button other than minimize and close toggles full screen, so a second press
            // restores the window.
            found->window->fullScreen = !found->window->fullScreen;
        }
        return AXError::success;
    });
}

AXError FakeDesktop::copyElementAtPosition(const AXUIElement& element, float x, float y,
                                           AXUIElement& result) {
    const Point point{double(x), double(y)};
    return run(makeCall(FakeCallKind::elementAtPosition, element, {}, AXValue::point(point)), [&] {
        const auto through = locate(element);
        if (!through) {
            return AXError::invalidUIElement;
        }
        // Goes from front to back, so the first window that fits hides those behind it. Minimized
        // windows are passed over. With a handle other than the system-wide one, only windows of
        // its application count, even where another application's window lies on top.
        for (const auto id : stacking_) {
            FakeApplication* owner = nullptr;
            const FakeWindow* window = findWindowByElement(id, &owner);
            const bool eligible =
                window && !window->minimized && window->frame.contains(point) &&
                (element.kind() == AXElementKind::systemWide || owner == through->application);
            if (!eligible) {
                continue;
            }
            const auto pid = owner->processIdentifier;
            // The window is the answer unless a button lies under the point; where buttons
            // overlap, the last one in the list wins.
            result = element.derive(AXElementKind::window, pid, id);
            for (const auto& button : window->buttons) {
                const Rect frame =
                    button.frameInWindow.offsetBy(window->frame.origin.x, window->frame.origin.y);
                if (frame.contains(point)) {
                    result =
                        element.derive(AXElementKind::titleBarButton, pid, id, button.attribute);
                }
            }
            return AXError::success;
        }
        // Only windows and their buttons are found; result is left alone when nothing is hit.
        return AXError::noValue;
    });
}

AXError FakeDesktop::getPid(const AXUIElement& element, std::int32_t& processIdentifier) {
    return run(makeCall(FakeCallKind::getPid, element), [&] {
        // The handle is resolved first, so one for a closed window fails even while its
        // application is still there.
        const auto found = locate(element);
        if (!found || found->kind == AXElementKind::systemWide) {
            return AXError::invalidUIElement;
        }
        processIdentifier = found->application->processIdentifier;
        return AXError::success;
    });
}

AXError FakeDesktop::getWindow(const AXUIElement& element, std::uint32_t& windowNumber) {
    return run(makeCall(FakeCallKind::getWindow, element), [&] {
        const auto found = locate(element);
        if (!found || found->kind != AXElementKind::window) {
            return AXError::invalidUIElement;
        }
        // A window that exists but has no number gives failure, distinct from the invalidUIElement
        // of a handle that leads nowhere.
        if (!found->window->hasWindowNumber) {
            return AXError::failure;
        }
        windowNumber = found->window->number;
        return AXError::success;
    });
}

AXError FakeDesktop::setMessagingTimeout(const AXUIElement& element, double seconds) {
    // Going through run() logs the call and lets the hook fail it, in which case the time-out
    // stays as it was. The base class is named explicitly, as a plain call would come back to this
    // method. The handle is not looked up, so it may belong to an application that is gone.
    return run(makeCall(FakeCallKind::setTimeout, element, {}, seconds),
               [&] { return AXPlatform::setMessagingTimeout(element, seconds); });
}

std::optional<std::vector<WindowListEntry>> FakeDesktop::copyOnScreenWindowList() {
    std::optional<std::vector<WindowListEntry>> list;
    run(makeCall(FakeCallKind::windowList), [&] {
        if (windowListOverride_) {
            list = *windowListOverride_;
            return AXError::success;
        }
        // Makes the list present though empty, so a desktop without windows differs from a failed
        // call, which returns no list at all.
        list.emplace();
        // Listed from front to back, without minimized windows.
        for (const auto id : stacking_) {
            FakeApplication* owner = nullptr;
            const FakeWindow* window = findWindowByElement(id, &owner);
            if (window && !window->minimized) {
                list->push_back(
                    {window->number, 0, owner->processIdentifier, owner->name, window->frame});
            }
        }
        return AXError::success;
    });
    return list;
}

std::optional<std::int32_t> FakeDesktop::dockProcessIdentifier() {
    std::optional<std::int32_t> pid;
    // A fault and an unset dock process both give an empty result; the call log tells them apart.
    run(makeCall(FakeCallKind::dockLookup), [&] {
        pid = dockProcess_;
        return AXError::success;
    });
    return pid;
}

ListingToken FakeDesktop::readWindowListsAhead(const std::vector<AXUIElement>&) {
    // Nothing is read and the applications are ignored; each call just gets the next number as its
    // token. It bypasses run(), so it is neither logged nor subject to faults.
    std::lock_guard guard(lock_);
    return {++listingsReadAhead_};
}

void FakeDesktop::readWindowsAheadOfWrites(const AXUIElement& application,
                                           const std::vector<std::uint32_t>& windows,
                                           ListingToken plannedFrom) {
    std::lock_guard guard(lock_);
    // Only records the request. The size of calls_ marks its place in the log: with 5, five calls
    // were logged before it. The token lets a test link it to the listing it was planned from.
    windowsAhead_.push_back({application.processIdentifier(), windows, std::this_thread::get_id(),
                             calls_.size(), plannedFrom});
}

} // namespace marvolan
