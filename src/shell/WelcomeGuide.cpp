/*
 * Holds the welcome guide's state and turns presses, window events and changes of trust into step
 * changes. Input that can move the guide becomes an Event for apply(), which asks the pure
 * function transition() for the outcome, stores it, fires `changed` and last runs the effect. The
 * trust subscription and appear() can both report that permission is present; the second report is
 * harmless because that event moves the guide from the first step alone. The step survives closing
 * the window, so appear() and disappear() run the trial's callbacks themselves.
 */
#include "shell/WelcomeGuide.h"

#include "platform/FileViewer.h"

namespace marvolan {

using namespace WelcomeGuideFlow;

// For example 1 to 2 and 3 to 2 enter the trial, 2 to 1 and 2 to 3 leave it, and 0 to 1 does
// neither.
Effect WelcomeGuideFlow::stepChangeEffect(int from, int to) {
    if (from == to) {
        return Effect::none;
    }
    if (to == kTryStep) {
        return Effect::enterTry;
    }
    return from == kTryStep ? Effect::leaveTry : Effect::none;
}

Transition WelcomeGuideFlow::transition(int step, bool checkFailed, Event event,
                                        bool reduceMotion) {
    // Starts as "nothing changes", so an event that does not fit the step falls through with the
    // step and the failed flag as they were.
    Transition result{step, false, Effect::none, checkFailed};
    switch (event) {
    case Event::advancePastPermission:
        if (step == kPermissionStep) {
            result.step = kDisplayStep;
            result.animated = !reduceMotion;
        }
        break;
    case Event::manualCheckFailed:
        result.permissionCheckFailed = true;
        break;
    case Event::continueOn:
        if (step == kDisplayStep || step == kTryStep) {
            result.step = step + 1;
        }
        break;
    case Event::back:
        if (step >= kDisplayStep) {
            // Step 3 goes back to 2, which enters the trial again; a step beyond the last counts
            // as the last.
            result.step = std::min(step, kReadyStep) - 1;
        }
        break;
    case Event::finish:
        if (step >= kReadyStep) {
            result.effect = Effect::finish;
        }
        // Returns early because the step stays the same, and stepChangeEffect() would replace the
        // finish effect with none.
        return result;
    }
    result.effect = stepChangeEffect(step, result.step);
    return result;
}

WelcomeGuide::WelcomeGuide(AppModel& model, const MotionPreference& motion, Callbacks callbacks)
    : model_(model)
    , motion_(motion)
    , callbacks_(std::move(callbacks)) {
    // Delivered at once and on every assignment: only a change counts.
    trustWatch_ = model_.isAccessibilityTrusted.subscribe([this](bool trusted) {
        // The first delivery comes during construction and finds lastTrust_ empty, so it is
        // recorded without counting as a change.
        const bool changedValue = lastTrust_ && *lastTrust_ != trusted;
        lastTrust_ = trusted;
        if (changedValue) {
            trustChanged(trusted);
        }
    });
}

WelcomeGuide::~WelcomeGuide() = default;

void WelcomeGuide::run(Effect effect) {
    const auto call = [](const std::function<void()>& callback) {
        if (callback) {
            callback();
        }
    };
    switch (effect) {
    case Effect::none:
        break;
    case Effect::enterTry:
        call(callbacks_.onEnterTry);
        break;
    case Effect::leaveTry:
        call(callbacks_.onLeaveTry);
        break;
    case Effect::finish:
        call(callbacks_.onFinish);
        break;
    }
}

void WelcomeGuide::apply(Event event) {
    const Transition next = transition(step_, permissionCheckFailed_, event, reduceMotion_);
    const bool changedState =
        next.step != step_ || next.permissionCheckFailed != permissionCheckFailed_;
    // Stored before `changed` fires, since listeners read it together with the new step.
    lastChangeAnimated_ = next.animated;
    step_ = next.step;
    permissionCheckFailed_ = next.permissionCheckFailed;
    if (changedState) {
        changed.fire();
    }
    // Runs last, so listeners have already seen the new step when a callback opens or closes
    // windows.
    run(next.effect);
}

void WelcomeGuide::appear() {
    if (shown_) {
        return;
    }
    shown_ = true;
    // Must precede the apply() below, which passes this value to transition().
    reduceMotion_ = motion_.reduceMotion();
    canReveal_ = model_.services().fileViewer && model_.services().fileViewer->isAvailable();
    if (!model_.usesRapidAccessibilityPolling) {
        model_.usesRapidAccessibilityPolling = true;
        model_.startPermissionPolling();
    }
    model_.refreshDisplayGeometry();
    if (model_.refreshAccessibilityPermission()) {
        apply(Event::advancePastPermission);
    }
    animateFrames_ = !reduceMotion_;
    // Back at the trial step: its practice windows closed with the window,
    // and only entering the step opens them.
    if (step_ == kTryStep) {
        // Cannot double an effect of the apply() above: that one leads at most from step 0 to step
        // 1.
        run(Effect::enterTry);
    }
    changed.fire();
}

void WelcomeGuide::disappear() {
    if (!shown_) {
        return;
    }
    shown_ = false;
    animateFrames_ = false;
    if (model_.usesRapidAccessibilityPolling) {
        model_.usesRapidAccessibilityPolling = false;
        model_.startPermissionPolling();
    }
    // Runs at any step, not just the trial, so onLeaveTry has to cope with having nothing to
    // close.
    run(Effect::leaveTry);
    changed.fire();
}

// Losing trust never moves the guide back; gaining it clears the failed check and leaves the first
// step if the guide is still there.
void WelcomeGuide::trustChanged(bool trusted) {
    if (!trusted) {
        return;
    }
    if (permissionCheckFailed_) {
        permissionCheckFailed_ = false;
        changed.fire();
    }
    apply(Event::advancePastPermission);
}

void WelcomeGuide::checkAgain() {
    apply(model_.refreshAccessibilityPermission() ? Event::advancePastPermission
                                                  : Event::manualCheckFailed);
}

void WelcomeGuide::setUpLater() {
    apply(Event::advancePastPermission);
}

void WelcomeGuide::continueOn() {
    apply(Event::continueOn);
}

void WelcomeGuide::back() {
    apply(Event::back);
}

void WelcomeGuide::finish() {
    apply(Event::finish);
}

void WelcomeGuide::chooseGrid(const Grid& grid) {
    const Grid chosen = grid; // the model's lists change under the call
    model_.selectGrid(chosen);
}

void WelcomeGuide::setLaunchAtLogin(bool enabled) {
    model_.setLaunchAtLogin(enabled);
}

void WelcomeGuide::setSyncEnabled(bool enabled) {
    model_.iCloudSyncEnabled = enabled;
}

void WelcomeGuide::revealApplication() {
    model_.revealRunningApplication();
}

} // namespace marvolan
