/*
 * Keeps the preferences as a map in memory that mirrors a JSON file. A lookup or change first
 * compares the file's stamp with the one last seen and reads the file again when they differ. A
 * change is made on a copy of the map, which is written whole and becomes the map in memory once
 * the file has been replaced. Two pairs of converters lie between: one from the caller's values to
 * Qt variants and back, one from those to the typed JSON and back.
 */
#include "platform/freedesktop/SettingsUserDefaults.h"

#include "core/MarvolanLog.h"
#include "platform/ApplicationPaths.h"
#include "platform/StoredFile.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <sys/stat.h>

namespace marvolan {

namespace {

// The inverse of typedFromVariant. An invalid variant means the entry is not understood, and
// readTypedJson then leaves it out but keeps the others. This covers an object with no kind or
// with two, and a kind whose value has the wrong JSON type, such as {"bool": 1}.
QVariant variantFromTyped(const QJsonValue& typed) {
    if (!typed.isObject()) {
        return {};
    }
    const QJsonObject object = typed.toObject();
    if (object.size() != 1) {
        return {};
    }
    const QString kind = object.begin().key();
    const QJsonValue value = object.begin().value();
    if (kind == QLatin1String("bool") && value.isBool()) {
        return value.toBool();
    }
    if (kind == QLatin1String("integer") && value.isDouble()) {
        // Written from a 64-bit integer as text, so no precision is lost.
        return QVariant::fromValue<qint64>(value.toInteger());
    }
    // The form typedFromVariant writes. Text that is not a 64-bit integer gives no value:
    // "9223372036854775808" is one too large, so ok becomes false.
    if (kind == QLatin1String("integer") && value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        return ok ? QVariant::fromValue<qint64>(number) : QVariant();
    }
    if (kind == QLatin1String("double") && value.isDouble()) {
        return value.toDouble();
    }
    if (kind == QLatin1String("string") && value.isString()) {
        return value.toString();
    }
    if (kind == QLatin1String("data") && value.isString()) {
        // Without the abort option the decoder would skip characters that are not base64 and
        // return damaged bytes as if they were whole.
        const auto decoded = QByteArray::fromBase64Encoding(
            value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? QVariant(*decoded) : QVariant();
    }
    return {};
}

QJsonValue typedFromVariant(const QVariant& value) {
    QJsonObject object;
    switch (value.typeId()) {
    case QMetaType::Bool:
        object.insert(QStringLiteral("bool"), value.toBool());
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        object.insert(QStringLiteral("integer"), QString::number(value.toLongLong()));
        break;
    case QMetaType::Double:
        object.insert(QStringLiteral("double"), value.toDouble());
        break;
    case QMetaType::QString:
        object.insert(QStringLiteral("string"), value.toString());
        break;
    case QMetaType::QByteArray:
        object.insert(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    default:
        // Undefined tells writeTypedJson to leave the entry out; a null would be stored in the
        // file instead.
        return QJsonValue(QJsonValue::Undefined);
    }
    return object;
}

// Nothing when the bytes are not a JSON object.
std::optional<QVariantMap> readTypedJson(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    QVariantMap map;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = variantFromTyped(it.value());
        if (value.isValid()) {
            map.insert(it.key(), value);
        }
    }
    return map;
}

QByteArray writeTypedJson(const QVariantMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QJsonValue typed = typedFromVariant(it.value());
        if (!typed.isUndefined()) {
            object.insert(it.key(), typed);
        }
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QVariant toVariant(const DefaultsValue& value) {
    struct Visitor {
        QVariant operator()(bool b) const { return b; }
        QVariant operator()(std::int64_t i) const { return QVariant::fromValue<qint64>(i); }
        QVariant operator()(double d) const { return d; }
        QVariant operator()(const std::string& s) const { return QString::fromStdString(s); }
        QVariant operator()(const DefaultsData& d) const {
            // The length is passed along because the bytes may contain zeros, at which a plain C
            // string would end.
            return QByteArray(d.bytes.data(), static_cast<qsizetype>(d.bytes.size()));
        }
    };
    return std::visit(Visitor{}, value);
}

std::optional<DefaultsValue> fromVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
        return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return DefaultsData{std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))};
    }
    default:
        return std::nullopt;
    }
}

} // namespace

SettingsUserDefaults::SettingsUserDefaults(const QString& filePath)
    : path_(filePath) {
    // A file the system refuses to open is not moved: the map starts empty, and write() fails for
    // as long as the file stays unopenable.
    if (readIfChanged() != Read::unusable) {
        return;
    }
    // Never written over: moved aside so the preferences can be saved again,
    // and kept for the user.
    const auto aside = ApplicationPaths::setUnreadableFileAside(filePath);
    MarvolanLog::error("Preferences file " + filePath.toStdString() + " could not be read (" +
                           lastProblem_ + "); " +
                           (aside ? "kept as " + aside->toStdString()
                                  : std::string("it could not be moved aside")),
                       MarvolanLogCategory::layout);
    values_.clear();
    // Once the file has been moved away this is the stamp of a missing file, so the next write
    // finds nothing changed and creates a new one.
    seen_ = stamp();
}

