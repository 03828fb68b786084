#pragma once

#include "platform/UserDefaults.h"

#include <QString>

#include <memory>

class QSettings;

namespace marvolan {

// User defaults in a QSettings file of a typed JSON format: each value is a
// one-key object naming its kind ({"double": 0.15}, {"data": "<base64>"}), so
// a double stays a double and bytes stay bytes across restarts. Every write
// is synced to disk (through a temporary file replaced in one step) before
// the call returns.
class SettingsUserDefaults final : public UserDefaults {
public:
    explicit SettingsUserDefaults(const QString& filePath);
    ~SettingsUserDefaults() override;

    // $XDG_CONFIG_HOME/app.marvolan.Marvolan/preferences.json
    static QString standardFilePath();

    std::optional<DefaultsValue> value(const std::string& key) const override;
    bool setValue(const std::string& key, const DefaultsValue& value) override;
    bool removeValue(const std::string& key) override;

private:
    bool syncOrLog(const std::string& key);
    std::unique_ptr<QSettings> settings_;
};

} // namespace marvolan
