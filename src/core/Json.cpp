/*
 * Turns JSON text into checked values and writes values back as text. Reading first bounds the
 * nesting, then parses, then lets JsonValue check kinds and ranges while the fromJson overloads
 * build the shared types. A failure starts as a DecodingError without a path, and each enclosing
 * key or index is put in front of it as the exception unwinds. Writing is one recursive walk, used
 * by both the indented and the compact form.
 */
#include "core/Json.h"

#include <charconv>
#include <cmath>

namespace marvolan {

// The base is initialised first and copies the reason; only then is the parameter moved into its
// member. Swapping the two would leave the base with a moved-from string.
DecodingError::DecodingError(std::string reason, std::string codingPath)
    : std::runtime_error(reason)
    , reason_(std::move(reason))
    , codingPath_(std::move(codingPath)) {
    refresh();
}

// The path grows from the inside out. An empty path given index 0 becomes "[0]", key "children"
// makes it "children[0]", and key "split" makes it "split.children[0]"; no dot goes before a
// bracket.
void DecodingError::prependKey(std::string_view key) {
    codingPath_ = codingPath_.empty() || codingPath_.front() == '['
                      ? std::string(key) + codingPath_
                      : std::string(key) + "." + codingPath_;
    refresh();
}

// Index 2 in front of "root" gives "[2].root", and in front of "[0]" gives "[2][0]".
void DecodingError::prependIndex(std::size_t index) {
    const std::string component = "[" + std::to_string(index) + "]";
    codingPath_ = codingPath_.empty() || codingPath_.front() == '[' ? component + codingPath_
                                                                    : component + "." + codingPath_;
    refresh();
}

// std::runtime_error has no way to change its message, so the base part alone is assigned from a
// new one. Each change of the path must end here, or what() would show the old path.
void DecodingError::refresh() {
    static_cast<std::runtime_error&>(*this) =
        std::runtime_error(codingPath_.empty() ? reason_ : reason_ + " (at " + codingPath_ + ")");
}

namespace {

const char* kindName(const Json& json) {
    switch (json.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "a number";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::object:
        return "a dictionary";
    default:
        return "an unsupported value";
    }
}

} // namespace

// A value that is not an object has no keys rather than failing, so getOptional on it reads as
// absent.
bool JsonValue::has(std::string_view key) const {
    if (!json_->is_object()) {
        return false;
    }
    const auto it = json_->find(key);
    return it != json_->end() && !it->is_null();
}

std::vector<std::string> JsonValue::keys() const {
    std::vector<std::string> result;
    if (json_->is_object()) {
        for (const auto& item : json_->items()) {
            result.push_back(item.key());
        }
    }
    return result;
}

// A key holding null is returned, not refused; the decoder of the requested type decides what null
// means. A missing key throws before with() enters its try block, so the path names the enclosing
// object and the message names the key.
const Json& JsonValue::requireKey(std::string_view key) const {
    requireType(json_->is_object(), "Dictionary");
    const auto it = json_->find(key);
    if (it == json_->end()) {
        throw DecodingError("No value associated with key \"" + std::string(key) + "\".");
    }
    return *it;
}

// Null gets its own wording. A number where text is wanted reads "Expected to decode String but
// found a number instead."
void JsonValue::requireType(bool ok, const char* expected) const {
    if (ok) {
        return;
    }
    if (json_->is_null()) {
        fail(std::string("Expected ") + expected + " value but found null instead.");
    }
    fail(std::string("Expected to decode ") + expected + " but found " + kindName(*json_) +
         " instead.");
}

void JsonValue::fail(const std::string& reason) const {
    throw DecodingError(reason);
}

void JsonValue::failRange() const {
    fail("Number " + json_->dump() + " does not fit in the expected integer type.");
}

// The check matters because the library's size() also answers for objects and scalars, and the
// element loops index by this count.
std::size_t JsonValue::size() const {
    requireType(json_->is_array(), "Array");
    return json_->size();
}

bool JsonValue::boolean() const {
    requireType(json_->is_boolean(), "Bool");
    return json_->get<bool>();
}

// Accepts integers as well as fractions. The finite check covers values built in memory, which can
// hold infinity or NaN.
double JsonValue::number() const {
    requireType(json_->is_number(), "Double");
    const double value = json_->get<double>();
    if (!std::isfinite(value)) {
        fail("Number is not representable.");
    }
    return value;
}

std::string JsonValue::string() const {
    requireType(json_->is_string(), "String");
    return json_->get<std::string>();
}

std::int64_t JsonValue::int64() const {
    requireType(json_->is_number(), "Int");
    // The library counts unsigned values as integers too, so they are excluded here and
    // range-checked below; converting 2^63 directly would wrap to a negative number.
    if (json_->is_number_integer() && !json_->is_number_unsigned()) {
        return json_->get<std::int64_t>();
    }
    if (json_->is_number_unsigned()) {
        const auto value = json_->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            failRange();
        }
        return static_cast<std::int64_t>(value);
    }
    const double value = json_->get<double>();
    // A whole number written as a fraction is accepted: 3.0 and 1e3 pass, 3.5 does not.
    if (!std::isfinite(value) || std::trunc(value) != value) {
        fail("Parsed number " + json_->dump() + " is not an integer.");
    }
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
        failRange();
    }
    return static_cast<std::int64_t>(value);
}