SettingsUserDefaults::~SettingsUserDefaults() = default;

QString SettingsUserDefaults::standardFilePath() {
    return ApplicationPaths::configurationFolder() + QStringLiteral("/preferences.json");
}

// Device and inode are part of the stamp so that a file replaced by another of the same size and
// time still counts as changed. A missing file gives the default stamp, whose size of -1 no real
// file has.
SettingsUserDefaults::Stamp SettingsUserDefaults::stamp() const {
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) != 0) {
        return {}; // missing
    }
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

SettingsUserDefaults::Read SettingsUserDefaults::readIfChanged() const {
    // Taken before the file is read: if someone changes it during the read, seen_ holds the older
    // stamp and the next call reads again. Taken afterwards, the stamp could belong to contents
    // that were never read.
    const Stamp now = stamp();
    if (now == seen_) {
        return Read::unchanged;
    }
    QVariantMap read;
    StoredFileRead file = readStoredFile(path_, kMaximumFileBytes);
    switch (file.status) {
    case StoredFileRead::Status::absent:
        break;
    case StoredFileRead::Status::failed:
        lastProblem_ = file.problem;
        return Read::unopenable;
    case StoredFileRead::Status::refused:
        lastProblem_ = file.problem;
        return Read::unusable;
    case StoredFileRead::Status::readable:
        // An empty file counts as no preferences, not as broken JSON, so it is not set aside.
        if (file.bytes.empty()) {
            break;
        }
        auto parsed = readTypedJson(QByteArray::fromStdString(file.bytes));
        if (!parsed) {
            lastProblem_ = "it is not a JSON object";
            return Read::unusable;
        }
        read = std::move(*parsed);
        break;
    }
    // Reached only after a usable read or for an absent file. The failing cases return earlier and
    // leave both the map and the stamp alone, so the old values stay in use and the next call
    // tries the file again.
    values_ = std::move(read);
    seen_ = now;
    return Read::read;
}

std::optional<DefaultsValue> SettingsUserDefaults::value(const std::string& key) const {
    (void)readIfChanged(); // a file that cannot be read keeps the values read before
    const auto stored = values_.constFind(QString::fromStdString(key));
    if (stored == values_.constEnd()) {
        return std::nullopt;
    }
    return fromVariant(*stored);
}

// The comparison includes the kind: a stored integer 1 does not equal a double 1.0, so that change
// is written.
bool SettingsUserDefaults::setValue(const std::string& key, const DefaultsValue& value) {
    // A value already stored needs no write (the model sets every preference
    // again at each start).
    if (this->value(key) == value) {
        return true;
    }
    QVariantMap changed = values_;
    changed.insert(QString::fromStdString(key), toVariant(value));
    return write(key, changed);
}

bool SettingsUserDefaults::removeValue(const std::string& key) {
    (void)readIfChanged();
    // Removing a key that is not there succeeds without touching the file.
    if (!values_.contains(QString::fromStdString(key))) {
        return true;
    }
    QVariantMap changed = values_;
    changed.remove(QString::fromStdString(key));
    return write(key, changed);
}

// Takes the whole map to store, while key names the one entry that the caller changed or removed.
// The file is checked again here because it may have changed since the caller made its copy.
bool SettingsUserDefaults::write(const std::string& key, const QVariantMap& values) {
    std::string error;
    // A file someone else left unreadable since it was read here is never
    // written over.
    const Read read = readIfChanged();
    const QByteArray bytes = writeTypedJson(values);
    if (read == Read::unusable || read == Read::unopenable) {
        error = "it can no longer be read (" + lastProblem_ + ")";
    } else if (read == Read::unchanged &&
               static_cast<std::size_t>(bytes.size()) > kMaximumFileBytes) {
        // Written, it would be set aside at the next start.
        error = "it would be larger than " + describeByteLimit(kMaximumFileBytes);
    } else if (read == Read::read) {
        // Changed by someone else meanwhile: the change goes over what it holds now.
        QVariantMap merged = values_;
        // Only the named entry is carried over. With {a: 1} in memory and b: 2 being set, a file
        // that now holds {a: 5} gives {a: 5, b: 2}; writing the caller's map would have put a back
        // to 1.
        const QString name = QString::fromStdString(key);
        if (values.contains(name)) {
            merged.insert(name, values.value(name));
        } else {
            merged.remove(name);
        }
        // Starts over with the merged map, so the file is checked once more and the size limit is
        // applied to what will really be written.
        return write(key, merged);
    } else if (writer_.replace(path_, bytes, error)) {
        // The map changes only after the file was replaced, so a failed write leaves the old
        // values in force. The new stamp keeps the next call from reading this write back as
        // someone else's change.
        values_ = values;
        seen_ = stamp();
        return true;
    }
    MarvolanLog::error("Preference " + key + " could not be saved to " + path_.toStdString() +
                           ": " + error,
                       MarvolanLogCategory::layout);
    return false;
}

} // namespace marvolan
