#pragma once

#include "platform/AXPlatform.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace marvolan {

// How a window answers a proposed frame: given its current frame and the frame
// one write would give it, the frame it takes. A position write proposes the
// current size, a size write the current origin.
using FakeConstraint = std::function<Rect(const Rect& current, const Rect& proposed)>;

namespace FakeConstraints {
// Keeps its frame whatever is asked.
FakeConstraint ignoreAll();
// Moves but keeps its size.
FakeConstraint refuseSize();
// Never narrower or shorter than the minimum.
FakeConstraint minimumSize(Size minimum);
// Sizes in whole steps (rounded down, at least one step).
FakeConstraint sizeIncrements(Size step);
// A size write cannot make the window reach below the screen bottom: the height
// is cut at `bottom` from the window's current top. Moves are not limited.
FakeConstraint clampAtScreenBottom(double bottom);
// Applies each in order.
FakeConstraint chain(std::vector<FakeConstraint> constraints);
} // namespace FakeConstraints

// A title-bar button, held by the window attribute `attribute`
// ("AXMinimizeButton", ...), its frame relative to the window's origin.
struct FakeTitleBarButton {
    std::string attribute;
    std::string subrole;
    Rect frameInWindow;
};

struct FakeWindow {
    std::uint32_t number = 0;
    Rect frame;
    bool minimized = false;
    bool fullScreen = false;
    std::string role = "AXWindow";
    std::string subrole = "AXStandardWindow";
    std::string title;
    bool positionSettable = true;
    bool sizeSettable = true;
    bool hasWindowNumber = true;
    std::vector<FakeTitleBarButton> buttons;
    FakeConstraint constraint; // none: takes every frame
    // Answers given instead of the modelled ones (a value of the wrong kind, no value).
    std::map<std::string, AXAttributeValue, std::less<>> overrides;
    std::uint64_t elementID = 0; // assigned by the desktop
};

struct FakeMenuNode {
    std::optional<std::string> title; // none: the attribute holds no value
    std::string role = "AXMenuItem";
    std::optional<bool> enabled; // none: the attribute is unsupported
    std::vector<FakeMenuNode> children;
};

// A plain child of an application element, such as the Dock's item list.
struct FakePlainElement {
    std::string role;
    Rect frame;
};

struct FakeApplication {
    std::int32_t processIdentifier = 0;
    std::string bundleIdentifier;
    std::string name;
    std::vector<FakeWindow> windows; // accessibility order
    std::optional<std::uint32_t> focusedWindow;
    std::optional<bool> enhancedUserInterface; // none: the attribute is unsupported
    std::optional<FakeMenuNode> menuBar;
    std::vector<FakePlainElement> children;
    std::map<std::string, AXAttributeValue, std::less<>> overrides;

    static FakeApplication make(std::int32_t processIdentifier, std::string bundleIdentifier,
                                std::string name, std::vector<FakeWindow> windows = {}) {
        FakeApplication application;
        application.processIdentifier = processIdentifier;
        application.bundleIdentifier = std::move(bundleIdentifier);
        application.name = std::move(name);
        application.windows = std::move(windows);
        return application;
    }
};

enum class FakeCallKind {
    trustCheck,
    createSystemWide,
    createApplication,
    copyAttribute,
    isSettable,
    setAttribute,
    performAction,
    elementAtPosition,
    getPid,
    getWindow,
    setTimeout,
    windowList,
    dockLookup,
};

// One call into the fake, as recorded.
struct FakeCall {
    FakeCallKind kind = FakeCallKind::copyAttribute;
    AXUIElement element;
    std::string name;          // attribute or action
    AXAttributeValue value;    // value written, time-out set, point asked, prompt flag
    double timeoutInForce = 0; // the handle's time-out when the call arrived
    double time = 0;           // the virtual clock when the call arrived
    std::thread::id thread;
    AXError result = AXError::success;
};

// "copy AXSize", "settable AXPosition", "set AXSize (960.0, 540.0)",
// "action AXPress", "timeout 0.25", "pid", "window number", "element at (3.0, 4.0)",
// "trust prompt false", "window list", "dock", "system-wide", "application 42".
std::string describe(const FakeCall& call);

// What the fault hook makes of a call before it is carried out.
struct FakeFault {
    AXError error = AXError::success; // any code: the call answers it unchanged
    double duration = 0;              // virtual seconds the answer takes

    static FakeFault none() { return {}; }
    static FakeFault code(AXError error) { return {error, 0}; }
    static FakeFault takes(double seconds) { return {AXError::success, seconds}; }
};

// A batch's word that it is about to write these windows of an application
// (readWindowsAheadOfWrites), which the fake takes note of and reads nothing
// ahead for: its reads go on as usual.
struct FakeWindowsAhead {
    std::int32_t processIdentifier = 0;
    std::vector<std::uint32_t> windows;
    std::thread::id thread;
    std::size_t callsBefore = 0; // the calls recorded before it
    ListingToken plannedFrom;    // the listing the batch named
};

class FakeDesktop;
// Runs before every call, with the desktop locked; it may change the desktop
// (a window vanishing mid-batch) through the desktop's own functions.
using FakeFaultHook = std::function<FakeFault(FakeDesktop&, const FakeCall&)>;

