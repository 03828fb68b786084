#pragma once

// JSON coding shared by every stored value of the model.
//
// Decoding goes through JsonValue, a read-only view that knows the coding
// conventions: a missing key or null reads as absent for optionals, integers
// are checked for fractions and range, booleans are never numbers, enum
// objects must name exactly one case. Errors carry the coding path, which is
// assembled only while a failure unwinds, so the successful path stays cheap.
//
// Encoding builds plain nlohmann values through toJson overloads; the writers
// refuse non-finite numbers rather than writing null.

#include "core/Date.h"
#include "core/Geometry.h"
#include "core/Uuid.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace marvolan {

using Json = nlohmann::json;

// Nesting beyond this many arrays and objects is refused before parsing.
inline constexpr int kMaxJsonDepth = 512;

inline constexpr const char* kInvalidEnumKeyCount = "Invalid number of keys found, expected one.";

class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(std::string reason, std::string codingPath = {});

    const std::string& reason() const { return reason_; }
    // Dotted path from the document root: "grids[2].root.split.children[0]".
    const std::string& codingPath() const { return codingPath_; }

    void prependKey(std::string_view key);
    void prependIndex(std::size_t index);

private:
    void refresh();
    std::string reason_;
    std::string codingPath_;
};

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T> struct JsonTag {};

class JsonValue {
public:
    explicit JsonValue(const Json& json)
        : json_(&json) {}

    const Json& raw() const { return *json_; }
    bool isNull() const { return json_->is_null(); }
    bool isObject() const { return json_->is_object(); }
    bool isArray() const { return json_->is_array(); }
    // Fails unless the value is an object (the payload of a case without one).
    void requireObject() const { requireType(json_->is_object(), "Dictionary"); }

    // Object access. A key is present when it exists with a non-null value.
    bool has(std::string_view key) const;
    std::vector<std::string> keys() const;

    template <class T> T get(std::string_view key) const {
        return with(key, [](const JsonValue& v) { return v.as<T>(); });
    }
    template <class T> std::optional<T> getOptional(std::string_view key) const {
        if (!has(key)) {
            return std::nullopt;
        }
        return get<T>(key);
    }
    template <class T> T getOr(std::string_view key, T fallback) const {
        auto value = getOptional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }
    // Runs f on the value under a required key; failures inside name the key.
    template <class F> auto with(std::string_view key, F&& f) const {
        const JsonValue child(requireKey(key));
        try {
            return f(child);
        } catch (DecodingError& error) {
            error.prependKey(key);
            throw;
        }
    }

    // Array access.
    std::size_t size() const;
    template <class F> void forEachElement(F&& f) const {
        const std::size_t count = size();
        for (std::size_t i = 0; i < count; ++i) {
            try {
                f(JsonValue((*json_)[i]), i);
            } catch (DecodingError& error) {
                error.prependIndex(i);
                throw;
            }
        }
    }
    // A map whose keys are not strings is stored as [k0, v0, k1, v1, ...].
    template <class F> void forEachFlatPair(F&& f) const {
        const std::size_t count = size();
        if (count % 2 != 0) {
            fail("Expected collection of key-value pairs; encountered odd-length array instead.");
        }
        for (std::size_t i = 0; i < count; i += 2) {
            try {
                f(JsonValue((*json_)[i]), JsonValue((*json_)[i + 1]));
            } catch (DecodingError& error) {
                error.prependIndex(i);
                throw;
            }
        }
    }

    // Scalars.
    bool boolean() const;
    double number() const; // finite doubles only
    std::string string() const;
    std::int64_t int64() const;
    std::uint64_t uint64() const;
    template <std::integral I> I integer() const {
        if constexpr (std::is_same_v<I, bool>) {
            return boolean();
        } else if constexpr (std::is_signed_v<I>) {
            const std::int64_t v = int64();
            if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) {
                failRange();
            }
            return static_cast<I>(v);
        } else {
            const std::uint64_t v = uint64();
            if (v > std::numeric_limits<I>::max()) {
                failRange();
            }
            return static_cast<I>(v);
        }
    }

    template <class T> T as() const { return fromJson(*this, JsonTag<T>{}); }

    // An enum with payloads: the one key among `cases` that the object has,
    // and its payload. Fails with kInvalidEnumKeyCount otherwise.
    std::pair<std::string, JsonValue> enumCase(std::initializer_list<std::string_view> cases) const;

    [[noreturn]] void fail(const std::string& reason) const;

