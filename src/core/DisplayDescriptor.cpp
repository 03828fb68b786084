#include "core/DisplayDescriptor.h"

namespace marvolan {

std::string_view rawValue(DisplayClass value) {
    switch (value) {
    case DisplayClass::compact:
        return "compact";
    case DisplayClass::standard:
        return "standard";
    case DisplayClass::large:
        return "large";
    case DisplayClass::wide:
        return "wide";
    case DisplayClass::superWide:
        return "superWide";
    case DisplayClass::portrait:
        return "portrait";
    case DisplayClass::tiny:
        return "tiny";
    }
    return "standard";
}

std::optional<DisplayClass> displayClassFromRawValue(std::string_view raw) {
    return enumFromRawValue<DisplayClass>(kAllDisplayClasses, raw);
}

Json toJson(DisplayClass value) {
    return std::string(rawValue(value));
}

DisplayClass fromJson(const JsonValue& v, JsonTag<DisplayClass>) {
    return decodeRawEnum<DisplayClass>(v, kAllDisplayClasses, "DisplayClass");
}

} // namespace marvolan
