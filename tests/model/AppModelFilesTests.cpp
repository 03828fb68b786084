// The model over the services that keep its files, in temporary XDG folders.
// The desktop (screens, pointer, windows, keys) is the tests' fake one, so
// that nothing here reaches the display of whoever runs the tests.

#include "EventLoopWait.h"
#include "ModelTestSupport.h"
#include "ScreenFixtures.h"
#include "core/MarvolanLog.h"
#include "model/AppModel.h"
#include "platform/ApplicationPaths.h"
#include "platform/StoredShortcutRegistry.h"
#include "platform/freedesktop/FolderSyncStore.h"
#include "platform/freedesktop/SettingsUserDefaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace marvolan {
namespace {

using testing::runEventsFor;
using testing::runEventsUntil;

// One computer: the file services of the XDG folders set when it is made,
// the private X session's two screens, and a model over them.
class Computer {
public:
    // The model is built last, in the body, because it is handed pointers to the members. The set
    // of services starts out fake, and the assignments below replace its file, shortcut,
    // scheduler, clock and identifier entries; whatever is not reassigned, such as the displays
    // and the pointer, stays fake.
    Computer() {
        // Screens and pointer are set before the model exists, so it can't find an empty desktop
        // at any point of its life.
        desktop_.displays.setScreens(testing::leftAndRight());
        desktop_.pointer.moveTo({100, 100});
        Services services = desktop_.services();
        services.userDefaults = &userDefaults_;
        services.syncStore = &syncStore_;
        services.configurationStore = &configurationStore_;
        services.shortcuts = &shortcuts_;
        // With this scheduler later work runs from the Qt event loop, so these tests wait with
        // runEventsUntil, where the tests over fakes call runPending.
        services.scheduler = &scheduler_;
        services.clock = systemClock();
        services.uuids = randomUuidGenerator();
        model_ = std::make_unique<AppModel>(services);
    }
    AppModel& model() { return *model_; }
    AppModel* operator->() { return model_.get(); }

private:
    // Declaration order matters from here down: members are made in this order and destroyed in
    // the reverse one, and several take an earlier member in their constructor.
    testing::FakeServices desktop_;
    // The path is worked out while the Computer is being made. useHome must therefore be called
    // before, and a later call doesn't move this object's file.
    SettingsUserDefaults userDefaults_{SettingsUserDefaults::standardFilePath()};
    FolderSyncStore syncStore_{FolderSyncStore::standardFolder()};
    // Given the same sync store that the model gets through its services, so it has to come after
    // syncStore_.
    FileConfigurationStore configurationStore_{ApplicationPaths::configurationFolder(), syncStore_};
    SettingsUserDefaults shortcutStorage_{ApplicationPaths::configurationFolder() +
                                          QStringLiteral("/shortcuts.json")};
    StoredShortcutRegistry shortcuts_{shortcutStorage_};
    QtScheduler scheduler_;
    // Last member, so it is destroyed first, while the services it points to are still there.
    std::unique_ptr<AppModel> model_;
};

// A test here has one temporary root with a folder per computer and one sync folder beside them.
// The paths reach the code through environment variables, so a Computer belongs to whichever home
// was set when it was made. Home "a" is the default.
class AppModelFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with paths
        // under an unusable root.
        ASSERT_TRUE(root.isValid());
        useHome(QStringLiteral("a"));
        // Outside both homes, so computers "a" and "b" meet in the same folder.
        qputenv("MARVOLAN_SYNC_DIR", root.filePath(QStringLiteral("shared-sync")).toUtf8());
    }
    // The variables belong to the whole process; left set, they would point later tests into a
    // folder that is removed with this fixture.
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("MARVOLAN_SYNC_DIR");
    }
    // The XDG folders of one computer.
    void useHome(const QString& name) {
        qputenv("XDG_CONFIG_HOME", root.filePath(name + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath(name + QStringLiteral("/data")).toUtf8());
    }
    // Gives the path without checking that the file exists. The name is read as Latin-1, so plain
    // ASCII names are expected.
    QString configFile(const QString& home, const char* name) const {
        return root.filePath(home + QStringLiteral("/config/app.marvolan.Marvolan/") +
                             QString::fromLatin1(name));
    }
    // Matches the folder set in SetUp, so it doesn't follow a test that points MARVOLAN_SYNC_DIR
    // elsewhere.
    QString syncFile() const {
        return root.filePath(QStringLiteral("shared-sync/configuration.v1"));
    }
    // A file that can't be opened gives the same empty array as an empty file. Tests that need to
    // tell them apart check QFile::exists or assert that the result isn't empty.
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir root;
};

