/*
 * Tests how the application model is born, saves itself and starts, with fake services and virtual
 * time in place of the real ones. A test first fills the fake stores, then calls make(), which
 * builds the model from whatever they hold, so anything the launch should read has to be in place
 * before that call. Later changes reach the configuration store through a delayed save, which runs
 * when a test advances the fake clock. The log store is shared by the whole process, so tests look
 * at its last entry or compare counts rather than expect it to be empty.
 */
#include "ModelTestSupport.h"

#include "core/GridPresetLibrary.h"
#include "core/MarvolanLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace marvolan {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;

// Starts from the default document and replaces just the preferences and the stamp, so a test can
// hand the model a document that is complete in its other parts. An empty optional gives a
// document without preferences.
MarvolanConfiguration documentWith(std::optional<SyncedPreferences> preferences, Date modifiedAt) {
    MarvolanConfiguration document = ConfigurationStore::defaultDocument();
    document.preferences = std::move(preferences);
    document.modifiedAt = modifiedAt;
    return document;
}

// With all stores empty the model must come up on its built-in values, and building it must not
// write them back. The three write counters at the end check this for the user defaults, the local
// document and the sync store separately.
TEST(AppModelInitTest, FirstLaunchStartsFromTheDefaultsAndWritesNothing) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    EXPECT_EQ(*model.hoverDwell, 0.15);
    EXPECT_EQ(*model.hoverPaletteScale, 1.0);
    EXPECT_EQ(*model.hoverTrigger, AXTrafficLightButton::minimize);
    EXPECT_TRUE(*model.iCloudSyncEnabled);
    EXPECT_FALSE(*model.pbpCanvasEnabled);
    EXPECT_TRUE(*model.useSpaceBesideDock);
    EXPECT_EQ(*model.enhancedUIMode, EnhancedUIMode::disableEnable);
    EXPECT_EQ(*model.cloudSyncStatus, CloudSyncStatus::syncing());
    EXPECT_EQ(*model.lastActionMessage, "Ready");
    EXPECT_EQ(model.undoStack.capacity, 10);
    EXPECT_EQ(model.undoStack.count(), 0u);
    EXPECT_FALSE(model.sweepMutation.has_value());
    EXPECT_TRUE(model.recentArrangements->empty());
    EXPECT_EQ(model.configuration.grids, GridPresetLibrary::all());
    EXPECT_TRUE(model.hasFinishedInitialization);
    EXPECT_EQ(fixture.fakes.userDefaults.writes(), 0);
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, 0);
    EXPECT_EQ(fixture.fakes.syncStore.writes(), 0);
}

