/*
 * Brings the application model's state to life, starts its background work and ends it again. Both
 * constructors go through initialize(), which fills the published values from the user defaults
 * and the configuration document; start() then begins the polling, observers, shortcut listeners
 * and automatic capture. Once the change hooks are in, data also flows the other way: an assigned
 * preference is written to the user defaults and, where it is synced, handed on for the document.
 * The destructor writes a pending history, ends the lifetime the tasks depend on and cancels them.
 */
#include "model/AppModel.h"

#include "core/MarvolanLog.h"
#include "model/Scheduler.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"

#include <exception>

namespace marvolan {

namespace UserDefaultsKeys {
// These strings name the stored entries. Changing one makes the program miss what was saved under
// the old name and start from the fallback value again.
constexpr const char* dwell = "palette.dwell";
constexpr const char* scale = "palette.scale";
constexpr const char* trigger = "palette.trigger";
constexpr const char* iCloudSync = "configuration.iCloudSync";
constexpr const char* pbpCanvasEnabled = "display.pbpCanvasEnabled";
constexpr const char* useSpaceBesideDock = "display.useSpaceBesideDock";
constexpr const char* enhancedUIMode = "diagnostics.enhancedUIMode";
constexpr const char* recentLayouts = "layouts.recent";
constexpr const char* undoStack = "operations.undo.v1";
constexpr const char* sweep = "operations.sweep.v1";
} // namespace UserDefaultsKeys

namespace {

// A stored JSON value of a user-defaults entry, or nothing when it is absent,
// not bytes, or does not decode.
template <class T> std::optional<T> decodedDefault(const UserDefaults& defaults, const char* key) {
    // Missing and undecodable entries look the same to the caller, which then keeps the value it
    // already has. A damaged entry therefore cannot stop the model from being built.
    const auto bytes = defaults.dataValue(key);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return decodeJson<T>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

const std::vector<ShortcutName>& AppModel::syncedShortcutNames() {
    return ShortcutNames::all();
}

AppModel::AppModel(const Services& services)
    : services_(services) {
    // Checked before initialize(), which dereferences the user defaults, the login item and the
    // configuration store without testing them.
    services_.requireComplete();
    initialize();
}

// Relies on ownedServices_ being declared before services_: members are initialized in declaration
// order, so the real services exist when their struct is copied.
AppModel::AppModel()
    : ownedServices_(std::make_unique<RealServices>())
    , services_(ownedServices_->services()) {
    initialize();
}

AppModel::~AppModel() {
    // Comes first so that a history write still waiting for its turn is not lost with the model.
    persistPendingMutationState();
    // Tasks hold the model weakly: end the lifetime first, so that a task
    // resumed by its cancellation sees the model gone and stops.
    lifetime_.end();
    cancelTasks();
}

// Covers the task handles only. The observer subscriptions are separate members and are not
// touched here.
void AppModel::cancelTasks() {
    cancelAndClear(permissionTask);
    cancelAndClear(shortcutTask);
    for (auto& task : operationShortcutTasks) {
        task.cancel();
    }
    operationShortcutTasks.clear();
    cancelAndClear(autoCaptureTask);
    cancelAndClear(preferencesSaveTask);
}

TaskHandle AppModel::spawn(std::function<QCoro::Task<void>(TaskContext)> body) {
    // The namespace is spelled out because a plain spawn would find this member again instead of
    // the free function. Passing lifetime_ ties the task to the model.
    return marvolan::spawn(lifetime_, std::move(body));
}

// The order matters. Stored preferences are read before the hooks exist, so reading them does not
// write them back, and the lists are published only after the grid and profile steps have worked
// on the document.
void AppModel::initialize() {
    UserDefaults& defaults = *services_.userDefaults;
    // 1. Initial values (the members' initializers), and the login item.
    launchAtLoginEnabled = services_.loginItem->status() == LoginItemStatus::enabled;
    // 2.
    enhancedUIMode = enhancedUIModeFromRawValue(
                         defaults.stringValue(UserDefaultsKeys::enhancedUIMode).value_or(""))
                         .value_or(EnhancedUIMode::disableEnable);
    // The fallback applies only to an absent entry: a stored false stays false, while a first run
    // without the entry starts with true.
    iCloudSyncEnabled = defaults.boolValue(UserDefaultsKeys::iCloudSync).value_or(true);
    pbpCanvasEnabled = defaults.boolRead(UserDefaultsKeys::pbpCanvasEnabled);
    useSpaceBesideDock = defaults.boolValue(UserDefaultsKeys::useSpaceBesideDock).value_or(true);
    // 3.
    configuration = ConfigurationStore::defaultDocument();
    // 4.
    hoverDwell = defaults.doubleValue(UserDefaultsKeys::dwell).value_or(0.15);
    hoverPaletteScale = defaults.doubleValue(UserDefaultsKeys::scale).value_or(1.0);
    hoverTrigger =
        trafficLightButtonFromRawValue(defaults.stringValue(UserDefaultsKeys::trigger).value_or(""))
            .value_or(AXTrafficLightButton::minimize);
    // From here on an assignment of a preference runs its change hook.
    installChangeHooks();
    // 5.
    configuration = services_.configurationStore->load(iCloudSyncEnabled);
    // 6. The picture-by-picture hook leaves the display refresh to start():
    // a refresh now could save the document while the lists below are
    // still empty.
    if (configuration.preferences) {
        // The hooks are active by now, so a preference assigned in this call also reaches the user
        // defaults.
        applySyncedPreferences(*configuration.preferences);
    }
    // 7.
    mergeBuiltInGridUpdates();
    prepareAspectRatioProfiles();
    // 8.
    publishMirroredLists(true);
    // 9.
    readHistories();
    // 10.
    hasFinishedInitialization = true;
    // 11.
    cloudSyncStatus = iCloudSyncEnabled ? CloudSyncStatus::syncing() : CloudSyncStatus::disabled();
}

// Each history is read on its own, so one that fails to decode does not affect the other two. Its
// member then keeps its initial value, for example an empty recent list or no pending Sweep.
void AppModel::readHistories() {
    const UserDefaults& defaults = *services_.userDefaults;
    if (auto recent =
            decodedDefault<std::vector<Layout>>(defaults, UserDefaultsKeys::recentLayouts)) {
        recentArrangements = std::move(*recent);
    }
    if (auto stack = decodedDefault<UndoStack>(defaults, UserDefaultsKeys::undoStack)) {
        undoStack = std::move(*stack);
    }
    if (auto sweep = decodedDefault<WindowMutation>(defaults, UserDefaultsKeys::sweep)) {
        sweepMutation = std::move(*sweep);
    }
}

// Each hook reads the member after the assignment, so it stores the new value. The hooks keep a
// reference to the user defaults, which must therefore outlive the model.
void AppModel::installChangeHooks() {
    UserDefaults& defaults = *services_.userDefaults;
    hoverDwell.setDidSet([this, &defaults] {
        defaults.setValue(UserDefaultsKeys::dwell, *hoverDwell);
        persistSyncedPreferencesIfReady();
    });
    hoverPaletteScale.setDidSet([this, &defaults] {
        defaults.setValue(UserDefaultsKeys::scale, *hoverPaletteScale);
        persistSyncedPreferencesIfReady();
    });
    hoverTrigger.setDidSet([this, &defaults] {
        defaults.setValue(UserDefaultsKeys::trigger, std::string(rawValue(*hoverTrigger)));
        persistSyncedPreferencesIfReady();
    });
    pbpCanvasEnabled.setDidSet([this, &defaults] {
        defaults.setValue(UserDefaultsKeys::pbpCanvasEnabled, *pbpCanvasEnabled);
        if (hasFinishedInitialization) {
            refreshDisplayGeometry();
        }
        persistSyncedPreferencesIfReady();
    });
    useSpaceBesideDock.setDidSet([this, &defaults] {
        defaults.setValue(UserDefaultsKeys::useSpaceBesideDock, *useSpaceBesideDock);
        persistSyncedPreferencesIfReady();
    });
    iCloudSyncEnabled.setDidSet([this, &defaults] {
        defaults.setValue(UserDefaultsKeys::iCloudSync, *iCloudSyncEnabled);
        iCloudSyncPreferenceChanged();
    });
    // Unlike the preferences above, this one is written to the user defaults alone and does not
    // ask for a save of the synced preferences.
    enhancedUIMode.setDidSet([this, &defaults] {
        defaults.setValue(UserDefaultsKeys::enhancedUIMode, std::string(rawValue(*enhancedUIMode)));
    });
}

// Copies from the document to the published values, never back, so an edit made only in a
// published list is overwritten. Passing false leaves the published profiles as they are.
void AppModel::publishMirroredLists(bool includingProfiles) {
    layouts = configuration.layouts;
    appRules = configuration.appRules;
    displayGroups = configuration.displayGroups;
    if (includingProfiles) {
        aspectRatioProfiles = configuration.aspectRatioProfiles;
    }
}

void AppModel::start() {
    // Trust is published before the polling and the listeners start, and the log line further down
    // reads this published value.
    applyAccessibilityStatus(currentAccessibilityPermission());
    startPermissionPolling();
    startShortcutListener();
    observeFrontmostApplications();
    observeAccessibilityChanges();
    observeCloudConfigurationChanges();
    iCloudSyncPreferenceChanged();
    refreshDisplayGeometry();
    startOperationShortcuts();
    startAutoCapture();
    MarvolanLog::info(std::string("Marvolan started; Accessibility trusted: ") +
                          (*isAccessibilityTrusted ? "true" : "false"),
                      MarvolanLogCategory::ax);
    logMissingHoverTriggerButton();
}

// Asks for the layout on each call instead of keeping it. With zoom chosen, a known layout without
// that button gives true, while an unknown layout gives false.
bool AppModel::hoverTriggerButtonMissing() const {
    if (*hoverTrigger == AXTrafficLightButton::none || !services_.titleButtonLayout) {
        return false;
    }
    const auto layout = services_.titleButtonLayout();
    return layout && !layoutHoldsTrigger(*layout, *hoverTrigger);
}

void AppModel::logMissingHoverTriggerButton() const {
    if (!hoverTriggerButtonMissing()) {
        return;
    }
    // There is no entry for none, because the check above has already returned for it. Zoom is
    // worded as "maximize" in the message.
    static constexpr std::pair<AXTrafficLightButton, const char*> kButtons[] = {
        {AXTrafficLightButton::minimize, "minimize"},
        {AXTrafficLightButton::zoom, "maximize"},
        {AXTrafficLightButton::close, "close"},
    };
    for (const auto& [trigger, button] : kButtons) {
        if (trigger == *hoverTrigger) {
            MarvolanLog::info(std::string("The window manager's title bars have no ") + button +
                                  " button, so the hover palette cannot open; another "
                                  "button can be chosen in the settings",
                              MarvolanLogCategory::ax);
        }
    }
}

} // namespace marvolan
