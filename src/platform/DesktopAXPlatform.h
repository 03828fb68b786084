#pragma once

#include "platform/AXPlatform.h"

#include <functional>
#include <memory>
#include <string_view>

namespace marvolan {

class XcbConnection;
struct X11DesktopShare;

// The element interface of a whole desktop: windows come from the window
// system's backend, application menus from the accessibility bus. Each call goes
// to exactly one of the two, chosen by the element and the attribute or action
// it names, so the code above sees one interface and never which backend
// answered.
class DesktopAXPlatform final : public AXPlatform {
public:
    // Whether a call on the element naming the attribute or action (empty for
    // calls that name none) belongs to the menu backend.
    using MenuRoute = std::function<bool(const AXUIElement&, std::string_view)>;

    DesktopAXPlatform(std::shared_ptr<AXPlatform> windows, std::shared_ptr<AXPlatform> menus,
                      MenuRoute routesToMenus);
    // X11 windows on $DISPLAY and menus over AT-SPI; nothing when the display
    // cannot be reached. `share`: what its X11 desktop shares with the
    // display's other desktops (X11Desktop.h).
    static std::shared_ptr<DesktopAXPlatform>
    connect(std::shared_ptr<X11DesktopShare> share = nullptr);
    // The same over a connection opened already.
    static std::shared_ptr<DesktopAXPlatform>
    over(std::shared_ptr<XcbConnection> connection,
         std::shared_ptr<X11DesktopShare> share = nullptr);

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
    ListingToken readWindowListsAhead(const std::vector<AXUIElement>& applications) override;
    void readWindowsAheadOfWrites(const AXUIElement& application,
                                  const std::vector<std::uint32_t>& windows,
                                  ListingToken plannedFrom) override;
    bool settlesWritesTogether() override;
    std::shared_ptr<FrameWriteGroup> frameWriteGroup(std::size_t parties) override;
    void beginFrameWrites(const FrameWriteParty& party) override;
    std::vector<FailedWrite> endFrameWrites() override;

private:
    AXPlatform& route(const AXUIElement& element, std::string_view name = {}) const;

    std::shared_ptr<AXPlatform> windows_;
    std::shared_ptr<AXPlatform> menus_;
    MenuRoute routesToMenus_;
};

} // namespace marvolan
