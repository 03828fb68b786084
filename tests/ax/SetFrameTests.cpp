/*
 * Runs AXWindowController::setFrame and approximatelyEqual against a fake desktop and compares
 * exact writes, log messages and results. For a table row, runRow builds a fake application with
 * one window, applies the row's fault or constraint, forgets the calls made while finding the
 * window, and turns the result or error into one string. The table test then checks that string,
 * the set calls, the new log messages and the attribute left behind. The log store is shared
 * between tests, so a LogTail must be made before the action it observes. Other tests cover
 * refused frames, the tolerance and several threads on one desktop.
 */
#include "ax/AXAttributeReads.h"
#include "ax/AXWindowController.h"
#include "core/MarvolanLog.h"
#include "platform/fake/FakeDesktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>

namespace marvolan {
namespace {

constexpr std::int32_t kPid = 42;
// The arranging helpers below find the window by this number, so the fake must already hold a
// window 7 when they run.
constexpr std::uint32_t kWindow = 7;

// The messages logged since the object was made.
class LogTail {
public:
    // The newest entry's id marks where the tail begins. With an empty store the mark stays unset,
    // and messages() then returns whatever has been logged since.
    LogTail() {
        const auto entries = MarvolanLogStore::shared().entries();
        if (!entries.empty()) {
            mark_ = entries.back().id;
        }
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        // Messages gathered up to the marked entry are thrown away once it turns up: with entries
        // A, B, C, D and the mark on B, the result is C, D. If the mark is not among the entries,
        // nothing is cleared and all of them are returned.
        for (const auto& entry : MarvolanLogStore::shared().entries()) {
            if (mark_ && entry.id == *mark_) {
                result.clear();
                continue;
            }
            result.push_back(entry.message);
        }
        return result;
    }

private:
    std::optional<Uuid> mark_;
};

// The read-back answers a window gives whatever was written.
std::function<void(FakeDesktop&)> readsBack(Rect frame) {
    // Writes are still recorded, but reads of position and size give this fixed frame. For a
    // request of (100, 25, 960, 540), reading (102, 23, 962, 538) passes on attempt 1, because 2.0
    // is within tolerance, while a width of 962.01 is 2.01 off and causes a second attempt.
    return [frame](FakeDesktop& desktop) {
        desktop.updateWindow(kWindow, [frame](FakeWindow& w) {
            w.overrides["AXPosition"] = AXValue::point(frame.origin);
            w.overrides["AXSize"] = AXValue::size(frame.size);
        });
    };
}

// The constraint changes what the fake window does with a write, so the read-back shows a real
// change of state. With a minimum width of 600 and a request for 300, both attempts read 600. That
// is accepted if the window moved from (0, 25, 400, 300), but it is an error if it began at (501,
// 24, 600, 540): the final (500, 25, 600, 540) is within 2 points of that start, so the app counts
// as having kept its frame.
std::function<void(FakeDesktop&)> constrained(FakeConstraint constraint) {
    return [constraint](FakeDesktop& desktop) {
        desktop.updateWindow(kWindow, [&](FakeWindow& w) { w.constraint = constraint; });
    };
}

// Matches by prefix: "set AXPosition" fails that write for whatever point is written, while "set
// AXEnhancedUserInterface true" fails only the restore and lets the earlier switch to false
// through.
std::function<void(FakeDesktop&)> failing(std::string description, AXError code) {
    return [description, code](FakeDesktop& desktop) {
        // The hook is called after this lambda has returned, so it must hold its own copies of the
        // description and the code.
        desktop.setFaultHook([=](FakeDesktop&, const FakeCall& call) {
            return describe(call).starts_with(description) ? FakeFault::code(code)
                                                           : FakeFault::none();
        });
    };
}

// The rows are filled by position, so a new field or a changed field order must be carried through
// the whole table.
struct Row {
    const char* name;
    Rect before;
    Rect requested;
    EnhancedUIMode mode;
    // The application's attribute; none: it has none at all (as on X11),
    // which no write logs.
    std::optional<bool> enhanced;
    // Runs once the application exists and before the element is looked up. Rows with {} leave it
    // empty; runRow tests for that, since calling an empty std::function throws.
    std::function<void(FakeDesktop&)> arrange;
    // The expected set calls in order, including one that was answered with an error, since the
    // fake records the attempt as well.
    std::vector<std::string> writes;
    // Either "attempts N, actual <frame>" or "error: <message>", in the exact form runRow builds.
    std::string outcome;
    std::vector<std::string> log;
    // The value stored in the fake after the call, not what a read would answer: the row whose
    // attribute reads give no value still expects true here.
    std::optional<bool> enhancedAfter;
};

// A true attribute is set to false before the first frame write and back to true at the end, also
// when a frame write or the read-back fails in between.
constexpr auto kDisableEnable = EnhancedUIMode::disableEnable;
// Switches a true attribute off in the same way but writes no restore, so the application is left
// with false.
constexpr auto kDisableOnly = EnhancedUIMode::disableOnly;
// The attribute is still read and its value logged, but this mode writes nothing to it, even when
// it is true.
constexpr auto kFrontmost = EnhancedUIMode::frontmostDisable;

// Expected when the attribute exists but its read answers that there is no value. An application
// without the attribute produces no such line.
const std::string kNoChangeNil = "AXEnhancedUserInterface: nil; no per-write change";
const std::string kSwitchedOff = "AXEnhancedUserInterface: true → false before frame write";
const std::string kRestored = "AXEnhancedUserInterface: restored to true";

// The message comes once for each attempt that misses, also after the last one. A frame still
// wrong on attempt 2 therefore gives this line twice, followed by the "accepting" line or by an
// error.
std::string differed(const char* wanted, const char* got) {
    return std::string("Frame read-back differed by more than 2pt; retrying (wanted ") + wanted +
           ", got " + got + ")";
}

// The frame in row.before serves twice: as the window's starting state and as the "before"
// argument of setFrame. The two must agree, because setFrame judges from that argument whether the
// app changed anything at all.
std::string runRow(const Row& row, FakeDesktop& desktop) {
    FakeWindow window;
    window.number = kWindow;
    window.frame = row.before;
    auto application = FakeApplication::make(kPid, "org.example.editor", "Editor", {window});
    application.enhancedUserInterface = row.enhanced;
    desktop.addApplication(application);
    // Must follow addApplication, because the helpers update window 7, which exists only from then
    // on.
    if (row.arrange) {
        row.arrange(desktop);
    }
    const AXUIElement app = desktop.createApplication(kPid);
    const AXUIElement element = AXAttributeReads::windowElements(desktop, app).at(0);
    // Drops the calls made while finding the window, so that the call log holds only what setFrame
    // does.
    desktop.clearCalls();
    try {
        // The sixth argument says that the window moves left or keeps its left edge. From x = 600
        // to 0 it is true and the writes go size, position, size; from 0 to 500 it is false and
        // they go position, size. Equal edges, 0 and 0, count as true.
        const auto mutation =
            AXWindowController::setFrame(desktop, row.requested, element, app, row.before,
                                         row.before.minX() >= row.requested.minX(), row.mode);
        EXPECT_EQ(mutation.before, row.before);
        EXPECT_EQ(mutation.requested, row.requested);
        // The actual frame is the one read back, which may differ from the request: a wanted size
        // of 961 by 541 with size steps of 8 by 6 ends as 960 by 540 and still passes on attempt
        // 1.
        return "attempts " + std::to_string(mutation.attempts) + ", actual " +
               describe(mutation.actual);
    } catch (const AXWindowError& error) {
        // Only AXWindowError becomes an outcome. Another exception type would leave runRow and
        // fail the test instead of being compared with the row.
        return std::string("error: ") + error.what();
    }
}

TEST(SetFrame, WriteSequencesTable) {
    // Attempt 2 changes its order when the read-back height is more than 2 points short. A request
    // for (10, 600, 400, 500) above a bottom edge at 1000 reads back 400 high, so 100 are missing:
    // the window is first placed at 600 - 100 = 500, sized to 500, which now fits, then put back
    // at 600. An app that ignores writes keeps height 300 of 540, so y becomes 25 - 240 = -215. A
    // shortfall of exactly 2, or one in width alone, repeats the ordinary order.
    const Row rows[] = {
        {"moving right: position, then size once",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         std::nullopt,
         {},
         {"set AXPosition (500.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "attempts 1, actual (500.0, 25.0, 960.0, 540.0)",
         {"Frame verified on attempt 1: (500.0, 25.0, 960.0, 540.0)"},
         std::nullopt},
        {"moving left: size, position, size",
         {600, 25, 400, 300},
         {0, 25, 960, 540},
         kDisableOnly,
         std::nullopt,
         {},
         {"set AXSize (960.0, 540.0)", "set AXPosition (0.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "attempts 1, actual (0.0, 25.0, 960.0, 540.0)",
         {"Frame verified on attempt 1: (0.0, 25.0, 960.0, 540.0)"},
         std::nullopt},
        {"keeping the left edge counts as moving left",
         {0, 300, 400, 300},
         {0, 25, 960, 540},
         kFrontmost,
         std::nullopt,
         {},
         {"set AXSize (960.0, 540.0)", "set AXPosition (0.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "attempts 1, actual (0.0, 25.0, 960.0, 540.0)",
         {"Frame verified on attempt 1: (0.0, 25.0, 960.0, 540.0)"},
         std::nullopt},
        {"read-back off by exactly 2.0 everywhere is accepted",
         {0, 25, 400, 300},
         {100, 25, 960, 540},
         kDisableEnable,
         std::nullopt,
         readsBack({102, 23, 962, 538}),
         {"set AXPosition (100.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "attempts 1, actual (102.0, 23.0, 962.0, 538.0)",
         {"Frame verified on attempt 1: (100.0, 25.0, 960.0, 540.0)"},
         std::nullopt},
        {"read-back off by 2.01 in one value is retried, then accepted as constrained",
         {0, 25, 400, 300},
         {100, 25, 960, 540},
         kDisableEnable,
         std::nullopt,
         readsBack({100, 25, 962.01, 540}),
         {"set AXPosition (100.0, 25.0)", "set AXSize (960.0, 540.0)",
          "set AXPosition (100.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "attempts 2, actual (100.0, 25.0, 962.01, 540.0)",
         {differed("(100.0, 25.0, 960.0, 540.0)", "(100.0, 25.0, 962.01, 540.0)"),
          differed("(100.0, 25.0, 960.0, 540.0)", "(100.0, 25.0, 962.01, 540.0)"),
          "App constrained the frame (wanted (100.0, 25.0, 960.0, 540.0), got (100.0, 25.0, "
          "962.01, 540.0)); accepting"},
         std::nullopt},
        {"100 points short: attempt 2 raises, sizes, then places",
         {0, 500, 400, 300},
         {10, 600, 400, 500},
         kDisableEnable,
         std::nullopt,
         constrained(FakeConstraints::clampAtScreenBottom(1000)),
         {"set AXPosition (10.0, 600.0)", "set AXSize (400.0, 500.0)",
          "set AXPosition (10.0, 500.0)", "set AXSize (400.0, 500.0)",
          "set AXPosition (10.0, 600.0)"},
         "attempts 2, actual (10.0, 600.0, 400.0, 500.0)",
         {differed("(10.0, 600.0, 400.0, 500.0)", "(10.0, 600.0, 400.0, 400.0)"),
          "Frame verified on attempt 2: (10.0, 600.0, 400.0, 500.0)"},
         std::nullopt},
        {"a shortfall of exactly 2.0 keeps the ordinary order",
         {500, 25, 400, 300},
         {600, 25, 960, 540},
         kDisableEnable,
         std::nullopt,
         readsBack({600, 25, 900, 538}),
         {"set AXPosition (600.0, 25.0)", "set AXSize (960.0, 540.0)",
          "set AXPosition (600.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "attempts 2, actual (600.0, 25.0, 900.0, 538.0)",
         {differed("(600.0, 25.0, 960.0, 540.0)", "(600.0, 25.0, 900.0, 538.0)"),
          differed("(600.0, 25.0, 960.0, 540.0)", "(600.0, 25.0, 900.0, 538.0)"),
          "App constrained the frame (wanted (600.0, 25.0, 960.0, 540.0), got (600.0, 25.0, "
          "900.0, 538.0)); accepting"},
         std::nullopt},
        {"ignored twice fails; the switched-off attribute is restored",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         true,
         constrained(FakeConstraints::ignoreAll()),
         {"set AXEnhancedUserInterface false", "set AXPosition (500.0, 25.0)",
          "set AXSize (960.0, 540.0)", "set AXPosition (500.0, -215.0)",
          "set AXSize (960.0, 540.0)", "set AXPosition (500.0, 25.0)",
          "set AXEnhancedUserInterface true"},
         "error: The app accepted the resize but kept a different frame (wanted (500.0, 25.0, "
         "960.0, 540.0), got (0.0, 25.0, 400.0, 300.0)).",
         {kSwitchedOff, differed("(500.0, 25.0, 960.0, 540.0)", "(0.0, 25.0, 400.0, 300.0)"),
          differed("(500.0, 25.0, 960.0, 540.0)", "(0.0, 25.0, 400.0, 300.0)"), kRestored},
         true},
        {"a minimum width wider than asked is accepted after attempt 2",
         {0, 25, 400, 300},
         {500, 25, 300, 540},
         kDisableEnable,
         std::nullopt,
         constrained(FakeConstraints::minimumSize({600, 100})),
         {"set AXPosition (500.0, 25.0)", "set AXSize (300.0, 540.0)",
          "set AXPosition (500.0, 25.0)", "set AXSize (300.0, 540.0)"},
         "attempts 2, actual (500.0, 25.0, 600.0, 540.0)",
         {differed("(500.0, 25.0, 300.0, 540.0)", "(500.0, 25.0, 600.0, 540.0)"),
          differed("(500.0, 25.0, 300.0, 540.0)", "(500.0, 25.0, 600.0, 540.0)"),
          "App constrained the frame (wanted (500.0, 25.0, 300.0, 540.0), got (500.0, 25.0, "
          "600.0, 540.0)); accepting"},
         std::nullopt},
        {"the same minimum width fails when the window was already there",
         {501, 24, 600, 540},
         {500, 25, 300, 540},
         kDisableEnable,
         std::nullopt,
         constrained(FakeConstraints::minimumSize({600, 100})),
         {"set AXSize (300.0, 540.0)", "set AXPosition (500.0, 25.0)", "set AXSize (300.0, 540.0)",
          "set AXSize (300.0, 540.0)", "set AXPosition (500.0, 25.0)", "set AXSize (300.0, 540.0)"},
         "error: The app accepted the resize but kept a different frame (wanted (500.0, 25.0, "
         "300.0, 540.0), got (500.0, 25.0, 600.0, 540.0)).",
         {differed("(500.0, 25.0, 300.0, 540.0)", "(500.0, 25.0, 600.0, 540.0)"),
          differed("(500.0, 25.0, 300.0, 540.0)", "(500.0, 25.0, 600.0, 540.0)")},
         std::nullopt},
        {"size steps within 2 points are verified",
         {0, 25, 400, 300},
         {100, 25, 961, 541},
         kDisableEnable,
         std::nullopt,
         constrained(FakeConstraints::sizeIncrements({8, 6})),
         {"set AXPosition (100.0, 25.0)", "set AXSize (961.0, 541.0)"},
         "attempts 1, actual (100.0, 25.0, 960.0, 540.0)",
         {"Frame verified on attempt 1: (100.0, 25.0, 961.0, 541.0)"},
         std::nullopt},
        {"disableEnable switches off and back on",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         true,
         {},
         {"set AXEnhancedUserInterface false", "set AXPosition (500.0, 25.0)",
          "set AXSize (960.0, 540.0)", "set AXEnhancedUserInterface true"},
         "attempts 1, actual (500.0, 25.0, 960.0, 540.0)",
         {kSwitchedOff, "Frame verified on attempt 1: (500.0, 25.0, 960.0, 540.0)", kRestored},
         true},
        {"disableOnly switches off and leaves it off",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableOnly,
         true,
         {},
         {"set AXEnhancedUserInterface false", "set AXPosition (500.0, 25.0)",
          "set AXSize (960.0, 540.0)"},
         "attempts 1, actual (500.0, 25.0, 960.0, 540.0)",
         {kSwitchedOff, "Frame verified on attempt 1: (500.0, 25.0, 960.0, 540.0)"},
         false},
        {"frontmostDisable leaves a true attribute alone",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kFrontmost,
         true,
         {},
         {"set AXPosition (500.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "attempts 1, actual (500.0, 25.0, 960.0, 540.0)",
         {"AXEnhancedUserInterface: Optional(true); no per-write change",
          "Frame verified on attempt 1: (500.0, 25.0, 960.0, 540.0)"},
         true},
        {"a false attribute is left alone",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         false,
         {},
         {"set AXPosition (500.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "attempts 1, actual (500.0, 25.0, 960.0, 540.0)",
         {"AXEnhancedUserInterface: Optional(false); no per-write change",
          "Frame verified on attempt 1: (500.0, 25.0, 960.0, 540.0)"},
         false},
        {"a size that cannot be set fails before the attribute is read",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         true,
         [](FakeDesktop& d) {
             // With the size not settable no write is expected, not even the one to the attribute.
             // The attribute is true and the mode would switch it off, so the empty write list and
             // log show that this check comes first.
             d.updateWindow(kWindow, [](FakeWindow& w) { w.sizeSettable = false; });
         },
         {},
         "error: This window does not allow AXSize to be changed, so Marvolan left it unchanged.",
         {},
         true},
        {"a failed write after the switch still restores",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         true,
         failing("set AXPosition", AXError::cannotComplete),
         {"set AXEnhancedUserInterface false", "set AXPosition (500.0, 25.0)",
          "set AXEnhancedUserInterface true"},
         "error: The app did not answer while Marvolan tried to set AXPosition. Try again when "
         "the app is responsive.",
         {kSwitchedOff, kRestored},
         true},
        {"a failed restore is logged and changes nothing",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         true,
         failing("set AXEnhancedUserInterface true", AXError::illegalArgument),
         {"set AXEnhancedUserInterface false", "set AXPosition (500.0, 25.0)",
          "set AXSize (960.0, 540.0)", "set AXEnhancedUserInterface true"},
         "attempts 1, actual (500.0, 25.0, 960.0, 540.0)",
         {kSwitchedOff, "Frame verified on attempt 1: (500.0, 25.0, 960.0, 540.0)",
          "Error: Could not restore AXEnhancedUserInterface: The app did not answer while "
          "Marvolan tried to set AXEnhancedUserInterface (AX error -25201). Try again when the "
          "app is responsive."},
         false},
        {"a failed switch-off ends the write with nothing to undo",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         true,
         failing("set AXEnhancedUserInterface false", AXError::cannotComplete),
         {"set AXEnhancedUserInterface false"},
         "error: The app did not answer while Marvolan tried to set AXEnhancedUserInterface. Try "
         "again when the app is responsive.",
         {},
         true},
        {"a window that vanishes mid-write ends it with the platform's code",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         std::nullopt,
         [](FakeDesktop& d) {
             // The hook works on the desktop it is handed, so the window can be removed in the
             // middle of a call, between the position write and the size write.
             d.setFaultHook([](FakeDesktop& desktop, const FakeCall& call) {
                 if (describe(call).starts_with("set AXSize")) {
                     desktop.removeWindow(kWindow);
                 }
                 // No fault is injected, so the size write goes on against a window that is gone
                 // and fails with the fake's own code, -25202. The empty log shows that this error
                 // is not retried.
                 return FakeFault::none();
             });
         },
         {"set AXPosition (500.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "error: The app did not answer while Marvolan tried to set AXSize (AX error -25202). Try "
         "again when the app is responsive.",
         {},
         std::nullopt},
        {"the read-back asks for the position first",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         true,
         [](FakeDesktop& d) {
             d.setFaultHook([](FakeDesktop&, const FakeCall& call) {
                 // Both reads fail, so the attribute named in the error tells which one is asked
                 // first. Writes are untouched: position and size are set once, and the attribute
                 // is still restored after the failed read-back.
                 return call.kind == FakeCallKind::copyAttribute &&
                                (call.name == "AXPosition" || call.name == "AXSize")
                            ? FakeFault::code(AXError::cannotComplete)
                            : FakeFault::none();
             });
         },
         {"set AXEnhancedUserInterface false", "set AXPosition (500.0, 25.0)",
          "set AXSize (960.0, 540.0)", "set AXEnhancedUserInterface true"},
         "error: The app did not answer while Marvolan tried to read AXPosition. Try again when "
         "the app is responsive.",
         {kSwitchedOff, kRestored},
         true},
        {"an attribute that holds no value is logged at each write",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kDisableEnable,
         true,
         [](FakeDesktop& d) {
             d.setFaultHook([](FakeDesktop&, const FakeCall& call) {
                 // The fake keeps the attribute as true, but reading it answers with no value.
                 // setFrame then treats it as nothing to switch off, even in the mode that would
                 // turn a true value off and on again.
                 return call.kind == FakeCallKind::copyAttribute &&
                                call.name == "AXEnhancedUserInterface"
                            ? FakeFault::code(AXError::noValue)
                            : FakeFault::none();
             });
         },
         {"set AXPosition (500.0, 25.0)", "set AXSize (960.0, 540.0)"},
         "attempts 1, actual (500.0, 25.0, 960.0, 540.0)",
         {kNoChangeNil, "Frame verified on attempt 1: (500.0, 25.0, 960.0, 540.0)"},
         true},
        {"a write that times out on the worker's bound",
         {0, 25, 400, 300},
         {500, 25, 960, 540},
         kFrontmost,
         std::nullopt,
         [](FakeDesktop& d) {
             d.setFaultHook([](FakeDesktop&, const FakeCall& call) {
                 // Slows only the writes, so finding the window and checking it still succeed. The
                 // position write is the first to run out of time; no size write follows, and the
                 // message is the same as for a cannotComplete answer.
                 return call.kind == FakeCallKind::setAttribute ? FakeFault::takes(10)
                                                                : FakeFault::none();
             });
         },
         {"set AXPosition (500.0, 25.0)"},
         "error: The app did not answer while Marvolan tried to set AXPosition. Try again when "
         "the app is responsive.",
         {},
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new desktop for each row keeps hooks, constraints and recorded calls from reaching the
        // next one.
        FakeDesktop desktop;
        // Must stand before runRow, because the store still holds the messages of earlier rows.
        const LogTail log;
        EXPECT_EQ(runRow(row, desktop), row.outcome);
        // Filtered to set calls, so reads may be added or reordered without touching the table.
        EXPECT_EQ(desktop.callLog({FakeCallKind::setAttribute}), row.writes);
        EXPECT_EQ(log.messages(), row.log);
        EXPECT_EQ(desktop.application(kPid)->enhancedUserInterface, row.enhancedAfter);
    }
}

// Frames with a NaN or infinite value, an empty or negative size, or values far out of range must
// be refused by setFrame itself, before it talks to the desktop.
TEST(SetFrame, UnrepresentableFramesAreRefusedBeforeAnyCall) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Rect requested;
        // Names the part that was refused: AXPosition for a bad origin, AXSize for a bad width or
        // height, with the code for an illegal argument.
        const char* payload;
    };
    const Case cases[] = {
        {"NaN origin", {nan, 0, 100, 100}, "set AXPosition (AX error -25201)"},
        {"infinite width", {0, 0, inf, 100}, "set AXSize (AX error -25201)"},
        {"zero height", {0, 0, 100, 0}, "set AXSize (AX error -25201)"},
        {"negative width", {0, 0, -100, 100}, "set AXSize (AX error -25201)"},
        {"beyond the window system", {0, 0, 100, 1e12}, "set AXSize (AX error -25201)"},
        {"far off", {-1e9, 0, 100, 100}, "set AXPosition (AX error -25201)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        FakeWindow window;
        window.number = kWindow;
        window.frame = {0, 25, 400, 300};
        auto application = FakeApplication::make(kPid, "org.example.editor", "Editor", {window});
        // With the attribute true and the disableOnly mode used below, a switch-off made too early
        // would show up as a call.
        application.enhancedUserInterface = true;
        desktop.addApplication(application);
        const AXUIElement app = desktop.createApplication(kPid);
        const AXUIElement element = AXAttributeReads::windowElements(desktop, app).at(0);
        desktop.clearCalls();
        try {
            AXWindowController::setFrame(desktop, c.requested, element, app, window.frame, true,
                                         EnhancedUIMode::disableOnly);
            // FAIL returns from the whole test, so the remaining cases do not run once a bad frame
            // is accepted.
            FAIL() << "accepted";
        } catch (const AXWindowError& error) {
            EXPECT_EQ(error.errorCase(), AXWindowError::Case::cannotComplete);
            EXPECT_EQ(error.payload(), c.payload);
        }
        // Stricter than the table test: the unfiltered list must be empty, so not even a read may
        // come before the refusal.
        EXPECT_TRUE(desktop.calls().empty());
        EXPECT_EQ(desktop.window(kWindow)->frame, window.frame);
    }
}

// The tolerance is 2 points for each of x, y, width and height, with 2.0 itself still equal.
TEST(ApproximatelyEqual, ToleranceTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rect base{100, 25, 960, 540};
    struct Case {
        const char* name;
        Rect other;
        bool equal;
    };
    // A negative size is turned into the same area with a positive one before comparing: x = 1060
    // - 960 = 100 and y = 565 - 540 = 25, which is the base frame. NaN makes the frames unequal,
    // since no comparison with it can hold.
    const Case cases[] = {
        {"same", base, true},
        {"2.0 in every value", {102, 23, 962, 538}, true},
        {"2.01 in x", {102.01, 25, 960, 540}, false},
        {"2.01 in height", {100, 25, 960, 542.01}, false},
        {"NaN width", {100, 25, nan, 540}, false},
        {"negative size standardised", {1060, 565, -960, -540}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked both ways round, because the answer must not depend on which frame comes first.
        EXPECT_EQ(approximatelyEqual(base, c.other), c.equal);
        EXPECT_EQ(approximatelyEqual(c.other, base), c.equal);
    }
}

} // namespace
} // namespace marvolan

namespace marvolan {
namespace {

// Eight threads each move their own window through one desktop and one log store. The target
// slots, 100 points wide at x = 0, 100 up to 700, differ per window, so a write that reached the
// wrong window would be seen at the end.
TEST(SetFrame, ConcurrentWritersShareTheDesktopAndTheLog) {
    constexpr int kWindows = 8;
    FakeDesktop desktop;
    std::vector<FakeWindow> windows;
    for (int i = 0; i < kWindows; ++i) {
        FakeWindow window;
        window.number = std::uint32_t(100 + i);
        window.frame = {1000, 25, 400, 300};
        windows.push_back(window);
    }
    desktop.addApplication(FakeApplication::make(kPid, "org.example.editor", "Editor", windows));
    const LogTail log;
    std::vector<std::thread> workers;
    for (int i = 0; i < kWindows; ++i) {
        // The index is copied because the loop goes on changing it while the thread runs. The
        // desktop is shared by reference and must outlive the threads, which the joins below
        // ensure.
        workers.emplace_back([&desktop, i] {
            const AXUIElement app = desktop.createApplication(kPid);
            desktop.setMessagingTimeout(app, 0.25);
            // Relies on the elements coming in the order the windows were added: element i has to
            // be window 100 + i for the final check to hold.
            const auto element = AXAttributeReads::windowElements(desktop, app).at(std::size_t(i));
            // The leftward flag is true for all of them, as the start at x = 1000 lies right of
            // the furthest target, 700.
            AXWindowController::setFrame(desktop, {double(i) * 100, 25, 100, 540}, element, app,
                                         {1000, 25, 400, 300}, true, EnhancedUIMode::disableEnable);
        });
    }
    // Joining comes before the log and the frames are read, so all the writes are complete by
    // then.
    for (auto& worker : workers) {
        worker.join();
    }
    int verified = 0;
    for (const auto& message : log.messages()) {
        // Threads finish in no fixed order, so the messages are counted by their common beginning
        // instead of being compared as a list.
        verified += message.starts_with("Frame verified on attempt 1: ") ? 1 : 0;
    }
    EXPECT_EQ(verified, kWindows);
    for (int i = 0; i < kWindows; ++i) {
        EXPECT_EQ(desktop.window(std::uint32_t(100 + i))->frame,
                  (Rect{double(i) * 100, 25, 100, 540}));
    }
}

} // namespace
} // namespace marvolan
