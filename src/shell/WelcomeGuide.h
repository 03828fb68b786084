#pragma once

// The four-step welcome guide without its widgets: the step counter, its
// transitions, and what appearing, disappearing and a change of trust do.
// Every effect goes through the model or through the three callbacks the
// delegate hands in; the view only shows the state and forwards the user's
// presses. Main thread only.

#include "model/AppModel.h"
#include "platform/MotionPreference.h"
#include "platform/Signal.h"
#include "platform/Subscription.h"

#include <functional>

namespace marvolan {

namespace WelcomeGuideFlow {

inline constexpr int kPermissionStep = 0;
inline constexpr int kDisplayStep = 1;
inline constexpr int kTryStep = 2;
inline constexpr int kReadyStep = 3;
inline constexpr int kStepCount = 4;
// The step change from the first step, unless motion is reduced.
inline constexpr int kAdvanceMilliseconds = 200;
// One swing of the first step's illustration; it then swings back.
inline constexpr int kIllustrationMilliseconds = 1600;

enum class Event {
    // Trust found present (appearance, polling, manual check), or "Set Up Later".
    advancePastPermission,
    manualCheckFailed,
    continueOn,
    back,
    finish,
};

enum class Effect { none, enterTry, leaveTry, finish };

struct Transition {
    int step = 0;
    bool animated = false;
    Effect effect = Effect::none;
    bool permissionCheckFailed = false;
    friend bool operator==(const Transition&, const Transition&) = default;
};

// What a step change calls: entering the trial opens the practice windows,
// leaving it closes them.
Effect stepChangeEffect(int from, int to);
// `checkFailed` is the flag before the event.
Transition transition(int step, bool checkFailed, Event event, bool reduceMotion);

} // namespace WelcomeGuideFlow

class WelcomeGuide {
public:
    struct Callbacks {
        std::function<void()> onFinish;
        std::function<void()> onEnterTry;
        std::function<void()> onLeaveTry;
    };

    WelcomeGuide(AppModel& model, const MotionPreference& motion, Callbacks callbacks);
    ~WelcomeGuide();
    WelcomeGuide(const WelcomeGuide&) = delete;
    WelcomeGuide& operator=(const WelcomeGuide&) = delete;

    AppModel& model() { return model_; }
    int step() const { return step_; }
    bool permissionCheckFailed() const { return permissionCheckFailed_; }
    // The first step's illustration swings while this holds: shown, and
    // motion not reduced.
    bool animateFrames() const { return animateFrames_; }
    bool isShown() const { return shown_; }
    bool reduceMotion() const { return reduceMotion_; }
    // Whether a file manager can show the running program.
    bool canRevealApplication() const { return canReveal_; }
    // Whether the last step change should be animated.
    bool lastChangeAnimated() const { return lastChangeAnimated_; }

    // The window was shown or closed; minimizing is neither.
    void appear();
    void disappear();

    // The user's presses.
    void checkAgain();
    void setUpLater();
    void continueOn();
    void back();
    void finish();
    void chooseGrid(const Grid& grid);
    void setLaunchAtLogin(bool enabled);
    void setSyncEnabled(bool enabled);
    void revealApplication();

    // Announced after any change of the guide's own state.
    Signal<> changed;

private:
    void apply(WelcomeGuideFlow::Event event);
    void run(WelcomeGuideFlow::Effect effect);
    void trustChanged(bool trusted);

    AppModel& model_;
    const MotionPreference& motion_;
    Callbacks callbacks_;
    int step_ = WelcomeGuideFlow::kPermissionStep;
    bool animateFrames_ = false;
    bool permissionCheckFailed_ = false;
    bool shown_ = false;
    bool reduceMotion_ = false;
    bool canReveal_ = false;
    bool lastChangeAnimated_ = false;
    std::optional<bool> lastTrust_;
    Subscription trustWatch_;
};

} // namespace marvolan
