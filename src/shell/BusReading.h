#pragma once

#include <QDBusConnection>

namespace marvolan {

// libdbus stops reading a connection once the messages it holds exceed a
// size (63 MiB by default) and reads on when they are freed. Qt 6.4 frees a
// received call on the thread that answers it, where its D-Bus module cannot
// switch reading back on, so one large call from any peer would silence the
// program for good. Lifting that size keeps the connection read: the bus
// daemon already bounds what it queues for one connection. True when the
// limit could be set.
bool keepReadingLargeMessages(const QDBusConnection& bus);

} // namespace marvolan
