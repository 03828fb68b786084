// Accessibility trust, the system observers, the shortcut listeners, launch at
// login and revealing the program.

#include "core/MarvolanLog.h"
#include "model/AccessibilityAccess.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "platform/FileViewer.h"
#include "platform/LoginItem.h"
#include "platform/SystemNotifications.h"
#include "platform/Workspace.h"

#include <QCoreApplication>

#include <chrono>
#include <unistd.h>
#include <utility>

namespace marvolan {

namespace {

using namespace std::chrono_literals;

// While trust is missing, or the welcome guide waits for it, a change must
// show at once; otherwise a slow pace keeps the probe's cost negligible.
constexpr auto kRapidPollingInterval = 300ms;
// The loop's pace once trust is held and no rapid polling is asked for. A loss of trust can then
// go unseen by the loop for up to a minute, unless the system announces it to the accessibility
// observer first.
constexpr auto kPollingInterval = 60s;

// Compared besides the process id, so that another running instance of the program is left out of
// the probe too.
constexpr const char* kOwnApplicationIdentifier = "app.marvolan.Marvolan";

const char* trustText(bool value) {
    return value ? "true" : "false";
}

} // namespace

// Runs the handler on every call with true, changed or not. The polling and the system observer
// therefore compare with the stored value first, while a manual check calls it regardless.
void AppModel::applyAccessibilityStatus(bool trusted) {
    // Stored before the handler runs, so that whatever the handler calls, such as a restart of the
    // polling, already sees the new state.
    isAccessibilityTrusted = trusted;
    // Named by what trust grants here: control over the windows (there is
    // no Accessibility setting to speak of).
    if (trusted) {
        lastActionMessage = "Window control is enabled";
        // A copy: the handler may install another one.
        if (const auto handler = permissionGrantedHandler) {
            handler();
        }
    } else {
        lastActionMessage = "Window control is not enabled";
    }
}

// Judges trust by probing the other running applications, and changes no state itself: callers
// compare or apply the result. With own process 100 and others 200 and 300, the probe gets 200 and
// 300.
bool AppModel::currentAccessibilityPermission() {
    std::vector<std::int32_t> probing;
    const pid_t ownProcess = ::getpid();
    for (const RunningApplication& application : services_.workspace->runningApplications()) {
        if (application.processIdentifier != ownProcess &&
            application.bundleIdentifier != kOwnApplicationIdentifier) {
            probing.push_back(application.processIdentifier);
        }
    }
    // A desktop without any other application's window has no one to probe;
    // the window system's own answer then decides.
    if (probing.empty()) {
        return services_.accessibility->isTrusted(false);
    }
    return services_.accessibility->isOperational(probing);
}

// Probes before its first sleep, so a restart doubles as an immediate check and makes the loop
// choose its pace anew.
void AppModel::startPermissionPolling() {
    // Without this the earlier loop would go on beside the new one, with no handle left to cancel
    // it.
    cancelAndClear(permissionTask);
    permissionTask = spawn([this](TaskContext ctx) -> QCoro::Task<void> {
        while (ctx.proceed()) {
            const bool trusted = currentAccessibilityPermission();
            if (trusted != *isAccessibilityTrusted) {
                applyAccessibilityStatus(trusted);
                MarvolanLog::info(std::string("Accessibility trust changed: ") + trustText(trusted),
                                  MarvolanLogCategory::ax);
                // The permission handler may have restarted the polling.
                if (!ctx.proceed()) {
                    co_return;
                }
            }
            // Chosen anew before each sleep: missing trust gives 300 ms, trust without the rapid
            // flag 60 s. A flag set during the long sleep counts only after it, or after a
            // restart.
            const bool rapid = !*isAccessibilityTrusted || usesRapidAccessibilityPolling;
            // An interrupted sleep is a cancellation, seen by the loop.
            co_await scheduler().sleep(rapid ? kRapidPollingInterval : kPollingInterval, ctx.token);
        }
    });
}

void AppModel::requestAccessibilityPermission() {
    // The answer is not used here; the polling started next finds the resulting state and applies
    // it if it differs.
    services_.accessibility->isTrusted(true);
    // No settings page grants control on this desktop, so none is opened.
    startPermissionPolling();
}

// Applies the result even when nothing changed, so that a check by hand always leaves a message.
bool AppModel::refreshAccessibilityPermission() {
    const bool trusted = currentAccessibilityPermission();
    applyAccessibilityStatus(trusted);
    MarvolanLog::info(std::string("Accessibility checked manually: ") + trustText(trusted),
                      MarvolanLogCategory::ax);
    startPermissionPolling();
    return trusted;
}

// Each activation gets a task of its own, which waits for the settle time. No application is
// passed along, so the call acts on the one focused when the wait ends.
void AppModel::observeFrontmostApplications() {
    frontmostObserver =
        services_.systemNotifications->onApplicationActivated([this, alive = lifetime_.watch()] {
            // The callback holds a bare pointer to the model, so the lifetime is checked before
            // anything is reached through it.
            if (alive.expired()) {
                return;
            }
            spawn([this](TaskContext ctx) -> QCoro::Task<void> {
                if (!ctx.ownerExists() || *enhancedUIMode != EnhancedUIMode::frontmostDisable) {
                    co_return;
                }
                co_await scheduler().sleep(kActivationSettle, ctx.token);
                if (!ctx.ownerExists()) {
                    co_return;
                }
                co_await services_.accessibility->disableEnhancedUIForFocusedApplication();
            });
        });
}

void AppModel::observeAccessibilityChanges() {
    accessibilityObserver =
        services_.systemNotifications->onAccessibilityChanged([this, alive = lifetime_.watch()] {
            if (alive.expired()) {
                return;
            }
            spawn([this](TaskContext ctx) -> QCoro::Task<void> {
                if (!ctx.ownerExists()) {
                    co_return;
                }
                const bool trusted = currentAccessibilityPermission();
                if (trusted != *isAccessibilityTrusted) {
                    applyAccessibilityStatus(trusted);
                    MarvolanLog::info(
                        std::string("Accessibility trust changed after system notification: ") +
                            trustText(trusted),
                        MarvolanLogCategory::ax);
                }
                // Restarted even when trust did not change, so that the loop need not finish a
                // long sleep begun under the old state.
                if (ctx.ownerExists()) {
                    startPermissionPolling();
                }
                co_return;
            });
        });
}

TaskHandle AppModel::shortcutTaskFor(const ShortcutName& name,
                                     std::function<void(AppModel&)> action) {
    return spawn([this, name, action = std::move(action)](TaskContext ctx) -> QCoro::Task<void> {
        // Presses reach the handler while the task waits; it ends with its
        // cancellation, and the subscription with it.
        const Subscription presses = services_.shortcuts->onKeyDown(name, [this, ctx, action] {
            if (ctx.proceed()) {
                // Set only while the action runs, so work it leaves for later must have read them
                // by then. The previous values are put back rather than cleared, which keeps those
                // of an outer command intact.
                const auto outer = std::exchange(commandDelay_, services_.shortcuts->pressDelay());
                const bool outerByKey = std::exchange(commandByKey_, true);
                action(*this);
                commandDelay_ = outer;
                commandByKey_ = outerByKey;
            }
        });
        co_await UntilCancelled(ctx.token);
    });
}

void AppModel::startShortcutListener() {
    cancelAndClear(shortcutTask);
    shortcutTask = shortcutTaskFor(ShortcutNames::moveFocusedWindowLeftHalf(),
                                   [](AppModel& model) { model.moveFocusedWindowLeftHalf(); });
}

void AppModel::startOperationShortcuts() {
    // Cancelled before the new tasks are made, or one press could reach both the old and the new
    // listener.
    for (const TaskHandle& task : operationShortcutTasks) {
        task.cancel();
    }
    operationShortcutTasks = {
        shortcutTaskFor(ShortcutNames::deal(), [](AppModel& model) { model.deal(); }),
        shortcutTaskFor(ShortcutNames::sweep(), [](AppModel& model) { model.sweep(false); }),
        shortcutTaskFor(ShortcutNames::sweepOthers(), [](AppModel& model) { model.sweep(true); }),
        shortcutTaskFor(ShortcutNames::undo(), [](AppModel& model) { model.undo(); }),
        shortcutTaskFor(ShortcutNames::nextGrid(), [](AppModel& model) { model.cycleGrid(); }),
    };
}

void AppModel::setLaunchAtLogin(bool enabled) {
    LoginItem& item = *services_.loginItem;
    try {
        if (enabled) {
            item.registerItem();
        } else {
            item.unregisterItem();
        }
        // Read back from the system rather than taken from the argument, so a registration that
        // did not take effect shows as off. When the call throws, the field keeps its earlier
        // value.
        launchAtLoginEnabled = item.status() == LoginItemStatus::enabled;
    } catch (const LoginItemError& error) {
        lastActionMessage = std::string("Launch at login could not be changed: ") + error.what();
    }
}

void AppModel::revealRunningApplication() {
    services_.fileViewer->reveal(QCoreApplication::applicationFilePath().toStdString());
}

} // namespace marvolan
