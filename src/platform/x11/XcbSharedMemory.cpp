/*
 * Makes a block of memory that this process and the X server both map. The kernel's identifier
 * stays inside the function: the caller gets the server's id, the local address and the size, or
 * nothing, and then no attachment is left here.
 */
#include "platform/x11/XcbSharedMemory.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <cstdlib>
#include <memory>

namespace marvolan {

std::optional<XcbSharedSegment> attachSharedSegment(xcb_connection_t* c, std::size_t size,
                                                    bool readOnly) {
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present || size == 0) {
        return std::nullopt;
    }
    const int shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmid < 0) {
        return std::nullopt;
    }
    void* address = shmat(shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(shmid, IPC_RMID, nullptr);
        return std::nullopt;
    }
#ifdef MADV_POPULATE_WRITE
    // The pages at once rather than a fault for each at its first write; a
    // kernel without it leaves them to the faults.
    madvise(address, size, MADV_POPULATE_WRITE);
#endif
    XcbSharedSegment segment{xcb_generate_id(c), static_cast<std::uint8_t*>(address), size};
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_shm_attach_checked(c, segment.id, shmid, readOnly ? 1 : 0));
    // The checked request above waits for the server's answer, so the server holds its own
    // attachment before the mark. After a refusal the shmdt below is the last detach.
    shmctl(shmid, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        return std::nullopt;
    }
    return segment;
}

} // namespace marvolan
