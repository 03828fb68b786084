#pragma once

// What an independent client sees of windows moving: for the benches that
// time a move until the screen shows it.
#include "core/Geometry.h"
#include "platform/x11/XcbConnection.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace marvolan::bench {

using SteadyClock = std::chrono::steady_clock;

constexpr double kTolerance = 2.0;
constexpr auto kSettleLimit = std::chrono::seconds(10);

inline bool near(const Rect& a, const Rect& b) {
    return std::abs(a.minX() - b.minX()) <= kTolerance &&
           std::abs(a.minY() - b.minY()) <= kTolerance &&
           std::abs(a.width() - b.width()) <= kTolerance &&
           std::abs(a.height() - b.height()) <= kTolerance;
}

// Watches, on a connection of its own, the windows' visible frames (the
// client grown by the manager's frame). It wakes on the ConfigureNotify events
// of the clients and of their top-level frames and then asks, all at once, for
// the frames of the windows those events named: it adds no load while nothing
// moves, and one reading per window that moved, not one of every window per
// event, so that it does not compete with the manager for the server. It
// tells when every window stood at its target (watch(), settled()) and when
// the last window last changed (record(), stillSince()).
class Observer {
public:
    explicit Observer(std::vector<xcb_window_t> windows)
        : connection_(XcbConnection::open())
        , windows_(std::move(windows))
        , dirty_(windows_.size(), true)
        , placed_(windows_.size(), false)
        , frames_(windows_.size()) {
        // The frames are children of the root, the clients' own changes come
        // to their windows: both wake the observer.
        const std::uint32_t frames[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(connection_->raw(), connection_->root(), XCB_CW_EVENT_MASK,
                                     frames);
        const std::uint32_t client[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            xcb_change_window_attributes(connection_->raw(), windows_[i], XCB_CW_EVENT_MASK,
                                         client);
            indexOf_[windows_[i]] = i;
            indexOf_[topLevel(windows_[i])] = i;
        }
        connection_->sync();
        thread_ = std::thread([this] { run(); });
    }
    ~Observer() {
        stop_ = true;
        thread_.join();
    }

    // From now on, until every window stands at its target.
    void watch(std::vector<Rect> targets) {
        std::lock_guard lock(lock_);
        targets_ = std::move(targets);
        settledAt_.reset();
        watching_ = true;
        lastLook_ = {};
        std::fill(dirty_.begin(), dirty_.end(), true);
    }
    // When the windows stood at their targets; nothing when they did not
    // within the limit.
    std::optional<SteadyClock::time_point> settled() {
        std::unique_lock lock(lock_);
        settledChanged_.wait_for(lock, kSettleLimit, [&] { return settledAt_.has_value(); });
        watching_ = false;
        return settledAt_;
    }
    // How many windows stand elsewhere now.
    std::size_t offTarget() {
        std::lock_guard lock(lock_);
        const auto frames = visibleFrames(std::vector<bool>(windows_.size(), true));
        std::size_t off = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            off += frames[i] && near(*frames[i], targets_[i]) ? 0 : 1;
        }
        return off;
    }

    // From now on, the time of every change of a window's frame is kept.
    void record() {
        std::unique_lock lock(lock_);
        // The frames as they stand now are the ones changes are seen from.
        frames_ = visibleFrames(std::vector<bool>(windows_.size(), true));
        std::fill(dirty_.begin(), dirty_.end(), false);
        lastChange_.reset();
        recordingSince_ = SteadyClock::now();
        recording_ = true;
        lastLook_ = {};
    }
    // Once no window has changed for `quiet`: when the last change was seen,
    // nothing when none was (or the windows never stood still within the
    // limit). Ends the recording.
    std::optional<SteadyClock::time_point> stillSince(std::chrono::milliseconds quiet) {
        std::unique_lock lock(lock_);
        const auto limit = SteadyClock::now() + kSettleLimit;
        while (SteadyClock::now() < limit) {
            const auto from = lastChange_.value_or(recordingSince_);
            if (SteadyClock::now() - from >= quiet) {
                recording_ = false;
                return lastChange_;
            }
            changed_.wait_until(lock, from + quiet);
        }
        recording_ = false;
        return std::nullopt;
    }
    // The frames as last read while recording.
    std::vector<std::optional<Rect>> frames() {
        std::lock_guard lock(lock_);
        return frames_;
    }

private:
    // The window straight below the root that holds the client.
    xcb_window_t topLevel(xcb_window_t window) const {
        xcb_connection_t* c = connection_->raw();
        for (int depth = 0; depth < 8; ++depth) {
            ReplyPtr<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
            if (!tree || tree->parent == connection_->root() || tree->parent == XCB_WINDOW_NONE) {
                return window;
            }
            window = tree->parent;
        }
        return window;
    }

