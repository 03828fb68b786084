#pragma once

#include "shell/CommandLine.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// Keeps Marvolan to one process per user session: the session-bus name
// app.marvolan.Marvolan, taken without queueing, or, without a session bus,
// an exclusive lock on a file in the runtime folder. A second start hands
// its command line to the running one and ends.
class SingleInstance final {
public:
    enum class Claim {
        owned,            // this process is the one
        runningElsewhere, // another one runs
        refused,          // the lock cannot be trusted: refusal() says why
    };

    // How long a second start keeps trying while the first one is still
    // starting and has not exported its object yet.
    static constexpr std::chrono::milliseconds kForwardLimit{5000};
    // How long a call that reached the running instance waits for its answer.
    static constexpr std::chrono::milliseconds kAnswerLimit{30000};
    // URLs and files go over in calls of at most this many, each answered
    // once its part was carried out: the wait for an answer is a wait for the
    // next part, however many thousands there are in all.
    static constexpr std::size_t kArgumentsPerCall = 250;

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Blocks briefly, before the event loop runs.
    Claim claim();
    // Hands the command, then the URLs and files (absolute against
    // `directory`), or with neither a request to come forward, to the
    // running instance. The error to report, or nothing on success.
    std::optional<std::string> forward(const CommandLine& line, const std::string& directory);
    // The arguments in order, in parts of at most `perPart`.
    static std::vector<QStringList> argumentParts(const std::vector<std::string>& arguments,
                                                  std::size_t perPart);
    // Why the last claim was refused, for the user.
    const std::string& refusal() const { return refusal_; }

    // The folder of the lock file used without a session bus:
    // $XDG_RUNTIME_DIR, else marvolan-<uid> in the temporary folder.
    static QString lockFolder();
    // Makes `folder` (mode 0700) or takes it as it is when it is a folder of
    // this user that only this user can enter (tightened to 0700 when it is
    // not); otherwise another user could hold the lock or swap the file. The
    // reason for refusing it, or nothing.
    static std::optional<std::string> preparePrivateFolder(const QString& folder);

private:
    Claim claimWithLockFile();
    int lockFile_ = -1;
    std::string refusal_;
};

} // namespace marvolan
