#pragma once

#include "platform/AXPlatform.h"
#include "platform/DisplayService.h"
#include "platform/ListenerSet.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace marvolan {

// The on-screen window list and the screens, kept current from the window
// system's events so that a poll running ten times a second reads them for
// the price of a copy. Used on the main thread; listeners are called there.
class DesktopWatcher {
public:
    enum class Change { windowList, screens };
    using Listener = std::function<void(Change)>;
    using Token = std::uint64_t;

    virtual ~DesktopWatcher() = default;

    // Front to back, as AXPlatform::copyOnScreenWindowList answers, with the
    // owner's name filled in; nothing when the window system gives no list.
    virtual std::optional<std::vector<WindowListEntry>> windowList() = 0;
    // Primary first.
    virtual std::vector<ScreenInfo> screens() = 0;

    Token addListener(Listener listener);
    void removeListener(Token token);

protected:
    // Listeners may remove themselves or others while they are called.
    void announce(Change change);

private:
    ListenerSet<Listener> listeners_;
};

// A desktop given by a test: what it sets is what it answers, and every
// change is announced like a real one.
class FakeDesktopWatcher final : public DesktopWatcher {
public:
    std::optional<std::vector<WindowListEntry>> windowList() override {
        ++windowListReads;
        if (whileListing) {
            whileListing();
        }
        return windows_;
    }
    std::vector<ScreenInfo> screens() override {
        ++screenReads;
        return screens_;
    }
    void setWindowList(std::optional<std::vector<WindowListEntry>> windows) {
        windows_ = std::move(windows);
        announce(Change::windowList);
    }
    void setScreens(std::vector<ScreenInfo> screens) {
        screens_ = std::move(screens);
        announce(Change::screens);
    }

    int windowListReads = 0;
    int screenReads = 0;
    // Runs while the list is read: what happens meanwhile elsewhere (the
    // pointer moving).
    std::function<void()> whileListing;

private:
    std::optional<std::vector<WindowListEntry>> windows_ = std::vector<WindowListEntry>{};
    std::vector<ScreenInfo> screens_;
};

} // namespace marvolan
