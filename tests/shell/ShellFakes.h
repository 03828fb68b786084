/*
 * Runs a real AppDelegate and AppModel against panels that only record what they are told.
 * ShellFixture::make() builds the recorders, keeps plain pointers to them and hands their
 * ownership to the delegate; launch() then starts the delegate and lets its queued work run. From
 * there a test plays the user by calling the callbacks that the recorders have stored, and reads
 * the effects from their vectors and counters. Whatever the delegate is to be built with, such as
 * the services, routerReady and updaterParts, has to be set before make().
 */
#pragma once

// Recording stand-ins for the floating panels and the tray menu, and a
// delegate over the model's fakes on virtual time.

#include "model/ModelTestSupport.h"
#include "model/ScreenFixtures.h"
#include "model/ScriptedWindowOperations.h"
#include "platform/fake/FakeScreenChangeSource.h"
#include "platform/fake/FakeSleepSource.h"
#include "shell/AppDelegate.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace marvolan::testing {

// Keeps the delegate's callbacks so that a test can fire them as the real palette would, and the
// values pushed to it so that they can be compared.
struct RecordingPalette final : PaletteControl {
    PlacementCallback onPlacement;
    CommandCallback onCommand;
    GridProvider gridProvider;
    GridSelectionCallback onGridSelection;
    // A negative value means that the delegate has not set it yet.
    double dwell = -1;
    double scale = -1;
    std::optional<AXTrafficLightButton> trigger;
    struct Update {
        std::optional<Grid> grid;
        std::vector<Grid> alternates;
    };
    // One entry for each update() call, in order; an entry without a grid records that none was
    // passed.
    std::vector<Update> updates;
    int starts = 0;

    void setOnPlacement(PlacementCallback c) override { onPlacement = std::move(c); }
    void setOnCommand(CommandCallback c) override { onCommand = std::move(c); }
    void setGridProvider(GridProvider p) override { gridProvider = std::move(p); }
    void setOnGridSelection(GridSelectionCallback c) override { onGridSelection = std::move(c); }
    void setDwellInterval(double s) override { dwell = s; }
    void setScale(double s) override { scale = s; }
    void setTrigger(AXTrafficLightButton t) override { trigger = t; }
    void update(std::optional<Grid> g, std::vector<Grid> a) override {
        updates.push_back({std::move(g), std::move(a)});
    }
    void start() override { ++starts; }
};

struct RecordingPlacementOverlay final : PlacementOverlayControl {
    SelectionCallback onSelection;
    // Empty until the delegate has said something, which a plain bool could not tell from false.
    std::optional<bool> useSpaceBesideDock;
    std::vector<Grid> shown;
    void setOnSelection(SelectionCallback c) override { onSelection = std::move(c); }
    void setUseSpaceBesideDock(bool use) override { useSpaceBesideDock = use; }
    void show(const Grid& grid) override { shown.push_back(grid); }
};

struct RecordingCommandBar final : CommandBarControl {
    std::vector<pid_t> shown;
    void show(pid_t pid) override { shown.push_back(pid); }
};

struct RecordingPopup final : PopupControl {
    ActionCallback onAction;
    std::vector<std::pair<Grid, Rect>> shown;
    void setOnAction(ActionCallback c) override { onAction = std::move(c); }
    void show(const Grid& grid, const Rect& near) override { shown.emplace_back(grid, near); }
};

struct RecordingStatusMenu final : StatusMenu {
    Activation activate;
    int creates = 0;
    // Copies, so an earlier menu can still be compared after a newer one was presented.
    std::vector<MenuModel> presented;
    void create(Activation a) override {
        activate = std::move(a);
        ++creates;
    }
    void present(const MenuModel& menu) override { presented.push_back(menu); }
    std::vector<std::string> badges; // every label set, "" for none
    void setBadge(const std::string& label) override { badges.push_back(label); }
};

struct RecordingPracticeWindows final : PracticeWindowsControl {
    bool open = false;
    int shows = 0;
    int closes = 0;
    std::vector<Grid> dealt;
    std::function<void()> shown;
    void show(std::function<void()> whenShown) override {
        ++shows;
        open = true;
        // Kept and not called: the test calls it itself at the moment the windows should count as
        // shown.
        shown = std::move(whenShown);
    }
    void close() override {
        ++closes;
        open = false;
    }
    bool deal(const Grid& grid) override {
        // Refuses while closed and records nothing, so dealt holds only grids that went to open
        // windows.
        if (!open) {
            return false;
        }
        dealt.push_back(grid);
        return true;
    }
    // No window counts as a practice window, whatever its number.
    bool owns(std::uint32_t) const override { return false; }
};

// The id fills the first byte of an otherwise zero Uuid, so the same id gives the same identity in
// each call and different ids never clash. The columns are equally wide: 3 gives the weights 1, 1,
// 1.
inline Grid columnsGrid(std::uint8_t id, const std::string& name, int columns) {
    Uuid::Bytes bytes{};
    bytes[0] = id;
    return Grid::matrix(Uuid(bytes), name, std::vector<double>(columns, 1.0), {1},
                        {DisplayClass::standard}, 12, GridGaps(8, 0, false, false));
}

// Titles of the rows, separators as "-".
inline std::vector<std::string> titles(const std::vector<MenuRow>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) {
        result.push_back(row.kind == MenuRow::Kind::separator ? "-" : row.title);
    }
    return result;
}

// Gives the first row with this title, or null when there is none. The pointer leads into the menu
// passed in, so it holds only while that menu lives unchanged.
inline const MenuRow* rowTitled(const MenuModel& menu, const std::string& title) {
    for (const auto& row : menu.rows) {
        if (row.title == title) {
            return &row;
        }
    }
    return nullptr;
}

