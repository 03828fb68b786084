#pragma once

#include "ax/AXFrameMutation.h"
#include "ax/AXWindowError.h"
#include "ax/EnhancedUIMode.h"
#include "platform/AXPlatform.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

// The strict attribute functions and the verified frame write. Each stops the
// sequence that called it at the first failure by throwing AXWindowError.
namespace AXWindowController {

// Maps one platform error code, given the operation text ("read AXSize"):
// no value and attribute unsupported fail with unsupportedAttribute carrying the
// whole operation text; cannot complete (a time-out) with cannotComplete
// carrying it; any other code with cannotComplete carrying it followed by
// " (AX error <code>)".
void check(AXError code, std::string_view operation);

// Nothing when the attribute is absent or holds no value.
std::optional<AXUIElement> copyElement(AXPlatform& platform, std::string_view attribute,
                                       const AXUIElement& from);
// An absent attribute fails with unsupportedAttribute carrying the bare name.
AXValue copyAXValue(AXPlatform& platform, std::string_view attribute, const AXUIElement& from);
Point copyPoint(AXPlatform& platform, std::string_view attribute, const AXUIElement& from);
Size copySize(AXPlatform& platform, std::string_view attribute, const AXUIElement& from);
std::optional<std::string> copyString(AXPlatform& platform, std::string_view attribute,
                                      const AXUIElement& from);
// Nothing when the attribute is absent; a missing value or another kind fails.
std::optional<bool> boolean(AXPlatform& platform, std::string_view attribute,
                            const AXUIElement& on);
void requireSettable(AXPlatform& platform, std::string_view attribute, const AXUIElement& on);
void setBoolean(AXPlatform& platform, bool value, std::string_view attribute,
                const AXUIElement& on);
// Write "AXPosition" and "AXSize". Values no window system can take (not finite,
// beyond kLargestWindowCoordinate, a size not above 0) are refused before the
// write as an illegal argument.
void setPosition(AXPlatform& platform, Point position, const AXUIElement& on);
void setSize(AXPlatform& platform, Size size, const AXUIElement& on);

// Moves and resizes a window, verifies the result and retries once; see the
// implementation for the steps. `application` owns the window and carries the
// "AXEnhancedUserInterface" attribute; `before` is the frame read just before.
AXFrameMutation setFrame(AXPlatform& platform, const Rect& frame, const AXUIElement& window,
                         const AXUIElement& application, const Rect& before, bool adjustSizeFirst,
                         EnhancedUIMode mode);

// One window's part in setFrames.
struct FrameJob {
    AXUIElement window;
    Rect frame;
    Rect before;
    bool adjustSizeFirst = false;
};
// What setFrame would have returned or thrown for the window.
struct FrameOutcome {
    std::optional<AXFrameMutation> mutation;
    std::optional<AXWindowError> error;
};

// setFrame for several windows of one application in lockstep: each step
// (checks, writes, read-backs, the retry's writes, its read-backs) runs for
// every window still in play before the next one starts, so that the
// read-backs of a platform whose writes are asynchronous wait for the window
// manager once per step instead of once per window. Each window keeps
// setFrame's checks, writes and outcome; the enhanced user interface is
// switched off once before the first write and back on after the last read.
// `written` runs after the first attempt's writes, before their read-backs.
// The first attempt's writes are held as `party` of its group (the other
// applications of a batch), and go out with theirs; setFrames leaves the
// group on every way out.
std::vector<FrameOutcome> setFrames(AXPlatform& platform, const std::vector<FrameJob>& jobs,
                                    const AXUIElement& application, EnhancedUIMode mode,
                                    const std::function<void()>& written = {},
                                    const AXPlatform::FrameWriteParty& party = {});

} // namespace AXWindowController

} // namespace marvolan
