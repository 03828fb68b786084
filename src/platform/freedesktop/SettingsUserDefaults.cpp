#include "platform/freedesktop/SettingsUserDefaults.h"

#include "core/MarvolanLog.h"
#include "platform/ApplicationPaths.h"

#include <QByteArray>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QVariant>

namespace marvolan {

namespace {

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
        return QJsonValue(QJsonValue::Undefined);
    }
    return object;
}

bool readTypedJson(QIODevice& device, QSettings::SettingsMap& map) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = variantFromTyped(it.value());
        if (value.isValid()) {
            map.insert(it.key(), value);
        }
    }
    return true;
}

bool writeTypedJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QJsonValue typed = typedFromVariant(it.value());
        if (!typed.isUndefined()) {
            object.insert(it.key(), typed);
        }
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

QSettings::Format typedJsonFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readTypedJson, writeTypedJson);
    return format;
}

QVariant toVariant(const DefaultsValue& value) {
    struct Visitor {
        QVariant operator()(bool b) const { return b; }
        QVariant operator()(std::int64_t i) const { return QVariant::fromValue<qint64>(i); }
        QVariant operator()(double d) const { return d; }
        QVariant operator()(const std::string& s) const { return QString::fromStdString(s); }
        QVariant operator()(const DefaultsData& d) const {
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
    : settings_(std::make_unique<QSettings>(filePath, typedJsonFormat())) {
    settings_->setFallbacksEnabled(false);
    if (settings_->status() == QSettings::FormatError) {
        // QSettings never writes over a file it could not parse; move it
        // aside so the preferences can be saved again, and keep it for the user.
        settings_.reset();
        const auto aside = ApplicationPaths::setUnreadableFileAside(filePath);
        MarvolanLog::error("Preferences file " + filePath.toStdString() + " could not be read; " +
                               (aside ? "kept as " + aside->toStdString()
                                      : std::string("it could not be moved aside")),
                           MarvolanLogCategory::layout);
        settings_ = std::make_unique<QSettings>(filePath, typedJsonFormat());
        settings_->setFallbacksEnabled(false);
    }
}

SettingsUserDefaults::~SettingsUserDefaults() = default;

QString SettingsUserDefaults::standardFilePath() {
    return ApplicationPaths::configurationFolder() + QStringLiteral("/preferences.json");
}

std::optional<DefaultsValue> SettingsUserDefaults::value(const std::string& key) const {
    const QVariant stored = settings_->value(QString::fromStdString(key));
    if (!stored.isValid()) {
        return std::nullopt;
    }
    return fromVariant(stored);
}

bool SettingsUserDefaults::setValue(const std::string& key, const DefaultsValue& value) {
    // Every write reaches the disk before it returns; a value already stored
    // needs none (the model sets every preference again at each start).
    if (this->value(key) == value) {
        return true;
    }
    settings_->setValue(QString::fromStdString(key), toVariant(value));
    return syncOrLog(key);
}

bool SettingsUserDefaults::removeValue(const std::string& key) {
    if (!settings_->contains(QString::fromStdString(key))) {
        return true;
    }
    settings_->remove(QString::fromStdString(key));
    return syncOrLog(key);
}

bool SettingsUserDefaults::syncOrLog(const std::string& key) {
    settings_->sync();
    if (settings_->status() == QSettings::NoError) {
        return true;
    }
    MarvolanLog::error("Preference " + key + " could not be saved to " +
                           settings_->fileName().toStdString(),
                       MarvolanLogCategory::layout);
    return false;
}

} // namespace marvolan
