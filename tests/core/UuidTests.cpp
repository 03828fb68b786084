#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace marvolan {
namespace {

TEST(Uuid, BuiltInGridIdentifiersAreNameBased) {
    // SHA-256("marvolan/grid/v1:Halves"), first 16 bytes, version 5, RFC 4122 variant.
    EXPECT_EQ(Uuid::forBuiltInGrid("Halves").string(), "61C931D5-BE7C-540D-A7EC-4DB4663E7426");
    EXPECT_EQ(Uuid::forBuiltInGrid("Halves"), Uuid::forBuiltInGrid("Halves"));
    EXPECT_NE(Uuid::forBuiltInGrid("Halves"), Uuid::forBuiltInGrid("halves"));
}

TEST(Uuid, RandomIdentifiersAreVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = Uuid::random();
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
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
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(Uuid::parse(lower), id);
    EXPECT_FALSE(Uuid::parse(""));
    EXPECT_FALSE(Uuid::parse(std::string("{").append(id.string().substr(1))));
}

} // namespace
} // namespace marvolan
