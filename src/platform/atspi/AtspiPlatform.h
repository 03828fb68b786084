#pragma once

#include "platform/AXPlatform.h"
#include "platform/atspi/AtspiClient.h"

#include <memory>
#include <mutex>
#include <optional>

namespace marvolan {

// The role name the element interface gives an object of the accessibility
// bus, from its AT-SPI role, its parent's role (when known) and whether it has
// a name. Items directly in a menu bar are menu-bar items; a named menu
// element stands for an item that opens a submenu, as some toolkits serve
// them; anything that is no part of a menu is "AXUnknown".
std::string_view axRoleForAtspi(std::uint32_t role, std::optional<std::uint32_t> parentRole,
                                bool named);

// The element interface over the accessibility bus (AT-SPI): application
// menus. An application element answers "AXMenuBar"; menu elements
// (AXElementKind::menuNode) answer "AXTitle", "AXRole", "AXEnabled" and
// "AXChildren", and perform "AXPress". Everything else is unsupported here: the
// X11 backend serves windows and hands menus to this backend (see serves()).
//
// One object serves every thread at once through one connection to the bus,
// made on first use and made again after the bus went away. Each message is
// bounded by the handle's messaging time-out. Without an accessibility bus
// every call answers apiDisabled; an application that is not on the bus
// answers invalidUIElement; one that does not answer, cannotComplete.
class AtspiPlatform final : public AXPlatform {
public:
    AtspiPlatform() = default;

    // Whether this backend answers the attribute or action of the element.
    static bool serves(const AXUIElement& element, std::string_view attributeOrAction);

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
    std::optional<std::vector<WindowListEntry>> copyOnScreenWindowList() override;
    std::optional<std::int32_t> dockProcessIdentifier() override;

private:
    std::shared_ptr<const AtspiClient> client();
    AXError copyMenuBar(const AtspiClient& client, const AXUIElement& application,
                        AXAttributeValue& value);
    AXError copyMenuAttribute(const AtspiClient& client, const AXUIElement& element,
                              std::string_view attribute, AXAttributeValue& value);

    std::mutex mutex_;
    std::shared_ptr<const AtspiClient> client_;
};

} // namespace marvolan
