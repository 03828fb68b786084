/*
 * Loads and saves the configuration, choosing between the local file and the synced copy. The base
 * class holds the policy, while subclasses supply the raw reading, writing and setting aside, on
 * disk or in memory. Loading also decides whether the local file may be overwritten: loadLocal
 * sets localFileProtected_, and later writes through save, load and loadFromCloud obey it.
 * Therefore load has to run before the first save.
 */
#include "model/ConfigurationStore.h"

#include "core/GridPresetLibrary.h"
#include "core/MarvolanLog.h"
#include "platform/ApplicationPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>
#include <stdexcept>

namespace marvolan {

std::string ConfigurationStore::encode(const MarvolanConfiguration& configuration) {
    return writeDocument(toJson(configuration));
}

// Bytes that do not decode raise an exception; loadLocal and loadFromCloud catch it and treat the
// document as absent.
MarvolanConfiguration ConfigurationStore::decode(std::string_view bytes) {
    return decodeJson<MarvolanConfiguration>(bytes);
}

MarvolanConfiguration ConfigurationStore::defaultDocument() {
    // The distant past as modification date lets a synced copy with any later stamp win the
    // comparison in load.
    return MarvolanConfiguration(GridPresetLibrary::all(), {}, {}, ActiveGridMemory{}, {}, {},
                                 std::nullopt, Date::distantPast());
}

std::optional<MarvolanConfiguration> ConfigurationStore::loadLocal() {
    const LocalRead read = readLocal();
    if (read.status == LocalRead::Status::absent) {
        return std::nullopt;
    }
    std::string problem = read.error;
    // A file that cannot be read and one that reads but does not decode end on the same path
    // below; only the logged problem differs.
    if (read.status == LocalRead::Status::readable) {
        try {
            return decode(read.bytes);
        } catch (const std::exception& error) {
            problem = error.what();
        }
    }
    // Kept aside before anything can save over it: the user's layouts and
    // rules may still be recovered from it by hand.
    const auto asideName = setLocalAside();
    // If the file could not be moved, it is still at its old path, and this flag keeps later saves
    // from replacing it.
    localFileProtected_ = !asideName;
    MarvolanLog::error(
        "Configuration file could not be read (" + problem + "); " +
            (asideName ? "kept as " + *asideName : std::string("it could not be moved aside")) +
            "; using the default configuration",
        MarvolanLogCategory::layout);
    return std::nullopt;
}

MarvolanConfiguration ConfigurationStore::load(bool syncEnabled) {
    auto local = loadLocal();
    if (syncEnabled) {
        // No local copy is written yet, because the two documents still have to be compared.
        auto cloud = loadFromCloud(false);
        // A local copy the user never changed holds only what the program
        // chose by itself: another computer's copy replaces it, whatever
        // the stamps.
        if (cloud &&
            (!local || local->neverChangedByUser() || cloud->modifiedAt > local->modifiedAt)) {
            try {
                writeLocalUnlessProtected(encode(*cloud));
            } catch (const std::exception&) {
                // The adopted copy is in memory; the next save writes it.
            }
            return std::move(*cloud);
        }
    }
    return local ? std::move(*local) : defaultDocument();
}

ConfigurationStore::SaveResult ConfigurationStore::save(const MarvolanConfiguration& configuration,
                                                        bool syncEnabled) {
    // The local write comes first, and its failure ends the save, so the sync store never receives
    // a document that the local file failed to take.
    std::string bytes;
    try {
        bytes = encode(configuration);
        writeLocalUnlessProtected(bytes);
    } catch (const std::exception& error) {
        MarvolanLog::error(std::string("Configuration could not be saved: ") + error.what(),
                           MarvolanLogCategory::layout);
        return SaveResult::unconfirmed();
    }
    if (!syncEnabled) {
        return SaveResult::localOnly();
    }
    const auto length = static_cast<std::int64_t>(bytes.size());
    // Exactly 900,000 bytes still go to the sync store; 900,001 do not. The local file has been
    // written by then either way.
    if (bytes.size() > kCloudLimitBytes) {
        return SaveResult::oversized(length);
    }
    syncStore_.setData(kCloudKey, bytes);
    // The data has already been handed to the store, so a failure here means the upload is
    // unconfirmed, not that it was undone.
    if (!syncStore_.synchronize()) {
        return SaveResult::unconfirmed();
    }
    return SaveResult::uploaded(length);
}

std::optional<MarvolanConfiguration> ConfigurationStore::loadFromCloud(bool writeLocalCopy) {
    const auto bytes = syncStore_.data(kCloudKey);
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<MarvolanConfiguration> document;
    try {
        document = decode(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A document of another version is ignored and left in the sync store, and the local file is
    // not touched.
    if (document->version != 1) {
        return std::nullopt;
    }
    if (writeLocalCopy) {
        try {
            // Stores the bytes as received, without encoding them again. A failed write is ignored
            // because the decoded document is still returned.
            writeLocalUnlessProtected(*bytes);
        } catch (const std::exception&) {
        }
    }
    return document;
}

void ConfigurationStore::writeLocalUnlessProtected(const std::string& bytes) {
    // Thrown instead of skipped silently, so that save logs it and reports the result as
    // unconfirmed.
    if (localFileProtected_) {
        throw std::runtime_error("the unreadable configuration file could not be moved aside and "
                                 "is kept as it is");
    }
    writeLocal(bytes);
}

FileConfigurationStore::FileConfigurationStore(QString folder, SyncStore& syncStore)
    : ConfigurationStore(syncStore)
    , folder_(std::move(folder)) {}

QString FileConfigurationStore::localPath() const {
    return QDir(folder_).filePath(QStringLiteral("configuration.json"));
}

namespace {

// Creates the folder as needed and replaces the file in one step.
void writeAtomically(const QString& folder, const QString& path, const std::string& bytes) {
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("The folder " + folder.toStdString() + " could not be created");
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so an interrupted write
    // leaves the former file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    const auto size = static_cast<qint64>(bytes.size());
    // A short write counts as a failure too. The reason is copied before cancelWriting so that it
    // describes the step that failed.
    if (file.write(bytes.data(), size) != size || !file.commit()) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw std::runtime_error(reason);
    }
}

} // namespace

QString FileConfigurationStore::backupPath() const {
    return QDir(folder_).filePath(QStringLiteral("configuration.before-import.json"));
}

void FileConfigurationStore::writeLocal(const std::string& bytes) {
    // Every start saves the document it loaded: a file that already holds
    // these bytes is left alone, so the start waits for no flush to disk.
    if (const LocalRead current = readLocal();
        current.status == LocalRead::Status::readable && current.bytes == bytes) {
        return;
    }
    writeAtomically(folder_, localPath(), bytes);
}

void FileConfigurationStore::writeBackup(const std::string& bytes) {
    writeAtomically(folder_, backupPath(), bytes);
}

ConfigurationStore::LocalRead FileConfigurationStore::readLocal() const {
    QFile file(localPath());
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return {LocalRead::Status::unreadable, {}, file.errorString().toStdString()};
    }
    const QByteArray bytes = file.readAll();
    // readAll gives no error of its own; without this check, partial or empty bytes would pass as
    // the file's content.
    if (file.error() != QFileDevice::NoError) {
        return {LocalRead::Status::unreadable, {}, file.errorString().toStdString()};
    }
    return {LocalRead::Status::readable, bytes.toStdString(), {}};
}

std::optional<std::string> FileConfigurationStore::setLocalAside() {
    const auto name = ApplicationPaths::setUnreadableFileAside(localPath());
    return name ? std::optional(name->toStdString()) : std::nullopt;
}

void FakeConfigurationStore::writeLocal(const std::string& bytes) {
    // Counts attempts, including those that fail below.
    ++localWrites;
    if (failWrites) {
        throw std::runtime_error("The disk is full");
    }
    local = bytes;
    // A successful write replaces the file, so it can be read again.
    unreadable = false;
}

void FakeConfigurationStore::writeBackup(const std::string& bytes) {
    if (failWrites) {
        throw std::runtime_error("The disk is full");
    }
    backup = bytes;
}

ConfigurationStore::LocalRead FakeConfigurationStore::readLocal() const {
    // Takes precedence over local, so a test can have content present and still unreadable.
    if (unreadable) {
        return {LocalRead::Status::unreadable, {}, "Permission denied"};
    }
    if (!local) {
        return {};
    }
    return {LocalRead::Status::readable, *local, {}};
}

// Moving aside always succeeds here, so this store never becomes protected. Content is recorded
// only if there was any.
std::optional<std::string> FakeConfigurationStore::setLocalAside() {
    if (local) {
        setAside.push_back(*local);
    }
    local.reset();
    unreadable = false;
    return "configuration.json.unreadable";
}

} // namespace marvolan
