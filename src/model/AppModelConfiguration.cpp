// Keeping the configuration document: saving it after every change, adopting
// a newer copy from the sync folder, folding the preferences into it after a
// pause, and importing and exporting it.

#include "core/MarvolanLog.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "platform/StoredFile.h"
#include "platform/SyncStore.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <utility>

namespace marvolan {

namespace {

// Preferences changed in a burst are saved once, this long after the last.
constexpr auto kPreferencesDebounce = std::chrono::milliseconds(300);

// An imported file larger than this is refused unread: no configuration
// comes near it, and the whole file is held in memory to decode it.
constexpr std::size_t kImportLimitBytes = 32 * 1024 * 1024;

std::string quotedName(const QString& path) {
    return "“" + QFileInfo(path).fileName().toStdString() + "”";
}

// The bytes of a regular file of at most kImportLimitBytes, read as every
// stored file is: a FIFO or a device never blocks the main thread.
std::string readImportFile(const QString& path) {
    StoredFileRead read = readStoredFile(path, kImportLimitBytes);
    if (!read.isReadable()) {
        throw ConfigurationFileError("The file " + quotedName(path) + " " + read.problem + ".");
    }
    return std::move(read.bytes);
}

} // namespace

void AppModel::fillEditedLists(MarvolanConfiguration& document) const {
    document.layouts = *layouts;
    document.appRules = *appRules;
}

void AppModel::fillMirroredLists() {
    fillEditedLists(configuration);
    configuration.displayGroups = *displayGroups;
    configuration.aspectRatioProfiles = *aspectRatioProfiles;
}

void AppModel::persistConfiguration() {
    fillMirroredLists();
    configuration.modifiedAt = now();
    configurationSave_.request();
}

void AppModel::flushConfigurationSave() {
    configurationSave_.flush();
}

void AppModel::persistOwnChanges() {
    if (!configuration.neverChangedByUser()) {
        persistConfiguration();
        return;
    }
    // The stamp stays in the distant past, so that the next start, too,
    // knows from the file that nothing in it is the user's.
    fillMirroredLists();
    showSaveFailure(services_.configurationStore->saveLocally(configuration));
}

void AppModel::showSaveFailure(const ConfigurationStore::SaveResult& result) {
    if (!result.failure.empty()) {
        cloudSyncStatus = CloudSyncStatus::saveFailed(result.failure);
    }
}

void AppModel::updateCloudStatus(const ConfigurationStore::SaveResult& result) {
    using Kind = ConfigurationStore::SaveResult::Kind;
    // A write that failed is said where the user looks, sync on or off.
    if (!result.failure.empty()) {
        cloudSyncStatus = CloudSyncStatus::saveFailed(result.failure);
        return;
    }
    if (!*iCloudSyncEnabled) {
        cloudSyncStatus = CloudSyncStatus::disabled();
        return;
    }
    switch (result.kind) {
    case Kind::uploaded:
        cloudSyncStatus = CloudSyncStatus::synced(now());
        break;
    case Kind::oversized:
        cloudSyncStatus = CloudSyncStatus::tooLarge(result.byteCount);
        break;
    case Kind::localOnly:
        cloudSyncStatus = CloudSyncStatus::disabled();
        break;
    case Kind::unconfirmed:
        cloudSyncStatus = CloudSyncStatus::waitingForICloud();
        break;
    }
}

void AppModel::iCloudSyncPreferenceChanged() {
    if (!hasFinishedInitialization) {
        return;
    }
    ConfigurationStore& store = *services_.configurationStore;
    if (!*iCloudSyncEnabled) {
        cloudSyncStatus = CloudSyncStatus::disabled();
        showSaveFailure(store.save(configuration, false));
        return;
    }
    cloudSyncStatus = CloudSyncStatus::syncing();
    const bool folderUsable = store.syncStore().synchronize();
    if (auto cloud = store.loadFromCloud(false)) {
        // A document the user never changed yields to any copy there is.
        if (configuration.neverChangedByUser() || cloud->modifiedAt > configuration.modifiedAt) {
            applyCloudConfiguration(std::move(*cloud));
            return;
        }
    }
    const bool neverChanged = configuration.neverChangedByUser();
    if (!configuration.preferences) {
        configuration.preferences = currentSyncedPreferences();
        if (!neverChanged) {
            configuration.modifiedAt = now();
        }
    }
    if (neverChanged) {
        // Nothing of the user's to share yet, and another computer's copy
        // may still be on its way: this one must not replace it. It is
        // neither stamped nor uploaded; the folder has been read all the same.
        store.saveLocally(configuration);
        cloudSyncStatus =
            folderUsable ? CloudSyncStatus::synced(now()) : CloudSyncStatus::waitingForICloud();
        return;
    }
    updateCloudStatus(store.save(configuration, true));
}

void AppModel::observeCloudConfigurationChanges() {
    SyncStore& syncStore = services_.configurationStore->syncStore();
    syncStore.synchronize();
    cloudObserver = syncStore.observeExternalChanges([this, alive = lifetime_.watch()] {
        if (alive.expired()) {
            return;
        }
        spawn([this](TaskContext ctx) -> QCoro::Task<void> {
            if (!ctx.ownerExists() || !*iCloudSyncEnabled) {
                co_return;
            }
            auto cloud = services_.configurationStore->loadFromCloud(false);
            if (!cloud) {
                co_return;
            }
            if (configuration.neverChangedByUser() ||
                cloud->modifiedAt > configuration.modifiedAt) {
                applyCloudConfiguration(std::move(*cloud));
            } else {
                cloudSyncStatus = CloudSyncStatus::synced(now());
            }
        });
    });
}

void AppModel::applyCloudConfiguration(MarvolanConfiguration cloud) {
    isApplyingSyncedConfiguration = true;
    configuration = std::move(cloud);
    mergeBuiltInGridUpdates();
    prepareAspectRatioProfiles();
    publishMirroredLists(true);
    if (configuration.preferences) {
        applySyncedPreferences(*configuration.preferences);
    }
    isApplyingSyncedConfiguration = false;
    services_.configurationStore->save(configuration, false);
    activeGrid = std::nullopt;
    refreshDisplayGeometry();
    cloudSyncStatus = CloudSyncStatus::synced(now());
    lastActionMessage = "Configuration updated from the sync folder";
}

void AppModel::applySyncedPreferences(const SyncedPreferences& preferences) {
    hoverDwell = std::clamp(preferences.hoverDwell, 0.0, 1.0);
    hoverPaletteScale = std::clamp(preferences.hoverPaletteScale, 0.75, 1.5);
    hoverTrigger = trafficLightButtonFromRawValue(preferences.hoverTrigger)
                       .value_or(AXTrafficLightButton::minimize);
    pbpCanvasEnabled = preferences.pbpCanvasEnabled;
    useSpaceBesideDock = preferences.useSpaceBesideDock;
    applyShortcuts(preferences.shortcuts);
}

void AppModel::persistSyncedPreferencesIfReady() {
    if (!hasFinishedInitialization || isApplyingSyncedConfiguration) {
        return;
    }
    cancelAndClear(preferencesSaveTask);
    preferencesSaveTask = spawn([this](TaskContext ctx) -> QCoro::Task<void> {
        // An interrupted sleep goes on to the checks all the same.
        co_await scheduler().sleep(kPreferencesDebounce, ctx.token);
        if (!ctx.proceed()) {
            co_return;
        }
        configuration.preferences = currentSyncedPreferences();
        persistConfiguration();
    });
}

SyncedPreferences AppModel::currentSyncedPreferences() const {
    SyncedPreferences preferences;
    for (const auto& name : syncedShortcutNames()) {
        if (const auto shortcut = services_.shortcuts->shortcut(name)) {
            preferences.shortcuts[name.name] =
                SyncedShortcut{shortcut->carbonKeyCode, shortcut->carbonModifiers};
        }
    }
    preferences.hoverDwell = *hoverDwell;
    preferences.hoverPaletteScale = *hoverPaletteScale;
    preferences.hoverTrigger = std::string(rawValue(*hoverTrigger));
    preferences.pbpCanvasEnabled = *pbpCanvasEnabled;
    preferences.useSpaceBesideDock = *useSpaceBesideDock;
    return preferences;
}

void AppModel::applyShortcuts(ShortcutRegistry& registry,
                              const std::map<std::string, SyncedShortcut>& shortcuts) {
    for (const auto& name : syncedShortcutNames()) {
        const auto it = shortcuts.find(name.name);
        if (it == shortcuts.end()) {
            registry.setShortcut(name, std::nullopt);
        } else {
            registry.setShortcut(
                name, KeyCombination{it->second.carbonKeyCode, it->second.carbonModifiers});
        }
    }
}

void AppModel::applyShortcuts(const std::map<std::string, SyncedShortcut>& shortcuts) {
    applyShortcuts(*services_.shortcuts, shortcuts);
}

void AppModel::importConfiguration(const QString& path, bool keepBackup) {
    const std::string bytes = readImportFile(path);
    std::optional<MarvolanConfiguration> imported;
    try {
        imported = ConfigurationStore::decode(bytes);
    } catch (const DecodingError& error) {
        throw ConfigurationFileError(
            "The data couldn’t be read because it isn’t in the correct format. (" +
            std::string(error.what()) + ")");
    }
    if (imported->version != 1) {
        throw ConfigurationFileError("This Marvolan configuration version is not supported.");
    }
    if (keepBackup) {
        MarvolanConfiguration current = configuration;
        fillEditedLists(current);
        try {
            services_.configurationStore->writeBackup(ConfigurationStore::encode(current));
        } catch (const std::exception& error) {
            throw ConfigurationFileError("The current configuration could not be kept: " +
                                         std::string(error.what()));
        }
    }
    isApplyingSyncedConfiguration = true;
    configuration = std::move(*imported);
    mergeBuiltInGridUpdates();
    // The profiles are published with the other lists, so the save below
    // keeps the imported ones even when no screen refreshes them.
    publishMirroredLists(true);
    if (configuration.preferences) {
        applySyncedPreferences(*configuration.preferences);
    }
    isApplyingSyncedConfiguration = false;
    activeGrid = std::nullopt;
    refreshDisplayGeometry();
    persistConfiguration();
    lastActionMessage = "Configuration imported";
}

void AppModel::exportConfiguration(const QString& path) {
    fillEditedLists(configuration);
    std::string bytes;
    try {
        bytes = ConfigurationStore::encode(configuration);
    } catch (const std::exception& error) {
        throw ConfigurationFileError(error.what());
    }
    QSaveFile file(path);
    const auto size = static_cast<qint64>(bytes.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), size) != size ||
        !file.commit()) {
        throw ConfigurationFileError("The file " + quotedName(path) +
                                     " could not be written: " + file.errorString().toStdString());
    }
}

} // namespace marvolan
