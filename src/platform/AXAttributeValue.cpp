/*
 * Unpacks boxed geometry and turns attribute values into short text. The public describe asks the
 * value for one kind after another, and the first accessor that gives a non-null pointer picks the
 * text. Elements and boxed geometry go to the helpers here, while arrays come back to the same
 * function for each item.
 */
#include "platform/AXAttributeValue.h"

namespace marvolan {

// The point factory fills only the origin of the shared rectangle, so the type must match before
// that half means anything.
std::optional<Point> AXValue::pointValue() const {
    if (type_ != AXValueType::cgPoint) {
        return std::nullopt;
    }
    return data_.origin;
}

std::optional<Size> AXValue::sizeValue() const {
    if (type_ != AXValueType::cgSize) {
        return std::nullopt;
    }
    return data_.size;
}

std::optional<Rect> AXValue::rectValue() const {
    if (type_ != AXValueType::cgRect) {
        return std::nullopt;
    }
    return data_;
}

namespace {

std::string describeKind(AXElementKind kind) {
    switch (kind) {
    case AXElementKind::none:
        return "none";
    case AXElementKind::systemWide:
        return "system-wide";
    case AXElementKind::application:
        return "application";
    case AXElementKind::window:
        return "window";
    case AXElementKind::titleBarButton:
        return "button";
    case AXElementKind::menuNode:
        return "menu";
    case AXElementKind::other:
        return "element";
    }
    // Reached only by a number outside the enumerators, which the enum's fixed underlying type
    // permits.
    return "element";
}

// Each case matches the type its accessor tests, so the optional dereferenced there holds a value.
std::string describe(const AXValue& value) {
    switch (value.type()) {
    case AXValueType::cgPoint:
        return describe(*value.pointValue());
    case AXValueType::cgSize:
        return describe(*value.sizeValue());
    case AXValueType::cgRect:
        return describe(*value.rectValue());
    case AXValueType::illegal:
        break;
    }
    return "<illegal value>";
}

} // namespace

std::string describe(const AXAttributeValue& value) {
    if (const auto* b = value.boolean()) {
        return *b ? "true" : "false";
    }
    if (const auto* n = value.number()) {
        return formatNumber(*n);
    }
    if (const auto* s = value.string()) {
        std::string text = "\"";
        text += *s;
        text += '"';
        return text;
    }
    if (const auto* e = value.element()) {
        std::string text = "<";
        text += describeKind(e->kind());
        text += ' ';
        text += std::to_string(e->id());
        text += '>';
        return text;
    }
    if (const auto* v = value.axValue()) {
        return describe(*v);
    }
    if (const auto* a = value.array()) {
        std::string text = "[";
        for (std::size_t i = 0; i < a->size(); ++i) {
            // Items recurse, so nested arrays give nested brackets: true and 3.5 become "[true, "
            // plus the number's text and "]", and an empty array gives "[]".
            text += (i == 0 ? "" : ", ") + describe((*a)[i]);
        }
        return text + "]";
    }
    return "nil";
}

} // namespace marvolan
