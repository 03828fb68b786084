/*
 * Opens a search bar over one application's menu commands, runs the command picked in it and hands
 * focus back to the window that was active before. Each call of show builds a new view under a new
 * identity number, and the callbacks that arrive later carry that number. They act only while
 * isCurrent confirms it, so an answer meant for bar 1 does nothing once bar 2 is open. The desktop
 * services in the environment are optional, and each is checked before it is used.
 */
#include "overlays/CommandBarController.h"

#include "overlays/CommandBarView.h"
#include "overlays/PanelFitting.h"
#include "overlays/X11WindowActivation.h"
#include "widgets/ScreenMapper.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace marvolan {

// Both functions share ownership of the platform and hold no reference to this environment, so it
// can be moved or copied afterwards.
void CommandBarEnvironment::useMenuReader(std::shared_ptr<AXPlatform> platform) {
    readCommands = [platform](std::int32_t processIdentifier, CommandsAnswer answer) {
        AXMenuReader::commands(platform, processIdentifier)
            .then([answer = std::move(answer)](std::vector<AXMenuCommand> commands) {
                answer(std::move(commands));
            });
    };
    perform = [platform](const AXMenuCommand& command, std::int32_t processIdentifier,
                         PerformAnswer answer) {
        AXMenuReader::perform(platform, command, processIdentifier)
            .then([answer = std::move(answer)](bool pressed) { answer(pressed); });
    };
}

CommandBarController::CommandBarController(CommandBarEnvironment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment)) {}

CommandBarController::~CommandBarController() {
    // The open view's callbacks hold a plain pointer to this controller, so the view is deleted at
    // once and not later from the event loop. The tracked pointer is null if the view has already
    // gone.
    if (bar_) {
        delete bar_->view.data();
    }
}

// Screen space grows upwards, so the offset of 430 is the height of 410 plus the gap of 20: a
// pointer at y 1000 gives a bar from 570 to 980 before fitting.
Rect CommandBarController::panelFrame(Point pointer, const std::vector<ScreenInfo>& screens) {
    // Centred on the pointer, its top edge 20 points below it.
    const Rect r(pointer.x - kWidth / 2, pointer.y - 430, kWidth, kHeight);
    return fitOntoScreenHolding(r, pointer, screens);
}

CommandBarView* CommandBarController::view() const {
    return bar_ ? bar_->view.data() : nullptr;
}

std::optional<std::uint32_t> CommandBarController::rememberedWindow() const {
    return bar_ ? bar_->remembered : std::nullopt;
}

std::optional<Rect> CommandBarController::shownFrame() const {
    return bar_ ? std::optional(bar_->frame) : std::nullopt;
}

void CommandBarController::show(std::int32_t processIdentifier) {
    dismiss();
    const auto screens = env_.displays ? env_.displays->screens() : std::vector<ScreenInfo>{};
    std::optional<Point> pointer;
    if (env_.pointer) {
        if (const auto state = env_.pointer->state()) {
            pointer = state->location;
        }
    }
    if (!pointer) {
        // The pointer is on another X screen: the main screen's middle.
        const auto main = mainVisibleFrame(screens);
        // panelFrame puts the bar 20 to 430 below the point it is given. Starting 225 above the
        // middle, it runs from midY - 205 to midY + 205 and is centred.
        pointer = main ? Point{main->midX(), main->midY() + 225} : Point{};
    }

    Bar bar;
    bar.id = nextID_++;
    // Asked before the new view is shown and activated, since afterwards the answer could be the
    // bar itself.
    bar.remembered = env_.activation ? env_.activation->activeWindow() : std::nullopt;
    bar.frame = panelFrame(*pointer, screens);
    auto* view = new CommandBarView(processIdentifier);
    bar.view = view;
    const std::uint64_t id = bar.id;
    view->onPerform = [this, id](const AXMenuCommand& command) { perform(id, command); };
    view->onEscape = [this, id] { escape(id); };
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view->setWindowTitle(QStringLiteral("Marvolan Command Bar"));
    view->setAutoFillBackground(true);
    const ScreenMapper mapper(env_.displays ? env_.displays->coordinateSpace() : CoordinateSpace{});
    if (const auto placement = mapper.place(bar.frame, ScreenMapper::qtScreens())) {
        // Asking for the window ID creates the native window; until then windowHandle() can be
        // null and there is nothing to assign a screen to.
        view->winId();
        const auto qtScreens = QGuiApplication::screens();
        if (QWindow* window = view->windowHandle();
            window && placement->screen < qtScreens.size()) {
            window->setScreen(qtScreens[placement->screen]);
        }
        view->setGeometry(placement->logical);
    } else {
        // No Qt screen matches the frame, so only the size is set and the position is left to the
        // window manager.
        view->resize(static_cast<int>(kWidth), static_cast<int>(kHeight));
    }
    X11WindowActivation::keepAboveOutsideTaskbars(*view);
    // Stored before the view is shown and the commands are read, because the callbacks look the
    // bar up here. An answer given during the readCommands call would otherwise be dropped.
    bar_ = std::move(bar);

    view->show();
    view->raise();
    view->activateWindow();
    if (env_.activation) {
        // Asked as a pager asks, so that no focus-stealing rule keeps the
        // bar from the keyboard.
        env_.activation->activate(static_cast<std::uint32_t>(view->winId()), [] {});
    }
    if (env_.readCommands) {
        env_.readCommands(processIdentifier, [guard = QPointer(this), id](auto commands) {
            if (guard && guard->isCurrent(id) && guard->bar_->view) {
                guard->bar_->view->setCommands(std::move(commands));
            }
        });
    } else {
        // Without a reader no answer will come, so an empty list ends the loading state.
        view->setCommands({});
    }
}

void CommandBarController::dismiss() {
    if (bar_) {
        close(bar_->id);
    }
}

void CommandBarController::close(std::uint64_t id) {
    if (!isCurrent(id)) {
        return;
    }
    // The member is emptied before the view is hidden, so anything that hiding triggers already
    // finds the bar closed.
    const Bar bar = *std::exchange(bar_, std::nullopt);
    if (bar.view) {
        bar.view->hide();
        // It may be inside one of its own signals.
        bar.view->deleteLater();
    }
}

void CommandBarController::perform(std::uint64_t id, const AXMenuCommand& command) {
    if (!isCurrent(id) || !bar_->view || !env_.perform) {
        return;
    }
    // Hidden but not closed: the bar stays current until the press is answered, and close then
    // disposes of the view.
    bar_->view->hide();
    const std::int32_t processIdentifier = bar_->view->processIdentifier();
    // The command is copied because the reference points into the view's own list, and the press
    // may run after this call has returned.
    auto press = [guard = QPointer(this), id, command, processIdentifier] {
        if (!guard) {
            return;
        }
        guard->env_.perform(command, processIdentifier, [guard, id](bool) {
            // Closed whether or not the press worked.
            if (guard) {
                guard->close(id);
            }
        });
    };
    // The press waits as the activation's callback, so that the application has its focus back
    // first. With no window to return to, it runs at once.
    if (bar_->remembered && env_.activation) {
        env_.activation->activate(*bar_->remembered, std::move(press));
    } else {
        press();
    }
}

void CommandBarController::escape(std::uint64_t id) {
    if (!isCurrent(id)) {
        return;
    }
    // Copied out first, since close empties the bar that holds it.
    const auto remembered = bar_->remembered;
    close(id);
    if (remembered && env_.activation) {
        env_.activation->activate(*remembered, [] {});
    }
}

} // namespace marvolan
