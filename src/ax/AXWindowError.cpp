/*
 * Builds the errors that the accessibility calls throw, each with its user-facing text ready. The
 * named factories are the way in, since the constructor is private; each picks a case and passes
 * on the payload or frames that case needs. The constructor stores these and composes the sentence
 * once, so what() can later hand out a pointer without building anything.
 */
#include "ax/AXWindowError.h"

namespace marvolan {

// Members initialize in declaration order, so sentence_ must stay declared last: it reads the
// stored members, and the payload parameter is already moved from by then.
AXWindowError::AXWindowError(Case errorCase, std::string payload, Rect requested, Rect actual)
    : case_(errorCase)
    , payload_(std::move(payload))
    , requested_(requested)
    , actual_(actual)
    , sentence_(sentence(case_, payload_, requested_, actual_)) {}

AXWindowError AXWindowError::unsupportedAttribute(std::string payload) {
    return {Case::unsupportedAttribute, std::move(payload)};
}
AXWindowError AXWindowError::attributeNotSettable(std::string attribute) {
    return {Case::attributeNotSettable, std::move(attribute)};
}
AXWindowError AXWindowError::invalidAttributeType(std::string attribute) {
    return {Case::invalidAttributeType, std::move(attribute)};
}
// The operation must start with a verb, as it follows "tried to": "set AXSize" gives "while
// Marvolan tried to set AXSize".
AXWindowError AXWindowError::cannotComplete(std::string operation) {
    return {Case::cannotComplete, std::move(operation)};
}
// AXWindowController throws this only when the second read-back still matches the frame from
// before the write; a constrained frame is accepted instead.
AXWindowError AXWindowError::verificationFailed(Rect requested, Rect actual) {
    return {Case::verificationFailed, {}, requested, actual};
}
AXWindowError AXWindowError::permissionDenied() {
    return {Case::permissionDenied, {}};
}
AXWindowError AXWindowError::noFocusedApplication() {
    return {Case::noFocusedApplication, {}};
}
AXWindowError AXWindowError::noFocusedWindow() {
    return {Case::noFocusedWindow, {}};
}

std::string AXWindowError::sentence(Case errorCase, const std::string& payload,
                                    const Rect& requested, const Rect& actual) {
    switch (errorCase) {
    case Case::unsupportedAttribute:
        return "This window does not provide " + payload + ", so Marvolan left it unchanged.";
    case Case::attributeNotSettable:
        return "This window does not allow " + payload +
               " to be changed, so Marvolan left it unchanged.";
    case Case::invalidAttributeType:
        return "This app returned an invalid value for " + payload +
               ", so Marvolan left its window unchanged.";
    case Case::cannotComplete:
        return "The app did not answer while Marvolan tried to " + payload +
               ". Try again when the app is responsive.";
    case Case::verificationFailed:
        return "The app accepted the resize but kept a different frame (wanted " +
               describe(requested) + ", got " + describe(actual) + ").";
    case Case::permissionDenied:
        return "Accessibility permission is not enabled. Open System Settings and allow Marvolan.";
    case Case::noFocusedApplication:
        return "Marvolan could not find the focused app. Focus a window and try again.";
    case Case::noFocusedWindow:
        return "Marvolan could not find a focused window. Focus a resizable window and try again.";
    }
    // Reached only by a value outside the enumerators, which gets an empty sentence.
    return {};
}

} // namespace marvolan