private:
    const Json& requireKey(std::string_view key) const;
    void requireType(bool ok, const char* expected) const;
    [[noreturn]] void failRange() const;
    const Json* json_;
};

// Parses text into a document. Syntax errors, invalid UTF-8 and nesting deeper
// than kMaxJsonDepth throw DecodingError.
Json parseJson(std::string_view text);

// Pretty form of stored documents: keys sorted, two-space indent, "key" : value,
// slashes unescaped. Throws EncodingError on a non-finite number.
std::string writeDocument(const Json& json);
// Compact form with sorted keys, for small values kept in user defaults.
std::string writeCompact(const Json& json);

// Decoding of the shared value types.
bool fromJson(const JsonValue& v, JsonTag<bool>);
double fromJson(const JsonValue& v, JsonTag<double>);
std::string fromJson(const JsonValue& v, JsonTag<std::string>);
template <std::integral I>
requires(!std::is_same_v<I, bool>) I fromJson(const JsonValue& v, JsonTag<I>) {
    return v.integer<I>();
}
Uuid fromJson(const JsonValue& v, JsonTag<Uuid>);
Date fromJson(const JsonValue& v, JsonTag<Date>);
Rect fromJson(const JsonValue& v, JsonTag<Rect>);
Point fromJson(const JsonValue& v, JsonTag<Point>);
Size fromJson(const JsonValue& v, JsonTag<Size>);
Json fromJson(const JsonValue& v, JsonTag<Json>);

template <class T> std::vector<T> fromJson(const JsonValue& v, JsonTag<std::vector<T>>) {
    std::vector<T> items;
    items.reserve(v.size());
    v.forEachElement(
        [&](const JsonValue& element, std::size_t) { items.push_back(element.as<T>()); });
    return items;
}

template <class T> std::optional<T> fromJson(const JsonValue& v, JsonTag<std::optional<T>>) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return v.as<T>();
}

// Maps with string keys are objects.
template <class V>
std::map<std::string, V> fromJson(const JsonValue& v, JsonTag<std::map<std::string, V>>) {
    if (!v.isObject()) {
        v.fail("Expected to decode Dictionary but found another kind of value instead.");
    }
    std::map<std::string, V> items;
    for (const auto& key : v.keys()) {
        items.emplace(key, v.get<V>(key));
    }
    return items;
}

// Encoding of the shared value types.
inline Json toJson(bool value) {
    return value;
}
inline Json toJson(double value) {
    return value;
}
inline Json toJson(const std::string& value) {
    return value;
}
inline Json toJson(const char* value) {
    return std::string(value);
}
template <std::integral I>
requires(!std::is_same_v<I, bool>) Json toJson(I value) {
    return value;
}
inline Json toJson(const Uuid& value) {
    return value.string();
}
inline Json toJson(const Date& value) {
    return value.secondsSinceReferenceDate;
}
Json toJson(const Rect& value);
Json toJson(const Point& value);
Json toJson(const Size& value);
inline Json toJson(const Json& value) {
    return value;
}

template <class T> Json toJson(const std::vector<T>& items) {
    Json array = Json::array();
    for (const auto& item : items) {
        array.push_back(toJson(item));
    }
    return array;
}

template <class V> Json toJson(const std::map<std::string, V>& items) {
    Json object = Json::object();
    for (const auto& [key, value] : items) {
        object[key] = toJson(value);
    }
    return object;
}

// Writes key only when the optional holds a value.
template <class T> void setOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) {
        object[key] = toJson(*value);
    }
}

// A one-key enum object: {"name": payload}; an empty payload object by default.
inline Json enumObject(const char* caseName, Json payload = Json::object()) {
    Json object = Json::object();
    object[caseName] = std::move(payload);
    return object;
}

// Enumerations stored as their raw string. `allCases` lists every case and
// rawValue(E) gives its text; construction from any other text gives nothing.
template <class E, class Cases>
std::optional<E> enumFromRawValue(const Cases& allCases, std::string_view raw) {
    for (const E value : allCases) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

template <class E, class Cases>
E decodeRawEnum(const JsonValue& v, const Cases& allCases, std::string_view typeName) {
    const std::string raw = v.string();
    const auto value = enumFromRawValue<E>(allCases, raw);
    if (!value) {
        v.fail("Cannot initialize " + std::string(typeName) + " from invalid String value " + raw);
    }
    return *value;
}

// Convenience for callers that hold text: parse, then decode as T.
template <class T> T decodeJson(std::string_view text) {
    const Json json = parseJson(text);
    return JsonValue(json).as<T>();
}

} // namespace marvolan
