#pragma once

#include "core/Geometry.h"
#include "platform/AXUIElement.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace marvolan {

enum class AXValueType : std::uint8_t { cgPoint, cgSize, cgRect, illegal };

// A boxed geometry value as attributes carry it ("AXPosition" holds a point,
// "AXSize" a size). A value of the illegal type holds nothing that can be
// taken out.
class AXValue {
public:
    static AXValue point(Point p) { return AXValue(AXValueType::cgPoint, Rect(p, {})); }
    static AXValue size(Size s) { return AXValue(AXValueType::cgSize, Rect({}, s)); }
    static AXValue rect(Rect r) { return AXValue(AXValueType::cgRect, r); }
    static AXValue illegal() { return AXValue(AXValueType::illegal, {}); }

    AXValueType type() const { return type_; }
    // The content when the value is of that type, else nothing.
    std::optional<Point> pointValue() const;
    std::optional<Size> sizeValue() const;
    std::optional<Rect> rectValue() const;

    friend bool operator==(const AXValue& a, const AXValue& b) {
        return a.type_ == b.type_ && a.data_ == b.data_;
    }

private:
    AXValue(AXValueType type, Rect data)
        : type_(type)
        , data_(data) {}
    AXValueType type_;
    Rect data_;
};

// One attribute value: nothing (the call succeeded without a value), a boolean,
// a number, a string, an element, a geometry value or an array of values.
class AXAttributeValue {
public:
    using Array = std::vector<AXAttributeValue>;

    AXAttributeValue() = default;
    AXAttributeValue(bool value)
        : storage_(value) {}
    AXAttributeValue(double value)
        : storage_(value) {}
    AXAttributeValue(std::string value)
        : storage_(std::move(value)) {}
    AXAttributeValue(const char* value)
        : storage_(std::string(value)) {}
    AXAttributeValue(AXUIElement value)
        : storage_(std::move(value)) {}
    AXAttributeValue(AXValue value)
        : storage_(value) {}
    AXAttributeValue(Array value)
        : storage_(std::move(value)) {}

    bool hasValue() const { return !std::holds_alternative<std::monostate>(storage_); }
    // Each gives the content when the value is of that kind, else null.
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const double* number() const { return std::get_if<double>(&storage_); }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const AXUIElement* element() const { return std::get_if<AXUIElement>(&storage_); }
    const AXValue* axValue() const { return std::get_if<AXValue>(&storage_); }
    const Array* array() const { return std::get_if<Array>(&storage_); }

    friend bool operator==(const AXAttributeValue& a, const AXAttributeValue& b) {
        return a.storage_ == b.storage_;
    }

private:
    std::variant<std::monostate, bool, double, std::string, AXUIElement, AXValue, Array> storage_;
};

// A short text form for logs and test failure messages: "nil", "true", "3.5",
// "\"Title\"", "<window 12>", "(1.0, 2.0)", "[<window 1>, <window 2>]".
std::string describe(const AXAttributeValue& value);

} // namespace marvolan
