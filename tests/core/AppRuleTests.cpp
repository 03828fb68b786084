/*
 * Pins down the built-in rules for applications and the JSON form of user rules. Identifiers are
 * run through the ignore test and the default width lookup, with near misses beside the matches to
 * fix case and prefix handling. The JSON tests then combine both sources: a decoded rule's own
 * width limit comes first, and the built-in default fills in only when the rule has none.
 */
#include "core/AppRule.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

TEST(BuiltInAppRules, IgnoredPrefixesKeepTheirOrder) {
    const auto& prefixes = BuiltInAppRules::ignoredBundlePrefixes();
    // An ASSERT, because the next line reads six elements and would run past the end of a shorter
    // list.
    ASSERT_GE(prefixes.size(), 6u);
    const std::vector<std::string> first(prefixes.begin(), prefixes.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::string>{"com.install4j.", "com.mathworks.matlab",
                                               "com.live2d.cubism.", "com.aquafold.datastudio.",
                                               "com.adobe.illustrator", "com.adobe.AfterEffects"}));
}

// Matching is by prefix and case-sensitive, so "com.adobe.illustrator.beta" is ignored and
// "com.adobe.Illustrator" is not. Identifiers written with hyphens instead of dots are covered
// too, and an empty one is never ignored.
TEST(BuiltInAppRules, ShouldIgnoreTable) {
    const struct {
        const char* identifier;
        bool ignored;
    } cases[] = {
        {"com.adobe.illustrator", true},
        {"com.adobe.illustrator.beta", true},
        {"com.adobe.Illustrator", false}, // case differs
        {"com.mathworks.matlab-R2024a", true},
        {"com.install4j.1234-5678", true},
        {"com.install4j", false}, // the prefix ends with a dot
        {"com-install4j-runtime-launcher-UnixLauncher", true},
        {"com-mathworks-util-PostVMInit", true},
        {"", false},
        {"org.mozilla.firefox", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuiltInAppRules::shouldIgnore(c.identifier), c.ignored) << c.identifier;
    }
}

TEST(BuiltInAppRules, DefaultMaxWidthTable) {
    const struct {
        const char* identifier;
        // No value means that there is no built-in default, which is different from a limit that
        // says "none".
        std::optional<double> points;
    } cases[] = {
        {"com.apple.Safari", 1440},
        {"com.apple.SafariTechnologyPreview", 1440},
        {"com.google.Chrome.canary", 1440},
        {"com.microsoft.edgemac", 1440},
        {"firefox", 1440},
        {"firefox-esr", 1440},
        {"firefox_firefox", 1440},
        {"Google-chrome", 1440},
        {"chromium-browser", 1440},
        {"com.apple.Terminal", 1100},
        {"dev.warp.Warp-Stable", 1100},
        {"org.gnome.Terminal", 1100},
        {"org.kde.konsole", 1100},
        {"XTerm", 1100},
        {"debian-xterm", 1100},
        {"debian-uxterm", 1100},
        {"UXTerm", 1100},
        {"com.apple.finder", 1200},
        {"com.apple.finder.helper", std::nullopt}, // Finder is the only exact test
        {"org.gnome.Nautilus", 1200},
        {"Thunar", 1200},
        {"dolphin-plugins", std::nullopt},
        {"com.microsoft.Word", 900},
        {"com.microsoft.Excel", std::nullopt},
        {"libreoffice-writer", 900},
        {"libreoffice-calc", std::nullopt},
        {"COM.APPLE.SAFARI", std::nullopt}, // tests are case-sensitive
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto limit = BuiltInAppRules::defaultMaxWidth(c.identifier);
        if (!c.points) {
            EXPECT_FALSE(limit.has_value());
            continue;
        }
        // Stops before the next line reads an optional that holds nothing.
        ASSERT_TRUE(limit.has_value());
        EXPECT_EQ(*limit, WindowLimit::points(*c.points));
    }
}

} // namespace
} // namespace marvolan

namespace marvolan {
namespace {

// Both flags are required and must be real booleans: a missing ignoreEntirely or a 0 for
// excludeFromDeal throws. The width may be absent or null, and both mean "not set".
TEST(AppRule, JsonTable) {
    const struct {
        const char* json;
        bool decodes;
        std::optional<WindowLimit> effectiveLimit; // for com.apple.Safari
    } cases[] = {
        {R"({"bundleID":"com.apple.Safari","excludeFromDeal":false,"ignoreEntirely":false})", true,
         WindowLimit::points(1440)},
        {R"({"bundleID":"com.apple.Safari","excludeFromDeal":false,"ignoreEntirely":false,"maxWidth":{"none":{}}})",
         true, WindowLimit::none()},
        {R"({"bundleID":"com.apple.Safari","excludeFromDeal":false,"ignoreEntirely":false,"maxWidth":null})",
         true, WindowLimit::points(1440)},
        {R"({"bundleID":"com.apple.Safari","excludeFromDeal":false})", false, std::nullopt},
        {R"({"bundleID":"com.apple.Safari","excludeFromDeal":0,"ignoreEntirely":false})", false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (!c.decodes) {
            EXPECT_THROW(decodeJson<AppRule>(c.json), DecodingError);
            continue;
        }
        const auto rule = decodeJson<AppRule>(c.json);
        // Tests whether the rule has a limit, not what it says. An explicit "none" is present and
        // so overrides Safari's 1440, while null leaves the optional empty and gives 1440.
        const auto limit =
            rule.maxWidth ? rule.maxWidth : BuiltInAppRules::defaultMaxWidth(rule.bundleID);
        EXPECT_EQ(limit, c.effectiveLimit);
    }
}

TEST(AppRule, RoundTripKeepsEveryFieldAndOmitsAbsentOnes) {
    // The spaces around the identifier would reveal trimming, and the two flags differ so that
    // swapping them would be noticed.
    AppRule rule{"  org.example.App ", CellPath{{0, 1}}, WindowLimit::percentage(0.75), true, false,
                 "DELL U3419W"};
    const auto decoded = decodeJson<AppRule>(writeDocument(toJson(rule)));
    EXPECT_EQ(decoded.bundleID, rule.bundleID); // stored untrimmed
    EXPECT_EQ(decoded.defaultCell, rule.defaultCell);
    EXPECT_EQ(decoded.maxWidth, rule.maxWidth);
    EXPECT_EQ(decoded.excludeFromDeal, true);
    EXPECT_EQ(decoded.ignoreEntirely, false);
    EXPECT_EQ(decoded.preferredDisplayName, rule.preferredDisplayName);

    // Unset optionals must leave no key at all, not a null; the two flags are written even when
    // false. The text comparison also fixes the key order.
    const Json minimal = toJson(AppRule{"a", {}, {}, false, true, {}});
    EXPECT_EQ(writeCompact(minimal),
              R"({"bundleID":"a","excludeFromDeal":false,"ignoreEntirely":true})");
}

} // namespace
} // namespace marvolan
