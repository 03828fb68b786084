/*
 * Each reader makes blocking calls on the platform it is given and unwraps the answer into a typed
 * value. Most of them share one private helper that drops the error code, then test the kind of
 * value before dereferencing it. The window list, the required geometry value and the boolean
 * write throw AXWindowError instead. Nothing is cached between calls, so two reads of one element
 * can describe different moments.
 */
#include "ax/AXAttributeReads.h"

#include "ax/AXWindowError.h"

namespace marvolan::AXAttributeReads {

namespace {

// Success only says that the call worked: the value may still be of another kind, so each caller
// checks the kind itself.
std::optional<AXAttributeValue> read(AXPlatform& platform, std::string_view attribute,
                                     const AXUIElement& from) {
    AXAttributeValue value;
    if (platform.copyAttributeValue(from, attribute, value) != AXError::success) {
        return std::nullopt;
    }
    return value;
}

// The elements are copied out, so the result does not depend on the value's lifetime. Positions
// can shift: an array of element, string, element gives two elements, the second at index 1.
std::vector<AXUIElement> elementMembers(const AXAttributeValue& value) {
    std::vector<AXUIElement> result;
    if (const auto* array = value.array()) {
        for (const auto& member : *array) {
            if (const auto* e = member.element()) {
                result.push_back(*e);
            }
        }
    }
    return result;
}

} // namespace

std::optional<AXUIElement> element(AXPlatform& platform, std::string_view attribute,
                                   const AXUIElement& from) {
    const auto value = read(platform, attribute, from);
    if (!value || !value->element()) {
        return std::nullopt;
    }
    return *value->element();
}

std::vector<AXUIElement> elements(AXPlatform& platform, std::string_view attribute,
                                  const AXUIElement& from) {
    const auto value = read(platform, attribute, from);
    return value ? elementMembers(*value) : std::vector<AXUIElement>{};
}

std::vector<AXUIElement> windowElements(AXPlatform& platform, const AXUIElement& application) {
    AXAttributeValue value;
    // Called directly rather than through read, which would turn an error into nothing and make an
    // application that did not answer look like one without windows.
    if (platform.copyAttributeValue(application, AXName::windows, value) != AXError::success) {
        throw AXWindowError::cannotComplete("read windows");
    }
    return elementMembers(value);
}

std::optional<bool> boolean(AXPlatform& platform, std::string_view attribute,
                            const AXUIElement& from) {
    const auto value = read(platform, attribute, from);
    // Tests that a boolean is present, not that it is true: a stored false passes and is returned
    // as false.
    if (!value || !value->boolean()) {
        return std::nullopt;
    }
    return *value->boolean();
}

bool isTrue(AXPlatform& platform, std::string_view attribute, const AXUIElement& from) {
    return boolean(platform, attribute, from) == true;
}

std::optional<std::string> string(AXPlatform& platform, std::string_view attribute,
                                  const AXUIElement& from) {
    const auto value = read(platform, attribute, from);
    if (!value || !value->string()) {
        return std::nullopt;
    }
    return *value->string();
}

std::optional<AXValue> axValue(AXPlatform& platform, std::string_view attribute,
                               const AXUIElement& from, AXValueType type) {
    const auto value = read(platform, attribute, from);
    // The type test lets frame below dereference the point and the size without testing them
    // again.
    if (!value || !value->axValue() || value->axValue()->type() != type) {
        return std::nullopt;
    }
    return *value->axValue();
}

AXValue requireAXValue(AXPlatform& platform, std::string_view attribute, const AXUIElement& from,
                       AXValueType type) {
    if (auto value = axValue(platform, attribute, from, type)) {
        return *value;
    }
    // axValue does not tell why it gave nothing, so a failed read ends here too, under the same
    // error as a wrong type.
    throw AXWindowError::invalidAttributeType(std::string(attribute));
}

void setBool(AXPlatform& platform, bool value, std::string_view attribute,
             const AXUIElement& element) {
    if (platform.setAttributeValue(element, attribute, value) != AXError::success) {
        throw AXWindowError::cannotComplete("set " + std::string(attribute));
    }
}

std::optional<Rect> frame(AXPlatform& platform, const AXUIElement& element) {
    const auto position = axValue(platform, AXName::position, element, AXValueType::cgPoint);
    if (!position) {
        return std::nullopt;
    }
    // A separate read from the position, so a window moving in between can give a frame that mixes
    // two moments.
    const auto size = axValue(platform, AXName::size, element, AXValueType::cgSize);
    if (!size) {
        return std::nullopt;
    }
    return Rect(*position->pointValue(), *size->sizeValue());
}

} // namespace marvolan::AXAttributeReads
