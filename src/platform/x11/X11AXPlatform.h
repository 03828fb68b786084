#pragma once

#include "platform/AXPlatform.h"
#include "platform/DisplayService.h"
#include "platform/ExpiringValue.h"
#include "platform/x11/X11Desktop.h"

#include <atomic>
#include <memory>

namespace marvolan {

// The element interface on an EWMH window manager. Applications are processes
// that own managed windows; windows are client windows (their XID is the
// window number); title-bar buttons, which the manager draws and X11 does not
// describe, are estimated from the manager's title layout. Frames are visible
// frames in the accessibility space. Everything is feature-detected through
// _NET_SUPPORTED, so any EWMH manager serves.
class X11AXPlatform final : public AXPlatform {
public:
    X11AXPlatform(std::shared_ptr<X11Desktop> desktop, std::shared_ptr<DisplayService> displays);
    // On the display of $DISPLAY; nothing when it cannot be reached. `scale`:
    // device pixels per point, the session's (Qt's primary device pixel ratio).
    static std::unique_ptr<X11AXPlatform> connect(double scale = 1);
    // The same over a connection opened already.
    // `share`: what its desktop shares with the display's other desktops.
    static std::unique_ptr<X11AXPlatform> over(std::shared_ptr<XcbConnection> connection,
                                               double scale = 1,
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
    std::optional<std::vector<WindowListEntry>> copyOnScreenWindowList() override;
    // Holds each window's position and size writes and sends them as one
    // request per window, after one reading of all their decorations; the
    // holds of a group go out in one such sending.
    std::shared_ptr<FrameWriteGroup> frameWriteGroup(std::size_t parties) override;
    void beginFrameWrites(const FrameWriteParty& party) override;
    std::vector<FailedWrite> endFrameWrites() override;
    std::optional<std::int32_t> dockProcessIdentifier() override;
    // The listing and the facts of the processes' windows in one pass.
    ListingToken readWindowListsAhead(const std::vector<AXUIElement>& applications) override;
    // What the latest listing read of the windows, while the server tells
    // of no change (X11Desktop::unchangedWindowFacts); without asking the
    // server when the batch was planned from that very listing.
    void readWindowsAheadOfWrites(const AXUIElement& application,
                                  const std::vector<std::uint32_t>& windows,
                                  ListingToken plannedFrom) override;

    X11Desktop& desktop() const { return *desktop_; }

private:
    // `dockJustFound`: the Dock window of the element's process, when this
    // thread's previous call found it.
    AXError applicationAttribute(const AXUIElement& element, std::string_view attribute,
                                 AXAttributeValue& value,
                                 std::optional<xcb_window_t> dockJustFound);
    AXError windowAttribute(const AXUIElement& element, std::string_view attribute,
                            AXAttributeValue& value);
    AXError buttonAttribute(const AXUIElement& element, std::string_view attribute,
                            AXAttributeValue& value);
    // The answer of a call on a window (or its button) that may have met the
    // window destroyed: X answers most reads of a gone window with no value,
    // so whether it is still there is asked after the reads, and a gone window
    // answers invalidUIElement whatever the reads gave.
    AXError answerForWindow(const AXUIElement& element, AXError answer) const;
    // What the window list read on this thread found of the window; nothing
    // when it is not listed there, gone, or the reading is too old.
    const WindowFacts* listed(xcb_window_t window) const;
    // The attribute from that reading; false when it is not one it holds.
    bool listedAttribute(const AXUIElement& element, std::string_view attribute,
                         AXAttributeValue& value);
    AXError setWindowAttribute(const AXUIElement& element, std::string_view attribute,
                               const AXAttributeValue& value);
    AXUIElement windowElement(const AXUIElement& through, xcb_window_t window) const;
    // The frame of a window whose request this thread's latest
    // endFrameWrites sent, when it stood where it was asked to at the first
    // read-back of those windows; nothing otherwise.
    std::optional<Rect> arrivedFrame(xcb_window_t window);
    // A position or size write (root pixels) while this thread holds them.
    void hold(const AXUIElement& element, std::string_view attribute, std::optional<Point> origin,
              std::optional<Size> size);
    std::optional<AXUIElement> buttonElement(const AXUIElement& window, TitleButton button,
                                             std::string_view subrole);
    std::optional<Rect> buttonFrame(xcb_window_t window, TitleButton button);
    CoordinateSpace space();
    TitleButtonLayout layout();
    // Logs, once per platform, that the enhanced-user-interface attribute
    // has no X11 counterpart.
    void noteEnhancedUserInterfaceAbsent();

    std::shared_ptr<X11Desktop> desktop_;
    std::shared_ptr<DisplayService> displays_;
    ExpiringValue<CoordinateSpace> space_{std::chrono::milliseconds(500)};
    ExpiringValue<TitleButtonLayout> layout_{std::chrono::seconds(2)};
    std::atomic<bool> enhancedUserInterfaceNoted_{false};
};

} // namespace marvolan
