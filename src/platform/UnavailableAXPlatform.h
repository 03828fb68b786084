#pragma once

#include "platform/AXPlatform.h"

namespace marvolan {

// The element interface where no window system can be reached (no display):
// never trusted, every call answers that the interface is disabled, and there
// are no windows. The model runs over it and starts untrusted instead of
// failing.
class UnavailableAXPlatform final : public AXPlatform {
public:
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
};

} // namespace marvolan