// Owns everything the delegate works on. The delegate is the last member and so the first to be
// destroyed, while the fakes, the router and the counters its callbacks reach are still alive.
// Those callbacks capture this, so the fixture must stay where it was built.
struct ShellFixture {
    FakeServices fakes;
    Services services = fakes.services();
    FakeDisplayService displays{leftAndRight(), CoordinateSpace{{0, 0}, 1440, 1}};
    FakeWorkspace workspace;
    FakePointerService pointer{Point{100, 100}};
    ScriptedWindowOperations layer;
    MarvolanActionRouter router;

    // These pointers are null until make(), which points them at the new delegate's parts. The
    // delegate owns those parts, so the pointers are good only as long as it lives.
    RecordingPalette* palette = nullptr;
    RecordingPlacementOverlay* overlay = nullptr;
    RecordingCommandBar* commandBar = nullptr;
    RecordingPopup* popup = nullptr;
    RecordingStatusMenu* menu = nullptr;
    RecordingPracticeWindows* practice = nullptr;
    WelcomeGuide::Callbacks welcomeCallbacks;
    FakeScreenChangeSource* screenChanges = nullptr;
    FakeSleepSource* sleep = nullptr;
    std::vector<SettingsPage> settingsOpened;
    int welcomeWindowsMade = 0;
    int quits = 0;
    int screenCacheDrops = 0;
    // Read through a callback each time the delegate asks, so a test can change it after make()
    // too.
    bool optionHeld = false;
    std::function<void()> routerReady;
    // Handed to the delegate by make() when set.
    std::optional<UpdaterParts> updaterParts;
    std::unique_ptr<AppDelegate> delegate;

    ShellFixture() {
        // Screen numbers shared by the display submenu and the palette.
        auto screens = leftAndRight();
        screens[1].screenNumber = 64;
        displays.setScreens(screens);
        layer.answerAtOnce = true;
        // From here on the model gets this fixture's own fakes. This has to happen before make(),
        // which passes services to the AppModel.
        services.displays = &displays;
        services.workspace = &workspace;
        services.pointer = &pointer;
        services.windowOperations = &layer;
    }

    // Builds a new delegate but does not launch it. For each recorder the plain pointer is taken
    // before the move, since the unique_ptr is empty afterwards.
    AppDelegate& make() {
        ShellParts parts;
        parts.model = std::make_unique<AppModel>(services);
        auto p = std::make_unique<RecordingPalette>();
        palette = p.get();
        parts.hoverPalette = std::move(p);
        auto o = std::make_unique<RecordingPlacementOverlay>();
        overlay = o.get();
        parts.gridPlacementOverlay = std::move(o);
        auto c = std::make_unique<RecordingCommandBar>();
        commandBar = c.get();
        parts.commandBar = std::move(c);
        auto u = std::make_unique<RecordingPopup>();
        popup = u.get();
        parts.popupController = std::move(u);
        auto m = std::make_unique<RecordingStatusMenu>();
        menu = m.get();
        parts.statusMenu = std::move(m);
        auto s = std::make_unique<FakeScreenChangeSource>();
        screenChanges = s.get();
        parts.screenChanges = std::move(s);
        auto w = std::make_unique<FakeSleepSource>();
        sleep = w.get();
        parts.sleep = std::move(w);
        parts.screensChanged = [this] { ++screenCacheDrops; };
        parts.isOptionKeyHeld = [this] { return optionHeld; };
        // Only the requested page matters here, so it is noted and a blank widget stands for the
        // view. Creating a QWidget needs a running QApplication.
        parts.makeSettingsView = [this](AppModel&, SettingsPage page) {
            settingsOpened.push_back(page);
            return std::make_unique<QWidget>();
        };
        auto d = std::make_unique<RecordingPracticeWindows>();
        practice = d.get();
        parts.onboardingDemo = std::move(d);
        parts.makeWelcomeWindow = [this](AppModel&, WelcomeGuide::Callbacks callbacks) {
            ++welcomeWindowsMade;
            // Each new welcome window replaces the callbacks of the one before.
            welcomeCallbacks = std::move(callbacks);
            return std::make_unique<QWidget>();
        };
        parts.quit = [this] { ++quits; };
        parts.router = &router;
        // Copied and not moved, so a second make() hands over the same callback.
        parts.routerReady = routerReady;
        parts.updater = std::move(updaterParts);
        // A moved-from optional still counts as set; without the reset a second make() would hand
        // over the emptied parts.
        updaterParts.reset();
        delegate = std::make_unique<AppDelegate>(std::move(parts));
        return *delegate;
    }

    AppDelegate& launch() {
        // Always makes a new delegate, even if the test has called make() before; pointers to the
        // earlier parts must not be used after this.
        make().applicationDidFinishLaunching();
        settle();
        return *delegate;
    }

    AppModel& model() { return delegate->model(); }

    // Lets queued calls and started tasks run, without moving time.
    void settle() {
        // Work done in one pass can queue more for the next: an event starts a task, and the task
        // posts another event. Five rounds follow such a chain for a few steps without looping for
        // ever on work that keeps queueing itself.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            fakes.scheduler.runPending();
        }
    }

    void advance(std::chrono::milliseconds duration) {
        // Moves virtual time first, then runs what the step has queued.
        fakes.advance(duration);
        settle();
    }

    // Chooses a row of the last menu presented.
    void choose(const MenuRow& row) {
        // Needs a launched delegate, because activate is empty until create() has been called.
        menu->activate(row);
        settle();
    }
};

} // namespace marvolan::testing
