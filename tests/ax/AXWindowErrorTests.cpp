/*
 * Pins the texts of the window errors, the translation of accessibility codes into those errors,
 * and the raw strings of EnhancedUIMode. AXWindowController::check takes a code and the name of an
 * operation; on failure it throws an AXWindowError that carries the operation as payload, and the
 * error builds its sentence from that. Most tests walk a table and use SCOPED_TRACE, so that a
 * failing row names itself.
 */
#include "ax/AXWindowController.h"
#include "ax/AXWindowError.h"
#include "ax/EnhancedUIMode.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

TEST(AXWindowError, SentencesTable) {
    // This local Case hides nothing inside AXWindowError, but the enumerators have to be written
    // with their full qualification to tell the two apart.
    struct Case {
        AXWindowError error;
        AXWindowError::Case expectedCase;
        const char* sentence;
    };
    // Numbers in a frame are written with at least one decimal: 25 becomes 25.0, while 600.5 and
    // 0.25 keep their digits.
    const Case cases[] = {
        {AXWindowError::unsupportedAttribute("AXSize"), AXWindowError::Case::unsupportedAttribute,
         "This window does not provide AXSize, so Marvolan left it unchanged."},
        {AXWindowError::attributeNotSettable("AXPosition"),
         AXWindowError::Case::attributeNotSettable,
         "This window does not allow AXPosition to be changed, so Marvolan left it unchanged."},
        {AXWindowError::invalidAttributeType("AXMinimized"),
         AXWindowError::Case::invalidAttributeType,
         "This app returned an invalid value for AXMinimized, so Marvolan left its window "
         "unchanged."},
        {AXWindowError::cannotComplete("read windows"), AXWindowError::Case::cannotComplete,
         "The app did not answer while Marvolan tried to read windows. Try again when the app is "
         "responsive."},
        {AXWindowError::verificationFailed({0, 25, 960, 540}, {0, 25, 800, 540}),
         AXWindowError::Case::verificationFailed,
         "The app accepted the resize but kept a different frame (wanted (0.0, 25.0, 960.0, "
         "540.0), got (0.0, 25.0, 800.0, 540.0))."},
        {AXWindowError::verificationFailed({100, 25, 800, 600.5}, {-3, 0.25, 1, 2}),
         AXWindowError::Case::verificationFailed,
         "The app accepted the resize but kept a different frame (wanted (100.0, 25.0, 800.0, "
         "600.5), got (-3.0, 0.25, 1.0, 2.0))."},
        {AXWindowError::permissionDenied(), AXWindowError::Case::permissionDenied,
         "Accessibility permission is not enabled. Open System Settings and allow Marvolan."},
        {AXWindowError::noFocusedApplication(), AXWindowError::Case::noFocusedApplication,
         "Marvolan could not find the focused app. Focus a window and try again."},
        {AXWindowError::noFocusedWindow(), AXWindowError::Case::noFocusedWindow,
         "Marvolan could not find a focused window. Focus a resizable window and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(c.error.errorCase(), c.expectedCase);
        EXPECT_EQ(c.error.errorDescription(), c.sentence);
        EXPECT_EQ(c.error.localizedDescription(), c.sentence);
        // what() returns a C string, so the text has to be compared rather than the pointer.
        EXPECT_STREQ(c.error.what(), c.sentence);
    }
}

TEST(AXWindowController, CheckMapsCodesToErrors) {
    struct Case {
        std::int32_t code;
        const char* operation;
        // std::nullopt means that check must return without throwing.
        std::optional<AXWindowError::Case> expectedCase;
        const char* payload;
    };
    // Two codes map to unsupportedAttribute, and -25204 gives cannotComplete with the bare
    // operation. The other failures also become cannotComplete but append their number, as in "set
    // AXMinimized (AX error 7)", so that the code is not lost.
    const Case cases[] = {
        {0, "read AXSize", std::nullopt, ""},
        {-25212, "read AXSize", AXWindowError::Case::unsupportedAttribute, "read AXSize"},
        {-25205, "check AXSize", AXWindowError::Case::unsupportedAttribute, "check AXSize"},
        {-25204, "read AXSize", AXWindowError::Case::cannotComplete, "read AXSize"},
        {-25201, "set AXPosition", AXWindowError::Case::cannotComplete,
         "set AXPosition (AX error -25201)"},
        {-25211, "read AXWindows", AXWindowError::Case::cannotComplete,
         "read AXWindows (AX error -25211)"},
        {7, "set AXMinimized", AXWindowError::Case::cannotComplete, "set AXMinimized (AX error 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            AXWindowController::check(static_cast<AXError>(c.code), c.operation);
            // Reached only when check did not throw, which is right just for the row without an
            // expected case.
            EXPECT_FALSE(c.expectedCase) << "returned";
        } catch (const AXWindowError& error) {
            // Stops the test when a row that should return has thrown, and guards the dereference
            // below.
            ASSERT_TRUE(c.expectedCase) << error.what();
            EXPECT_EQ(error.errorCase(), *c.expectedCase);
            EXPECT_EQ(error.payload(), c.payload);
        }
    }
}

TEST(AXWindowController, TimedOutReadGivesTheFullSentence) {
    try {
        AXWindowController::check(AXError::cannotComplete, "read AXSize");
        // Reached only if check returns for a failing code; without it the test would pass with
        // nothing compared.
        FAIL();
    } catch (const AXWindowError& error) {
        // The operation is placed as it stands after "tried to", so callers have to pass a verb
        // phrase such as "read AXSize".
        EXPECT_STREQ(error.what(), "The app did not answer while Marvolan tried to read AXSize. "
                                   "Try again when the app is responsive.");
    }
}

TEST(EnhancedUIMode, RawValuesAreExact) {
    struct Case {
        const char* raw;
        std::optional<EnhancedUIMode> mode;
    };
    // The match is exact, including upper and lower case: disableOnly is known, while DisableOnly
    // and disableonly are not.
    const Case cases[] = {
        {"disableEnable", EnhancedUIMode::disableEnable},
        {"disableOnly", EnhancedUIMode::disableOnly},
        {"frontmostDisable", EnhancedUIMode::frontmostDisable},
        {"DisableOnly", std::nullopt},
        {"", std::nullopt},
        {"disableonly", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(enhancedUIModeFromRawValue(c.raw), c.mode);
        // Only a recognised mode can be turned back into its raw string; the optional is empty in
        // the other rows.
        if (c.mode) {
            EXPECT_EQ(rawValue(*c.mode), c.raw);
        }
    }
}

TEST(EnhancedUIMode, CodedAsItsRawString) {
    // Going through the list of modes checks that encoding and decoding are inverse for each mode
    // in it.
    for (const auto mode : kAllEnhancedUIModes) {
        const Json json = toJson(mode);
        EXPECT_EQ(json, Json(std::string(rawValue(mode))));
        EXPECT_EQ(fromJson(JsonValue(json), JsonTag<EnhancedUIMode>{}), mode);
    }
    const Json unknown("DisableOnly");
    // Decoding reports an unknown string by throwing, whereas enhancedUIModeFromRawValue answers
    // the same string with an empty optional.
    EXPECT_THROW(fromJson(JsonValue(unknown), JsonTag<EnhancedUIMode>{}), DecodingError);
}

} // namespace
} // namespace marvolan