// The inner block is the first run of the program. Its Computer is gone at the closing brace, so
// the second one can know the values only from the files.
TEST_F(AppModelFilesTest, FirstLaunchWritesAtStartAndARestartReadsEveryKeyBackWithItsKind) {
    const QString home = QStringLiteral("a");
    {
        Computer computer;
        AppModel& model = computer.model();
        // Making the model writes neither file; start() is what writes.
        EXPECT_FALSE(QFile::exists(configFile(home, "configuration.json")));
        EXPECT_FALSE(QFile::exists(configFile(home, "preferences.json")));
        model.start();
        // The profiles for the screens are kept, in a document that is
        // nobody's work yet, and nothing is shared: another computer's copy
        // may still be on its way.
        const auto saved = ConfigurationStore::decode(
            contents(configFile(home, "configuration.json")).toStdString());
        ASSERT_TRUE(saved.preferences.has_value());
        EXPECT_FALSE(saved.aspectRatioProfiles.empty());
        // The earliest possible stamp marks a document no user has changed, so a copy with a real
        // date counts as newer.
        EXPECT_EQ(saved.modifiedAt, Date::distantPast());
        EXPECT_FALSE(QFile::exists(syncFile()));
        EXPECT_EQ(model.cloudSyncStatus->kind, CloudSyncStatus::Kind::synced);

        // Two doubles, two enums and three switches, so that a value read back as the wrong kind
        // would show below.
        model.hoverDwell = 0.4;
        model.hoverPaletteScale = 1.25;
        model.hoverTrigger = AXTrafficLightButton::zoom;
        model.pbpCanvasEnabled = true;
        model.useSpaceBesideDock = false;
        model.enhancedUIMode = EnhancedUIMode::frontmostDisable;
        model.iCloudSyncEnabled = false;
        // The document takes the synced ones after the debounce; at the next
        // launch its preferences are applied over the stored ones.
        ASSERT_TRUE(runEventsUntil([&] {
            // The file is read afresh at each poll. The exact comparison with 0.4 also requires
            // that the number survives being written as text and parsed again.
            const auto document = ConfigurationStore::decode(
                contents(configFile(home, "configuration.json")).toStdString());
            return document.preferences && document.preferences->hoverDwell == 0.4;
        }));
    }
    const QByteArray preferences = contents(configFile(home, "preferences.json"));
    // The match takes in the line break and the eight spaces, so it fixes the indented layout as
    // well as the kind stored beside the value.
    EXPECT_TRUE(preferences.contains("\"palette.dwell\": {\n        \"double\": 0.4"));
    EXPECT_TRUE(preferences.contains("\"configuration.iCloudSync\": {\n        \"bool\": false"));

    // start() is not called on this one: the values must already be there after construction.
    Computer computer;
    const AppModel& restarted = computer.model();
    EXPECT_EQ(*restarted.hoverDwell, 0.4);
    EXPECT_EQ(*restarted.hoverPaletteScale, 1.25);
    EXPECT_EQ(*restarted.hoverTrigger, AXTrafficLightButton::zoom);
    EXPECT_TRUE(*restarted.pbpCanvasEnabled);
    EXPECT_FALSE(*restarted.useSpaceBesideDock);
    EXPECT_EQ(*restarted.enhancedUIMode, EnhancedUIMode::frontmostDisable);
    EXPECT_FALSE(*restarted.iCloudSyncEnabled);
    // The stored switch is off, so the status is disabled from the outset and not first synced or
    // waiting.
    EXPECT_EQ(*restarted.cloudSyncStatus, CloudSyncStatus::disabled());
}

