#pragma once

// The application model: the one object that holds what the menu, the
// overlays, the welcome guide and the settings show, keeps the configuration
// document and the preferences, and carries out every window operation and
// settings change. Main thread only.
//
// Its operations are spread over one source file per area (AppModel.cpp for
// the state and its lifecycle, AppModelConfiguration.cpp, AppModelGridLibrary.cpp,
// AppModelAppRules.cpp, ...); this header declares them all.

#include "ax/AXFocusedWindowSnapshot.h"
#include "ax/AXHoverDetector.h"
#include "ax/AXTrafficLightButton.h"
#include "ax/AXWindowInventory.h"
#include "ax/EnhancedUIMode.h"
#include "core/AppRule.h"
#include "core/AppWindowTiling.h"
#include "core/AspectRatioProfile.h"
#include "core/DisplayDescriptor.h"
#include "core/DisplayGroup.h"
#include "core/Grid.h"
#include "core/Layout.h"
#include "core/MarvolanConfiguration.h"
#include "core/UndoStack.h"
#include "core/Uuid.h"
#include "core/WindowState.h"
#include "model/CloudSyncStatus.h"
#include "model/ConfigurationStore.h"
#include "model/DisplayRefresh.h"
#include "model/PlacementTargeting.h"
#include "model/Published.h"
#include "model/Scheduler.h"
#include "model/Services.h"
#include "model/TaskHandle.h"
#include "model/TurnCoalescing.h"
#include "model/TurnQueue.h"
#include "model/WindowSetPlan.h"
#include "platform/ShortcutRegistry.h"
#include "platform/Signal.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

class Scheduler;

class AppModel final {
public:
    // The eight shortcuts whose combinations travel in the synced preferences.
    static const std::vector<ShortcutName>& syncedShortcutNames();

    // Reads the preferences and loads the configuration through the services.
    // The struct is copied; the services it points to must outlive the model.
    explicit AppModel(const Services& services);
    // The same over the real services of the running application.
    AppModel();
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Starts the observers and background tasks. Called once, after launch.
    void start();

    // Whether the running window manager's title bars lack the button that
    // opens the hover palette, so that it cannot open; false while the
    // layout is not known or the palette is off.
    bool hoverTriggerButtonMissing() const;

