/*
 * Checks the AT-SPI side of the accessibility interface in three steps: how roles are translated
 * into the names the menu walk uses, which elements and attributes are served at all, and what
 * calls answer when the bus cannot be reached. No running application is needed, as the handles
 * are made by hand.
 */
#include "platform/atspi/AtspiPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace marvolan {
namespace {

// The mapping takes roles as plain numbers, so the enumerators are converted once here.
constexpr auto raw(AtspiRole role) {
    return static_cast<std::uint32_t>(role);
}

// The result depends on the role, the parent's role and whether the element has a name. A menu
// shows all three: named in a menu bar it is AXMenuBarItem, named in a pop-up menu AXMenuItem, and
// unnamed there AXMenu.
TEST(AtspiPlatform, MenuRolesMapToTheRolesTheMenuWalkKnows) {
    const std::optional<std::uint32_t> inBar = raw(AtspiRole::menuBar);
    const std::optional<std::uint32_t> inMenu = raw(AtspiRole::popupMenu);
    // Left empty for a parent whose role is not known; a menu item then counts as an ordinary
    // AXMenuItem, not as one of the bar.
    const std::optional<std::uint32_t> unknown;
    struct {
        std::uint32_t role;
        std::optional<std::uint32_t> parent;
        bool named;
        std::string_view expected;
    } cases[] = {
        {raw(AtspiRole::menuBar), raw(AtspiRole::frame), false, "AXMenuBar"},
        {raw(AtspiRole::menuItem), inBar, true, "AXMenuBarItem"},
        {raw(AtspiRole::menuItem), inMenu, true, "AXMenuItem"},
        {raw(AtspiRole::menuItem), unknown, true, "AXMenuItem"},
        {raw(AtspiRole::checkMenuItem), inMenu, true, "AXMenuItem"},
        {raw(AtspiRole::radioMenuItem), inMenu, true, "AXMenuItem"},
        {raw(AtspiRole::tearoffMenuItem), inMenu, false, "AXMenuItem"},
        {raw(AtspiRole::popupMenu), raw(AtspiRole::menuItem), false, "AXMenu"},
        // Toolkits that serve a submenu as a named menu element in place of an item.
        {raw(AtspiRole::menu), inBar, true, "AXMenuBarItem"},
        {raw(AtspiRole::menu), inMenu, true, "AXMenuItem"},
        {raw(AtspiRole::menu), inMenu, false, "AXMenu"},
        {raw(AtspiRole::separator), inMenu, false, "AXUnknown"},
        {raw(AtspiRole::frame), unknown, true, "AXUnknown"},
        {raw(AtspiRole::application), unknown, true, "AXApplication"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(axRoleForAtspi(c.role, c.parent, c.named), c.expected)
            << "role " << c.role << " named " << c.named;
    }
}

// serves answers per element and attribute: the application offers its menu bar but not its
// windows, and a window offers nothing asked here. The calls below must refuse along the same
// lines, with separate errors for attributes and actions.
TEST(AtspiPlatform, ServesMenusOnlyAndRefusesTheRest) {
    AtspiPlatform platform;
    const AXUIElement application = platform.createApplication(42);
    const AXUIElement window = application.derive(AXElementKind::window, 42, 7);
    const AXUIElement menu = application.derive(AXElementKind::menuNode, 42, 0, ":1.4 /a/1");

    EXPECT_TRUE(AtspiPlatform::serves(application, "AXMenuBar"));
    EXPECT_FALSE(AtspiPlatform::serves(application, "AXWindows"));
    EXPECT_TRUE(AtspiPlatform::serves(menu, "AXTitle"));
    EXPECT_FALSE(AtspiPlatform::serves(window, "AXTitle"));

    AXAttributeValue value;
    EXPECT_EQ(platform.copyAttributeValue(window, "AXTitle", value), AXError::attributeUnsupported);
    EXPECT_EQ(platform.copyAttributeValue(application, "AXWindows", value),
              AXError::attributeUnsupported);
    EXPECT_EQ(platform.performAction(window, "AXPress"), AXError::actionUnsupported);
    EXPECT_EQ(platform.performAction(menu, "AXRaise"), AXError::actionUnsupported);
    // AXTitle can be read from a menu node, yet writing it is refused.
    EXPECT_EQ(platform.setAttributeValue(menu, "AXTitle", "x"), AXError::attributeUnsupported);
    // The refused reads must leave the output argument untouched.
    EXPECT_FALSE(value.hasValue());
}

// Without an accessibility bus every menu call answers at once that the
// interface is not available.
TEST(AtspiPlatform, WithoutAnAccessibilityBusMenusAreUnavailable) {
    const char* saved = std::getenv("AT_SPI_BUS_ADDRESS");
    // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards saved
    // serves only to tell whether the variable existed.
    const std::string previous = saved ? saved : "";
    ::setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/marvolan-no-bus", 1);
    // Made after the variable is changed, so it cannot pick up the session's real bus address.
    AtspiPlatform platform;
    const AXUIElement application = platform.createApplication(42);
    const AXUIElement menu = application.derive(AXElementKind::menuNode, 42, 0, ":1.4 /a/1");
    AXAttributeValue value;
    EXPECT_EQ(platform.copyAttributeValue(application, "AXMenuBar", value), AXError::apiDisabled);
    EXPECT_EQ(platform.copyAttributeValue(menu, "AXChildren", value), AXError::apiDisabled);
    EXPECT_EQ(platform.performAction(menu, "AXPress"), AXError::apiDisabled);
    EXPECT_FALSE(platform.isProcessTrusted(false));
    // Later tests in this process see the same environment. The checks above are EXPECTs, which do
    // not return early, so this line is reached even when one fails; a variable that was not set
    // is removed again.
    saved ? ::setenv("AT_SPI_BUS_ADDRESS", previous.c_str(), 1) : ::unsetenv("AT_SPI_BUS_ADDRESS");
}

} // namespace
} // namespace marvolan