std::uint64_t JsonValue::uint64() const {
    requireType(json_->is_number(), "UInt");
    // Must come before the integer test, which is also true for unsigned values and would read
    // those above the signed range as negative.
    if (json_->is_number_unsigned()) {
        return json_->get<std::uint64_t>();
    }
    if (json_->is_number_integer()) {
        const auto value = json_->get<std::int64_t>();
        if (value < 0) {
            failRange();
        }
        return static_cast<std::uint64_t>(value);
    }
    const double value = json_->get<double>();
    if (!std::isfinite(value) || std::trunc(value) != value) {
        fail("Parsed number " + json_->dump() + " is not an integer.");
    }
    // The bound is 2^64, which a double holds exactly. The largest 64-bit value would itself round
    // up to it, hence >= rather than >.
    if (value < 0 || value >= 18446744073709551616.0) {
        failRange();
    }
    return static_cast<std::uint64_t>(value);
}

// Keys outside the list are ignored, and a listed key counts even when its payload is null. With
// cases leaf and split, an object holding both gives found == 2 and fails, as does one holding
// neither. The returned view points into the document, which must outlive it.
std::pair<std::string, JsonValue>
JsonValue::enumCase(std::initializer_list<std::string_view> cases) const {
    requireType(json_->is_object(), "Dictionary");
    const Json* payload = nullptr;
    std::string name;
    int found = 0;
    for (const auto caseName : cases) {
        const auto it = json_->find(caseName);
        if (it != json_->end()) {
            ++found;
            name = caseName;
            payload = &*it;
        }
    }
    if (found != 1) {
        fail(kInvalidEnumKeyCount);
    }
    return {name, JsonValue(*payload)};
}

namespace {

// Brackets inside strings are skipped, so the text "[[" adds no depth. Only the limit is enforced
// here; unbalanced brackets are left for the parser to reject.
void checkDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // An escape uses up exactly one character. In "a\\" the second backslash is consumed,
            // so the quote after it still closes the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                throw DecodingError("The data is nested too deeply.");
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

// Writes the shortest text that reads back as the same double: 0.1 stays 0.1 and 1.0 becomes 1,
// which number() accepts again. That text is far shorter than the buffer.
void writeNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        throw EncodingError("Unable to encode " + formatNumber(value) + " directly in JSON.");
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Plain ASCII without quotes, backslashes or control characters is written as
// it is; anything else goes through the library's escaping (and its repair of
// invalid UTF-8). Most keys and values of a document are plain, and skipping
// the temporary value for them keeps large documents fast to write.
bool needsEscaping(const std::string& value) {
    for (const char c : value) {
        // Where char is signed, byte 0xC3 would read as -61, so the ranges are tested on the
        // unsigned value.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            return true;
        }
    }
    return false;
}

