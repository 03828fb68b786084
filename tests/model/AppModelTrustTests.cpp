// Trust polling, the system observers, the shortcut listeners and the start-up
// order, over fake services in virtual time.

#include "ModelTestSupport.h"
#include "ScreenFixtures.h"
#include "core/MarvolanLog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

namespace marvolan {
namespace {

using namespace std::chrono_literals;
using testing::leftAndRight;
using testing::ModelFixture;

// Builds a list entry for the fake workspace in which just the process and the identifier vary,
// the two things the choice of applications to probe depends on.
RunningApplication application(pid_t pid, std::string identifier) {
    return RunningApplication{pid, std::move(identifier), "App", true};
}

// A model with one other application to probe, counting the permission
// handler's calls.
struct TrustFixture : ModelFixture {
    int handlerCalls = 0;

    // The model is built here, so what a test sets on the fakes afterwards is seen by the model's
    // later calls and not by its construction. The handler captures this, so the fixture has to
    // stay where it was created.
    TrustFixture() {
        fakes.workspace.setApplications({application(4242, "org.example.Editor")});
        make().permissionGrantedHandler = [this] { ++handlerCalls; };
    }
    // Time until the polling's next probe.
    std::chrono::nanoseconds nextProbeIn() const {
        // Without a timer the result is the largest duration, so a comparison with an expected
        // pace fails plainly instead of reading an empty optional. The value is the nearest
        // deadline of the scheduler, which is the polling's as long as no other timer is due
        // sooner.
        const auto deadline = fakes.scheduler.nextDeadline();
        return deadline ? *deadline - fakes.scheduler.now() : std::chrono::nanoseconds::max();
    }
    bool logged(const std::string& message) const {
        // Looks for the whole message anywhere in the shared log, because other lines may follow
        // the one a test waits for.
        for (const auto& entry : MarvolanLogStore::shared().entries()) {
            if (entry.message == message) {
                return true;
            }
        }
        return false;
    }
};

// The slow pace of 60 s needs both conditions: trust is granted and the rapid flag is off. Any
// other combination polls at 300 ms, so that a grant shows up quickly.
TEST(AppModelTrustTest, ThePollingPaceFollowsTrustAndTheWelcomeGuide) {
    struct Case {
        bool trusted;
        bool rapid;
        std::chrono::nanoseconds pace;
    };
    for (const Case c : {Case{false, false, 300ms}, Case{true, false, 60s},
                         Case{false, true, 300ms}, Case{true, true, 300ms}}) {
        TrustFixture fixture;
        fixture.fakes.accessibility.trusted = c.trusted;
        fixture.model->usesRapidAccessibilityPolling = c.rapid;
        fixture.model->startPermissionPolling();
        // The first probe runs as soon as the task does, without a wait.
        EXPECT_TRUE(fixture.fakes.accessibility.probes.empty());
        fixture.fakes.scheduler.runPending();
        EXPECT_EQ(fixture.fakes.accessibility.probes.size(), 1u);
        EXPECT_EQ(fixture.nextProbeIn(), c.pace) << c.trusted << c.rapid;
        // One timer means that the loop waits for its next pass in a single place; a second would
        // mean two loops side by side.
        EXPECT_EQ(fixture.fakes.scheduler.pendingTimers(), 1u);
    }
}

// Follows trust through both changes, missing to granted and back. The handler belongs to the
// grant, while the message, the log line and the new pace belong to either change.
TEST(AppModelTrustTest, GrantedTrustIsSeenAtTheRapidPaceAndCallsTheHandlerOnce) {
    TrustFixture fixture;
    AppModel& model = *fixture.model;
    model.startPermissionPolling();
    fixture.fakes.scheduler.runPending();
    EXPECT_EQ(fixture.handlerCalls, 0);

    fixture.fakes.accessibility.trusted = true;
    // One rapid wait is enough: the probe at its end sees the grant, and the wait that follows is
    // already the slow one.
    fixture.fakes.advance(300ms);
    EXPECT_TRUE(*model.isAccessibilityTrusted);
    EXPECT_EQ(*model.lastActionMessage, "Window control is enabled");
    EXPECT_EQ(fixture.handlerCalls, 1);
    EXPECT_TRUE(fixture.logged("Accessibility trust changed: true"));
    EXPECT_EQ(fixture.nextProbeIn(), 60s);

    // Unchanged trust applies nothing.
    model.lastActionMessage = "Something else";
    fixture.fakes.advance(60s);
    EXPECT_EQ(fixture.handlerCalls, 1);
    EXPECT_EQ(*model.lastActionMessage, "Something else");

    // Revoked: seen at the next pass, and the pace returns to 0.3 s.
    fixture.fakes.accessibility.trusted = false;
    fixture.fakes.advance(60s);
    EXPECT_EQ(*model.lastActionMessage, "Window control is not enabled");
    EXPECT_TRUE(fixture.logged("Accessibility trust changed: false"));
    EXPECT_EQ(fixture.nextProbeIn(), 300ms);
}

// Four ways lead to a fresh probe without waiting out the current pause: a direct restart, the
// permission request, the manual refresh and the system notification. After the request and after
// the notification the timer count must equal the one at the start, or an old loop would still be
// running.
TEST(AppModelTrustTest, RequestRefreshAndNotificationRestartThePollingWithAnImmediateProbe) {
    TrustFixture fixture;
    AppModel& model = *fixture.model;
    fixture.fakes.accessibility.trusted = true;
    model.start();
    fixture.fakes.scheduler.runPending();
    ASSERT_EQ(fixture.nextProbeIn(), 60s);
    // The polling's timer and the automatic capture's.
    const std::size_t timers = fixture.fakes.scheduler.pendingTimers();
    // Ten seconds into a pause of 60 s the old timer has 50 s left. A later reading of 300 ms or a
    // full 60 s can therefore come only from a restarted loop.
    fixture.fakes.advance(10s);

    // The welcome guide comes on screen: the rapid pace applies at once.
    model.usesRapidAccessibilityPolling = true;
    model.startPermissionPolling();
    fixture.fakes.scheduler.runPending();
    EXPECT_EQ(fixture.nextProbeIn(), 300ms);
    // Clearing the flag does not touch the pause in progress; the restart made by the request
    // below is what brings the slow pace back.
    model.usesRapidAccessibilityPolling = false;

    // The request asks with the prompt and restarts the polling.
    const auto probes = fixture.fakes.accessibility.probes.size();
    model.requestAccessibilityPermission();
    EXPECT_EQ(fixture.fakes.accessibility.trustChecks.back(), true);
    fixture.fakes.scheduler.runPending();
    EXPECT_EQ(fixture.fakes.accessibility.probes.size(), probes + 1);
    EXPECT_EQ(fixture.nextProbeIn(), 60s);
    EXPECT_EQ(fixture.fakes.scheduler.pendingTimers(), timers); // the old loop is gone

    // A manual refresh applies even unchanged trust, so the handler runs.
    const int calls = fixture.handlerCalls;
    // The comparison is relative, because start() and the probes before this point have already
    // called the handler.
    EXPECT_TRUE(model.refreshAccessibilityPermission());
    EXPECT_EQ(fixture.handlerCalls, calls + 1);
    EXPECT_TRUE(fixture.logged("Accessibility checked manually: true"));
    fixture.fakes.scheduler.runPending();

    // The system's notification: revoked trust is seen at once, not after 60 s.
    fixture.fakes.accessibility.trusted = false;
    fixture.fakes.systemNotifications.changeAccessibility();
    fixture.fakes.scheduler.runPending(); // the notification's task
    fixture.fakes.scheduler.runPending(); // the polling it restarted
    EXPECT_FALSE(*model.isAccessibilityTrusted);
    EXPECT_EQ(*model.lastActionMessage, "Window control is not enabled");
    EXPECT_TRUE(fixture.logged("Accessibility trust changed after system notification: false"));
    EXPECT_EQ(fixture.nextProbeIn(), 300ms);
    EXPECT_EQ(fixture.fakes.scheduler.pendingTimers(), timers);
}

// The probe leaves out the process itself, by its process id, and the application's own identifier
// even under another process id. An empty identifier is no reason to leave an application out, so
// 103 stays in the list beside 101.
TEST(AppModelTrustTest, TheProbeAsksTheOtherApplicationsAndWithoutAnyTheWindowSystem) {
    TrustFixture fixture;
    fixture.fakes.workspace.setApplications({
        application(101, "org.example.First"),
        application(::getpid(), "org.example.Self"),
        application(102, "app.marvolan.Marvolan"),
        application(103, ""),
    });
    fixture.fakes.accessibility.trusted = true;
    EXPECT_TRUE(fixture.model->currentAccessibilityPermission());
    ASSERT_EQ(fixture.fakes.accessibility.probes.size(), 1u);
    EXPECT_EQ(fixture.fakes.accessibility.probes[0], (std::vector<std::int32_t>{101, 103}));

    // With nobody to probe, the model falls back on the plain trust check. The recorded false
    // shows that this check does not ask for the prompt, and the number of probes stays at one.
    fixture.fakes.workspace.setApplications({});
    EXPECT_TRUE(fixture.model->currentAccessibilityPermission());
    EXPECT_EQ(fixture.fakes.accessibility.probes.size(), 1u);
    EXPECT_EQ(fixture.fakes.accessibility.trustChecks, std::vector<bool>{false});
}

// Trust is missing here, so an operation that needs it stops at its check, which the handler count
// makes visible. Undo, the grid change, the command bar and the popup run without that check and
// leave the count at zero.
TEST(AppModelTrustTest, EachShortcutRunsItsOperation) {
    struct Case {
        const ShortcutName& name;
        int handlerCalls; // the trust check of the operation, trust missing
        std::string message;
    };
    const Case cases[] = {
        {ShortcutNames::moveFocusedWindowLeftHalf(), 1, "Accessibility permission is needed"},
        {ShortcutNames::deal(), 1, ""},
        {ShortcutNames::sweep(), 1, ""},
        {ShortcutNames::sweepOthers(), 1, ""},
        {ShortcutNames::undo(), 0, "Nothing to undo"},
        {ShortcutNames::nextGrid(), 0, "Grid: "},
        {ShortcutNames::commandBar(), 0, ""},
        {ShortcutNames::popupController(), 0, ""},
    };
    for (const Case& c : cases) {
        TrustFixture fixture;
        fixture.fakes.displays.setScreens(leftAndRight());
        AppModel& model = *fixture.model;
        model.startShortcutListener();
        model.startOperationShortcuts();
        // The listeners run as tasks, and they hear a press only once those tasks have started, so
        // the queue has to run before the key is pressed.
        fixture.fakes.scheduler.runPending();
        // Cleared so that what is read below comes from the shortcut and not from the start of the
        // listeners.
        model.lastActionMessage = "";
        fixture.fakes.shortcuts.press(c.name);
        fixture.fakes.shortcuts.release(c.name);
        fixture.fakes.scheduler.runPending();
        EXPECT_EQ(fixture.handlerCalls, c.handlerCalls) << c.name.name;
        EXPECT_EQ(model.lastActionMessage->substr(0, c.message.size()), c.message) << c.name.name;
        // A prefix of length zero matches any message, so the comparison above proves nothing for
        // the cases with an empty text. This line adds that the message really stayed empty for
        // them.
        EXPECT_EQ(model.lastActionMessage->empty(), c.message.empty()) << c.name.name;
    }
}

// Starting listeners twice must not make one press count twice. Here the handler count serves as
// the number of operations run, since trust is missing and the operations pressed check it.
TEST(AppModelTrustTest, RestartedListenersReplaceTheOldOnesAndAGoneModelHearsNothing) {
    TrustFixture fixture;
    AppModel& model = *fixture.model;
    model.startOperationShortcuts();
    model.startOperationShortcuts();
    fixture.fakes.scheduler.runPending();
    fixture.fakes.shortcuts.press(ShortcutNames::deal());
    EXPECT_EQ(fixture.handlerCalls, 1);

    model.startShortcutListener();
    model.startShortcutListener();
    fixture.fakes.scheduler.runPending();
    fixture.fakes.shortcuts.press(ShortcutNames::moveFocusedWindowLeftHalf());
    EXPECT_EQ(fixture.handlerCalls, 2);

    // Cancelled before its task ran: that listener never hears a press.
    model.startOperationShortcuts();
    // The front task is the listener for deal, as the silent press below shows. It is cancelled
    // while still queued, so it must end without ever subscribing, and the count stays at 2.
    model.operationShortcutTasks.front().cancel();
    fixture.fakes.scheduler.runPending();
    fixture.fakes.shortcuts.press(ShortcutNames::deal());
    EXPECT_EQ(fixture.handlerCalls, 2);

    // The presses after the reset have no expectation of their own. The test passes if they reach
    // no listener that would still use the destroyed model.
    fixture.model.reset();
    fixture.fakes.shortcuts.press(ShortcutNames::moveFocusedWindowLeftHalf());
    fixture.fakes.shortcuts.press(ShortcutNames::undo());
    fixture.fakes.scheduler.runPending();
}

// An activation starts a delay of 50 ms before the enhanced interface is switched off, and it does
// so in one of the three modes. The other two must not even create a timer, which the timer count
// shows before any time has passed.
TEST(AppModelTrustTest, ActivationSwitchesTheEnhancedInterfaceOffOnlyInFrontmostMode) {
    for (const EnhancedUIMode mode : {EnhancedUIMode::disableEnable, EnhancedUIMode::disableOnly,
                                      EnhancedUIMode::frontmostDisable}) {
        TrustFixture fixture;
        fixture.model->enhancedUIMode = mode;
        fixture.model->observeFrontmostApplications();
        fixture.fakes.systemNotifications.activateApplication();
        fixture.fakes.scheduler.runPending();
        const bool acts = mode == EnhancedUIMode::frontmostDisable;
        EXPECT_EQ(fixture.fakes.scheduler.pendingTimers(), acts ? 1u : 0u);
        // Checks the delay from both sides: nothing at 49 ms, one call at 50 ms.
        fixture.fakes.advance(49ms);
        EXPECT_EQ(fixture.fakes.accessibility.enhancedUIDisables, 0);
        fixture.fakes.advance(1ms);
        EXPECT_EQ(fixture.fakes.accessibility.enhancedUIDisables, acts ? 1 : 0);
    }
}

// The order inside start() matters to the handler, which has to run before anything is saved. The
// log line comes last, so its presence as the final entry shows that the rest of the start has
// been gone through.
TEST(AppModelTrustTest, StartAppliesTrustFirstAndLogsItLast) {
    for (const bool trusted : {true, false}) {
        TrustFixture fixture;
        AppModel& model = *fixture.model;
        fixture.fakes.accessibility.trusted = trusted;
        fixture.fakes.displays.setScreens(leftAndRight());
        // What had happened when the handler ran.
        std::optional<int> savesAtHandler;
        // Replaces the handler set by the fixture, so it has to keep the call count itself.
        model.permissionGrantedHandler = [&] {
            ++fixture.handlerCalls;
            savesAtHandler = fixture.fakes.configurationStore.localWrites;
        };
        model.start();
        EXPECT_EQ(fixture.handlerCalls, trusted ? 1 : 0);
        if (trusted) {
            EXPECT_EQ(savesAtHandler, 0); // before the sync preference saves
        }
        EXPECT_GT(fixture.fakes.configurationStore.localWrites, 0);
        EXPECT_TRUE(model.activeGrid->has_value()); // the display refresh ran
        EXPECT_EQ(MarvolanLogStore::shared().entries().back().message,
                  std::string("Marvolan started; Accessibility trusted: ") +
                      (trusted ? "true" : "false"));

        // Polling, six listeners and both observers run.
        fixture.fakes.scheduler.runPending();
        EXPECT_TRUE(model.permissionTask.isValid());
        EXPECT_TRUE(model.shortcutTask.isValid());
        EXPECT_EQ(model.operationShortcutTasks.size(), 5u);
        EXPECT_TRUE(model.autoCaptureTask.isValid());
        // A press that is answered shows that the shortcut tasks are listening and not just valid.
        fixture.fakes.shortcuts.press(ShortcutNames::undo());
        EXPECT_EQ(*model.lastActionMessage, "Nothing to undo");
        // The notification alone has to bring the flipped value in. No time is advanced, so a
        // timed probe cannot be the cause.
        fixture.fakes.accessibility.trusted = !trusted;
        fixture.fakes.systemNotifications.changeAccessibility();
        fixture.fakes.scheduler.runPending();
        EXPECT_EQ(*model.isAccessibilityTrusted, !trusted);
    }
}

TEST(AppModelTrustTest, TrustedAndIdleTheModelWakesOnlyForTheMinuteProbe) {
    TrustFixture fixture;
    fixture.fakes.accessibility.trusted = true;
    fixture.model->start();
    fixture.fakes.scheduler.runPending();
    const auto probes = fixture.fakes.accessibility.probes.size();
    const auto saves = fixture.fakes.configurationStore.localWrites;
    // Ten minutes: one probe a minute, no other timer before the first
    // automatic capture at 900 s, and nothing written.
    for (int minute = 1; minute <= 10; ++minute) {
        // Reading exactly 60 s before each step also shows that no other timer is due earlier,
        // because the nearest deadline of all is what is measured.
        EXPECT_EQ(fixture.nextProbeIn(), 60s) << minute;
        fixture.fakes.advance(60s);
    }
    EXPECT_EQ(fixture.fakes.accessibility.probes.size(), probes + 10);
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, saves);
    EXPECT_EQ(fixture.fakes.scheduler.pendingTimers(), 2u); // the probe's and the capture's
}

// The shown state follows the login item and not the wish. When switching it off fails, the flag
// stays true and the reason is put into the message; once the failure is cleared, the same call
// succeeds.
TEST(AppModelTrustTest, LaunchAtLoginFollowsTheItemAndReportsAFailure) {
    TrustFixture fixture;
    AppModel& model = *fixture.model;
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(*model.launchAtLoginEnabled);
    fixture.fakes.loginItem.setFailure("The autostart folder is not writable.");
    model.setLaunchAtLogin(false);
    EXPECT_TRUE(*model.launchAtLoginEnabled);
    EXPECT_EQ(*model.lastActionMessage,
              "Launch at login could not be changed: The autostart folder is not writable.");
    fixture.fakes.loginItem.setFailure("");
    model.setLaunchAtLogin(false);
    EXPECT_FALSE(*model.launchAtLoginEnabled);
}

TEST(AppModelTrustTest, RevealShowsTheRunningProgram) {
    TrustFixture fixture;
    // The expected path comes from Qt, whose applicationFilePath() needs an existing
    // QCoreApplication, so the test program has to create one before this runs.
    fixture.model->revealRunningApplication();
    EXPECT_EQ(fixture.fakes.fileViewer.revealed,
              std::vector<std::string>{QCoreApplication::applicationFilePath().toStdString()});
}

} // namespace
} // namespace marvolan
