#pragma once

#include "platform/AXPlatform.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

// The tolerant attribute reads of the layer: they never stop a sequence and
// report failure as nothing, false or an empty list. The few that do fail say so.
namespace AXAttributeReads {

// The element, or nothing on any failure or other kind of value.
std::optional<AXUIElement> element(AXPlatform& platform, std::string_view attribute,
                                   const AXUIElement& from);
// The array members that are elements, in order; other members are skipped. Any
// failure gives an empty list.
std::vector<AXUIElement> elements(AXPlatform& platform, std::string_view attribute,
                                  const AXUIElement& from);
// An application's "AXWindows" as elements. Fails with cannotComplete "read
// windows" on any error code; no value or a value that is not an array gives an
// empty list.
std::vector<AXUIElement> windowElements(AXPlatform& platform, const AXUIElement& application);
// True, false, or nothing on any failure or other kind of value.
std::optional<bool> boolean(AXPlatform& platform, std::string_view attribute,
                            const AXUIElement& from);
// True only when the read succeeds with a boolean true.
bool isTrue(AXPlatform& platform, std::string_view attribute, const AXUIElement& from);
std::optional<std::string> string(AXPlatform& platform, std::string_view attribute,
                                  const AXUIElement& from);
// The geometry value when the read succeeds with one of the requested type.
std::optional<AXValue> axValue(AXPlatform& platform, std::string_view attribute,
                               const AXUIElement& from, AXValueType type);
// As axValue, but every other outcome fails with invalidAttributeType.
AXValue requireAXValue(AXPlatform& platform, std::string_view attribute, const AXUIElement& from,
                       AXValueType type);
// Writes a boolean; any error code fails with cannotComplete "set " + attribute,
// without the code.
void setBool(AXPlatform& platform, bool value, std::string_view attribute,
             const AXUIElement& element);
// "AXPosition" then "AXSize"; both must give a point and a size.
std::optional<Rect> frame(AXPlatform& platform, const AXUIElement& element);

} // namespace AXAttributeReads

} // namespace marvolan
