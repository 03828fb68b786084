#pragma once

// Reads and writes the configuration document: a local JSON file and, when
// sync is on, the same bytes under one key of the sync store.

#include "core/MarvolanConfiguration.h"
#include "platform/SyncStore.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

class ConfigurationStore {
public:
    static constexpr const char* kCloudKey = "configuration.v1";
    // Nothing longer is written to the sync store.
    static constexpr std::size_t kCloudLimitBytes = 900'000;

    struct SaveResult {
        enum class Kind { uploaded, oversized, localOnly, unconfirmed };
        Kind kind = Kind::unconfirmed;
        std::int64_t byteCount = 0; // uploaded, oversized

        static SaveResult uploaded(std::int64_t bytes) { return {Kind::uploaded, bytes}; }
        static SaveResult oversized(std::int64_t bytes) { return {Kind::oversized, bytes}; }
        static SaveResult localOnly() { return {Kind::localOnly, 0}; }
        static SaveResult unconfirmed() { return {Kind::unconfirmed, 0}; }
        friend bool operator==(const SaveResult&, const SaveResult&) = default;
    };

    explicit ConfigurationStore(SyncStore& syncStore)
        : syncStore_(syncStore) {}
    virtual ~ConfigurationStore() = default;
    ConfigurationStore(const ConfigurationStore&) = delete;
    ConfigurationStore& operator=(const ConfigurationStore&) = delete;

    // The local copy, or a copy from the sync store that is strictly newer or
    // replaces a local copy the user never changed (then also written
    // locally), or the default document. Never fails: an unreadable local
    // file is set aside under a new name, logged, and treated as absent.
    MarvolanConfiguration load(bool syncEnabled);

    // Writes the local file, then, with sync on and within the limit, the
    // synced copy. Never throws; failures are logged.
    SaveResult save(const MarvolanConfiguration& configuration, bool syncEnabled);
    // Writes the local file only (an adopted or never-changed document).
    SaveResult saveLocally(const MarvolanConfiguration& configuration) {
        return save(configuration, false);
    }

    // The synced copy when it decodes and has version 1.
    std::optional<MarvolanConfiguration> loadFromCloud(bool writeLocalCopy);

    // Creates the folder as needed and replaces the file in one step. Throws
    // std::runtime_error with the file system's description.
    virtual void writeLocal(const std::string& bytes) = 0;
    // Replaces the one copy kept of the document an import replaced, in one
    // step. Throws std::runtime_error with the file system's description.
    virtual void writeBackup(const std::string& bytes) = 0;

    SyncStore& syncStore() { return syncStore_; }

    // The stored form: pretty-printed, keys sorted, slashes unescaped.
    static std::string encode(const MarvolanConfiguration& configuration);
    static MarvolanConfiguration decode(std::string_view bytes);
    // Built-in grids, nothing else, modified in the distant past.
    static MarvolanConfiguration defaultDocument();

protected:
    struct LocalRead {
        enum class Status { absent, readable, unreadable } status = Status::absent;
        std::string bytes;
        std::string error; // unreadable
    };
    virtual LocalRead readLocal() const = 0;
    // Moves the unreadable local file out of the way so that no later save
    // overwrites it; gives its new name, or nothing when that failed.
    virtual std::optional<std::string> setLocalAside() = 0;

private:
    std::optional<MarvolanConfiguration> loadLocal();
    void writeLocalUnlessProtected(const std::string& bytes);
    SyncStore& syncStore_;
    // An unreadable file that could not be moved aside is never overwritten.
    bool localFileProtected_ = false;
};

// The store over the real file system.
class FileConfigurationStore final : public ConfigurationStore {
public:
    // The document lives in folder/configuration.json.
    FileConfigurationStore(QString folder, SyncStore& syncStore);

    QString localPath() const;
    // folder/configuration.before-import.json
    QString backupPath() const;
    void writeLocal(const std::string& bytes) override;
    void writeBackup(const std::string& bytes) override;

protected:
    LocalRead readLocal() const override;
    std::optional<std::string> setLocalAside() override;

private:
    QString folder_;
};

// The store with its local file in memory, for tests.
class FakeConfigurationStore final : public ConfigurationStore {
public:
    using ConfigurationStore::ConfigurationStore;

    void writeLocal(const std::string& bytes) override;
    void writeBackup(const std::string& bytes) override;

    std::optional<std::string> local;
    std::optional<std::string> backup;
    std::vector<std::string> setAside;
    bool failWrites = false;
    bool unreadable = false; // the local file exists but cannot be read
    int localWrites = 0;

protected:
    LocalRead readLocal() const override;
    std::optional<std::string> setLocalAside() override;
};

} // namespace marvolan
