#pragma once

#include "platform/Signal.h"
#include "platform/SyncStore.h"
#include "platform/freedesktop/AtomicFileWriter.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace marvolan {

// The sync store as a folder: one file per key, each written through a
// temporary file replaced in one step, so a file-sync program sharing the
// folder never carries half a value. Changes made by others are noticed by a
// folder watcher (no polling): bursts are coalesced into one notification;
// the store's own writes and files that are not its keys (a sync program's
// conflict copies, temporary files) are ignored.
class FolderSyncStore final : public SyncStore {
public:
    explicit FolderSyncStore(QString folder);
    ~FolderSyncStore() override;

    // $MARVOLAN_SYNC_DIR, else $XDG_DATA_HOME/app.marvolan.Marvolan/sync.
    static QString standardFolder();

    std::optional<std::string> data(const std::string& key) const override;
    void setData(const std::string& key, const std::string& bytes) override;
    bool synchronize() override;
    std::string lastWriteError() const override;
    Subscription observeExternalChanges(std::function<void()> observer) override;

    const QString& folder() const { return folder_; }

private:
    QString pathFor(const std::string& key) const;
    bool write(const std::string& key, const std::string& bytes);
    bool ensureFolder() const;
    void startWatching();
    void rewatch();
    void scheduleCheck();
    void checkForChanges();
    QByteArray currentDigest(const std::string& key) const;

    QString folder_;
    // The digest of the bytes last written or read per key: a change is a
    // file whose bytes differ from it.
    mutable std::map<std::string, QByteArray> knownDigests_;
    // Values given while the folder could not be written; written again by
    // synchronize().
    std::map<std::string, std::string> unwritten_;
    std::string lastWriteError_;
    AtomicFileWriter writer_;
    Signal<> externalChange_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::unique_ptr<QTimer> coalescing_;
};

} // namespace marvolan
