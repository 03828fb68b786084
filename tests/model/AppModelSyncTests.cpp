// The configuration's copy in the sync folder, over fake services.

#include "ModelTestSupport.h"
#include "ScreenFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QFile>

namespace marvolan {
namespace {

using testing::ModelFixture;

// Makes a document as another computer or an earlier run would have left it. The stamp is what
// syncing compares: small numbers such as 1 or 5 are older than a change made in the test, while
// any of them is newer than the distant past of an untouched document.
MarvolanConfiguration documentWithRule(const std::string& bundleID, double modifiedAt) {
    MarvolanConfiguration document = ConfigurationStore::defaultDocument();
    AppRule rule;
    rule.bundleID = bundleID;
    document.appRules.push_back(rule);
    document.modifiedAt = Date{modifiedAt};
    return document;
}

// The order is the point here: the first start finds an empty folder, and the copy appears while
// the model is running.
TEST(AppModelSyncTest, AFreshInstallSharesNothingAndAdoptsTheCopyThatArrivesLater) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    model.start();
    EXPECT_TRUE(model.isPristineDocument());
    // Nothing is uploaded although the local document was written: an untouched document could
    // otherwise stand in the way of real work from elsewhere.
    EXPECT_TRUE(fixture.fakes.syncStore.values().empty());
    EXPECT_TRUE(fixture.fakes.configurationStore.local.has_value());