// An in-memory desktop behind the element interface, for tests of every layer
// above it. Thread-safe: every call holds one lock. A call that takes longer
// than its handle's time-out answers cannotComplete after that time-out on the
// virtual clock.
class FakeDesktop final : public AXPlatform {
public:
    FakeDesktop() = default;

    // --- the desktop -------------------------------------------------------
    void addApplication(FakeApplication application);
    void removeApplication(std::int32_t processIdentifier);
    // Windows are stacked in the order they are added, first added frontmost.
    void addWindow(std::int32_t processIdentifier, FakeWindow window);
    // The first window with that number.
    void removeWindow(std::uint32_t number);
    std::optional<FakeWindow> window(std::uint32_t number) const;
    std::optional<FakeApplication> application(std::int32_t processIdentifier) const;
    void updateWindow(std::uint32_t number, const std::function<void(FakeWindow&)>& change);
    void updateApplication(std::int32_t processIdentifier,
                           const std::function<void(FakeApplication&)>& change);
    void raise(std::uint32_t number);
    void setFocusedApplication(std::optional<std::int32_t> processIdentifier);
    void setTrusted(bool trusted);
    void setDockProcess(std::optional<std::int32_t> processIdentifier);
    // Replaces the list built from the windows (nothing: no list at all).
    void setWindowListOverride(std::optional<std::optional<std::vector<WindowListEntry>>> list);
    void setFaultHook(FakeFaultHook hook);

    // --- what happened -----------------------------------------------------
    std::vector<FakeCall> calls() const;
    // describe() of each recorded call of the given kinds (all kinds when empty).
    std::vector<std::string> callLog(std::vector<FakeCallKind> kinds = {}) const;
    void clearCalls();
    std::vector<FakeWindowsAhead> windowsReadAhead() const;
    double virtualTime() const;
    int trustPrompts() const;

    // --- the element interface ---------------------------------------------
    bool isProcessTrusted(bool prompt) override;
    AXUIElement createSystemWide() override;
    AXUIElement createApplication(std::int32_t processIdentifier) override;
    AXError copyAttributeValue(const AXUIElement& element, std::string_view attribute,
                               AXAttributeValue& value) override;
    AXError isAttributeSettable(const AXUIElement& element, std::string_view attribute,
                                bool& settable) override;
    AXError setAttributeValue(const AXUIElement& element, std::string_view attribute,
                              const AXAttributeValue& value) override;
    AXError performAction(const AXUIElement& element, std::string_view action) override;
    AXError copyElementAtPosition(const AXUIElement& element, float x, float y,
                                  AXUIElement& result) override;
    AXError getPid(const AXUIElement& element, std::int32_t& processIdentifier) override;
    AXError getWindow(const AXUIElement& element, std::uint32_t& windowNumber) override;
    AXError setMessagingTimeout(const AXUIElement& element, double seconds) override;
    std::optional<std::vector<WindowListEntry>> copyOnScreenWindowList() override;
    std::optional<std::int32_t> dockProcessIdentifier() override;
    // Reads nothing ahead; answers a new token for each listing, which its
    // batches name back.
    ListingToken readWindowListsAhead(const std::vector<AXUIElement>& applications) override;
    void readWindowsAheadOfWrites(const AXUIElement& application,
                                  const std::vector<std::uint32_t>& windows,
                                  ListingToken plannedFrom) override;

private:
    struct Located; // an element resolved to the desktop's model

    // Records the call, runs the fault hook and the virtual clock, then `body`
    // unless the fault decided the answer.
    AXError run(FakeCall call, const std::function<AXError()>& body);
    std::optional<Located> locate(const AXUIElement& element);
    AXError copyLocated(const AXUIElement& element, const Located& found,
                        std::string_view attribute, AXAttributeValue& value);
    AXError setLocated(const Located& found, std::string_view attribute,
                       const AXAttributeValue& value);
    AXError copyWindowAttribute(const AXUIElement& element, const Located& found,
                                std::string_view attribute, AXAttributeValue& value);
    AXError copyApplicationAttribute(const AXUIElement& element, const Located& found,
                                     std::string_view attribute, AXAttributeValue& value);
    AXError copyMenuAttribute(const AXUIElement& element, const Located& found,
                              std::string_view attribute, AXAttributeValue& value);
    FakeApplication* findApplication(std::int32_t processIdentifier);
    FakeWindow* findWindowByElement(std::uint64_t elementID, FakeApplication** owner);

    mutable std::recursive_mutex lock_;
    std::vector<FakeApplication> applications_;
    std::vector<std::uint64_t> stacking_; // window element ids, front to back
    std::uint64_t nextElementID_ = 1;
    std::optional<std::int32_t> focusedApplication_;
    std::optional<std::int32_t> dockProcess_;
    std::optional<std::optional<std::vector<WindowListEntry>>> windowListOverride_;
    bool trusted_ = true;
    int trustPrompts_ = 0;
    FakeFaultHook hook_;
    std::vector<FakeCall> calls_;
    std::vector<FakeWindowsAhead> windowsAhead_;
    std::uint64_t listingsReadAhead_ = 0;
    double clock_ = 0;
};

} // namespace marvolan
