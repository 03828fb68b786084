#include "model/Services.h"

#include "model/ConfigurationStore.h"
#include "model/Scheduler.h"
#include "platform/ApplicationPaths.h"
#include "platform/StoredShortcutRegistry.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/freedesktop/FolderSyncStore.h"
#include "platform/freedesktop/SettingsUserDefaults.h"

#include <stdexcept>

namespace marvolan {

void Services::requireComplete() const {
    const std::pair<const void*, const char*> required[] = {
        {userDefaults, "userDefaults"},
        {syncStore, "syncStore"},
        {configurationStore, "configurationStore"},
        {shortcuts, "shortcuts"},
        {loginItem, "loginItem"},
        {scheduler, "scheduler"},
    };
    for (const auto& [service, name] : required) {
        if (!service) {
            throw std::invalid_argument(std::string("The model needs the service ") + name);
        }
    }
    if (!clock || !uuids) {
        throw std::invalid_argument("The model needs a clock and an identifier generator");
    }
}

RealServices::RealServices()
    : userDefaults_(
          std::make_unique<SettingsUserDefaults>(SettingsUserDefaults::standardFilePath()))
    , syncStore_(std::make_unique<FolderSyncStore>(FolderSyncStore::standardFolder()))
    , configurationStore_(std::make_unique<FileConfigurationStore>(
          ApplicationPaths::configurationFolder(), *syncStore_))
    // Recorded shortcuts are kept apart from the model's preferences. The key
    // grabs and the autostart entry come with their own changes; until then
    // no key reaches the registry and the login item lives in memory.
    , shortcutStorage_(std::make_unique<SettingsUserDefaults>(
          ApplicationPaths::configurationFolder() + QStringLiteral("/shortcuts.json")))
    , shortcuts_(std::make_unique<StoredShortcutRegistry>(*shortcutStorage_))
    , loginItem_(std::make_unique<FakeLoginItem>())
    , scheduler_(std::make_unique<QtScheduler>()) {
    services_.userDefaults = userDefaults_.get();
    services_.syncStore = syncStore_.get();
    services_.configurationStore = configurationStore_.get();
    services_.shortcuts = shortcuts_.get();
    services_.loginItem = loginItem_.get();
    services_.scheduler = scheduler_.get();
}

RealServices::~RealServices() = default;

} // namespace marvolan