// Both computers are alive at once in one process and differ only in their home folder. The home
// is switched before each is made.
TEST_F(AppModelFilesTest, ARuleSavedOnOneComputerReachesTheOtherThroughTheSyncFolder) {
    useHome(QStringLiteral("a"));
    Computer computerA;
    AppModel& a = computerA.model();
    a.start();
    useHome(QStringLiteral("b"));
    Computer computerB;
    AppModel& b = computerB.model();
    b.start();
    EXPECT_FALSE(QFile::exists(syncFile()));
    // Taken after B's start, so it holds the document B made for itself and can be compared with
    // the adopted one.
    const QByteArray bLocalBefore = contents(configFile(QStringLiteral("b"), "configuration.json"));

    a.saveAppRule("org.example.Editor", WindowLimit::points(900), true, false);
    EXPECT_EQ(a.cloudSyncStatus->kind, CloudSyncStatus::Kind::synced);
    // Read straight after the save with no turn of the event loop between, so the upload must have
    // happened within saveAppRule.
    const QByteArray uploaded = contents(syncFile());
    // An empty upload would make the comparisons below meaningless, hence the fatal check.
    ASSERT_FALSE(uploaded.isEmpty());

    // B learns of the new file through the event loop, which has to run for this to come true.
    ASSERT_TRUE(runEventsUntil([&] { return b.appRules->size() == 1; }));
    EXPECT_EQ(b.appRules->front().bundleID, "org.example.Editor");
    EXPECT_EQ(*b.lastActionMessage, "Configuration updated from the sync folder");
    // B writes its own file only; the shared copy is A's, byte for byte.
    const QByteArray bLocal = contents(configFile(QStringLiteral("b"), "configuration.json"));
    EXPECT_NE(bLocal, bLocalBefore);
    // Equal bytes include the modification stamp: adopting a document must not stamp it anew, or
    // B's copy would look newer than A's and could travel back.
    EXPECT_EQ(bLocal, uploaded);
    EXPECT_EQ(contents(syncFile()), uploaded);

    // A hears nothing of its own write or of B's adoption.
    runEventsFor(500);
    // Had A taken its own write for news, the message would now speak of an update from the sync
    // folder.
    EXPECT_EQ(*a.lastActionMessage, "Saved rule for org.example.Editor");
}

// B starts first, on a fresh profile, and stops; A's rule reaches the folder
// only then. B's next start takes A's configuration over the one it made.
TEST_F(AppModelFilesTest, AFreshComputerRestartedBeforeTheOthersCopyArrivesAdoptsIt) {
    // B's home comes first and is set again further down, so the last Computer is B restarted on
    // the files of its first run.
    useHome(QStringLiteral("b"));
    {
        Computer b;
        b->start();
    }
    const auto bFirst = ConfigurationStore::decode(
        contents(configFile(QStringLiteral("b"), "configuration.json")).toStdString());
    EXPECT_TRUE(bFirst.neverChangedByUser());
    EXPECT_FALSE(QFile::exists(syncFile()));

    useHome(QStringLiteral("a"));
    {
        Computer a;
        a->start();
        // A is destroyed right after this call, without the event loop running, so the rule must
        // reach the folder before the call returns.
        a->saveAppRule("org.example.Editor", WindowLimit::points(900), true, false);
    }
    ASSERT_TRUE(QFile::exists(syncFile()));

    useHome(QStringLiteral("b"));
    Computer b;
    // Checked before start(): construction alone already prefers the shared copy to B's own
    // untouched document.
    ASSERT_EQ(b->appRules->size(), 1u);
    EXPECT_EQ(b->appRules->front().bundleID, "org.example.Editor");
    b->start();
    EXPECT_EQ(b->appRules->size(), 1u);
    EXPECT_TRUE(contents(configFile(QStringLiteral("b"), "configuration.json"))
                    .contains("org.example.Editor"));
    // B's start must not replace the shared copy with the document it made on its first run.
    EXPECT_TRUE(contents(syncFile()).contains("org.example.Editor"));
}

