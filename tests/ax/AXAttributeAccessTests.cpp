/*
 * Checks how attribute reads and writes on a window element turn each kind of answer into a value,
 * an empty result or an AXWindowError. A fake desktop holds one application with one window, and
 * run bends a single attribute of it, by an error code or a replaced value, before making the call
 * under test. Every result is flattened to a string, so values and thrown errors can sit side by
 * side in the tables. The strict functions of AXWindowController come first, then the tolerant
 * ones of AXAttributeReads. Faults and replaced values stay on the desktop after a call, so tests
 * that make several calls have to clear or replace them in between.
 */
#include "ax/AXAttributeReads.h"
#include "ax/AXWindowController.h"
#include "platform/fake/FakeDesktop.h"

#include <gtest/gtest.h>

#include <functional>

namespace marvolan {
namespace {

constexpr std::int32_t kPid = 42;
constexpr std::uint32_t kWindow = 7;

// How the fake answers the one attribute a row is about.
struct Answer {
    std::optional<AXError> code;           // a fault before the call
    std::optional<AXAttributeValue> value; // an override of the modelled value
    // Leaves both fields empty, so run changes nothing and the fake answers from its own window
    // data.
    static Answer modelled() { return {}; }
    static Answer error(AXError code) { return {code, std::nullopt}; }
    static Answer holding(AXAttributeValue value) { return {std::nullopt, std::move(value)}; }
};

// Names only the error cases that the tables expect. Any other case becomes "other", which shows
// up as a mismatch rather than passing unnoticed.
std::string caseName(AXWindowError::Case c) {
    switch (c) {
    case AXWindowError::Case::unsupportedAttribute:
        return "unsupportedAttribute";
    case AXWindowError::Case::attributeNotSettable:
        return "attributeNotSettable";
    case AXWindowError::Case::invalidAttributeType:
        return "invalidAttributeType";
    case AXWindowError::Case::cannotComplete:
        return "cannotComplete";
    default:
        return "other";
    }
}

using Call = std::function<std::string(AXPlatform&, const AXUIElement& window)>;

// Runs the call and folds an AXWindowError into "case: payload", for example "cannotComplete: read
// AXParent". Exceptions of other types pass through and fail the test.
std::string outcome(const Call& call, AXPlatform& platform, const AXUIElement& window) {
    try {
        return call(platform, window);
    } catch (const AXWindowError& error) {
        return caseName(error.errorCase()) + ": " + error.payload();
    }
}

// Wraps the value as an AXAttributeValue first so that one describe serves elements, strings and
// booleans. An empty optional reads "nothing", which sets it apart from a thrown error.
template <class T> std::string text(const std::optional<T>& value) {
    return value ? describe(AXAttributeValue(*value)) : "nothing";
}

// Fixture with one application and one window whose position, size and title are the "modelled"
// results in the tables: (10.0, 20.0), (300.0, 200.0) and "Notes".
class AttributeAccess : public ::testing::Test {
protected:
    void SetUp() override {
        FakeWindow window;
        window.number = kWindow;
        window.frame = {10, 20, 300, 200};
        window.title = "Notes";
        desktop.addApplication(FakeApplication::make(kPid, "org.example.notes", "Notes", {window}));
    }

    // Prepares the answer for one attribute, fetches the window element and makes the call. It
    // does not undo what it prepared, so a later run on the same desktop still meets an earlier
    // fault or override unless the caller removes it.
    std::string run(const char* attribute, const Answer& answer, const Call& call) {
        if (answer.value) {
            desktop.updateWindow(kWindow,
                                 [&](FakeWindow& w) { w.overrides[attribute] = *answer.value; });
        }
        if (answer.code) {
            // Captures by copy because the hook stays installed after run has returned and its
            // arguments are gone. It compares only the attribute name, not the kind of call, so
            // the same row can fault a read, a settable check or a write.
            desktop.setFaultHook([=](FakeDesktop&, const FakeCall& c) {
                return c.name == attribute ? FakeFault::code(*answer.code) : FakeFault::none();
            });
        }
        const AXUIElement app = desktop.createApplication(kPid);
        // This lookup goes through the hook as well. It passes because the hook faults only the
        // attribute of the row, and none of the rows that set a code names "AXWindows".
        const auto windows = AXAttributeReads::windowElements(desktop, app);
        return outcome(call, desktop, windows.at(0));
    }