// A stored value of the wrong type or an unknown name must leave the default in place, and the
// default is what several cases expect. The text "false" does not switch sync off, "Zoom" with a
// capital is not a trigger name, and the text "0.5" leaves the dwell at 0.15. Conversions do
// exist: the integer 1 is read as a dwell of 1.0, and the text "YES" turns the canvas on.
TEST(AppModelInitTest, StoredPreferencesAreReadByTheirKindRules) {
    struct Case {
        const char* key;
        DefaultsValue stored;
        std::function<bool(const AppModel&)> expected;
    };
    const Case cases[] = {
        {"configuration.iCloudSync", false,
         [](const AppModel& m) { return !*m.iCloudSyncEnabled; }},
        {"configuration.iCloudSync", std::string("false"),
         [](const AppModel& m) { return *m.iCloudSyncEnabled; }},
        {"display.useSpaceBesideDock", false,
         [](const AppModel& m) { return !*m.useSpaceBesideDock; }},
        {"display.useSpaceBesideDock", std::string("no"),
         [](const AppModel& m) { return *m.useSpaceBesideDock; }},
        {"display.pbpCanvasEnabled", std::string("YES"),
         [](const AppModel& m) { return *m.pbpCanvasEnabled; }},
        {"palette.trigger", std::string("zoom"),
         [](const AppModel& m) { return *m.hoverTrigger == AXTrafficLightButton::zoom; }},
        {"palette.trigger", std::string("Zoom"),
         [](const AppModel& m) { return *m.hoverTrigger == AXTrafficLightButton::minimize; }},
        {"diagnostics.enhancedUIMode", std::string("frontmostDisable"),
         [](const AppModel& m) { return *m.enhancedUIMode == EnhancedUIMode::frontmostDisable; }},
        {"diagnostics.enhancedUIMode", std::string("other"),
         [](const AppModel& m) { return *m.enhancedUIMode == EnhancedUIMode::disableEnable; }},
        {"palette.dwell", std::int64_t{1}, [](const AppModel& m) { return *m.hoverDwell == 1.0; }},
        {"palette.dwell", std::string("0.5"),
         [](const AppModel& m) { return *m.hoverDwell == 0.15; }},
        {"operations.undo.v1", DefaultsData{"not json"},
         [](const AppModel& m) { return m.undoStack.capacity == 10; }},
        {"operations.sweep.v1", DefaultsData{"[]"},
         [](const AppModel& m) { return !m.sweepMutation.has_value(); }},
    };
    for (const auto& c : cases) {
        // The pointer difference gives the index of the case, which tells apart cases that share a
        // key.
        SCOPED_TRACE(::testing::Message() << c.key << " case " << (&c - cases));
        ModelFixture fixture;
        // The value is stored before make(), because the model reads its preferences while it is
        // being built. A fresh fixture per case keeps one stored key from reaching the next.
        fixture.fakes.userDefaults.setValue(c.key, c.stored);
        EXPECT_TRUE(c.expected(fixture.make()));
    }
}

// A local document that carries preferences wins over the user defaults at launch, and its values
// are written there after clamping. The dwell of 3 comes down to 1.0 and the scale of 0.1 goes up
// to 0.75.
TEST(AppModelInitTest, ADocumentsPreferencesAtLaunchReplaceTheStoredOnesClamped) {
    ModelFixture fixture;
    SyncedPreferences preferences;
    preferences.hoverDwell = 3;
    preferences.hoverPaletteScale = 0.1;
    preferences.hoverTrigger = "close";
    preferences.pbpCanvasEnabled = true;
    preferences.useSpaceBesideDock = false;
    preferences.shortcuts["undo"] = SyncedShortcut{6, 0x1900};
    fixture.fakes.configurationStore.local =
        ConfigurationStore::encode(documentWith(preferences, Date{700'000'000}));
    AppModel& model = fixture.make();

    const auto& stored = fixture.fakes.userDefaults;
    EXPECT_EQ(stored.doubleValue("palette.dwell"), 1.0);
    EXPECT_EQ(stored.doubleValue("palette.scale"), 0.75);
    EXPECT_EQ(stored.stringValue("palette.trigger"), "close");
    EXPECT_EQ(stored.boolValue("display.pbpCanvasEnabled"), true);
    EXPECT_EQ(stored.boolValue("display.useSpaceBesideDock"), false);
    EXPECT_EQ(*model.hoverDwell, 1.0);
    // Names the document lacks lose their combination.
    EXPECT_EQ(fixture.fakes.shortcuts.shortcut(ShortcutNames::undo()), (KeyCombination{6, 0x1900}));
    EXPECT_FALSE(fixture.fakes.shortcuts.shortcut(ShortcutNames::deal()).has_value());
    // Applying a document schedules no save.
    EXPECT_EQ(fixture.fakes.scheduler.pendingTimers(), 0u);
    // One second is well beyond the 300 ms save delay, so a save scheduled by mistake would have
    // been written by now.
    fixture.fakes.advance(1s);
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, 0);
}

