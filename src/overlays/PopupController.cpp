/*
 * Runs the pop-up's showings and turns key presses and map clicks into actions. Opening closes the
 * last showing, keeps the paths of the grid's cells, shows the panel and takes the keyboard. Each
 * press is then offered as a shortcut first and goes to the key table only when declined. Shortcut
 * keys still down when the keyboard is given back move from one list to another, where a global
 * monitor watches for their release.
 */
#include "overlays/PopupController.h"

#include "core/MarvolanLog.h"
#include "overlays/PanelFitting.h"
#include "overlays/PopupPanel.h"
#include "widgets/ScreenMapper.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace marvolan {

namespace {

// Presses and releases are paired by keycode alone, since the keysym can differ between them when
// a modifier changes meanwhile.
auto sameKey(std::uint8_t keycode) {
    return [keycode](const KeyPress& press) { return press.keycode == keycode; };
}

bool containsKey(const std::vector<KeyPress>& presses, std::uint8_t keycode) {
    return std::any_of(presses.begin(), presses.end(), sameKey(keycode));
}

} // namespace

PopupController::PopupController(PopupEnvironment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment)) {}

// dismiss may itself start waiting for releases, so the list is emptied and the monitor removed
// after it; the monitor's callback holds `this`. The panel has no parent to delete it.
PopupController::~PopupController() {
    dismiss();
    releasesAwaited_.clear();
    endReleaseMonitorWhenDone();
    delete panel_;
}

// The screen is chosen by the centred panel's rectangle, not by the window's, so for a window
// across two screens it matters where its middle lies.
Rect PopupController::panelFrame(const Rect& near, const std::vector<ScreenInfo>& screens) {
    const Rect r(near.midX() - PopupPanel::kWidth / 2, near.midY() - PopupPanel::kHeight / 2,
                 PopupPanel::kWidth, PopupPanel::kHeight);
    return fitOntoScreenItMeets(r, screens);
}

void PopupController::show(const Grid& grid, const Rect& near) {
    // Also removes the last showing's click monitor, whose token would otherwise be overwritten
    // below.
    dismiss();
    const auto cells = grid.cells(Rect(0, 0, kMapWidth, kMapHeight));
    paths_.clear();
    for (const ResolvedCell& cell : cells) {
        paths_.push_back(cell.path);
    }
    const auto primary = std::find_if(cells.begin(), cells.end(),
                                      [](const ResolvedCell& c) { return c.leaf.isPrimary; });
    // Only a starting point, nothing is sent for it: with three cells and the primary at 1, the
    // first step forward asks for cell 2. Without a primary cell it starts at 0.
    selection_ = primary == cells.end() ? 0 : static_cast<std::size_t>(primary - cells.begin());

    const auto screens = env_.displays ? env_.displays->screens() : std::vector<ScreenInfo>{};
    frame_ = panelFrame(near, screens);
    if (!panel_) {
        panel_ = new PopupPanel(env_.compositor, env_.capture);
        panel_->onCellClicked = [this](const CellPath& path) {
            // The map asks for a cell; the keyboard's selection stays.
            send(PopupControllerAction::place(path));
        };
        panel_->onPressed = [this] {
            if (open_ && env_.keyboard && !env_.keyboard->isHeld()) {
                takeKeyboard();
            }
        };
    }
    panel_->setGrid(grid);
    const ScreenMapper mapper(env_.displays ? env_.displays->coordinateSpace() : CoordinateSpace{});
    // On failure `open_` is still false from the dismiss above, and neither the monitor nor the
    // keyboard has been taken.
    if (!panel_->showAt(frame_, mapper)) {
        MarvolanLog::error("The pop-up controller found no screen to open on",
                           MarvolanLogCategory::layout);
        paths_.clear();
        return;
    }
    open_ = true;
    ++showing_;
    if (env_.globalEvents) {
        clickMonitor_ = env_.globalEvents->addMonitor(
            kMouseDownEvents, [this](const GlobalEvent&) { mouseDownAnywhere(); });
    }
    // Comes last because the answer may arrive inside the call, and a failure is acted on only
    // when `open_` and `showing_` are already set.
    takeKeyboard();
}

void PopupController::takeKeyboard() {
    if (!env_.keyboard || !panel_) {
        return;
    }
    // Ties a late answer to its showing: a first show leaves the count at 2, a dismiss makes it 3,
    // and an answer for 2 is then ignored.
    const int showing = showing_;
    env_.keyboard->take(
        *panel_, [this](const KeyPress& press) { keyPressed(press); },
        [this](const KeyPress& release) { keyReleased(release); },
        [this, showing](bool taken) {
            if (taken || showing != showing_ || !open_) {
                return;
            }
            // Without the keyboard the pop-up could never be closed from it;
            // nothing has been sent yet, so closing loses nothing.
            MarvolanLog::error("The pop-up controller could not take the keyboard",
                               MarvolanLogCategory::layout);
            dismiss();
        });
}

void PopupController::mouseDownAnywhere() {
    // Presses inside are left to the panel's `onPressed`, which takes the keyboard again.
    if (open_ && panel_ && !panel_->containsCursor()) {
        releaseKeyboard();
    }
}

void PopupController::releaseKeyboard() {
    if (env_.keyboard) {
        env_.keyboard->release();
    }
    if (!shortcutKeysDown_.empty()) {
        // The member is emptied before the call, since `offerRelease` may run within it and lead
        // back here.
        awaitReleases(std::exchange(shortcutKeysDown_, {}));
    }
}

