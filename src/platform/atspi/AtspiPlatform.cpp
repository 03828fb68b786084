/*
 * Answers questions about application menus by turning them into calls to the AT-SPI client, and
 * the client's results into element-interface values and errors. A menu handle carries its bus
 * object as text, so a read or a press on it decodes the handle, asks the bus afresh and, for
 * children, encodes the objects found into new handles; no menu content is kept here. Callers walk
 * from an application element to its menu bar and on through the children. The state shared
 * between threads is the connection, which client() hands out under a mutex and its callers then
 * use without it.
 */
#include "platform/atspi/AtspiPlatform.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace marvolan {

namespace {

constexpr auto raw(AtspiRole role) {
    return static_cast<std::uint32_t>(role);
}

bool isItemRole(std::uint32_t role) {
    return role == raw(AtspiRole::menuItem) || role == raw(AtspiRole::checkMenuItem) ||
           role == raw(AtspiRole::radioMenuItem) || role == raw(AtspiRole::tearoffMenuItem);
}

// The client has one unsupported error for reads and actions alike, so the caller names the code
// it stands for: reads take the default, performAction passes actionUnsupported. cannotComplete
// and any value outside the enumerators reach the last return.
AXError axError(AtspiError error, AXError unsupported = AXError::attributeUnsupported) {
    switch (error) {
    case AtspiError::none:
        return AXError::success;
    case AtspiError::noBus:
        return AXError::apiDisabled;
    case AtspiError::invalidObject:
        return AXError::invalidUIElement;
    case AtspiError::unsupported:
        return unsupported;
    case AtspiError::cannotComplete:
        break;
    }
    return AXError::cannotComplete;
}

// Turns seconds into whole milliseconds. Rounding up and the lower bound of 1 keep a tiny time-out
// from becoming 0: 0.0004 s gives 0.4, then 1 ms. 0.25 s gives 250 ms, and 90 s is cut to 60000
// ms.
AtspiClient::Timeout timeoutOf(const AXUIElement& element) {
    const double milliseconds = std::ceil(element.effectiveMessagingTimeout() * 1000.0);
    return AtspiClient::Timeout(static_cast<std::int64_t>(std::clamp(milliseconds, 1.0, 60'000.0)));
}

// A menu element's handle carries the object as "<bus name> <object path>";
// neither part can hold a space.
std::string encode(const AtspiObject& object) {
    return (object.service + QLatin1Char(' ') + object.path).toStdString();
}

// Reverses encode(). In ":1.5 /menu/3" the space is at index 4, so the service is ":1.5" and the
// path "/menu/3".
std::optional<AtspiObject> decode(const AXUIElement& element) {
    if (element.kind() != AXElementKind::menuNode) {
        return std::nullopt;
    }
    const QString detail = QString::fromStdString(element.detail());
    const auto space = detail.indexOf(QLatin1Char(' '));
    // indexOf gives -1 without a space and 0 for an empty service; the second test refuses an
    // empty path. Callers answer invalidUIElement for such a handle.
    if (space <= 0 || space + 1 >= detail.size()) {
        return std::nullopt;
    }
    return AtspiObject{detail.left(space), detail.mid(space + 1)};
}

// The id is 0 for each menu handle, so only the encoded detail tells two menu objects of one
// process apart.
AXUIElement menuElement(const AXUIElement& through, const AtspiObject& object) {
    return through.derive(AXElementKind::menuNode, through.processIdentifier(), 0, encode(object));
}

// Must list the same names as the branches of copyMenuAttribute: isAttributeSettable looks here,
// without asking the bus, to tell a known attribute from an unsupported one.
constexpr std::array kMenuAttributes = {AXName::title, AXName::role, AXName::enabled,
                                        AXName::children};

bool isMenuAttribute(std::string_view attribute) {
    return std::find(kMenuAttributes.begin(), kMenuAttributes.end(), attribute) !=
           kMenuAttributes.end();
}

} // namespace

std::string_view axRoleForAtspi(std::uint32_t role, std::optional<std::uint32_t> parentRole,
                                bool named) {
    // An empty parentRole compares unequal to menuBar, so an item whose parent could not be read
    // counts as an ordinary menu item.
    const bool inMenuBar = parentRole == raw(AtspiRole::menuBar);
    if (role == raw(AtspiRole::menuBar)) {
        return AXName::menuBarRole;
    }
    if (isItemRole(role)) {
        return inMenuBar ? AXName::menuBarItemRole : AXName::menuItemRole;
    }
    if (role == raw(AtspiRole::menu)) {
        if (inMenuBar) {
            return AXName::menuBarItemRole;
        }
        return named ? AXName::menuItemRole : AXName::menuRole;
    }
    if (role == raw(AtspiRole::popupMenu)) {
        return AXName::menuRole;
    }
    if (role == raw(AtspiRole::application)) {
        return AXName::applicationRole;
    }
    return "AXUnknown";
}

bool AtspiPlatform::serves(const AXUIElement& element, std::string_view attributeOrAction) {
    if (element.kind() == AXElementKind::menuNode) {
        return true;
    }
    return element.kind() == AXElementKind::application && attributeOrAction == AXName::menuBar;
}

// Holding the mutex while connecting makes threads that arrive together share one new client
// instead of each opening their own. A client that failed to connect is stored too, and replaced
// on the next call. Threads still using an old client keep it alive through their own shared_ptr.
std::shared_ptr<const AtspiClient> AtspiPlatform::client() {
    std::lock_guard lock(mutex_);
    if (!client_ || !client_->isConnected()) {
        client_ = std::make_shared<const AtspiClient>();
    }
    return client_;
}

// Trust here means a working connection to the bus. The prompt flag is ignored, and asking may
// open the connection.
bool AtspiPlatform::isProcessTrusted(bool) {
    return client()->isConnected();
}

AXUIElement AtspiPlatform::createSystemWide() {
    return AXUIElement(AXElementKind::systemWide, 0, 0);
}

AXUIElement AtspiPlatform::createApplication(std::int32_t processIdentifier) {
    return AXUIElement(AXElementKind::application, processIdentifier, 0);
}

AXError AtspiPlatform::copyAttributeValue(const AXUIElement& element, std::string_view attribute,
                                          AXAttributeValue& value) {
    if (!serves(element, attribute)) {
        return AXError::attributeUnsupported;
    }
    const auto connection = client();
    if (!connection->isConnected()) {
        return AXError::apiDisabled;
    }
    // serves() lets an application element through for the menu bar alone, so copyMenuBar needs no
    // attribute.
    if (element.kind() == AXElementKind::application) {
        return copyMenuBar(*connection, element, value);
    }
    return copyMenuAttribute(*connection, element, attribute, value);
}

AXError AtspiPlatform::copyMenuBar(const AtspiClient& connection, const AXUIElement& application,
                                   AXAttributeValue& value) {
    const auto timeout = timeoutOf(application);
    const auto root = connection.application(application.processIdentifier(), timeout);
    if (!root.ok()) {
        return axError(root.error);
    }
    const auto bar = connection.menuBar(root.value, timeout);
    if (!bar.ok()) {
        return axError(bar.error);
    }
    // The call went through but found no menu bar, which callers can tell apart from a failed
    // call.
    if (!bar.value) {
        return AXError::noValue;
    }
    value = menuElement(application, *bar.value);
    return AXError::success;
}

AXError AtspiPlatform::copyMenuAttribute(const AtspiClient& connection, const AXUIElement& element,
                                         std::string_view attribute, AXAttributeValue& value) {
    const auto object = decode(element);
    if (!object) {
        return AXError::invalidUIElement;
    }
    const auto timeout = timeoutOf(element);
    if (attribute == AXName::title) {
        const auto name = connection.name(*object, timeout);
        if (name.ok()) {
            value = name.value;
        }
        // axError turns none into success, so this line serves both outcomes; on failure value
        // stays as it was.
        return axError(name.error);
    }
    if (attribute == AXName::enabled) {
        const auto enabled = connection.enabled(*object, timeout);
        if (enabled.ok()) {
            value = enabled.value;
        }
        return axError(enabled.error);
    }
    if (attribute == AXName::children) {
        const auto children = connection.children(*object, timeout);
        if (!children.ok()) {
            return axError(children.error);
        }
        AXAttributeValue::Array elements;
        elements.reserve(children.value.size());
        for (const AtspiObject& child : children.value) {
            elements.emplace_back(menuElement(element, child));
        }
        value = std::move(elements);
        return AXError::success;
    }
    if (attribute == AXName::role) {
        const auto role = connection.role(*object, timeout);
        if (!role.ok()) {
            return axError(role.error);
        }
        // Only items and menus need their context; the rest answer at once.
        std::optional<std::uint32_t> parentRole;
        bool named = false;
        // Up to three more calls follow the first, each with the whole time-out, so a role can
        // take about four times as long as a title. A parent that cannot be read is no error:
        // parentRole stays empty and the role is chosen without it.
        if (isItemRole(role.value) || role.value == raw(AtspiRole::menu)) {
            if (const auto parent = connection.parent(*object, timeout);
                parent.ok() && parent.value) {
                if (const auto above = connection.role(*parent.value, timeout); above.ok()) {
                    parentRole = above.value;
                }
            }
            named = role.value == raw(AtspiRole::menu) &&
                    !connection.name(*object, timeout).value.empty();
        }
        value = std::string(axRoleForAtspi(role.value, parentRole, named));
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

AXError AtspiPlatform::isAttributeSettable(const AXUIElement& element, std::string_view attribute,
                                           bool& settable) {
    const bool known =
        (element.kind() == AXElementKind::menuNode && isMenuAttribute(attribute)) ||
        (element.kind() == AXElementKind::application && attribute == AXName::menuBar);
    if (!known) {
        return AXError::attributeUnsupported;
    }
    settable = false;
    return AXError::success;
}

AXError AtspiPlatform::setAttributeValue(const AXUIElement&, std::string_view,
                                         const AXAttributeValue&) {
    return AXError::attributeUnsupported;
}

AXError AtspiPlatform::performAction(const AXUIElement& element, std::string_view action) {
    if (element.kind() != AXElementKind::menuNode || action != AXName::press) {
        return AXError::actionUnsupported;
    }
    const auto object = decode(element);
    if (!object) {
        return AXError::invalidUIElement;
    }
    const auto connection = client();
    const auto pressed = connection->press(*object, timeoutOf(element));
    if (!pressed.ok()) {
        return axError(pressed.error, AXError::actionUnsupported);
    }
    // The message was answered, but with false; that is a failure, not an unsupported action.
    return pressed.value ? AXError::success : AXError::failure;
}

AXError AtspiPlatform::copyElementAtPosition(const AXUIElement&, float, float, AXUIElement&) {
    return AXError::notImplemented;
}

AXError AtspiPlatform::getPid(const AXUIElement& element, std::int32_t& processIdentifier) {
    if (!element.isValid() || element.kind() == AXElementKind::systemWide) {
        return AXError::invalidUIElement;
    }
    // Taken from the handle alone, without asking whether the process still runs.
    processIdentifier = element.processIdentifier();
    return AXError::success;
}

AXError AtspiPlatform::getWindow(const AXUIElement&, std::uint32_t&) {
    return AXError::attributeUnsupported;
}

std::optional<std::vector<WindowListEntry>> AtspiPlatform::copyOnScreenWindowList() {
    return std::nullopt;
}

std::optional<std::int32_t> AtspiPlatform::dockProcessIdentifier() {
    return std::nullopt;
}

} // namespace marvolan