    // Announced after every assignment of any published property.
    Signal<> changed;

private:
    // Built first and destroyed last when the model owns its services.
    std::unique_ptr<RealServices> ownedServices_;
    Services services_;
    Lifetime lifetime_;
    // An undo's write of the history is left pending until its restore sends
    // the batch, and then waits for the event loop's next turn, so that it
    // runs while the windows move: the window list the restore reads first is
    // needed on this thread at once. It is done at once when the undo ends,
    // another write comes first or the model goes away with it still pending.
    void persistMutationStateSoon();
    void persistPendingMutationState();
    bool mutationStatePending_ = false;
    // While a shortcut's action runs: how long its key press waited before it
    // was read, so that a reported time counts from the press.
    Scheduler::Duration commandDelay_{};
    // And that it runs for a key press, whose event may tell where the pointer
    // was (the registry's pressLocation()): the screen the user meant, without
    // asking the server again. Asked only when the command needs it.
    bool commandByKey_ = false;
    // The compact text of each record of the history as last written, so that
    // a write encodes only the records that came since: encoding a full
    // history of large records (Deals of many windows) takes milliseconds.
    struct EncodedMutation {
        WindowMutation mutation;
        std::string text;
    };
    std::vector<EncodedMutation> encodedMutations_;
    // The record's text, taken from encodedMutations_ when it is there.
    EncodedMutation encoded(const WindowMutation& mutation);
    // What writeCompact(toJson(undoStack)) gives; keeps the records' texts.
    std::string encodedHistory();
    std::function<void()> notifyChanged() {
        return [this] { changed.fire(); };
    }

public:
    // ---- State, in declaration order ---------------------------------------
    Published<bool> isAccessibilityTrusted{false, notifyChanged()};
    Published<std::string> lastActionMessage{"Ready", notifyChanged()};
    Published<EnhancedUIMode> enhancedUIMode{EnhancedUIMode::disableEnable, notifyChanged()};
    Published<DisplayClass> displayClass{DisplayClass::standard, notifyChanged()};
    Published<std::vector<Grid>> availableGrids{{}, notifyChanged()};
    Published<std::optional<Grid>> activeGrid{std::nullopt, notifyChanged()};
    Published<std::vector<Layout>> layouts{{}, notifyChanged()};
    Published<std::vector<AppRule>> appRules{{}, notifyChanged()};
    Published<std::vector<Layout>> recentArrangements{{}, notifyChanged()};
    Published<std::vector<DisplayGroup>> displayGroups{{}, notifyChanged()};
    Published<std::optional<Uuid>> activeDisplayGroupID{std::nullopt, notifyChanged()};
    Published<std::vector<AspectRatioProfile>> aspectRatioProfiles{{}, notifyChanged()};
    Published<std::optional<Uuid>> activeAspectRatioProfileID{std::nullopt, notifyChanged()};
    Published<CloudSyncStatus> cloudSyncStatus{CloudSyncStatus::disabled(), notifyChanged()};
    Published<bool> launchAtLoginEnabled{false, notifyChanged()};
    Published<double> hoverDwell{0.15, notifyChanged()};
    Published<double> hoverPaletteScale{1.0, notifyChanged()};
    Published<AXTrafficLightButton> hoverTrigger{AXTrafficLightButton::minimize, notifyChanged()};
    Published<bool> iCloudSyncEnabled{true, notifyChanged()};
    Published<bool> pbpCanvasAvailable{false, notifyChanged()};
    Published<bool> pbpCanvasEnabled{false, notifyChanged()};
    Published<bool> useSpaceBesideDock{true, notifyChanged()};
    std::function<void()> permissionGrantedHandler;
    std::function<bool()> demoDealHandler;
    TaskHandle permissionTask;
    bool usesRapidAccessibilityPolling = false;
    TaskHandle shortcutTask;
    std::vector<TaskHandle> operationShortcutTasks;
    TaskHandle autoCaptureTask;
    Subscription frontmostObserver;
    Subscription accessibilityObserver;
    Subscription cloudObserver;
    TaskHandle preferencesSaveTask;
    bool isApplyingSyncedConfiguration = false;
    bool hasFinishedInitialization = false;
    bool aspectProfilesNeedPersistence = false;
    std::optional<DisplayGroupAssignment> matchedDisplayGroupAssignment;
    UndoStack undoStack{10};
    std::optional<WindowMutation> sweepMutation;
    std::optional<Date> lastDealDate;
    std::int64_t dealRotation = 0;
    MarvolanConfiguration configuration = ConfigurationStore::defaultDocument();

    // ---- Services and tasks (for the operations of every area) -------------
    // An application that just became active needs a moment to take the focus
    // before the model adjusts it.
    static constexpr std::chrono::milliseconds kActivationSettle{50};
    Services& services() { return services_; }
    // The running application's services when the model built them itself
    // (AppModel()), else nothing.
    RealServices* ownedServices() const { return ownedServices_.get(); }
    Scheduler& scheduler() { return *services_.scheduler; }
    Date now() const { return services_.clock(); }
    // Starts a main-thread task on the next event-loop turn; the task must
    // check ctx.proceed() after every await (see TaskHandle.h).
    TaskHandle spawn(std::function<QCoro::Task<void>(TaskContext)> body);

