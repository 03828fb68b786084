// The event stream's record of selections against ids that the server gives
// out again: a window destroyed before its selection reached the server
// leaves no DestroyNotify, and a later window of the same id must still be
// watched. Against the private session of scripts/x11-session.
#include "platform/x11/PropertyCache.h"
#include "platform/x11/XcbEventStream.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace marvolan {
namespace {

// A client of its own, which makes and destroys windows of ids it chooses.
class OwnClient {
public:
    OwnClient()
        : c_(xcb_connect(nullptr, nullptr)) {}
    ~OwnClient() { xcb_disconnect(c_); }
    OwnClient(const OwnClient&) = delete;
    OwnClient& operator=(const OwnClient&) = delete;
    bool ok() const { return xcb_connection_has_error(c_) == 0; }
    xcb_window_t newId() { return xcb_generate_id(c_); }
    void create(xcb_window_t window) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
    }
    void destroy(xcb_window_t window) {
        xcb_destroy_window(c_, window);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    xcb_connection_t* c_;
};

TEST(SelectionRecord, AWindowMadeUnderTheIdOfOneGoneBeforeItsSelectionIsWatched) {
    struct Case {
        const char* name;
        bool byTheCache; // else unchecked, as the requested-frame watch selects
    };
    const Case cases[] = {
        {"the cache's checked selection failed", true},
        {"another user's unchecked selection failed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = XcbEventStream::open("");
        ASSERT_TRUE(stream);
        PropertyCache cache([stream] { return stream; });
        OwnClient client;
        ASSERT_TRUE(client.ok());
        const xcb_window_t window = client.newId();
        client.create(window);
        client.destroy(window);
        if (c.byTheCache) {
            ASSERT_TRUE(cache.begin({window}).valid);
        } else {
            stream->select(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            stream->sync();
        }
        EXPECT_FALSE(cache.watches(window));
        // The same id again, as the server gives a new client the ids of
        // one that left.
        client.create(window);
        ASSERT_TRUE(cache.begin({window}).valid);
        EXPECT_TRUE(cache.watches(window));
        client.destroy(window);
        ASSERT_TRUE(cache.begin({}).valid);
        EXPECT_FALSE(cache.watches(window)) << "its destruction went unseen";
    }
}

} // namespace
} // namespace marvolan
