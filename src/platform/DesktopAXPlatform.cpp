/*
 * Joins a window backend and a menu backend behind one element interface. Calls that carry an
 * element for reading, writing, acting or identifying pass through route, which asks the predicate
 * given at construction. Calls about the desktop as a whole, listings and held frame writes go
 * straight to the window backend. Results and errors come back unchanged from the backend that was
 * called.
 */
#include "platform/DesktopAXPlatform.h"

#include "platform/atspi/AtspiPlatform.h"
#include "platform/x11/X11AXPlatform.h"

namespace marvolan {

// Both backends and the predicate must be set: route dereferences the pointers unchecked, and
// calling an empty std::function throws.
DesktopAXPlatform::DesktopAXPlatform(std::shared_ptr<AXPlatform> windows,
                                     std::shared_ptr<AXPlatform> menus, MenuRoute routesToMenus)
    : windows_(std::move(windows))
    , menus_(std::move(menus))
    , routesToMenus_(std::move(routesToMenus)) {}

std::shared_ptr<DesktopAXPlatform>
DesktopAXPlatform::connect(std::shared_ptr<X11DesktopShare> share) {
    auto connection = XcbConnection::open();
    // A failed open ends here with null, so no platform is built over a missing connection.
    return connection ? over(std::move(connection), std::move(share)) : nullptr;
}

std::shared_ptr<DesktopAXPlatform>
DesktopAXPlatform::over(std::shared_ptr<XcbConnection> connection,
                        std::shared_ptr<X11DesktopShare> share) {
    // The predicate is the menu backend's own static function, so that backend's class decides
    // which elements and names belong to it.
    return std::make_shared<DesktopAXPlatform>(
        X11AXPlatform::over(std::move(connection), 1, std::move(share)),
        std::make_shared<AtspiPlatform>(), &AtspiPlatform::serves);
}

// The predicate runs afresh on each call, so one element can reach different backends for
// different attribute names.
AXPlatform& DesktopAXPlatform::route(const AXUIElement& element, std::string_view name) const {
    return routesToMenus_(element, name) ? *menus_ : *windows_;
}

// Trust, the system-wide element, applications, the window list and the Dock
// are the window system's: menus are reached only through an application.
bool DesktopAXPlatform::isProcessTrusted(bool prompt) {
    return windows_->isProcessTrusted(prompt);
}

AXUIElement DesktopAXPlatform::createSystemWide() {
    return windows_->createSystemWide();
}

AXUIElement DesktopAXPlatform::createApplication(std::int32_t processIdentifier) {
    return windows_->createApplication(processIdentifier);
}

AXError DesktopAXPlatform::copyAttributeValue(const AXUIElement& element,
                                              std::string_view attribute, AXAttributeValue& value) {
    return route(element, attribute).copyAttributeValue(element, attribute, value);
}

AXError DesktopAXPlatform::isAttributeSettable(const AXUIElement& element,
                                               std::string_view attribute, bool& settable) {
    return route(element, attribute).isAttributeSettable(element, attribute, settable);
}

AXError DesktopAXPlatform::setAttributeValue(const AXUIElement& element, std::string_view attribute,
                                             const AXAttributeValue& value) {
    return route(element, attribute).setAttributeValue(element, attribute, value);
}

AXError DesktopAXPlatform::performAction(const AXUIElement& element, std::string_view action) {
    // The action name takes the place of the attribute name in the routing, so the predicate
    // receives both sorts of name through one parameter.
    return route(element, action).performAction(element, action);
}

AXError DesktopAXPlatform::copyElementAtPosition(const AXUIElement& element, float x, float y,
                                                 AXUIElement& result) {
    // No name is passed here, so the predicate gets an empty one and has to decide by the element
    // alone. The pid, window number and time-out calls below work the same way.
    return route(element).copyElementAtPosition(element, x, y, result);
}

AXError DesktopAXPlatform::getPid(const AXUIElement& element, std::int32_t& processIdentifier) {
    return route(element).getPid(element, processIdentifier);
}

AXError DesktopAXPlatform::getWindow(const AXUIElement& element, std::uint32_t& windowNumber) {
    return route(element).getWindow(element, windowNumber);
}

AXError DesktopAXPlatform::setMessagingTimeout(const AXUIElement& element, double seconds) {
    // This override bypasses the base class's checks, so refusing a bad value is up to the chosen
    // backend.
    return route(element).setMessagingTimeout(element, seconds);
}

std::optional<std::vector<WindowListEntry>> DesktopAXPlatform::copyOnScreenWindowList() {
    // An absent list stays distinct from an empty one: nullopt is passed on as it came.
    return windows_->copyOnScreenWindowList();
}

std::optional<std::int32_t> DesktopAXPlatform::dockProcessIdentifier() {
    return windows_->dockProcessIdentifier();
}

ListingToken DesktopAXPlatform::readWindowListsAhead(const std::vector<AXUIElement>& applications) {
    // The token comes from the window backend and is handed back to that same backend in
    // readWindowsAheadOfWrites, so it keeps its meaning between the two calls.
    return windows_->readWindowListsAhead(applications);
}

void DesktopAXPlatform::readWindowsAheadOfWrites(const AXUIElement& application,
                                                 const std::vector<std::uint32_t>& windows,
                                                 ListingToken plannedFrom) {
    windows_->readWindowsAheadOfWrites(application, windows, plannedFrom);
}

bool DesktopAXPlatform::settlesWritesTogether() {
    // Must be forwarded, since the inherited default answers true whatever the window backend
    // needs.
    return windows_->settlesWritesTogether();
}

// Frames are the window system's.
std::shared_ptr<AXPlatform::FrameWriteGroup>
DesktopAXPlatform::frameWriteGroup(std::size_t parties) {
    // Null when the window backend holds no writes, and the caller receives that null.
    return windows_->frameWriteGroup(parties);
}

void DesktopAXPlatform::beginFrameWrites(const FrameWriteParty& party) {
    // The hold is opened on the window backend alone. Attribute writes made meanwhile still pass
    // through route, so one that goes to the menu backend is outside the hold.
    windows_->beginFrameWrites(party);
}

std::vector<AXPlatform::FailedWrite> DesktopAXPlatform::endFrameWrites() {
    // Has to reach the backend that began the hold, on the same thread, because held writes
    // answered success earlier and their failures are reported only here.
    return windows_->endFrameWrites();
}

} // namespace marvolan