    // ---- Configuration persistence and sync (AppModelConfiguration.cpp) ----
    // The save path of every change of the document: copies the mirrored
    // lists in, stamps it and saves it locally and to the sync folder.
    void persistConfiguration();
    // The save path of what the program changes by itself (screen-ratio
    // profiles seeded, repaired or added for connected displays): a
    // document the user has changed is saved as by persistConfiguration();
    // one the user never changed keeps its stamp and stays local, so that it
    // neither reaches the sync folder nor stops a copy from there replacing it.
    void persistOwnChanges();
    // Writes a save that is still waiting for the end of its turn (at quit).
    void flushConfigurationSave();
    void updateCloudStatus(const ConfigurationStore::SaveResult& result);
    void iCloudSyncPreferenceChanged();
    void observeCloudConfigurationChanges();
    void applyCloudConfiguration(MarvolanConfiguration cloud);
    void persistSyncedPreferencesIfReady();
    SyncedPreferences currentSyncedPreferences() const;
    // Sets the registry's shortcuts to the document's; names not in it are
    // cleared. Never calls back into the model.
    static void applyShortcuts(ShortcutRegistry& registry,
                               const std::map<std::string, SyncedShortcut>& shortcuts);
    void applyShortcuts(const std::map<std::string, SyncedShortcut>& shortcuts);
    // Throw ConfigurationFileError (what() is the sentence to show).
    // keepBackup: the document the import replaces is kept first, as the
    // store's one backup copy; when that fails nothing is imported.
    void importConfiguration(const QString& path, bool keepBackup = false);
    void exportConfiguration(const QString& path);
    // True while no change of the user's (nor an import) has been saved into
    // the document: it is not uploaded, and a copy from the sync folder wins.
    bool isPristineDocument() const { return configuration.neverChangedByUser(); }

    // ---- Grid library (AppModelGridLibrary.cpp) ----------------------------
    void mergeBuiltInGridUpdates();
    bool isBuiltInGrid(const Uuid& id) const;
    void renameGrid(const Uuid& id, const std::string& name);
    void deleteGrid(const Uuid& id);
    std::optional<Uuid> createCustomGrid(const std::string& name,
                                         const std::vector<double>& columnRatios,
                                         const std::vector<double>& rowRatios);
    std::optional<Uuid> duplicateGrid(const Uuid& id);
    std::optional<Grid> editGrid(const Uuid& id, const std::string& message,
                                 const std::function<Grid(const Grid&)>& transform);
    void restoreGrid(const Grid& grid);
    std::optional<Grid> grid(const Uuid& id) const;

    // ---- App rules (AppModelAppRules.cpp) ----------------------------------
    void saveAppRule(const std::string& bundleID, std::optional<WindowLimit> maxWidth,
                     bool excludeFromDeal, bool ignoreEntirely);
    void removeAppRule(const std::string& bundleID);

    // ---- Window sets (AppModelWindowSetCapture.cpp, AppModelWindowSetRestore.cpp)
    // Change one saved set's flags: two published changes, then a save.
    void setLayoutAutomation(const Uuid& id, bool displayChange, bool wake);
    void setLayoutOptions(const Uuid& id, bool launchMissingApps, bool ignoreMissingApps);
    // Saves the windows of the active display as a new set under the name
    // (as given) and reports it; nothing without an active screen or grid.
    void captureLayout(const std::string& name);
    // One automatic capture into the recent list and its user-defaults entry.
    void recordRecentArrangement(Layout capture);
    // The restore of a set by name; without one, the "No layout named" message.
    void applyLayout(const std::string& name);
    // Restores a set on the display it was captured on, else the active one:
    // launches what it asks for, waits up to 3 s for the windows, moves them
    // in one batch and reports how many were put back.
    void applyLayout(const Layout& layout);
    // After the settle delay of a display change or wake.
    void handleDisplayConfigurationChange(bool isWake);

    // ---- Display tracking and grid selection (AppModelDisplays.cpp) ---------
    // Re-reads the screens and the pointer and republishes the active screen's
    // class, profile, grids and active grid.
    void refreshDisplayGeometry();
    // The same, giving the screens it read, for an operation that goes on
    // with them instead of reading them again.
    std::vector<ScreenInfo> refreshedScreens();
    void selectGrid(const Grid& grid);
    void cycleGrid();
    std::vector<ConnectedDisplayInfo> connectedDisplays(const Uuid& profileID) const;
    // A fresh reading of the screens, primary first. Screens are values: take a
    // new reading after every await instead of keeping one.
    std::vector<ScreenInfo> screens() const;
    // The pointer in screen space; nothing when it cannot be read.
    std::optional<Point> pointerLocation() const;
    // Index of the screen under the pointer in the reading, else the main one.
    std::optional<std::size_t> activeScreen(const std::vector<ScreenInfo>& screens) const;
    void rememberActiveGrid(const Grid& grid);

