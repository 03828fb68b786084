#pragma once

#include "core/Geometry.h"
#include "platform/AXAttributeValue.h"
#include "platform/AXUIElement.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

// The accessibility error codes. Backends may answer any other value too; code
// above the platform maps the ones it knows and reports the rest by number.
enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204, // also the answer to a message that timed out
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

constexpr std::int32_t rawValue(AXError error) {
    return static_cast<std::int32_t>(error);
}

// The names of the attributes, actions, roles and subroles the layer speaks.
namespace AXName {
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view minimized = "AXMinimized";
inline constexpr std::string_view fullScreen = "AXFullScreen";
inline constexpr std::string_view windows = "AXWindows";
inline constexpr std::string_view focusedApplication = "AXFocusedApplication";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
inline constexpr std::string_view enhancedUserInterface = "AXEnhancedUserInterface";
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view subrole = "AXSubrole";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view parent = "AXParent";
inline constexpr std::string_view children = "AXChildren";
inline constexpr std::string_view enabled = "AXEnabled";
inline constexpr std::string_view menuBar = "AXMenuBar";
inline constexpr std::string_view closeButton = "AXCloseButton";
inline constexpr std::string_view minimizeButton = "AXMinimizeButton";
inline constexpr std::string_view zoomButton = "AXZoomButton";
inline constexpr std::string_view fullScreenButton = "AXFullScreenButton";
inline constexpr std::string_view press = "AXPress";
inline constexpr std::string_view windowRole = "AXWindow";
inline constexpr std::string_view applicationRole = "AXApplication";
inline constexpr std::string_view buttonRole = "AXButton";
inline constexpr std::string_view listRole = "AXList";
inline constexpr std::string_view menuBarRole = "AXMenuBar";
inline constexpr std::string_view menuBarItemRole = "AXMenuBarItem";
inline constexpr std::string_view menuRole = "AXMenu";
inline constexpr std::string_view menuItemRole = "AXMenuItem";
inline constexpr std::string_view standardWindowSubrole = "AXStandardWindow";
} // namespace AXName

// The largest coordinate or extent, in points, that every backend can hand to
// its window system (X11 carries 16-bit coordinates). Frames beyond it are
// refused before any write.
inline constexpr double kLargestWindowCoordinate = 32767.0;

// One entry of the on-screen window list, front to back. A field is absent when
// the window system gave no value of that kind.
struct WindowListEntry {
    std::optional<std::int64_t> windowNumber;
    std::optional<std::int64_t> layer; // 0 for normal windows; above 20 for panels, menus, docks
    std::optional<std::int32_t> ownerPID;
    std::optional<std::string> ownerName;
    std::optional<Rect> bounds; // top-left-origin global space
    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

// What one reading of window lists (AXPlatform::readWindowListsAhead) is
// known by, so that a batch planned from it can name it; 0 names none.
struct ListingToken {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const ListingToken&, const ListingToken&) = default;
};

// The element interface of the accessibility layer: the stand-in for the
// system's accessibility calls. One object serves every thread at once; each
// call is bounded by the messaging time-out of the handle it goes through
// (AXUIElement::effectiveMessagingTimeout) and answers cannotComplete when that
// runs out. Out parameters are written only on success, except where noted.
//
// Implementations: the X11 backend (with AT-SPI for menu nodes) and the
// in-memory FakeDesktop for tests.
class AXPlatform {
public:
    virtual ~AXPlatform() = default;

    // Whether this process may read and change other applications' windows.
    // With prompt true the backend may show the user how to enable it; the
    // answer is the state at the moment of the call.
    virtual bool isProcessTrusted(bool prompt) = 0;

    virtual AXUIElement createSystemWide() = 0;
    // A handle for a process's application element. Never fails by itself; calls
    // through it fail when the process has no such element.
    virtual AXUIElement createApplication(std::int32_t processIdentifier) = 0;

    // Success with a value that has no content means the attribute holds no value.
    virtual AXError copyAttributeValue(const AXUIElement& element, std::string_view attribute,
                                       AXAttributeValue& value) = 0;
    // `settable` is left unchanged on failure.
    virtual AXError isAttributeSettable(const AXUIElement& element, std::string_view attribute,
                                        bool& settable) = 0;
    virtual AXError setAttributeValue(const AXUIElement& element, std::string_view attribute,
                                      const AXAttributeValue& value) = 0;
    virtual AXError performAction(const AXUIElement& element, std::string_view action) = 0;

