#include "model/ConfigurationStore.h"

#include "core/GridPresetLibrary.h"
#include "core/MarvolanLog.h"
#include "platform/ApplicationPaths.h"
#include "platform/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace marvolan {

std::string ConfigurationStore::encode(const MarvolanConfiguration& configuration) {
    return writeDocument(toJson(configuration));
}

MarvolanConfiguration ConfigurationStore::decode(std::string_view bytes) {
    return decodeJson<MarvolanConfiguration>(bytes);
}

MarvolanConfiguration ConfigurationStore::defaultDocument() {
    return MarvolanConfiguration(GridPresetLibrary::all(), {}, {}, ActiveGridMemory{}, {}, {},
                                 std::nullopt, Date::distantPast());
}

std::optional<MarvolanConfiguration> ConfigurationStore::loadLocal() {
    const LocalRead read = readLocal();
    if (read.status == LocalRead::Status::absent) {
        return std::nullopt;
    }
    std::string problem = read.error;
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
    std::string bytes;
    try {
        bytes = encode(configuration);
        writeLocalUnlessProtected(bytes);
    } catch (const std::exception& error) {
        const std::string failure =
            std::string("Configuration could not be saved: ") + error.what();
        MarvolanLog::error(failure, MarvolanLogCategory::layout);
        return SaveResult::unconfirmed(failure);
    }
    if (!syncEnabled) {
        return SaveResult::localOnly();
    }
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (bytes.size() > kCloudLimitBytes) {
        return SaveResult::oversized(length);
    }
    syncStore_.setData(kCloudKey, bytes);
    if (!syncStore_.synchronize()) {
        // A folder that cannot be reached is waited for; a write that failed
        // in it is named (the store has logged it).
        const std::string reason = syncStore_.lastWriteError();
        return SaveResult::unconfirmed(
            reason.empty() ? std::string() : "The sync folder could not be written: " + reason);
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
    if (document->version != 1) {
        return std::nullopt;
    }
    if (writeLocalCopy) {
        try {
            writeLocalUnlessProtected(*bytes);
        } catch (const std::exception&) {
        }
    }
    return document;
}

void ConfigurationStore::writeLocalUnlessProtected(const std::string& bytes) {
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

void FileConfigurationStore::write(const QString& path, const std::string& bytes) {
    std::string error;
    if (!writer_.replace(path, QByteArray::fromStdString(bytes), error)) {
        throw std::runtime_error(QFile::encodeName(path).toStdString() + ": " + error);
    }
}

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
    write(localPath(), bytes);
}

void FileConfigurationStore::writeBackup(const std::string& bytes) {
    write(backupPath(), bytes);
}

ConfigurationStore::LocalRead FileConfigurationStore::readLocal() const {
    // Only a regular file within the limit: a FIFO, a device or a link to one
    // at the name is unreadable and set aside, never opened to block or read
    // without end.
    StoredFileRead read = readStoredFile(localPath(), kLocalLimitBytes);
    switch (read.status) {
    case StoredFileRead::Status::absent:
        return {};
    case StoredFileRead::Status::readable:
        return {LocalRead::Status::readable, std::move(read.bytes), {}};
    case StoredFileRead::Status::failed:
    case StoredFileRead::Status::refused:
        break;
    }
    return {LocalRead::Status::unreadable, {}, read.problem};
}

std::optional<std::string> FileConfigurationStore::setLocalAside() {
    const auto name = ApplicationPaths::setUnreadableFileAside(localPath());
    return name ? std::optional(name->toStdString()) : std::nullopt;
}

void FakeConfigurationStore::writeLocal(const std::string& bytes) {
    ++localWrites;
    if (failWrites) {
        throw std::runtime_error("The disk is full");
    }
    local = bytes;
    unreadable = false;
}

void FakeConfigurationStore::writeBackup(const std::string& bytes) {
    if (failWrites) {
        throw std::runtime_error("The disk is full");
    }
    backup = bytes;
}

ConfigurationStore::LocalRead FakeConfigurationStore::readLocal() const {
    if (unreadable) {
        return {LocalRead::Status::unreadable, {}, "Permission denied"};
    }
    if (!local) {
        return {};
    }
    return {LocalRead::Status::readable, *local, {}};
}

std::optional<std::string> FakeConfigurationStore::setLocalAside() {
    if (local) {
        setAside.push_back(*local);
    }
    local.reset();
    unreadable = false;
    return "configuration.json.unreadable";
}

} // namespace marvolan