TEST_F(AppModelFilesTest, AnUnusableSyncFolderShowsWaiting) {
    // Opening for writing creates an empty plain file. A folder can't be made beneath a file,
    // whatever rights the user running the tests has, which a read-only folder would not
    // guarantee.
    QFile blocker(root.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the value from SetUp and must come before the Computer, whose sync store takes its
    // folder when made.
    qputenv("MARVOLAN_SYNC_DIR", root.filePath(QStringLiteral("blocker/sync")).toUtf8());
    Computer computer;
    AppModel& model = computer.model();
    model.start();
    EXPECT_EQ(*model.cloudSyncStatus, CloudSyncStatus::waitingForICloud());
    model.saveAppRule("org.example.Editor", std::nullopt, false, false);
    // The failed upload must leave the status waiting and not turn it into synced.
    EXPECT_EQ(*model.cloudSyncStatus, CloudSyncStatus::waitingForICloud());
    EXPECT_EQ(model.cloudSyncStatus->title(), "Waiting for the sync folder");
    // The local file has the rule all the same.
    EXPECT_TRUE(contents(configFile(QStringLiteral("a"), "configuration.json"))
                    .contains("org.example.Editor"));
}

// The refused imports run in one loop against the same model, so a change made by one case would
// also show in those after it.
TEST_F(AppModelFilesTest, RefusedImportsThrowAndChangeNothingAndExportEqualsTheLocalFile) {
    Computer computer;
    AppModel& model = computer.model();
    model.start();
    // Gives the document a rule that a wrongly accepted import would replace.
    model.saveAppRule("org.example.Kept", std::nullopt, false, false);
    const QString local = configFile(QStringLiteral("a"), "configuration.json");
    const QByteArray before = contents(local);

    MarvolanConfiguration version0 = ConfigurationStore::defaultDocument();
    version0.version = 0;
    const QString versionFile = root.filePath(QStringLiteral("v0.marvolanconfig"));
    {
        QFile file(versionFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(ConfigurationStore::encode(version0)));
    }
    const QString fifo = root.filePath(QStringLiteral("fifo.marvolanconfig"));
    // Opening a pipe to read normally blocks until someone writes to it. An import that did so
    // would hang this test, so the kind of file must be found out first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString oversized = root.filePath(QStringLiteral("big.marvolanconfig"));
    {
        QFile file(oversized);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 32 × 1024 × 1024 is 33,554,432 bytes; one more is the smallest size that must be
        // refused. Resizing sets the length without writing the content.
        ASSERT_TRUE(file.resize(32 * 1024 * 1024 + 1));
    }
    struct Case {
        QString path;
        const char* error;
    };
    // The expected texts are parts of the message, found by substring, so the message may also
    // name the path or the cause.
    const Case cases[] = {
        {versionFile, "This Marvolan configuration version is not supported."},
        {fifo, "not a regular file"},
        {oversized, "larger than 32 MiB"},
        {root.filePath(QStringLiteral("missing")), "could not be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            model.importConfiguration(c.path);
            // Not fatal, so the remaining cases still run. An exception of another type isn't
            // caught here and fails the test.
            ADD_FAILURE() << "imported";
        } catch (const ConfigurationFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        // Comparing bytes also catches a save that changed nothing but the stamp.
        EXPECT_EQ(contents(local), before);
        ASSERT_EQ(model.appRules->size(), 1u);
    }

    const QString exported = root.filePath(QStringLiteral("out.marvolanconfig"));
    model.exportConfiguration(exported);
    EXPECT_EQ(contents(exported), before);

    // A valid import: its lists, and a save stamped now.
    model.removeAppRule("org.example.Kept");
    // The exported document is older than the removal just made, yet it is taken: an import
    // doesn't compare dates as syncing does.
    model.importConfiguration(exported);
    EXPECT_EQ(*model.lastActionMessage, "Configuration imported");
    ASSERT_EQ(model.appRules->size(), 1u);
    EXPECT_EQ(model.appRules->front().bundleID, "org.example.Kept");
    EXPECT_TRUE(contents(local).contains("org.example.Kept"));
}

} // namespace
} // namespace marvolan
