#pragma once

#include "platform/UserDefaults.h"
#include "platform/freedesktop/AtomicFileWriter.h"

#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <string>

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
    // A larger file is set aside like one that is not JSON, and no write
    // makes the file larger: the preferences are a few kilobytes, and the
    // whole file is held and rewritten at every change.
    static constexpr std::size_t kMaximumFileBytes = 4 * 1024 * 1024;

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
    enum class Read {
        unchanged,
        read,
        unusable,   // not JSON, not a regular file, or too large: set aside at start
        unopenable, // the system refused it (permissions)
    };
    // Reads the file again when it is not the one last seen; a missing file
    // reads as empty. Why it could not be read goes to lastProblem_.
    Read readIfChanged() const;
    Stamp stamp() const;
    // The values with the change, written whole; logs and keeps the values as
    // they were when the file could not be read again or written.
    bool write(const std::string& key, const QVariantMap& values);

    QString path_;
    mutable QVariantMap values_;
    mutable Stamp seen_;
    mutable std::string lastProblem_;
    AtomicFileWriter writer_;
};

} // namespace marvolan