// Without the grab the key's release goes to the focused window, and a held
// key's repeats to the global grab, which must take them for repeats still.
// The global events see the release wherever it goes.
void PopupController::awaitReleases(std::vector<KeyPress> presses) {
    // One monitor serves all awaited keys. Without global events it stays unset, and every press
    // below counts as already up.
    if (env_.globalEvents && !releaseMonitor_) {
        releaseMonitor_ = env_.globalEvents->addMonitor(
            kKeyUpEvents, [this](const GlobalEvent& up) { releasedElsewhere(up); });
    }
    std::vector<KeyPress> upAlready;
    for (const KeyPress& press : presses) {
        // Asked after the monitor was added, which the window system then
        // has in force, so that no release falls between.
        if (releaseMonitor_ && env_.keyboard && env_.keyboard->isKeyDown(press.keycode)) {
            // The key may still be awaited from an earlier grab.
            if (!containsKey(releasesAwaited_, press.keycode)) {
                releasesAwaited_.push_back(press);
            }
        } else {
            upAlready.push_back(press);
        }
    }
    endReleaseMonitorWhenDone();
    // Offered only after the lists and the monitor are settled, and from a local list, so a
    // callback that changes the members does not disturb the loop.
    for (const KeyPress& press : upAlready) {
        if (offerRelease) {
            offerRelease(press);
        }
    }
}

void PopupController::releasedElsewhere(const GlobalEvent& up) {
    const auto awaited =
        std::find_if(releasesAwaited_.begin(), releasesAwaited_.end(), sameKey(up.keycode));
    if (up.kind != GlobalEvent::Kind::keyUp || awaited == releasesAwaited_.end()) {
        return;
    }
    // Copied because stopAwaiting erases the element; the callback thus gets the press as it was
    // first noted, not the release event.
    const KeyPress released = *awaited;
    stopAwaiting(released.keycode);
    if (offerRelease) {
        offerRelease(released);
    }
}

void PopupController::stopAwaiting(std::uint8_t keycode) {
    std::erase_if(releasesAwaited_, sameKey(keycode));
    endReleaseMonitorWhenDone();
}

// Does nothing while a key is awaited or no monitor is set, so it can follow any change to the
// list.
void PopupController::endReleaseMonitorWhenDone() {
    if (releasesAwaited_.empty() && releaseMonitor_) {
        if (env_.globalEvents) {
            env_.globalEvents->removeMonitor(*releaseMonitor_);
        }
        releaseMonitor_.reset();
    }
}

void PopupController::keyPressed(const KeyPress& press) {
    if (!open_) {
        return;
    }
    if (offerShortcut) {
        // Noted before the offer: the shortcut may close the pop-up before
        // the offer returns, and its key must end with the grab then too.
        const bool repeat = containsKey(shortcutKeysDown_, press.keycode);
        if (!repeat) {
            shortcutKeysDown_.push_back(press);
        }
        if (offerShortcut(press)) {
            return;
        }
        // A declined press is forgotten, but a declined repeat leaves the entry of the first
        // press, whose release is still to come.
        if (!repeat) {
            std::erase_if(shortcutKeysDown_, sameKey(press.keycode));
        }
    }
    handle(press.keysym);
}

void PopupController::keyReleased(const KeyPress& release) {
    // Both lists drop the key before the callback, so a dismiss from within it does not await a
    // release that has already come.
    std::erase_if(shortcutKeysDown_, sameKey(release.keycode));
    stopAwaiting(release.keycode); // held since an earlier grab, released into this one
    if (offerRelease) {
        offerRelease(release);
    }
}

// Works with nothing open too. Advancing the count first makes the answer to any earlier take
// stale.
void PopupController::dismiss() {
    ++showing_;
    if (clickMonitor_ && env_.globalEvents) {
        env_.globalEvents->removeMonitor(*clickMonitor_);
    }
    clickMonitor_.reset();
    releaseKeyboard();
    if (panel_) {
        panel_->hide();
    }
    open_ = false;
    paths_.clear();
}

// Fill and undo close the pop-up after sending; the other keys leave it open for further presses.
// An unknown key sends nothing.
bool PopupController::handle(std::uint32_t keysym) {
    const auto key = popupKeyFor(keysym);
    if (!key) {
        return false;
    }
    switch (*key) {
    case PopupKey::fill:
        send(PopupControllerAction::fill());
        dismiss();
        break;
    case PopupKey::undo:
        send(PopupControllerAction::undo());
        dismiss();
        break;
    case PopupKey::centre:
        send(PopupControllerAction::centre());
        break;
    case PopupKey::macOSCentre:
        send(PopupControllerAction::macOSCentre());
        break;
    case PopupKey::stepBack:
        place(-1);
        break;
    case PopupKey::stepForward:
        place(+1);
        break;
    }
    return true;
}

void PopupController::place(int step) {
    const auto n = static_cast<std::int64_t>(paths_.size());
    // Also the case while closed, since dismiss clears the paths; it keeps the modulo below from
    // dividing by zero.
    if (n == 0) {
        return;
    }
    // Adding n keeps the sum from going negative, as % would keep the sign: with four cells, -1
    // from 0 gives 3 % 4 = 3, and +1 from 3 gives 8 % 4 = 0.
    selection_ = static_cast<std::size_t>((static_cast<std::int64_t>(selection_) + step + n) % n);
    send(PopupControllerAction::place(paths_[selection_]));
}

void PopupController::send(const PopupControllerAction& action) {
    if (onAction) {
        // A copy: the callback may replace onAction.
        auto callback = onAction;
        callback(action);
    }
}

} // namespace marvolan