    // ---- Placement targeting (AppModelTargeting.cpp) ------------------------
    // The model's options for laying out cells, with the Dock's frame read now.
    targeting::PlacementOptions placementOptions();
    // The same with the Dock's frame as read already (nothing: no Dock).
    targeting::PlacementOptions placementOptions(std::optional<Rect> dockFrame) const;
    std::vector<ResolvedCell> placementCells(const Grid& grid, std::size_t screen,
                                             const std::vector<ScreenInfo>& screens);
    std::optional<Rect> placementFrame(const std::vector<CellPath>& paths, const Grid& grid,
                                       std::size_t screen, const std::vector<ScreenInfo>& screens);
    // Whether the window's application is left alone (built-in list, app rules).
    bool shouldIgnore(const WindowKey& key) const;
    std::vector<AXApplicationDescriptor> applicationDescriptors() const;
    // The window as the inventory sees it now; nothing when it is minimized,
    // gone, or its application unknown.
    QCoro::Task<std::optional<WindowState>> windowState(WindowKey key);
    // Whether the window is one of this program's own.
    bool isOwnWindow(const WindowKey& key) const;
    // The window the focused-window commands act on: the focused one, except
    // when that is one of this program's own (the window standing in for the
    // tray, which the user clicks to reach the menu, or the settings) and
    // another application shows a window: then the frontmost of those, the
    // one the user was working in. Nothing without a focused window.
    QCoro::Task<std::optional<AXFocusedWindowSnapshot>> operatedWindow(TaskContext ctx);

    // ---- Screen-ratio profiles (AppModelAspectProfiles.cpp) -----------------
    // Seeds, migrates, repairs and sorts the profiles at start and after a
    // synced copy is adopted.
    void prepareAspectRatioProfiles();
    std::optional<AspectRatioProfile> makeAspectRatioProfile(const DisplayAspectRatio& ratio);
    void applyRecommendedLayoutsIfNeeded();
    void sanitizeAspectRatioProfiles();
    bool ensureConnectedAspectRatioProfiles();
    void sortAspectRatioProfiles();
    std::optional<Uuid> addAspectRatio(std::int64_t width, std::int64_t height);
    void removeAspectRatioProfile(const Uuid& id);
    void setDefaultGrid(const Uuid& gridID, const Uuid& profileID);
    void setPaletteGrid(const Uuid& gridID, bool visible, const Uuid& profileID);
    void movePaletteGrid(const Uuid& gridID, std::int64_t offset, const Uuid& profileID);
    static DisplayAspectRatio preferredAspectRatio(double width, double height);

    // ---- Window operations' areas (AppModelWindowAreas.cpp) -----------------
    // The screen with the same monitor identifier in a new reading.
    static std::optional<std::size_t> indexOf(const ScreenInfo& screen,
                                              const std::vector<ScreenInfo>& screens);
    // The usable area in window coordinates, joined with the picture-by-picture
    // partner's when that canvas is on.
    Rect operationArea(std::size_t screen, const std::vector<ScreenInfo>& screens) const;
    // The identifier of the window's application; empty when unknown.
    std::string bundleIdentifier(const WindowKey& key) const;

    // ---- Window placement (AppModelPlacement.cpp) ---------------------------
    // screenFrame: the overlay's screen, screen (bottom-left-origin) space.
    void placeHoveredWindow(const AXHoverTarget& target, const Grid& grid,
                            const std::vector<CellPath>& paths, const std::string& name,
                            std::optional<Rect> screenFrame);
    // `window`: the window the keyboard pop-up was opened for, which its
    // steps keep acting on whatever becomes active meanwhile; without one,
    // the operated window read afresh.
    void placeFocusedWindow(const CellPath& path, std::optional<WindowKey> window = std::nullopt);
    void placeFocusedWindowInCell(std::int64_t index);
    void moveFocusedWindow(const ScreenInfo& screen);
    void moveHoveredWindow(const AXHoverTarget& target, const ScreenInfo& screen);
    void fillFocusedWindow(std::optional<WindowKey> window = std::nullopt);
    void centreFocusedWindow(bool macOSBias, std::optional<WindowKey> window = std::nullopt);
    void toggleFullScreen(const AXHoverTarget& target);
    void moveFocusedWindowLeftHalf();

