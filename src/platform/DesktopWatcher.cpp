/*
 * Holds the subscribers by token and hands each announced change to them, through a visit that
 * tolerates removal midway.
 */
#include "platform/DesktopWatcher.h"

namespace marvolan {

DesktopWatcher::Token DesktopWatcher::addListener(Listener listener) {
    return listeners_.add(std::move(listener));
}

void DesktopWatcher::removeListener(Token token) {
    listeners_.remove(token);
}

void DesktopWatcher::announce(Change change) {
    listeners_.visitSafely([&](Listener& listener) { listener(change); });
}

} // namespace marvolan
