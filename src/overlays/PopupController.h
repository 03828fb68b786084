#pragma once

#include "core/Grid.h"
#include "overlays/PopupKeyboard.h"
#include "overlays/PopupKeys.h"
#include "platform/DisplayService.h"
#include "platform/GlobalEventMonitor.h"
#include "platform/ScreenCapture.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marvolan {

class PopupPanel;

// What the pop-up reads and uses of the desktop.
struct PopupEnvironment {
    std::shared_ptr<DisplayService> displays; // screens and the coordinate space
    std::shared_ptr<PopupKeyboard> keyboard;
    // Raw button presses: a click elsewhere gives the keyboard back.
    std::shared_ptr<GlobalEventMonitor> globalEvents;
    std::shared_ptr<CompositorCheck> compositor;
    std::shared_ptr<ScreenCapture> capture;
};

// Places the focused window from the keyboard: a small panel over the window
// with the grid's name, a key hint and a map of its cells. Every request
// leaves through `onAction`; the controller moves no window itself.
//
// The panel never takes focus, so the focused window stays the one the
// actions apply to; it holds the keyboard instead while open. A click outside
// gives the keyboard back (the panel stays open, as it does when it loses key
// status), a click inside takes it again. Main thread only.
class PopupController final : public QObject {
public:
    static constexpr double kMapWidth = 400;
    static constexpr double kMapHeight = 96;

    explicit PopupController(PopupEnvironment environment, QObject* parent = nullptr);
    ~PopupController() override;

    std::function<void(const PopupControllerAction&)> onAction;
    // Offered every key press first while the keyboard is held, which keeps
    // passive grabs (the global shortcuts) from firing: true when it was a
    // global shortcut and has been handled.
    std::function<bool(const KeyPress&)> offerShortcut;
    // Told every key release while the keyboard is held: the registry must
    // see a combination end whose press it was offered, or it would take the
    // next press of it for the key repeating. When the keyboard is given back
    // (a close, a click elsewhere) with such a key still down, its release
    // goes to the focused window instead: it is told when the global events
    // show the key go up (until then a press of it is the key repeating),
    // at once without them.
    std::function<void(const KeyPress&)> offerRelease;

    // Opens the pop-up for the grid near a window's frame (screen space).
    void show(const Grid& grid, const Rect& near);
    // Closes it; `selection` keeps its value.
    void dismiss();

    // The key table; true when the key was consumed.
    bool handle(std::uint32_t keysym);
    // Steps the selection by -1 or +1, wrapping, and asks for that cell.
    void place(int step);

    // The panel's frame for a window's frame, fitted onto the screens.
    static Rect panelFrame(const Rect& near, const std::vector<ScreenInfo>& screens);

    // Observation.
    bool isOpen() const { return open_; }
    PopupPanel* panel() const { return panel_; }
    const std::vector<CellPath>& paths() const { return paths_; }
    std::size_t selection() const { return selection_; }
    bool holdsKeyboard() const { return env_.keyboard && env_.keyboard->isHeld(); }
    std::optional<Rect> shownFrame() const { return open_ ? std::optional(frame_) : std::nullopt; }

private:
    void send(const PopupControllerAction& action);
    void takeKeyboard();
    void keyPressed(const KeyPress& press);
    void keyReleased(const KeyPress& release);
    void mouseDownAnywhere();
    // Gives the keyboard back; the shortcuts whose keys are down end when
    // their keys go up.
    void releaseKeyboard();
    void awaitReleases(std::vector<KeyPress> presses);
    void releasedElsewhere(const GlobalEvent& up);
    void stopAwaiting(std::uint8_t keycode);
    void endReleaseMonitorWhenDone();

    PopupEnvironment env_;
    PopupPanel* panel_ = nullptr; // one panel for every showing, a child of no widget
    std::optional<GlobalEventMonitor::Token> clickMonitor_;
    std::vector<CellPath> paths_;
    // Presses taken as shortcuts whose release has not come yet, while the
    // keyboard is held, and after it was given back.
    std::vector<KeyPress> shortcutKeysDown_;
    std::vector<KeyPress> releasesAwaited_;
    std::optional<GlobalEventMonitor::Token> releaseMonitor_;
    std::size_t selection_ = 0;
    Rect frame_;
    bool open_ = false;
    int showing_ = 0; // advanced by every show and dismiss
};

} // namespace marvolan
