#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace marvolan {

// A System V shared-memory segment that the X server has attached (MIT-SHM).
struct XcbSharedSegment {
    std::uint32_t id = 0; // the server's name for it
    std::uint8_t* address = nullptr;
    std::size_t size = 0;
};

// Makes a segment of the size and has the server attach it, read-only if
// asked. It is marked for removal at once: it goes away with the last
// detach (shmdt here, xcb_shm_detach on the server), also when this process
// dies. None where the server has no MIT-SHM or cannot reach the memory (a
// display on another machine).
std::optional<XcbSharedSegment> attachSharedSegment(xcb_connection_t* c, std::size_t size,
                                                    bool readOnly);

} // namespace marvolan
