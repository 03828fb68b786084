/*
 * Checks the JSON layer in both directions: text goes through parseJson into a Json tree, which
 * JsonValue's checked getters or decodeJson turn into typed values, and trees go back to text
 * through writeCompact and writeDocument. Input that cannot be read has to end in DecodingError,
 * and several tests compare its codingPath or reason, so those details are part of the contract.
 * The writer tests compare exact bytes, one of them against a golden file under
 * MARVOLAN_TEST_DATA_DIR, a string literal the build has to define.
 */
#include "core/GeometryProfile.h"
#include "core/Json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace marvolan {
namespace {

struct Probe {
    std::int32_t small = 0;
    std::uint32_t count = 0;
    double ratio = 0;
};

// Reads the members inside a braced list, which C++ evaluates left to right, so with several bad
// members the error names the first of small, count and ratio. Parser errors leave through here
// too, before any member is read.
Probe decodeProbe(std::string_view text) {
    const Json json = parseJson(text);
    const JsonValue v(json);
    return {v.get<std::int32_t>("small"), v.get<std::uint32_t>("count"), v.get<double>("ratio")};
}

// Each row spoils one thing and gives the path the error must carry. A missing key is reported
// against the object that lacks it, here the root, so the path is empty. 1e400 also has an empty
// path because the parser refuses it before any member is looked up.
TEST(JsonReader, CheckedReadersRefuse) {
    struct {
        const char* name;
        const char* text;
        const char* path;
    } cases[] = {
        {"fraction for an integer", R"({"small": 1.5, "count": 1, "ratio": 1})", "small"},
        {"integer out of signed 32-bit range", R"({"small": 2147483648, "count": 1, "ratio": 1})",
         "small"},
        {"negative for unsigned", R"({"small": 1, "count": -1, "ratio": 1})", "count"},
        {"unsigned out of 32-bit range", R"({"small": 1, "count": 4294967296, "ratio": 1})",
         "count"},
        {"boolean for a number", R"({"small": 1, "count": 1, "ratio": true})", "ratio"},
        {"boolean for an integer", R"({"small": false, "count": 1, "ratio": 1})", "small"},
        {"string for a number", R"({"small": 1, "count": 1, "ratio": "1"})", "ratio"},
        {"null for a required number", R"({"small": 1, "count": 1, "ratio": null})", "ratio"},
        {"missing key", R"({"small": 1, "ratio": 1})", ""},
        {"number too large for a double (refused by the parser)",
         R"({"small": 1, "count": 1, "ratio": 1e400})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decodeProbe(c.text);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.codingPath(), c.path) << error.what();
        }
    }
    // The extreme values themselves must pass: the table refuses 2147483648 and 4294967296, each
    // one above its type's maximum, while 4294967295 is accepted here. The ratio is written as 3
    // to show that a whole number also reads as a double.
    const Probe ok = decodeProbe(R"({"small": -2147483648, "count": 4294967295, "ratio": 3})");
    EXPECT_EQ(ok.small, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ok.count, 4294967295u);
    EXPECT_EQ(decodeProbe(R"({"small": 2.0, "count": 1, "ratio": 1})").small, 2)
        << "a whole double is an integer";
}

// 9223372036854775808 is 2^63, one more than int64 can hold. 9.3e18 arrives as a double above that
// limit and must be refused before conversion, since casting an out-of-range double to an integer
// is undefined. The uint64 maximum would be rounded if it passed through a double, so exact
// equality shows that it does not.
TEST(JsonReader, Int64Limits) {
    EXPECT_EQ(decodeJson<std::int64_t>("9223372036854775807"),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(decodeJson<std::int64_t>("9223372036854775808"), DecodingError);
    EXPECT_THROW(decodeJson<std::int64_t>("9.3e18"), DecodingError);
    EXPECT_EQ(decodeJson<std::uint64_t>("18446744073709551615"),
              std::numeric_limits<std::uint64_t>::max());
}

// Lower-case input prints in upper case. The refused forms are one without hyphens, one a digit
// short, one with G as a digit, one with a hyphen moved by a place, and a bare number. The moved
// hyphen keeps the length at 36, so checking the length alone would let it through.
TEST(JsonReader, UuidsReadInAnyCaseAndRefuseMalformed) {
    const auto lower = decodeJson<Uuid>(R"("61c931d5-be7c-540d-a7ec-4db4663e7426")");
    EXPECT_EQ(lower.string(), "61C931D5-BE7C-540D-A7EC-4DB4663E7426");
    for (const char* bad :
         {R"("61C931D5BE7C540DA7EC4DB4663E7426")", R"("61C931D5-BE7C-540D-A7EC-4DB4663E742")",
          R"("61C931D5-BE7C-540D-A7EC-4DB4663E742G")", R"("61C931D5-BE7C-540D-A7EC4-DB4663E7426")",
          "17"}) {
        EXPECT_THROW(decodeJson<Uuid>(bad), DecodingError) << bad;
    }
}

TEST(JsonReader, CodingPathNamesTheNestedFailure) {
    // The only bad value is the "x": second item, then second pair of its frame, then second
    // number of that pair. With zero-based indexes this gives items[1].frame[1][1]. The first item
    // is valid, so the index has to follow the iteration.
    const Json json =
        parseJson(R"({"items": [{"frame": [[0, 0], [1, 1]]}, {"frame": [[0, 0], [1, "x"]]}]})");
    try {
        JsonValue(json).with("items", [](const JsonValue& items) {
            items.forEachElement(
                [](const JsonValue& item, std::size_t) { item.get<Rect>("frame"); });
            return 0;
        });
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.codingPath(), "items[1].frame[1][1]");
    }
}

// Only keys that name a known case are counted, and the count must be one. An empty object and a
// lone unknown key both count zero, none with points counts two, and all three give the same
// reason. {"none": 5} passes the count and fails later, on the type of its payload.
TEST(JsonReader, EnumObjectsNeedExactlyOneKnownCase) {
    constexpr const char* kKeyCount = "Invalid number of keys found, expected one.";
    struct {
        const char* text;
        const char* reason; // nullptr: decodes
    } cases[] = {
        {R"({"none": {}})", nullptr},
        {R"({"points": {"_0": 1600}})", nullptr},
        {R"({"none": {}, "unknown": 1})", nullptr}, // keys that name no case are not counted
        {R"({})", kKeyCount},
        {R"({"none": {}, "points": {"_0": 1}})", kKeyCount},
        {R"({"unknown": {}})", kKeyCount},
        {R"({"none": 5})", "Expected to decode Dictionary but found a number instead."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.reason == nullptr) {
            EXPECT_NO_THROW(decodeJson<MaxWidthDefault>(c.text));
            continue;
        }
        try {
            decodeJson<MaxWidthDefault>(c.text);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.reason(), c.reason);
        }
    }
    // A case's unlabelled value sits under "_0". A case without a value is still written with an
    // empty object as its payload.
    EXPECT_EQ(decodeJson<MaxWidthDefault>(R"({"points": {"_0": 1600}})"),
              MaxWidthDefault::limit(1600));
    EXPECT_EQ(toJson(MaxWidthDefault::none()), Json::parse(R"({"none": {}})"));
}

