#pragma once

#include "platform/UserDefaults.h"
#include "platform/freedesktop/AtomicFileWriter.h"

#include <QString>
#include <QVariantMap>

#include <sys/types.h>
#include <time.h>

namespace marvolan {

// User defaults in a file of a typed JSON format: each value is a one-key
// object naming its kind ({"double": 0.15}, {"data": "<base64>"}), so a double
// stays a double and bytes stay bytes across restarts. Every write replaces
// the file whole (AtomicFileWriter) before the call returns; the sync to the
// disk follows on the writer's thread. A file changed by someone else since it
// was last read here is read again before a value is read or changed, and a
// change is written over what it then holds.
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
    // What identifies the file's contents as last read or written here.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        friend bool operator==(const Stamp& a, const Stamp& b) {
            return a.device == b.device && a.inode == b.inode && a.size == b.size &&
                   a.modified.tv_sec == b.modified.tv_sec &&
                   a.modified.tv_nsec == b.modified.tv_nsec;
        }
    };
    enum class Read { unchanged, read, unparsable, unopenable };
    // Reads the file again when it is not the one last seen; a missing file
    // reads as empty.
    Read readIfChanged() const;
    Stamp stamp() const;
    // The values with the change, written whole; logs and keeps the values as
    // they were when the file could not be read again or written.
    bool write(const std::string& key, const QVariantMap& values);

    QString path_;
    mutable QVariantMap values_;
    mutable Stamp seen_;
    AtomicFileWriter writer_;
};

} // namespace marvolan
