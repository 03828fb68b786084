/*
 * Ties refreshing to the page's show and hide events and merges a burst of change notices into one
 * queued refresh, with one pending flag shared by the queued and the direct path.
 */
#include "settings/ShownRefresh.h"

#include <QEvent>
#include <QWidget>

namespace marvolan {

namespace {
int following = 0;
} // namespace

ShownRefresh::ShownRefresh(QWidget& page, Signal<>& changed, std::function<void()> refresh)
    : QObject(&page)
    , changed_(changed)
    , refresh_(std::move(refresh)) {
    page.installEventFilter(this);
}

ShownRefresh::~ShownRefresh() {
    follow(false);
}

int ShownRefresh::followingPages() {
    return following;
}

bool ShownRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        follow(true);
        refreshNow();
    } else if (event->type() == QEvent::Hide) {
        follow(false);
    }
    return QObject::eventFilter(watched, event);
}

void ShownRefresh::follow(bool on) {
    // Keeps the program-wide count balanced: the destructor's call after a Hide, say, subtracts
    // nothing more.
    if (on == following_) {
        return;
    }
    following_ = on;
    following += on ? 1 : -1;
    if (on) {
        subscription_ = changed_.subscribe([this] { schedule(); });
    } else {
        subscription_.reset();
    }
}

void ShownRefresh::schedule() {
    if (pending_) {
        return;
    }
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct refreshNow() in between clears the flag, and this queued call then does
            // nothing.
            if (pending_) {
                refreshNow();
            }
        },
        Qt::QueuedConnection);
}

void ShownRefresh::refreshNow() {
    pending_ = false;
    refresh_();
}

} // namespace marvolan
