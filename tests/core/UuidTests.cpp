/*
 * Checks the identifiers and the hash behind the name-based ones. A built-in grid's identifier is
 * computed from its name and so is the same in every run, while random identifiers must differ
 * from each other and carry the version 4 marks. The text form is written in capitals but read in
 * either case, and the hash is held to known digests.
 */
#include "core/Sha256.h"
#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace marvolan {
namespace {

TEST(Uuid, BuiltInGridIdentifiersAreNameBased) {
    // SHA-256("marvolan/grid/v1:Halves"), first 16 bytes, version 5, RFC 4122 variant.
    EXPECT_EQ(Uuid::forBuiltInGrid("Halves").string(), "61C931D5-BE7C-540D-A7EC-4DB4663E7426");
    EXPECT_EQ(Uuid::forBuiltInGrid("Halves"), Uuid::forBuiltInGrid("Halves"));
    // The name is hashed as spelled, so even a change of case in a built-in name yields a
    // different identifier.
    EXPECT_NE(Uuid::forBuiltInGrid("Halves"), Uuid::forBuiltInGrid("halves"));
}

TEST(Uuid, RandomIdentifiersAreVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = Uuid::random();
        // The high four bits of byte 6 hold the version.
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        // The top two bits of byte 8 hold the variant, binary 10: a byte of 0xA7 gives 0xA7 >> 6 =
        // 2.
        EXPECT_EQ(id.bytes()[8] >> 6, 2);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, TextFormRoundTrips) {
    const Uuid id = Uuid::random();
    EXPECT_EQ(Uuid::parse(id.string()), id);
    std::string lower = id.string();
    for (auto& c : lower) {
        // The inner cast is needed because tolower is undefined for negative values, which a plain
        // char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(Uuid::parse(lower), id);
    EXPECT_FALSE(Uuid::parse(""));
    // The brace replaces the first digit, so the length is still right and a check of the length
    // alone would not reject it.
    EXPECT_FALSE(Uuid::parse(std::string("{").append(id.string().substr(1))));
}

} // namespace
// Padding adds one marker byte and an 8-byte length, and blocks are 64 bytes. With 55 bytes it
// just fits, 55 + 1 + 8 = 64; 56 bytes need a second block, 63 leave room for the marker only, and
// 64 push all the padding into a block of its own.
TEST(Sha256, MatchesTheStandardsVectorsAndEveryPaddingBoundary) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [input, expected] : cases) {
        const auto digest = sha256(input);
        std::string hex;
        for (const std::uint8_t byte : digest) {
            static constexpr char kDigits[] = "0123456789abcdef";
            // The high half goes first, so 0xe3 becomes "e3".
            hex.push_back(kDigits[byte >> 4]);
            hex.push_back(kDigits[byte & 0xF]);
        }
        EXPECT_EQ(hex, expected) << input.size() << " bytes";
    }
}

} // namespace marvolan