// An explicit null and an absent key both give an empty optional, and getOr puts its fallback in
// place of a null as well.
TEST(JsonReader, OptionalsTreatMissingAndNullAlike) {
    const Json json = parseJson(R"({"a": null, "b": 2})");
    const JsonValue v(json);
    EXPECT_FALSE(v.getOptional<double>("a"));
    EXPECT_FALSE(v.getOptional<double>("missing"));
    EXPECT_EQ(v.getOptional<double>("b"), 2.0);
    EXPECT_EQ(v.getOr<double>("a", 7), 7);
}

// The array alternates keys and values, so four elements give the pairs (a, 1) and (b, 2).
TEST(JsonReader, FlatPairArraysMustBeEven) {
    const Json even = parseJson(R"(["a", 1, "b", 2])");
    std::vector<std::pair<std::string, int>> pairs;
    JsonValue(even).forEachFlatPair([&](const JsonValue& k, const JsonValue& v) {
        pairs.emplace_back(k.string(), v.integer<int>());
    });
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}}));
    const Json odd = parseJson(R"(["a", 1, "b"])");
    // The callback does nothing, so the exception can come only from forEachFlatPair finding that
    // "b" has no partner.
    EXPECT_THROW(JsonValue(odd).forEachFlatPair([](const JsonValue&, const JsonValue&) {}),
                 DecodingError);
}