// A change restarts the save delay of 300 ms. The changes fall at 0, 100 and 200 ms, so nothing
// may be written at 499 ms and one write is due at 500 ms, holding the last value, 0.4.
TEST(AppModelPreferencesTest, ABurstOfChangesIsSavedOnceAPauseAfterTheLast) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    auto& store = fixture.fakes.configurationStore;
    model.hoverDwell = 0.2;
    fixture.fakes.advance(100ms);
    model.hoverDwell = 0.3;
    fixture.fakes.advance(100ms);
    model.hoverDwell = 0.4;
    fixture.fakes.advance(299ms);
    EXPECT_EQ(store.localWrites, 0);
    fixture.fakes.advance(1ms);
    EXPECT_EQ(store.localWrites, 1);
    const auto saved = ConfigurationStore::decode(*store.local);
    ASSERT_TRUE(saved.preferences.has_value());
    EXPECT_EQ(saved.preferences->hoverDwell, 0.4);
    // A change by the user stamps the document with the current wall clock, unlike the unstamped
    // first document that start() saves.
    EXPECT_EQ(saved.modifiedAt, fixture.fakes.wallClock);
    EXPECT_EQ(fixture.fakes.userDefaults.doubleValue("palette.dwell"), 0.4);
    fixture.fakes.advance(10s);
    EXPECT_EQ(store.localWrites, 1);
}

TEST(AppModelPreferencesTest, ThePendingSaveDiesWithTheModel) {
    ModelFixture fixture;
    fixture.make().hoverPaletteScale = 1.2;
    // Runs the work queued by the change first, so that the model is destroyed while the save is
    // already waiting for its delay and not before it began.
    fixture.fakes.scheduler.runPending();
    fixture.model.reset();
    fixture.fakes.advance(1s);
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, 0);
}

TEST(AppModelStartTest, StartSavesTheFirstDocumentWithItsPreferencesAndLogs) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    model.start();
    auto& store = fixture.fakes.configurationStore;
    ASSERT_TRUE(store.local.has_value());
    const auto saved = ConfigurationStore::decode(*store.local);
    ASSERT_TRUE(saved.preferences.has_value());
    EXPECT_EQ(saved.preferences->hoverDwell, 0.15);
    EXPECT_EQ(saved.preferences->shortcuts.size(), 8u);
    // Kept here only, and not stamped: nothing in it is the user's yet.
    EXPECT_EQ(saved.modifiedAt, Date::distantPast());
    EXPECT_EQ(fixture.fakes.syncStore.writes(), 0);
    const auto entries = MarvolanLogStore::shared().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().message, "Marvolan started; Accessibility trusted: false");
}

TEST(AppModelStartTest, ALayoutWithoutTheTriggersButtonIsLoggedOnceAtStart) {
    // Counts matching lines in the shared log. The test works with the difference from the count
    // taken at its beginning, since earlier tests may have logged the same line.
    const auto count = [] {
        int found = 0;
        for (const auto& entry : MarvolanLogStore::shared().entries()) {
            found += entry.message.find("title bars have no minimize button") != std::string::npos;
        }
        return found;
    };
    const int before = count();
    ModelFixture fixture;
    int readings = 0;
    // This layout offers close but not minimize, the default trigger, so the default is what makes
    // the button missing. Counting the readings shows that building the model alone does not ask
    // for the layout.
    fixture.services.titleButtonLayout = [&readings] {
        ++readings;
        return std::optional(TitleButtonLayout{{TitleButton::other}, {TitleButton::close}});
    };
    AppModel& model = fixture.make();
    EXPECT_EQ(readings, 0) << "read before start";
    model.start();
    EXPECT_EQ(count(), before + 1);
    EXPECT_TRUE(model.hoverTriggerButtonMissing());
    // The answer of hoverTriggerButtonMissing() follows the current trigger: close is in the
    // layout, minimize is not. Going back to minimize makes the button missing again, yet adds no
    // second log line.
    model.hoverTrigger = AXTrafficLightButton::close;
    EXPECT_FALSE(model.hoverTriggerButtonMissing());
    model.hoverTrigger = AXTrafficLightButton::minimize;
    EXPECT_EQ(count(), before + 1) << "said once, at start";

    // A layout with the button says nothing.
    ModelFixture standard;
    standard.services.titleButtonLayout = [] {
        return std::optional(TitleButtonLayout::standard());
    };
    standard.make().start();
    EXPECT_EQ(count(), before + 1);
}

} // namespace
} // namespace marvolan