    void run() {
        xcb_connection_t* c = connection_->raw();
        while (!stop_) {
            pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&ready, 1, 2);
            std::vector<std::size_t> moved;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
                    const auto* notify = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                    if (const auto found = indexOf_.find(notify->window); found != indexOf_.end()) {
                        moved.push_back(found->second);
                    }
                }
                std::free(event);
            }
            std::lock_guard lock(lock_);
            for (const std::size_t i : moved) {
                dirty_[i] = true;
            }
            // Besides on every move, a look at every window now and then,
            // should an event have been missed.
            const auto now = SteadyClock::now();
            const bool looking = (watching_ && !settledAt_) || recording_;
            if (looking && now - lastLook_ >= std::chrono::milliseconds(20)) {
                std::fill(dirty_.begin(), dirty_.end(), true);
            }
            if (!looking || std::find(dirty_.begin(), dirty_.end(), true) == dirty_.end()) {
                continue;
            }
            lastLook_ = now;
            const auto frames = visibleFrames(dirty_);
            const auto readAt = SteadyClock::now();
            for (std::size_t i = 0; i < frames.size(); ++i) {
                if (!dirty_[i]) {
                    continue;
                }
                dirty_[i] = false;
                if (watching_) {
                    placed_[i] = frames[i] && near(*frames[i], targets_[i]);
                }
                if (recording_ && frames[i] != frames_[i]) {
                    frames_[i] = frames[i];
                    lastChange_ = readAt;
                    changed_.notify_all();
                }
            }
            if (watching_ && !settledAt_ &&
                std::find(placed_.begin(), placed_.end(), false) == placed_.end()) {
                settledAt_ = readAt;
                settledChanged_.notify_all();
            }
        }
    }

    // The frames of the windows asked for, every request before the first
    // reply; nothing for the others.
    std::vector<std::optional<Rect>> visibleFrames(const std::vector<bool>& which) const {
        xcb_connection_t* c = connection_->raw();
        const xcb_atom_t extents = connection_->atom("_NET_FRAME_EXTENTS");
        struct Cookies {
            xcb_get_geometry_cookie_t geometry;
            xcb_translate_coordinates_cookie_t origin;
            XcbConnection::PropertyRequest frame;
        };
        std::vector<std::optional<Cookies>> cookies;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            if (!which[i]) {
                cookies.emplace_back();
                continue;
            }
            cookies.push_back(
                Cookies{xcb_get_geometry(c, windows_[i]),
                        xcb_translate_coordinates(c, windows_[i], connection_->root(), 0, 0),
                        connection_->requestProperty(windows_[i], extents, 16)});
        }
        std::vector<std::optional<Rect>> frames;
        for (const std::optional<Cookies>& cookie : cookies) {
            if (!cookie) {
                frames.emplace_back();
                continue;
            }
            ReplyPtr<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, cookie->geometry, nullptr));
            ReplyPtr<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(c, cookie->origin, nullptr));
            const auto property = connection_->property(cookie->frame);
            const auto e = property ? property->values32() : std::vector<std::uint32_t>{};
            if (!geometry || !origin) {
                frames.emplace_back();
                continue;
            }
            // A window without extents (undecorated, or none set yet) is its
            // client.
            const double left = e.size() >= 4 ? e[0] : 0, right = e.size() >= 4 ? e[1] : 0,
                         top = e.size() >= 4 ? e[2] : 0, bottom = e.size() >= 4 ? e[3] : 0;
            frames.emplace_back(Rect(origin->dst_x - left, origin->dst_y - top,
                                     geometry->width + left + right,
                                     geometry->height + top + bottom));
        }
        return frames;
    }

    std::shared_ptr<XcbConnection> connection_;
    std::vector<xcb_window_t> windows_;
    std::unordered_map<xcb_window_t, std::size_t> indexOf_; // clients and their frames
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::mutex lock_;
    std::condition_variable settledChanged_;
    std::condition_variable changed_;
    std::vector<Rect> targets_;
    std::vector<bool> dirty_;  // to be read again
    std::vector<bool> placed_; // at its target when last read
    bool watching_ = false;
    SteadyClock::time_point lastLook_;
    std::optional<SteadyClock::time_point> settledAt_;
    bool recording_ = false;
    SteadyClock::time_point recordingSince_;
    std::optional<SteadyClock::time_point> lastChange_;
    std::vector<std::optional<Rect>> frames_; // as last read while recording
};

} // namespace marvolan::bench