    FakeDesktop desktop;
};

// A plain number is the wrong kind for each read in the strict table, so it stands for a type
// mismatch there.
const AXAttributeValue kNumber = 3.0;
// A default-constructed value lets the call succeed with nothing in it, unlike the noValue error
// code, which makes the call itself fail. The tables list the two separately because their results
// can differ: boolean gives "nothing" for the code but invalidAttributeType for the empty value.
const AXAttributeValue kNoValue = AXAttributeValue();

// One function with the attribute it is tried on and its expected string for each kind of answer.
struct FunctionCase {
    const char* function;
    const char* attribute;
    Call call;
    // Expected outcomes: absent (-25212), absent (-25205), time-out (-25204),
    // other code (-25201), no value, a number, the modelled value.
    const char* noValueCode;
    const char* unsupportedCode;
    const char* timedOut;
    const char* otherCode;
    const char* missing;
    const char* wrongKind;
    const char* modelled;
};

// Runs nine functions against seven answers, 63 outcomes. The optional reads turn both "absent"
// codes into "nothing", while copyAXValue, copyPoint and copySize report unsupportedAttribute. A
// time-out and any other code share the case cannotComplete, but only the other code is added to
// the payload, as in "read AXSize (AX error -25201)".
TEST_F(AttributeAccess, StrictFunctionsTable) {
    namespace C = AXWindowController;
    const FunctionCase cases[] = {
        {"copyElement", "AXParent",
         [](AXPlatform& p, const AXUIElement& w) { return text(C::copyElement(p, "AXParent", w)); },
         "nothing", "nothing", "cannotComplete: read AXParent",
         "cannotComplete: read AXParent (AX error -25201)", "nothing",
         "invalidAttributeType: AXParent", "<application 42>"},
        {"copyAXValue", "AXSize",
         [](AXPlatform& p, const AXUIElement& w) {
             return describe(AXAttributeValue(C::copyAXValue(p, "AXSize", w)));
         },
         "unsupportedAttribute: AXSize", "unsupportedAttribute: AXSize",
         "cannotComplete: read AXSize", "cannotComplete: read AXSize (AX error -25201)",
         "invalidAttributeType: AXSize", "invalidAttributeType: AXSize", "(300.0, 200.0)"},
        {"copyPoint", "AXPosition",
         [](AXPlatform& p, const AXUIElement& w) {
             return describe(C::copyPoint(p, "AXPosition", w));
         },
         "unsupportedAttribute: AXPosition", "unsupportedAttribute: AXPosition",
         "cannotComplete: read AXPosition", "cannotComplete: read AXPosition (AX error -25201)",
         "invalidAttributeType: AXPosition", "invalidAttributeType: AXPosition", "(10.0, 20.0)"},
        {"copySize", "AXSize",
         [](AXPlatform& p, const AXUIElement& w) { return describe(C::copySize(p, "AXSize", w)); },
         "unsupportedAttribute: AXSize", "unsupportedAttribute: AXSize",
         "cannotComplete: read AXSize", "cannotComplete: read AXSize (AX error -25201)",
         "invalidAttributeType: AXSize", "invalidAttributeType: AXSize", "(300.0, 200.0)"},
        {"copyString", "AXTitle",
         [](AXPlatform& p, const AXUIElement& w) { return text(C::copyString(p, "AXTitle", w)); },
         "nothing", "nothing", "cannotComplete: read AXTitle",
         "cannotComplete: read AXTitle (AX error -25201)", "nothing",
         "invalidAttributeType: AXTitle", "\"Notes\""},
        {"boolean", "AXMinimized",
         [](AXPlatform& p, const AXUIElement& w) { return text(C::boolean(p, "AXMinimized", w)); },
         "nothing", "nothing", "cannotComplete: read AXMinimized",
         "cannotComplete: read AXMinimized (AX error -25201)", "invalidAttributeType: AXMinimized",
         "invalidAttributeType: AXMinimized", "false"},
        {"requireSettable", "AXSize",
         [](AXPlatform& p, const AXUIElement& w) {
             // Asks whether the attribute can be written and does not look at its value, so the
             // last three answers, empty, number and modelled, all give "settable".
             C::requireSettable(p, "AXSize", w);
             return std::string("settable");
         },
         "unsupportedAttribute: check AXSize", "unsupportedAttribute: check AXSize",
         "cannotComplete: check AXSize", "cannotComplete: check AXSize (AX error -25201)",
         "settable", "settable", "settable"},
        {"setBoolean", "AXMinimized",
         [](AXPlatform& p, const AXUIElement& w) {
             // A write does not read the old value first, so an override of the wrong kind makes
             // no difference to it.
             C::setBoolean(p, true, "AXMinimized", w);
             return std::string("written");
         },
         "unsupportedAttribute: set AXMinimized", "unsupportedAttribute: set AXMinimized",
         "cannotComplete: set AXMinimized", "cannotComplete: set AXMinimized (AX error -25201)",
         "written", "written", "written"},
        {"setPosition", "AXPosition",
         [](AXPlatform& p, const AXUIElement& w) {
             C::setPosition(p, {5, 6}, w);
             return std::string("written");
         },
         "unsupportedAttribute: set AXPosition", "unsupportedAttribute: set AXPosition",
         "cannotComplete: set AXPosition", "cannotComplete: set AXPosition (AX error -25201)",
         "written", "written", "written"},
    };
    for (const auto& c : cases) {
        // The order follows the expected strings of FunctionCase, and the row number in the trace
        // counts from 0 in this order. Row 3, for instance, is illegalArgument.
        const std::pair<Answer, const char*> rows[] = {
            {Answer::error(AXError::noValue), c.noValueCode},
            {Answer::error(AXError::attributeUnsupported), c.unsupportedCode},
            {Answer::error(AXError::cannotComplete), c.timedOut},
            {Answer::error(AXError::illegalArgument), c.otherCode},
            {Answer::holding(kNoValue), c.missing},
            {Answer::holding(kNumber), c.wrongKind},
            {Answer::modelled(), c.modelled},
        };
        int row = 0;
        for (const auto& [answer, expected] : rows) {
            SCOPED_TRACE(std::string(c.function) + " row " + std::to_string(row++));
            // Each row needs a fresh desktop. Removing the application drops the override of the
            // row before, clearing the hook drops its fault, and SetUp then adds the application
            // again. Without this the modelled row would still see the number set by the row ahead
            // of it.
            desktop.removeApplication(kPid);
            desktop.setFaultHook({});
            SetUp();
            EXPECT_EQ(run(c.attribute, answer, c.call), expected);
        }
    }
}

// The refusal names the attribute alone, without the "check" that the error-code outcomes of the
// same function carry. The override of sizeSettable must be made before run, which keeps the
// window it finds.
TEST_F(AttributeAccess, NotSettableNamesTheBareAttribute) {
    desktop.updateWindow(kWindow, [](FakeWindow& w) { w.sizeSettable = false; });
    EXPECT_EQ(run("AXSize", Answer::modelled(),
                  [](AXPlatform& p, const AXUIElement& w) {
                      AXWindowController::requireSettable(p, "AXSize", w);
                      return std::string("settable");
                  }),
              "attributeNotSettable: AXSize");
}

// A wrapped geometry value is not enough; its inner type has to match too. A size offered as a
// position and an illegal value offered as a size both end in invalidAttributeType. The two calls
// use different attributes, so the first override does not disturb the second.
TEST_F(AttributeAccess, PointAndSizeValuesOfTheOtherTypeAreInvalid) {
    EXPECT_EQ(run("AXPosition", Answer::holding(AXValue::size({1, 2})),
                  [](AXPlatform& p, const AXUIElement& w) {
                      return describe(AXWindowController::copyPoint(p, "AXPosition", w));
                  }),
              "invalidAttributeType: AXPosition");
    EXPECT_EQ(run("AXSize", Answer::holding(AXValue::illegal()),
                  [](AXPlatform& p, const AXUIElement& w) {
                      return describe(AXWindowController::copySize(p, "AXSize", w));
                  }),
              "invalidAttributeType: AXSize");
}

// Numbers that cannot be a window position or size are turned down before the platform is asked.
// The error carries -25201, the same code a platform refusal gives in the strict table, so the
// text alone cannot tell the two apart; the empty call log does.
TEST_F(AttributeAccess, UnrepresentableWritesAreRefusedBeforeTheCall) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(AXPlatform&, const AXUIElement&)> write;
        const char* expected;
    };
    const Case cases[] = {
        {"NaN x",
         [&](AXPlatform& p, const AXUIElement& w) {
             AXWindowController::setPosition(p, {nan, 0}, w);
         },
         "cannotComplete: set AXPosition (AX error -25201)"},
        {"infinite y",
         [&](AXPlatform& p, const AXUIElement& w) {
             AXWindowController::setPosition(p, {0, -inf}, w);
         },
         "cannotComplete: set AXPosition (AX error -25201)"},
        {"beyond 16 bits",
         [](AXPlatform& p, const AXUIElement& w) {
             // 40000 is above 32767, the largest signed 16-bit number, though it would fit an
             // unsigned one.
             AXWindowController::setPosition(p, {40000, 0}, w);
         },
         "cannotComplete: set AXPosition (AX error -25201)"},
        {"zero width",
         [](AXPlatform& p, const AXUIElement& w) {
             // Zero is refused as well as negative lengths, so the smallest accepted width must be
             // above 0.
             AXWindowController::setSize(p, {0, 10}, w);
         },
         "cannotComplete: set AXSize (AX error -25201)"},
        {"negative height",
         [](AXPlatform& p, const AXUIElement& w) {
             AXWindowController::setSize(p, {10, -1}, w);
         },
         "cannotComplete: set AXSize (AX error -25201)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log first so that the check below concerns this case alone.
        desktop.clearCalls();
        // With a modelled answer the attribute name has no effect, so it may stay "AXPosition" for
        // the size cases too.
        EXPECT_EQ(run("AXPosition", Answer::modelled(),
                      [&](AXPlatform& p, const AXUIElement& w) {
                          c.write(p, w);
                          return std::string("written");
                      }),
                  c.expected);
        // Looks only for writes, since run itself makes read calls to find the window.
        EXPECT_TRUE(desktop.callLog({FakeCallKind::setAttribute}).empty());
    }
}

// --- the tolerant reads -----------------------------------------------------

TEST_F(AttributeAccess, WindowElementsSkipsMembersThatAreNoElements) {
    // The real element is fetched before the list is replaced, because the new list has to contain
    // it.
    const AXUIElement app = desktop.createApplication(kPid);
    const AXUIElement window = AXAttributeReads::windowElements(desktop, app).at(0);
    desktop.updateApplication(kPid, [&](FakeApplication& a) {
        // Of these four members the number and the text are dropped. The window comes back twice,
        // so duplicates are kept and the order is that of the list.
        a.overrides["AXWindows"] = AXAttributeValue::Array{3.0, window, "text", window};
    });
    EXPECT_EQ(AXAttributeReads::windowElements(desktop, app),
              (std::vector<AXUIElement>{window, window}));

    // A value that is no list at all gives an empty result instead of an error.
    desktop.updateApplication(kPid, [](FakeApplication& a) { a.overrides["AXWindows"] = 1.0; });
    EXPECT_TRUE(AXAttributeReads::windowElements(desktop, app).empty());
}

// Unlike a list of the wrong type, a failed call throws. Even noValue, which optional strict reads
// accept as "nothing", becomes cannotComplete here, and the payload "read windows" holds no code.
TEST_F(AttributeAccess, WindowElementsFailsOnAnyErrorCode) {
    const AXUIElement app = desktop.createApplication(kPid);
    for (const auto code : {AXError::cannotComplete, AXError::noValue, AXError::apiDisabled}) {
        desktop.setFaultHook([code](FakeDesktop&, const FakeCall& c) {
            return c.name == "AXWindows" ? FakeFault::code(code) : FakeFault::none();
        });
        try {
            AXAttributeReads::windowElements(desktop, app);
            // Reached only when nothing was thrown; it ends the test at once.
            FAIL() << "returned";
        } catch (const AXWindowError& error) {
            EXPECT_EQ(error.errorCase(), AXWindowError::Case::cannotComplete);
            EXPECT_EQ(error.payload(), "read windows");
        }
    }
}

// Puts each answer through five reads. The first four swallow errors and mismatches, and
// requireAXValue reports them.
TEST_F(AttributeAccess, TolerantReadsTable) {
    // Each row: an answer for "AXTitle"/"AXMinimized"/"AXSize" and what the
    // tolerant reads make of it.
    struct Case {
        const char* name;
        Answer answer;
        const char* string;
        const char* boolean;
        // False covers a failed read, a missing value and a wrong type alike, so callers cannot
        // tell these from a real false.
        bool isTrue;
        bool sizeValue;
    };
    const Case cases[] = {
        {"error code", Answer::error(AXError::cannotComplete), "nothing", "nothing", false, false},
        {"no value", Answer::holding(kNoValue), "nothing", "nothing", false, false},
        {"number", Answer::holding(kNumber), "nothing", "nothing", false, false},
        {"true", Answer::holding(true), "nothing", "true", true, false},
        {"text", Answer::holding("x"), "\"x\"", "nothing", false, false},
        {"point", Answer::holding(AXValue::point({1, 1})), "nothing", "nothing", false, false},
        {"size", Answer::holding(AXValue::size({1, 1})), "nothing", "nothing", false, true},
    };
    // A name outside the fake's window data, so that what the reads see comes from the row's
    // answer.
    const char* attribute = "AXSomething";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(attribute, c.answer,
                      [&](AXPlatform& p, const AXUIElement& w) {
                          return text(AXAttributeReads::string(p, attribute, w));
                      }),
                  c.string);
        EXPECT_EQ(run(attribute, c.answer,
                      [&](AXPlatform& p, const AXUIElement& w) {
                          return text(AXAttributeReads::boolean(p, attribute, w));
                      }),
                  c.boolean);
        EXPECT_EQ(run(attribute, c.answer,
                      [&](AXPlatform& p, const AXUIElement& w) {
                          return std::string(AXAttributeReads::isTrue(p, attribute, w) ? "true"
                                                                                       : "false");
                      }),
                  c.isTrue ? "true" : "false");
        // The requested type must match exactly: a point is a wrapped value too, yet asking for
        // cgSize yields "nothing".
        EXPECT_EQ(run(attribute, c.answer,
                      [&](AXPlatform& p, const AXUIElement& w) {
                          return std::string(
                              AXAttributeReads::axValue(p, attribute, w, AXValueType::cgSize)
                                  ? "value"
                                  : "nothing");
                      }),
                  c.sizeValue ? "value" : "nothing");
        // Every mismatch becomes invalidAttributeType, including the first row, where the cause
        // was cannotComplete. The original code is lost on this path.
        EXPECT_EQ(run(attribute, c.answer,
                      [&](AXPlatform& p, const AXUIElement& w) {
                          AXAttributeReads::requireAXValue(p, attribute, w, AXValueType::cgSize);
                          return std::string("value");
                      }),
                  c.sizeValue ? "value" : "invalidAttributeType: AXSomething");
        // The first row's fault would otherwise hide the values of all later rows. The overrides
        // need no reset, since each later row replaces the one before.
        desktop.setFaultHook({});
    }
}

