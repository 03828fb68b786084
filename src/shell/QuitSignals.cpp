/*
 * Carries a Unix signal out of its handler into the Qt event loop through a socket pair. The
 * handler writes one byte to one end, and a notifier on the other wakes the loop, which then runs
 * the callback as ordinary code.
 */
#include "shell/QuitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace marvolan {

namespace {

// The write end, read by the signal handler: a plain int is all a handler
// may touch.
volatile sig_atomic_t signalWriteEnd = -1;

void handleSignal(int) {
    const int fd = signalWriteEnd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent)
    , onSignal_(std::move(onSignal)) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        return;
    }
    signalWriteEnd = ends[1];
    notifier_ = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this, fd = ends[0]] {
        char buffer[16];
        // Drains the socket until the non-blocking read finds nothing more, so two quick presses
        // of Ctrl+C can end in one callback and old bytes do not wake the notifier again.
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        if (onSignal_) {
            onSignal_();
        }
    });
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    // Default handling comes back first, so no later signal runs the handler while the ends are
    // being closed.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    if (notifier_) {
        const int readEnd = static_cast<int>(notifier_->socket());
        delete notifier_;
        ::close(readEnd);
    }
    if (signalWriteEnd >= 0) {
        ::close(signalWriteEnd);
        signalWriteEnd = -1;
    }
}

} // namespace marvolan
