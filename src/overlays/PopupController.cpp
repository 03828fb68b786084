#include "overlays/PopupController.h"

#include "core/MarvolanLog.h"
#include "overlays/PanelFitting.h"
#include "overlays/PopupPanel.h"
#include "widgets/ScreenMapper.h"

#include <QPointer>

#include <algorithm>

namespace marvolan {

PopupController::PopupController(PopupEnvironment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment)) {}

PopupController::~PopupController() {
    dismiss();
    delete panel_;
}

Rect PopupController::panelFrame(const Rect& near, const std::vector<ScreenInfo>& screens) {
    const Rect r(near.midX() - PopupPanel::kWidth / 2, near.midY() - PopupPanel::kHeight / 2,
                 PopupPanel::kWidth, PopupPanel::kHeight);
    return fitOntoScreenItMeets(r, screens);
}

void PopupController::show(const Grid& grid, const Rect& near) {
    dismiss();
    const auto cells = grid.cells(Rect(0, 0, kMapWidth, kMapHeight));
    paths_.clear();
    for (const ResolvedCell& cell : cells) {
        paths_.push_back(cell.path);
    }
    const auto primary = std::find_if(cells.begin(), cells.end(),
                                      [](const ResolvedCell& c) { return c.leaf.isPrimary; });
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
    takeKeyboard();
}

void PopupController::takeKeyboard() {
    if (!env_.keyboard || !panel_) {
        return;
    }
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
    if (open_ && panel_ && !panel_->containsCursor() && env_.keyboard) {
        env_.keyboard->release();
    }
}

void PopupController::keyPressed(const KeyPress& press) {
    if (!open_) {
        return;
    }
    if (offerShortcut && offerShortcut(press)) {
        return;
    }
    handle(press.keysym);
}

void PopupController::keyReleased(const KeyPress& release) {
    if (offerRelease) {
        offerRelease(release);
    }
}

void PopupController::dismiss() {
    ++showing_;
    if (clickMonitor_ && env_.globalEvents) {
        env_.globalEvents->removeMonitor(*clickMonitor_);
    }
    clickMonitor_.reset();
    if (env_.keyboard) {
        env_.keyboard->release();
    }
    if (panel_) {
        panel_->hide();
    }
    open_ = false;
    paths_.clear();
}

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
    if (n == 0) {
        return;
    }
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