// The same illegalArgument that adds "(AX error -25201)" in AXWindowController::setBoolean leaves
// only the attribute name here.
TEST_F(AttributeAccess, SetBoolCarriesNoCode) {
    EXPECT_EQ(run("AXFullScreen", Answer::error(AXError::illegalArgument),
                  [](AXPlatform& p, const AXUIElement& w) {
                      AXAttributeReads::setBool(p, true, "AXFullScreen", w);
                      return std::string("written");
                  }),
              "cannotComplete: set AXFullScreen");
}

// The frame joins position and size, (10, 20) and (300, 200), and is empty as soon as either one
// fails or has the wrong type. It does not return a half-filled rectangle.
TEST_F(AttributeAccess, FrameNeedsBothReads) {
    const auto frameOf = [](AXPlatform& p, const AXUIElement& w) {
        const auto frame = AXAttributeReads::frame(p, w);
        return frame ? describe(*frame) : std::string("nothing");
    };
    EXPECT_EQ(run("AXSize", Answer::modelled(), frameOf), "(10.0, 20.0, 300.0, 200.0)");
    EXPECT_EQ(run("AXSize", Answer::error(AXError::cannotComplete), frameOf), "nothing");
    // Removes the size fault so that the wrong type of the position is the sole reason for the
    // last "nothing".
    desktop.setFaultHook({});
    EXPECT_EQ(run("AXPosition", Answer::holding(AXValue::size({1, 1})), frameOf), "nothing");
}

} // namespace
} // namespace marvolan
