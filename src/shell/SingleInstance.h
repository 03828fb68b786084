#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace marvolan {

// Keeps Marvolan to one process per user session: the session-bus name
// app.marvolan.Marvolan, taken without queueing, or, without a session bus,
// an exclusive lock on a file in the runtime folder. A second start asks the
// running one to come forward and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.marvolan.Marvolan")
public:
    static constexpr const char* kServiceName = "app.marvolan.Marvolan";
    static constexpr const char* kObjectPath = "/app/marvolan/Marvolan";

    enum class Claim {
        owned,            // this process is the one
        runningElsewhere, // another one runs (and was asked to come forward)
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Blocks briefly, before the event loop runs.
    Claim claim();
    // Called when another start asks this one to come forward.
    std::function<void()> onActivate;
    // The lock file used without a session bus.
    static QString lockFilePath();

public Q_SLOTS:
    void Activate();

private:
    Claim claimWithLockFile();
    int lockFile_ = -1;
};

} // namespace marvolan
