#pragma once

#include "core/Geometry.h"

#include <exception>
#include <string>

namespace marvolan {

// The accessibility layer's only error. Its sentence is fixed English text and is
// what users see (what() and localizedDescription() give the same sentence).
// Deliberately without equality: callers look at errorCase() when they must.
class AXWindowError : public std::exception {
public:
    enum class Case {
        unsupportedAttribute, // payload: attribute name or operation text
        attributeNotSettable, // payload: attribute name
        invalidAttributeType, // payload: attribute name
        cannotComplete,       // payload: operation text, possibly with an error code
        verificationFailed,   // requested and actual frames
        permissionDenied,
        noFocusedApplication,
        noFocusedWindow,
    };

    static AXWindowError unsupportedAttribute(std::string payload);
    static AXWindowError attributeNotSettable(std::string attribute);
    static AXWindowError invalidAttributeType(std::string attribute);
    static AXWindowError cannotComplete(std::string operation);
    static AXWindowError verificationFailed(Rect requested, Rect actual);
    static AXWindowError permissionDenied();
    static AXWindowError noFocusedApplication();
    static AXWindowError noFocusedWindow();

    Case errorCase() const { return case_; }
    const std::string& payload() const { return payload_; }
    const Rect& requested() const { return requested_; }
    const Rect& actual() const { return actual_; }

    const std::string& errorDescription() const { return sentence_; }
    const std::string& localizedDescription() const { return sentence_; }
    const char* what() const noexcept override { return sentence_.c_str(); }

private:
    AXWindowError(Case errorCase, std::string payload, Rect requested = {}, Rect actual = {});
    static std::string sentence(Case errorCase, const std::string& payload, const Rect& requested,
                                const Rect& actual);

    Case case_;
    std::string payload_;
    Rect requested_;
    Rect actual_;
    std::string sentence_;
};

} // namespace marvolan