    // The other computer's configuration is older than this first start.
    fixture.fakes.syncStore.changeFromOutside(
        ConfigurationStore::kCloudKey,
        ConfigurationStore::encode(documentWithRule("org.example.Theirs", 1)));
    // News from the folder is handled in a scheduled task, so the model has nothing of it until
    // the scheduler runs.
    fixture.fakes.scheduler.runPending();
    ASSERT_EQ(model.appRules->size(), 1u);
    EXPECT_EQ(*model.lastActionMessage, "Configuration updated from the sync folder");
    // The adopted document carries a real stamp, so this one no longer counts as untouched.
    EXPECT_FALSE(model.isPristineDocument());
    // The count covers the model's own writes, not the change from outside, so zero means the
    // adopted copy wasn't sent back.
    EXPECT_EQ(fixture.fakes.syncStore.writes(), 0);
}

// A fresh profile on a computer with two screens, one of a ratio no common
// profile covers: the start seeds the common screen-ratio profiles and adds
// one for that screen, and saves them. Another computer's configuration
// then arrives, stamped before this start; this computer may be restarted
// before it does.
TEST(AppModelSyncTest, AFirstStartWithScreensSharesNothingAndYieldsToTheCopyThatArrives) {
    for (const bool restartFirst : {false, true}) {
        SCOPED_TRACE(restartFirst ? "restarted before the copy arrives" : "running throughout");
        ModelFixture fixture;
        auto& fakes = fixture.fakes;
        // 2560×1440 is 16:9. 1280×1024 divides by 256 to 5:4, the ratio that needs a profile of
        // its own. The second screen starts at x = 2560, where the first one ends.
        fakes.displays.setScreens({testing::screenAt("WIDE", Rect(0, 0, 2560, 1440), 70),
                                   testing::screenAt("OLD", Rect(2560, 0, 1280, 1024), 71)});
        fakes.pointer.moveTo({100, 100});
        fixture.make().start();
        EXPECT_EQ(fakes.syncStore.writes(), 0);
        EXPECT_TRUE(fixture.model->isPristineDocument());
        // The status says synced, with the time of the start, although nothing was uploaded:
        // reading an empty folder counts as success.
        EXPECT_EQ(*fixture.model->cloudSyncStatus, CloudSyncStatus::synced(fakes.wallClock));
        // The profiles are kept, in a document that says it is nobody's work.
        const auto saved = ConfigurationStore::decode(fakes.configurationStore.local.value());
        // Adding profiles for the screens must not stamp the document, or it would win over the
        // older copy that arrives below.
        EXPECT_EQ(saved.modifiedAt, Date::distantPast());
        EXPECT_TRUE(std::any_of(
            saved.aspectRatioProfiles.begin(), saved.aspectRatioProfiles.end(),
            [](const AspectRatioProfile& p) { return p.aspectRatio == DisplayAspectRatio(5, 4); }));

        if (restartFirst) {
            // Moves the clock so that the status after the restart must carry a new time and can't
            // be the one from the first start.
            fakes.advance(std::chrono::hours(1));
            // The old model goes before the new one is made over the same fakes. The files stay
            // with the fakes, as they would on disk.
            fixture.model.reset();
            fixture.make().start();
            EXPECT_EQ(fakes.syncStore.writes(), 0);
            EXPECT_TRUE(fixture.model->isPristineDocument());
            EXPECT_EQ(*fixture.model->cloudSyncStatus, CloudSyncStatus::synced(fakes.wallClock));
        }
        // Taken after the possible restart, since the reset would leave an earlier reference
        // dangling.
        AppModel& model = *fixture.model;

        // A stamp of 1 is far older than this computer's clock, but newer than the untouched
        // document's distant past, so it is adopted.
        fakes.syncStore.changeFromOutside(
            ConfigurationStore::kCloudKey,
            ConfigurationStore::encode(documentWithRule("org.example.Theirs", 1)));
        fakes.scheduler.runPending();
        ASSERT_EQ(model.appRules->size(), 1u);
        EXPECT_EQ(model.appRules->front().bundleID, "org.example.Theirs");
        EXPECT_EQ(*model.lastActionMessage, "Configuration updated from the sync folder");
        EXPECT_FALSE(model.isPristineDocument());
        // Whatever this computer adds for its screens, the shared copy keeps
        // the other computer's work.
        const auto shared =
            ConfigurationStore::decode(fakes.syncStore.values().at(ConfigurationStore::kCloudKey));
        ASSERT_EQ(shared.appRules.size(), 1u);
        EXPECT_EQ(shared.appRules.front().bundleID, "org.example.Theirs");

        // The user's first change here is shared, with theirs.
        fakes.advance(std::chrono::minutes(1));
        model.saveAppRule("org.example.Mine", std::nullopt, false, false);
        const auto uploaded =
            ConfigurationStore::decode(fakes.syncStore.values().at(ConfigurationStore::kCloudKey));
        // Two rules: the adopted one and the new one. The user's change builds on the other
        // computer's document and doesn't replace it.
        EXPECT_EQ(uploaded.appRules.size(), 2u);
        // A change by the user is stamped with the current time, which makes the upload newer than
        // the copy stamped 1.
        EXPECT_EQ(uploaded.modifiedAt, fakes.wallClock);
        EXPECT_EQ(*model.cloudSyncStatus, CloudSyncStatus::synced(fakes.wallClock));
    }
}

// Before anything is shared the status tells how the first reading of the
// folder went, never that it is still syncing.
TEST(AppModelSyncTest, AFirstStartShowsHowTheFolderWasRead) {
    struct Case {
        const char* name;
        bool folderUsable;
        bool syncEnabled;
        std::optional<CloudSyncStatus> status; // nothing: synced now
    };
    // The synced case has no status here because its time comes from a fixture that is made only
    // inside the loop.
    const Case cases[] = {
        {"usable folder", true, true, std::nullopt},
        {"unusable folder", false, true, CloudSyncStatus::waitingForICloud()},
        {"sync off", true, false, CloudSyncStatus::disabled()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture fixture;
        // The folder's state and the stored switch are set before the model is made, since it
        // reads them on its way up.
        fixture.fakes.syncStore.setAvailable(c.folderUsable);
        fixture.fakes.userDefaults.setValue("configuration.iCloudSync", c.syncEnabled);
        fixture.fakes.displays.setScreens(testing::leftAndRight());
        AppModel& model = fixture.make();
        model.start();
        // An empty expectation is replaced by synced at this fixture's clock.
        EXPECT_EQ(*model.cloudSyncStatus,
                  c.status.value_or(CloudSyncStatus::synced(fixture.fakes.wallClock)));
        EXPECT_EQ(fixture.fakes.syncStore.writes(), 0);
        // Neither a folder that can't be used nor sync being off counts as a change by the user.
        EXPECT_TRUE(model.isPristineDocument());
    }
}

// The counterpart of the fresh start: one saved rule ends the untouched state and is uploaded
// within the call, without the scheduler being run.
TEST(AppModelSyncTest, TheFirstRealChangeIsShared) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    model.start();
    model.saveAppRule("org.example.Mine", std::nullopt, false, false);
    EXPECT_FALSE(model.isPristineDocument());
    // The shared copy and the local file are the same text, so both places hold the same stamp.
    EXPECT_EQ(fixture.fakes.syncStore.values().at(ConfigurationStore::kCloudKey),
              *fixture.fakes.configurationStore.local);
    EXPECT_EQ(*model.cloudSyncStatus, CloudSyncStatus::synced(fixture.fakes.wallClock));
}

// Both copies carry the stamp 100 and differ in their rule, which shows the one that was taken.
TEST(AppModelSyncTest, AtStartAnEquallyOldCopyLosesAndADocumentWithoutPreferencesIsStamped) {
    ModelFixture fixture;
    fixture.fakes.configurationStore.local =
        ConfigurationStore::encode(documentWithRule("org.example.Local", 100));
    // Placed before the model is made, so it is what the model finds on starting and not a later
    // arrival.
    fixture.fakes.syncStore.changeFromOutside(
        ConfigurationStore::kCloudKey,
        ConfigurationStore::encode(documentWithRule("org.example.Cloud", 100)));
    AppModel& model = fixture.make();
    model.start();
    EXPECT_EQ(model.appRules->front().bundleID, "org.example.Local");
    // The stored document had no preferences. Filling them in is a change, so the stamp moves from
    // 100 to the current time.
    EXPECT_TRUE(model.configuration.preferences.has_value());
    EXPECT_EQ(model.configuration.modifiedAt, fixture.fakes.wallClock);
    // With the new stamp the local document is the newer one and replaces the shared copy.
    const auto uploaded = ConfigurationStore::decode(
        fixture.fakes.syncStore.values().at(ConfigurationStore::kCloudKey));
    EXPECT_EQ(uploaded.appRules.front().bundleID, "org.example.Local");
}

TEST(AppModelSyncTest, SwitchingSyncOffAndOnAgain) {
    ModelFixture fixture;
    fixture.fakes.configurationStore.local =
        ConfigurationStore::encode(documentWithRule("org.example.Local", 100));
    AppModel& model = fixture.make();
    model.start();
    // The start may have uploaded already, so the later count is compared with this one and not
    // with zero.
    const int cloudWrites = fixture.fakes.syncStore.writes();

    model.iCloudSyncEnabled = false;
    EXPECT_EQ(model.cloudSyncStatus->title(), "Sync folder is off");
    // The switch is stored at once, so a restart finds it off.
    EXPECT_EQ(fixture.fakes.userDefaults.boolValue("configuration.iCloudSync"), false);
    model.saveAppRule("org.example.Offline", std::nullopt, false, false);
    // The save made with sync off stays local.
    EXPECT_EQ(fixture.fakes.syncStore.writes(), cloudWrites);
    EXPECT_EQ(*model.cloudSyncStatus, CloudSyncStatus::disabled());

    // Meanwhile the other computer saved something newer.
    fixture.fakes.syncStore.changeFromOutside(
        ConfigurationStore::kCloudKey,
        ConfigurationStore::encode(documentWithRule("org.example.Newer", 1e9)));
    // Runs whatever the change in the folder may have queued, so that the check below can't pass
    // merely because nothing was handled yet.
    fixture.fakes.scheduler.runPending();
    EXPECT_EQ(model.appRules->size(), 2u); // sync off: not adopted

    // Switching on reads the folder right away, with no scheduler run. The copy stamped 1e9 is
    // newer than the offline change and is taken over it.
    model.iCloudSyncEnabled = true;
    EXPECT_EQ(model.appRules->front().bundleID, "org.example.Newer");
    EXPECT_EQ(*model.lastActionMessage, "Configuration updated from the sync folder");
}

TEST(AppModelSyncTest, AnOlderCopyArrivingIsNotAdoptedButShowsSynced) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    model.start();
    model.saveAppRule("org.example.Mine", std::nullopt, false, false);
    // Moves the clock past the time of the save, so the status below must come from the arriving
    // copy and not from the earlier upload.
    fixture.fakes.wallClock = fixture.fakes.wallClock.addingSeconds(60);
    fixture.fakes.syncStore.changeFromOutside(
        ConfigurationStore::kCloudKey,
        ConfigurationStore::encode(documentWithRule("org.example.Old", 5)));
    fixture.fakes.scheduler.runPending();
    // The copy's stamp of 5 is older than that of the rule just saved, so the local document
    // stays.
    EXPECT_EQ(model.appRules->front().bundleID, "org.example.Mine");
    // Reading an older copy still counts as contact with the folder and renews the time shown.
    EXPECT_EQ(*model.cloudSyncStatus, CloudSyncStatus::synced(fixture.fakes.wallClock));
}