    // ---- Undo history (AppModelUndo.cpp) ------------------------------------
    // Undoes the latest entry, once the focused window's placements asked
    // before it have recorded theirs.
    void undo();
    // Pushes the record and writes the history.
    void recordMutation(WindowMutation mutation);
    // Writes the undo stack and the pending Sweep to the user defaults.
    void persistMutationState();

    // ---- Deal, Sweep, arrangement (AppModelDeal.cpp, AppModelSweep.cpp,
    // AppModelArrangement.cpp) -------------------------------------------------
    void deal();
    void sweep(bool keepFocusedInPlace);
    void arrangeApplicationWindows(const AXHoverTarget& target, const AppWindowLayout& layout);
    void arrangeFocusedApplicationWindows(const AppWindowLayout& layout);

    // ---- Trust, system observers, shortcut listeners (AppModelTrust.cpp) ----
    // Publishes the trust and its message; with trust, calls the permission
    // handler every time, changed or not.
    void applyAccessibilityStatus(bool trusted);
    // Probes the other running applications now; a short call.
    bool currentAccessibilityPermission();
    // (Re)starts the trust polling: at once, then every 0.3 s while trust is
    // missing or the welcome guide asks for it, else every 60 s.
    void startPermissionPolling();
    void requestAccessibilityPermission();
    bool refreshAccessibilityPermission();
    void observeFrontmostApplications();
    void observeAccessibilityChanges();
    void startShortcutListener();
    void startOperationShortcuts();
    // A listener that calls the action for each press of the name's shortcut
    // until it is cancelled or the model is gone.
    TaskHandle shortcutTaskFor(const ShortcutName& name, std::function<void(AppModel&)> action);
    void setLaunchAtLogin(bool enabled);
    void revealRunningApplication();

    // ---- Window-set capture's loop (AppModelWindowSetCapture.cpp) ----------
    void startAutoCapture();

private:
    // Once at start: says why the palette will not open, when it cannot.
    void logMissingHoverTriggerButton() const;
    aspect_profiles::Stamp profileStamp() const;
    void publishProfiles();
    // The profile with the id in the document, for an edit that saves.
    AspectRatioProfile* documentProfile(const Uuid& id);

