#include "ModelTestSupport.h"

#include "core/MarvolanLog.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::ModelFixture;

Layout layoutNamed(std::string name, std::uint8_t id) {
    Layout layout;
    Uuid::Bytes bytes{};
    bytes[0] = id;
    layout.id = Uuid(bytes);
    layout.name = std::move(name);
    return layout;
}

TEST(AppModelWindowSetTest, SettersChangeTwoFlagsInTwoStepsAndSave) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    model.layouts = {layoutNamed("Desk", 1), layoutNamed("Couch", 2)};
    int changes = 0;
    const auto subscription = model.layouts.subscribe([&](const auto&) { ++changes; });
    changes = 0;
    const int writes = fixture.fakes.configurationStore.localWrites;

    model.setLayoutAutomation(model.layouts->at(1).id, true, true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(model.layouts->at(1).applyOnDisplayChange);
    EXPECT_TRUE(model.layouts->at(1).applyOnWake);
    EXPECT_FALSE(model.layouts->at(0).applyOnWake);
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 1);
    EXPECT_EQ(model.configuration.layouts, *model.layouts);

    model.setLayoutOptions(model.layouts->at(0).id, true, false);
    EXPECT_TRUE(model.layouts->at(0).launchMissingApps);
    EXPECT_FALSE(model.layouts->at(0).ignoreMissingApps);

    changes = 0;
    model.setLayoutAutomation(layoutNamed("Nobody", 9).id, true, false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 2);
}

TEST(AppModelWindowSetTest, NineCapturesKeepTheEightNewest) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    for (std::uint8_t i = 1; i <= 9; ++i) {
        model.recordRecentArrangement(layoutNamed("Recent " + std::to_string(i), i));
    }
    ASSERT_EQ(model.recentArrangements->size(), 8u);
    EXPECT_EQ(model.recentArrangements->front().name, "Recent 9");
    EXPECT_EQ(model.recentArrangements->back().name, "Recent 2");
    const auto stored = fixture.fakes.userDefaults.dataValue("layouts.recent");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(decodeJson<std::vector<Layout>>(*stored), *model.recentArrangements);
}

TEST(AppModelWindowSetTest, ByNameIgnoresLetterCaseAndSaysWhenNothingMatches) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    model.layouts = {layoutNamed("Work Désk", 1)};
    model.applyLayout(std::string("WORK DÉSK"));
    EXPECT_EQ(*model.lastActionMessage, "Ready"); // found: the restore reports itself
    model.applyLayout(std::string("Work Desk"));
    EXPECT_EQ(*model.lastActionMessage, "No layout named “Work Desk” was found"); // accents count
}

TEST(AppModelWindowSetTest, DisplayChangeRestoresTheFirstFlaggedSetOnly) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    Layout onChange = layoutNamed("Docked", 1);
    onChange.applyOnDisplayChange = true;
    model.layouts = {layoutNamed("Plain", 2), onChange};

    model.handleDisplayConfigurationChange(true);
    EXPECT_EQ(*model.lastActionMessage, "Display configuration updated");

    model.lastActionMessage = "Ready";
    model.handleDisplayConfigurationChange(false);
    EXPECT_EQ(*model.lastActionMessage, "Ready");
    EXPECT_EQ(MarvolanLogStore::shared().entries().back().message,
              "Restoring layout after display configuration settled: Docked");
}

} // namespace
} // namespace marvolan