    // The deepest element at a point of the top-left-origin global space, asked
    // through the system-wide element or an application element.
    virtual AXError copyElementAtPosition(const AXUIElement& element, float x, float y,
                                          AXUIElement& result) = 0;
    virtual AXError getPid(const AXUIElement& element, std::int32_t& processIdentifier) = 0;
    // The window system's number of a window element (an X11 window id).
    virtual AXError getWindow(const AXUIElement& element, std::uint32_t& windowNumber) = 0;

    // Bounds every later message through this handle and the handles derived
    // from it; 0 restores the default. Negative or non-finite values are refused.
    virtual AXError setMessagingTimeout(const AXUIElement& element, double seconds);

    // The on-screen windows without desktop elements, front to back; nothing
    // when the window system gives no list.
    virtual std::optional<std::vector<WindowListEntry>> copyOnScreenWindowList() = 0;

    // The process that shows the Dock (on Linux: the owner of the panel that plays
    // its part), when one runs.
    virtual std::optional<std::int32_t> dockProcessIdentifier() = 0;

    // Reads, in one pass, what the on-screen list and the window lists of
    // these applications (and the reads of their windows) will ask next on
    // this thread, so that a listing of many applications costs one reading
    // rather than one each. Those calls then answer as of this one. Answers
    // what the reading is known by to a batch planned from it
    // (readWindowsAheadOfWrites); the default reads nothing ahead and
    // answers no reading.
    virtual ListingToken readWindowListsAhead(const std::vector<AXUIElement>& applications) {
        (void)applications;
        return {};
    }

    // Before a batch writes these windows of the application: lets the
    // application's window list and the reads of these windows that follow
    // on this thread answer as the latest listing of them read them
    // (readWindowListsAhead), when the platform can tell that nothing of it
    // changed since and nothing was written to them; the list then holds
    // these windows alone. Otherwise those calls read as usual, which is all
    // the default does. `plannedFrom`: the listing the batch was planned
    // from, when it was; the batch may then read as of that listing, which
    // saves the platform making sure that it knows of every change up to now.
    virtual void readWindowsAheadOfWrites(const AXUIElement& application,
                                          const std::vector<std::uint32_t>& windows,
                                          ListingToken plannedFrom) {
        (void)application;
        (void)windows;
        (void)plannedFrom;
    }

    // Whether frame writes to several windows may be sent together and read
    // back after one wait. False where a read-back can only watch the windows
    // settle, which a flood of writes outlasts: there each window is written
    // and read back before the next.
    virtual bool settlesWritesTogether() { return true; }

    // Frame writes to several windows that the caller reads back only after
    // all of them. From beginFrameWrites on, a platform may hold the position
    // and size writes of this thread and send them at endFrameWrites as one
    // change per window, the window manager then carrying out one request
    // per window instead of every step in between. A held write answers
    // success; endFrameWrites answers the writes that failed when they went
    // out, one per window, with the error the write gives.
    struct FailedWrite {
        AXUIElement element;
        std::string attribute; // the window's first held write
        AXError error = AXError::failure;
    };
    // The holds of several threads, one per party (an application of a
    // batch), whose writes go out as one: endFrameWrites in a group waits
    // until every other party ended its hold or left, and the writes of all
    // of them then go out at once, so that the window manager receives them
    // together, as from one client, rather than one party's after another's.
    // A party whose wait runs out (kWait) sends its own writes alone; each
    // party still answers its own failed writes.
    class FrameWriteGroup {
    public:
        static constexpr std::chrono::milliseconds kWait{1000};
        virtual ~FrameWriteGroup() = default;
        // The party ends no hold in the group (it stopped before writing,
        // or had nothing to write), or no longer does: the others do not
        // wait for it. Once per party counts; a hold it ends later goes out
        // alone.
        virtual void leave(std::size_t party) = 0;
    };
    // A hold's place in a group; a hold without a group sends its own writes.
    struct FrameWriteParty {
        std::shared_ptr<FrameWriteGroup> group;
        std::size_t party = 0;
    };
    // A group of that many parties (numbered from 0) for holds on this
    // platform; nothing where it holds no writes (the default).
    virtual std::shared_ptr<FrameWriteGroup> frameWriteGroup(std::size_t parties) {
        (void)parties;
        return nullptr;
    }
    virtual void beginFrameWrites(const FrameWriteParty& party) { (void)party; }
    virtual std::vector<FailedWrite> endFrameWrites() { return {}; }
};

} // namespace marvolan