TEST(AppModelSyncTest, AnImportKeepsItsScreenRatioProfilesWithoutAScreen) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    MarvolanConfiguration imported = documentWithRule("org.example.Imported", 5);
    // The profile must refer to a grid the document has, so the first grid's identifier is used
    // for both its palette and its default.
    const Uuid grid = imported.grids.front().id;
    imported.aspectRatioProfiles.push_back(
        AspectRatioProfile(Uuid::random(), DisplayAspectRatio(21, 9), grid, {grid}, Date{3}, 1));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("in.marvolanconfig"));
    {
        // The file is closed at the end of this block, which flushes the text before the import
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(ConfigurationStore::encode(imported)));
    }
    // start() isn't called and no screen is set up, so the profile has to come from the imported
    // document.
    model.importConfiguration(path);
    ASSERT_EQ(model.aspectRatioProfiles->size(), 1u);
    const auto saved = ConfigurationStore::decode(*fixture.fakes.configurationStore.local);
    ASSERT_EQ(saved.aspectRatioProfiles.size(), 1u);
    EXPECT_EQ(saved.aspectRatioProfiles.front().aspectRatio, DisplayAspectRatio(21, 9));
    // The file's own stamp of 5 is replaced by the current time: an import counts as a change made
    // now.
    EXPECT_EQ(saved.modifiedAt, fixture.fakes.wallClock);
    EXPECT_EQ(*model.lastActionMessage, "Configuration imported");
}