// A depth of exactly kMaxJsonDepth is accepted and one more is refused. The million-bracket case
// needs the limit to act during parsing, because code that recursed once per level could exhaust
// the stack before reporting anything.
TEST(JsonParser, NestingBeyondTheLimitIsAnError) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(parseJson(nested(kMaxJsonDepth)));
    EXPECT_THROW(parseJson(nested(kMaxJsonDepth + 1)), DecodingError);
    EXPECT_THROW(parseJson(nested(1'000'000)), DecodingError);
    // Brackets inside strings do not count.
    EXPECT_NO_THROW(parseJson("\"" + std::string(10'000, '[') + "\""));
    EXPECT_THROW(parseJson("{\"a\": "), DecodingError);
    EXPECT_THROW(parseJson("\"\xFF\""), DecodingError) << "invalid UTF-8";
}

// JSON has no spelling for NaN or infinity, and the library's own dump would write null without
// complaint. The bad number sits two arrays deep inside an object, so the writers have to check
// nested values as well.
TEST(JsonWriter, RefusesNonFiniteNumbers) {
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        const Json doc = {{"frame", toJson(Rect(0, 0, bad, 1))}};
        EXPECT_THROW(writeDocument(doc), EncodingError);
        EXPECT_THROW(writeCompact(doc), EncodingError);
    }
}

// Binary mode keeps line endings untouched for the byte comparison. A file that cannot be opened
// yields an empty string, which then shows up as a mismatch with the golden text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The members are listed out of order on purpose: output is sorted by byte value, which puts
// "Beta" before "alpha". 1440.0 is written as 1440 and so reads back as an integer, yet the final
// comparison holds because the library compares numbers by value, not by stored type.
TEST(JsonWriter, DocumentLayoutMatchesGolden) {
    const Json doc = {
        {"zeta", "a/b \"quoted\" \u00E9\t"},
        {"alpha",
         {{"nested", Json::array({1, 2.5, -0.0})},
          {"empty", Json::array()},
          {"none", Json::object()}}},
        {"Beta", true},
        {"count", 1440.0},
        {"big", 9223372036854775807LL},
        {"null", nullptr},
    };
    EXPECT_EQ(writeDocument(doc), readFile(MARVOLAN_TEST_DATA_DIR "/document-writer.golden.json"));
    EXPECT_EQ(
        writeCompact(doc),
        R"({"Beta":true,"alpha":{"empty":[],"nested":[1,2.5,-0],"none":{}},"big":9223372036854775807,)"
        R"("count":1440,"null":null,"zeta":"a/b \"quoted\" )"
        "\u00E9\\t\"}");
    // What the writer wrote reads back to the same value.
    EXPECT_EQ(parseJson(writeDocument(doc)), doc);
}

TEST(JsonWriter, StringsNeedingEscapesMatchTheLibrarysEscaping) {
    // Plain strings take a shortcut; every other kind must come out exactly as
    // the library escapes it, invalid UTF-8 repaired.
    const std::string cases[] = {"plain text/with slash", "", "quote \"inside\"", "back\\slash",
                                 "tab\tand\nnewline", std::string("nul\0byte", 8), "\x01\x1f",
                                 "caf\u00E9", "bad \xFF byte", "\x7f"};
    for (const auto& text : cases) {
        // The arguments ask for a single line (-1) and for non-ASCII text left as it is (false).
        // The replace handler substitutes U+FFFD for invalid bytes, where the default handler
        // would throw.
        const std::string expected =
            Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(writeCompact(Json(text)), expected);
        // Object keys need the same escaping as values. The nested braces hold one pair that
        // starts with a string, which the library builds as an object, not an array.
        EXPECT_EQ(writeCompact(Json{{text, 1}}), "{" + expected + ":1}");
    }
}

// A rectangle is two nested pairs, position then size, so four flat numbers are refused.
TEST(JsonCoding, RectanglesAndDates) {
    EXPECT_EQ(writeCompact(toJson(Rect(1, 2.5, 3, 4))), "[[1,2.5],[3,4]]");
    EXPECT_EQ(decodeJson<Rect>("[[1, 2.5], [3, 4]]"), Rect(1, 2.5, 3, 4));
    EXPECT_THROW(decodeJson<Rect>("[[1, 2], [3]]"), DecodingError);
    EXPECT_THROW(decodeJson<Rect>("[1, 2, 3, 4]"), DecodingError);
    EXPECT_EQ(decodeJson<Date>("788918400.25").secondsSinceReferenceDate, 788918400.25);
    // Dates count seconds from the start of 2001: 788918400 / 86400 is 9131 days, or 25 years
    // including six leap days. The quarter second is dropped from the text form.
    EXPECT_EQ(Date{788918400.25}.iso8601(), "2026-01-01T00:00:00Z");
    // -6e10 seconds is about 1,900 years before the reference date, and distantPast must be
    // earlier still.
    EXPECT_LT(Date::distantPast(), Date{-6e10});
}

} // namespace
} // namespace marvolan
