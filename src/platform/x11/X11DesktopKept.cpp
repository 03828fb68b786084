#include "platform/x11/X11Desktop.h"

#include "platform/WorkerThreadState.h"

#include <algorithm>
#include <chrono>

namespace marvolan {

namespace {

// Windows kept at most; a listing that would keep more starts afresh.
constexpr std::size_t kMaxKeptWindows = 4096;

// How long the windows vouched for on a thread serve its next frame writes:
// those follow at once, in the same sequence of calls.
constexpr auto kVouchedLifetime = std::chrono::seconds(1);

// The windows this thread's latest unchangedWindowFacts() vouched for, whose
// kept decorations its next requestGeometries() starts from.
struct Vouched {
    const X11Desktop* desktop = nullptr;
    std::chrono::steady_clock::time_point taken;
    std::vector<xcb_window_t> windows;
};
thread_local std::optional<Vouched> vouched;
const bool droppedAfterEachJob = dropAfterEachJob([] { vouched.reset(); });

} // namespace

std::vector<xcb_atom_t> X11Desktop::keptProperties() const {
    // Everything the facts and the decorations come from: the desktop and
    // the type the listing chose the window by, its decorations and states,
    // the actions and size hints that make it movable and resizable, its
    // minimized state and the process it states. Titles are not vouched
    // for: no write depends on them. The current desktop is not among
    // them: a switch hides the windows of the one left, which unmaps or
    // moves them.
    XcbConnection& c = *connection_;
    return {c.atom("_NET_WM_DESKTOP"),    c.atom("_NET_WM_WINDOW_TYPE"),
            c.atom("_NET_FRAME_EXTENTS"), c.atom("_GTK_FRAME_EXTENTS"),
            c.atom("_NET_WM_STATE"),      c.atom("WM_STATE"),
            c.atom("WM_NORMAL_HINTS"),    c.atom("_NET_WM_ALLOWED_ACTIONS"),
            c.atom("_NET_WM_PID"),        c.atom("WM_CLIENT_MACHINE")};
}

void X11Desktop::keep(const std::vector<pid_t>& processIdentifiers,
                      std::vector<std::pair<xcb_window_t, KeptWindow>> windows) const {
    std::lock_guard lock(keptLock_);
    // What an earlier listing read of these processes' windows gives way:
    // the windows this one did not find are gone, elsewhere or not kept.
    std::erase_if(kept_, [&](const auto& entry) {
        return std::find(processIdentifiers.begin(), processIdentifiers.end(),
                         entry.second.facts.processIdentifier) != processIdentifiers.end();
    });
    if (kept_.size() + windows.size() > kMaxKeptWindows) {
        kept_.clear();
    }
    for (auto& [window, kept] : windows) {
        kept_.insert_or_assign(window, std::move(kept));
    }
}

bool X11Desktop::stillHolds(xcb_window_t window, const KeptWindow& kept,
                            const std::vector<xcb_atom_t>& properties) const {
    // A write the manager has not carried out yet shows in no event, so a
    // window written since the listing began is read again.
    return share_->windowWrites.latest(window) <= kept.writes &&
           connection_->unchangedSince(kept.stamp, window, properties) &&
           std::all_of(kept.holders.begin(), kept.holders.end(), [&](xcb_window_t holder) {
               return connection_->unchangedSince(kept.stamp, holder, {});
           });
}

std::optional<std::vector<std::pair<xcb_window_t, WindowFacts>>>
X11Desktop::unchangedWindowFacts(pid_t processIdentifier, const std::vector<xcb_window_t>& windows,
                                 std::uint64_t plannedFrom) const {
    vouched.reset();
    if (windows.empty()) {
        return std::nullopt;
    }
    std::vector<KeptWindow> found;
    found.reserve(windows.size());
    {
        std::lock_guard lock(keptLock_);
        for (const xcb_window_t window : windows) {
            const auto kept = kept_.find(window);
            if (kept == kept_.end() || kept->second.facts.processIdentifier != processIdentifier) {
                return std::nullopt;
            }
            found.push_back(kept->second);
        }
    }
    // A change or a write already counted needs no round trip to tell.
    const auto properties = keptProperties();
    std::vector<xcb_window_t> watched = windows;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!stillHolds(windows[i], found[i], properties)) {
            return std::nullopt;
        }
        watched.insert(watched.end(), found[i].holders.begin(), found[i].holders.end());
    }
    // Writes planned from the very reading these windows are kept from
    // start from it with the changes counted so far, without the round
    // trip. The round trip would make the reading as new as this call: what
    // it could add is a change another client made after the listing whose
    // event the stream has not read yet. The plan was made without that
    // change all the same, and one made a moment after the round trip would
    // be missed just as well: no reading is as new as the writes that follow
    // it, and what the writes make of the windows is read back after them
    // either way. What is known to be stale is never used: a change already
    // counted or a write of the program's since (stillHolds, checked here
    // and again just before the writes, in decorationsBeforeWrites), and
    // windows a newer listing has read, which the plan did not see.
    const bool asPlanned =
        plannedFrom != 0 && std::all_of(found.begin(), found.end(), [&](const KeptWindow& kept) {
            return kept.listing == plannedFrom;
        });
    std::optional<XcbConnection::CachedReads> now;
    if (!asPlanned) {
        // One round trip on the event stream's connection: every change the
        // server made before it has been counted once it returns, so what
        // holds now is as current as a reading taken now.
        now.emplace(*connection_, watched);
        if (!connection_->readingStamp()) {
            return std::nullopt;
        }
    }
    std::vector<std::pair<xcb_window_t, WindowFacts>> facts;
    facts.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!asPlanned && !stillHolds(windows[i], found[i], properties)) {
            return std::nullopt;
        }
        facts.emplace_back(windows[i], std::move(found[i].facts));
    }
    vouched = Vouched{this, std::chrono::steady_clock::now(), windows};
    return facts;
}

std::vector<X11Desktop::Readings>
X11Desktop::decorationsBeforeWrites(const std::vector<xcb_window_t>& windows) const {
    std::vector<std::optional<Readings>> known(windows.size());
    if (const auto mine = std::exchange(vouched, std::nullopt);
        mine && mine->desktop == this &&
        std::chrono::steady_clock::now() - mine->taken <= kVouchedLifetime) {
        std::vector<std::optional<KeptWindow>> kept(windows.size());
        {
            std::lock_guard lock(keptLock_);
            for (std::size_t i = 0; i < windows.size(); ++i) {
                const auto found = kept_.find(windows[i]);
                if (found != kept_.end() && std::find(mine->windows.begin(), mine->windows.end(),
                                                      windows[i]) != mine->windows.end()) {
                    kept[i] = found->second;
                }
            }
        }
        // Changes that came in since they were vouched for count too.
        const auto properties = keptProperties();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (kept[i] && stillHolds(windows[i], *kept[i], properties)) {
                known[i] = std::move(kept[i]->readings);
            }
        }
    }
    std::vector<xcb_window_t> unknown;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!known[i]) {
            unknown.push_back(windows[i]);
        }
    }
    auto read = settledDecorations(unknown);
    std::vector<Readings> result;
    result.reserve(windows.size());
    std::size_t next = 0;
    for (std::optional<Readings>& readings : known) {
        result.push_back(readings ? std::move(*readings) : std::move(read[next++]));
    }
    return result;
}

} // namespace marvolan