TEST(CloudSyncStatusTest, Titles) {
    struct Case {
        CloudSyncStatus status;
        const char* title;
    };
    // Sizes use steps of 1000. 900,001 bytes is shown as 900 KB; 999 stays in bytes; 999,999 would
    // round to 1000 KB and so becomes 1 MB; 1,250,000 is 1.25 MB, shown with one decimal and
    // rounded up to 1.3.
    const Case cases[] = {
        {CloudSyncStatus::tooLarge(900'001), "Configuration is too large to sync (900 KB)"},
        {CloudSyncStatus::tooLarge(999), "Configuration is too large to sync (999 bytes)"},
        {CloudSyncStatus::tooLarge(999'999), "Configuration is too large to sync (1 MB)"},
        {CloudSyncStatus::tooLarge(1'250'000), "Configuration is too large to sync (1.3 MB)"},
        {CloudSyncStatus::disabled(), "Sync folder is off"},
        {CloudSyncStatus::syncing(), "Syncing with the sync folder…"},
        {CloudSyncStatus::waitingForICloud(), "Waiting for the sync folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.title(), c.title);
    }
    // Just the beginning is compared, because the rest depends on the time at which the test runs.
    EXPECT_TRUE(CloudSyncStatus::synced(Date::now()).title().starts_with("Synced at "));
}

} // namespace
} // namespace marvolan