    // What Deal and a restore start reading at their call, on workers beside
    // the screens, and take once their task runs: the Dock, and the windows
    // (a restore's first list, unless applications are to be launched first).
    struct EarlyReadings {
        // When the command was given (a key press that waited before it was
        // read counts from the press): an operation that reports its time
        // counts from here, so that the time covers what the user waited.
        Scheduler::TimePoint begun{};
        std::optional<QCoro::Task<std::optional<Rect>>> dock;
        std::vector<AXApplicationDescriptor> applications;
        std::optional<QCoro::Task<std::vector<WindowState>>> windows;
        // The same with the listing's token (the Deal's), for its batch.
        std::optional<QCoro::Task<AXWindowListing>> listing;
    };
    // Window operations' task bodies; each checks ctx.proceed() after awaits.
    // `plannedFrom`: the listing the requests were planned from alone.
    QCoro::Task<std::vector<AXMutationResult>>
    applyRequests(TaskContext ctx, std::vector<AXMutationRequest> requests,
                  ListingToken plannedFrom = {});
    QCoro::Task<void> applyDirectMutation(TaskContext ctx, AXFocusedWindowSnapshot snapshot,
                                          Rect target, std::string operation);
    QCoro::Task<void> moveWindow(TaskContext ctx, AXFocusedWindowSnapshot snapshot,
                                 ScreenInfo destination);
    // Fill without a value, centre with the bias flag.
    void centreOrFill(std::optional<bool> centreWithBias, std::optional<WindowKey> window);
    // The given window with its frame now, else the operated window.
    QCoro::Task<std::optional<AXFocusedWindowSnapshot>>
    windowToPlace(TaskContext ctx, std::optional<WindowKey> window);
    // The frontmost window of the other applications that is not left alone.
    QCoro::Task<std::optional<AXFocusedWindowSnapshot>> frontmostOtherWindow(TaskContext ctx);
    // The left half of the display of a window other than the focused one.
    QCoro::Task<void> moveToLeftHalf(TaskContext ctx, AXFocusedWindowSnapshot window,
                                     std::vector<Rect> displayFrames);
    void undoLatest();
    QCoro::Task<void> restore(TaskContext ctx, WindowMutation mutation, std::string operationName);
    // `screens` as the display refresh read them, `screen` the index of the
    // one to deal on.
    QCoro::Task<void> performDeal(TaskContext ctx, std::vector<ScreenInfo> screens,
                                  std::size_t screen, Grid grid,
                                  std::shared_ptr<EarlyReadings> readings);
    QCoro::Task<void> performSweep(TaskContext ctx, ScreenInfo screen, bool keepFocusedInPlace);
    QCoro::Task<void> performArrangeApplicationWindows(TaskContext ctx, WindowKey anchor,
                                                       AppWindowLayout layout);
    // Window sets' steps; the tasks check ctx.proceed() after awaits.
    // Nothing without an active screen or grid, or once the screen is gone.
    QCoro::Task<std::optional<Layout>> snapshotLayout(TaskContext ctx, std::string name);
    // The screen the set was captured on when one scores high enough; logs
    // every score.
    std::optional<std::size_t> matchedScreen(const Layout& layout,
                                             const std::vector<ScreenInfo>& screens) const;
    void launchMissingApplications(const Layout& layout);
    // The running applications that own windows of the set.
    std::vector<AXApplicationDescriptor> layoutApplicationDescriptors(const Layout& layout) const;
    // The window list once every application of the set shows a window, or
    // after 3 s; nothing when the task is to end. The first list is the one
    // started at the call when there is one.
    QCoro::Task<std::optional<ListedWindows>> windowsOfLayout(TaskContext ctx, const Layout& layout,
                                                              EarlyReadings& readings);
    // `screens` as read at the call, `screen` the index of the one restored on.
    QCoro::Task<void> restoreLayout(TaskContext ctx, Layout layout, std::vector<ScreenInfo> screens,
                                    std::size_t screen, DisplayDescriptor target,
                                    std::shared_ptr<EarlyReadings> readings);
    WindowOperations& windowOperations() { return *services_.windowOperations; }
    // One window's placements apply in the order they were asked.
    TurnQueue placementTurns_;

    void initialize();
    void installChangeHooks();
    void readHistories();
    void publishMirroredLists(bool includingProfiles);
    // Copies into the document the lists that are edited through their
    // published values (the window sets and the app rules), which the
    // document does not follow until it is written.
    void fillEditedLists(MarvolanConfiguration& document) const;
    // Copies every published list the document mirrors into it.
    void fillMirroredLists();
    void applySyncedPreferences(const SyncedPreferences& preferences);
    // A save that failed to write shows as the status, whatever sync does.
    void showSaveFailure(const ConfigurationStore::SaveResult& result);
    // The first save of a turn of the event loop is written at once; those
    // that follow it in the same turn once, at its end, with the document as
    // it then stands.
    CoalescedInTurn configurationSave_{[this] {
        updateCloudStatus(services_.configurationStore->save(configuration, *iCloudSyncEnabled));
    }};
    // What the grid commands read of the displays, once per turn.
    struct DisplayReading {
        std::vector<ScreenInfo> screens;
        std::optional<Point> pointer;
    };
    TurnMemo<DisplayReading> turnReading_;
    const DisplayReading& readingOfThisTurn();
    std::vector<ScreenInfo> refreshedScreens(DisplayReading reading);
    void rememberActiveGrid(const Grid& grid, const DisplayReading& reading);
    void cancelTasks();
};

// An import or export that failed; what() is the sentence shown to the user.
class ConfigurationFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace marvolan
