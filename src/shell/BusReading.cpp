#include "shell/BusReading.h"

#include <climits>
#include <dlfcn.h>

namespace marvolan {

bool keepReadingLargeMessages(const QDBusConnection& bus) {
    void* connection = bus.internalPointer();
    if (!bus.isConnected() || !connection) {
        return false;
    }
    // Qt links libdbus and offers no call for this; the library is already
    // loaded, so its function is looked up rather than linked a second time.
    using SetMaxReceivedSize = void (*)(void*, long);
    const auto setMaxReceivedSize = reinterpret_cast<SetMaxReceivedSize>(
        ::dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size"));
    if (!setMaxReceivedSize) {
        return false;
    }
    setMaxReceivedSize(connection, LONG_MAX);
    return true;
}

} // namespace marvolan