void writeString(std::string& out, const std::string& value) {
    if (needsEscaping(value)) {
        out += Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += value;
    out += '"';
}

// A negative indent selects the compact form and adds nothing; with indent 2, level 3 starts a
// line with six spaces.
void newline(std::string& out, int indent, int level) {
    if (indent < 0) {
        return;
    }
    out += '\n';
    out.append(static_cast<std::size_t>(indent * level), ' ');
}

// Children are written one level deeper, while the closing bracket returns to the container's own
// level. Keys come out sorted because the library's default object type is an ordered map.
void write(std::string& out, const Json& json, int indent, int level) {
    switch (json.type()) {
    case Json::value_t::object: {
        if (json.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, value] : json.items()) {
            if (!first) {
                out += ',';
            }
            first = false;
            newline(out, indent, level + 1);
            writeString(out, key);
            out += indent < 0 ? ":" : " : ";
            write(out, value, indent, level + 1);
        }
        newline(out, indent, level);
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (json.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& value : json) {
            if (!first) {
                out += ',';
            }
            first = false;
            newline(out, indent, level + 1);
            write(out, value, indent, level + 1);
        }
        newline(out, indent, level);
        out += ']';
        return;
    }
    // Floats bypass dump(), which would turn a non-finite number into null instead of failing.
    case Json::value_t::number_float:
        writeNumber(out, json.get<double>());
        return;
    case Json::value_t::string:
        writeString(out, json.get_ref<const std::string&>());
        return;
    default:
        out += json.dump();
        return;
    }
}

} // namespace

// The library's exceptions are turned into DecodingError, so callers have one type to catch; empty
// text ends up there too.
Json parseJson(std::string_view text) {
    checkDepth(text);
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        throw DecodingError(std::string("The given data was not valid JSON. ") + error.what());
    }
}

// An EncodingError leaves by exception, so a caller never receives a half-written document.
std::string writeDocument(const Json& json) {
    std::string out;
    write(out, json, 2, 0);
    return out;
}

std::string writeCompact(const Json& json) {
    std::string out;
    write(out, json, -1, 0);
    return out;
}

bool fromJson(const JsonValue& v, JsonTag<bool>) {
    return v.boolean();
}
double fromJson(const JsonValue& v, JsonTag<double>) {
    return v.number();
}
std::string fromJson(const JsonValue& v, JsonTag<std::string>) {
    return v.string();
}
// Copies the subtree, so the result may outlive the document it came from.
Json fromJson(const JsonValue& v, JsonTag<Json>) {
    return v.raw();
}

Uuid fromJson(const JsonValue& v, JsonTag<Uuid>) {
    const std::string text = v.string();
    const auto uuid = Uuid::parse(text);
    // fail() does not return, so the dereference below is reached only with a parsed value.
    if (!uuid) {
        v.fail("Attempted to decode UUID from invalid UUID string.");
    }
    return *uuid;
}

Date fromJson(const JsonValue& v, JsonTag<Date>) {
    return Date{v.number()};
}

namespace {
// The length is checked first, so the index is only ever 0 or 1.
std::pair<double, double> decodePair(const JsonValue& v) {
    if (v.size() != 2) {
        v.fail("Expected an array of two numbers.");
    }
    double first = 0;
    double second = 0;
    v.forEachElement([&](const JsonValue& element, std::size_t i) {
        (i == 0 ? first : second) = element.number();
    });
    return {first, second};
}
} // namespace

Point fromJson(const JsonValue& v, JsonTag<Point>) {
    const auto [x, y] = decodePair(v);
    return {x, y};
}

Size fromJson(const JsonValue& v, JsonTag<Size>) {
    const auto [w, h] = decodePair(v);
    return {w, h};
}

// The stored shape is [[x, y], [width, height]]. A bad width is reported at "[1][0]", one index
// from each nested loop.
Rect fromJson(const JsonValue& v, JsonTag<Rect>) {
    if (v.size() != 2) {
        v.fail("Expected an array of origin and size.");
    }
    Rect rect;
    v.forEachElement([&](const JsonValue& element, std::size_t i) {
        if (i == 0) {
            rect.origin = element.as<Point>();
        } else {
            rect.size = element.as<Size>();
        }
    });
    return rect;
}

Json toJson(const Point& value) {
    return Json::array({value.x, value.y});
}
Json toJson(const Size& value) {
    return Json::array({value.width, value.height});
}
// Keeps the nesting that the Rect decoder expects, origin before size.
Json toJson(const Rect& value) {
    return Json::array({toJson(value.origin), toJson(value.size)});
}

} // namespace marvolan
