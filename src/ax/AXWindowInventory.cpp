#include "ax/AXWindowInventory.h"

#include "ax/AXAttributeReads.h"
#include "ax/AXMessagingTimeout.h"
#include "ax/AXTaskGathering.h"
#include "ax/AXWindowController.h"
#include "ax/AXWindowError.h"
#include "ax/AXWorkerFallback.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace marvolan::AXWindowInventory {

namespace {

using FrontOrder = std::unordered_map<std::uint32_t, std::int64_t>;

constexpr std::int64_t kHighestListedLayer = 20;

// Window number -> place in the on-screen list, front first. Skipped entries
// still count, so places can have gaps; a number listed twice keeps its later
// place.
FrontOrder cgWindowOrder(AXPlatform& platform) {
    FrontOrder order;
    const auto list = platform.copyOnScreenWindowList();
    if (!list) {
        return order;
    }
    std::int64_t index = 0;
    for (const WindowListEntry& entry : *list) {
        if (entry.windowNumber && entry.layer && *entry.layer <= kHighestListedLayer &&
            *entry.windowNumber >= 0 && *entry.windowNumber <= UINT32_MAX) {
            order[static_cast<std::uint32_t>(*entry.windowNumber)] = index;
        }
        ++index;
    }
    return order;
}

AXUIElement applicationElement(AXPlatform& platform, std::int32_t processIdentifier) {
    const AXUIElement application = platform.createApplication(processIdentifier);
    platform.setMessagingTimeout(application, kWorkerMessagingTimeout);
    return application;
}

std::optional<std::uint32_t> windowNumber(AXPlatform& platform, const AXUIElement& window) {
    std::uint32_t number = 0;
    if (platform.getWindow(window, number) != AXError::success) {
        return std::nullopt;
    }
    return number;
}

// The window's place in the front-to-back order is left to the caller.
std::optional<WindowState> snapshot(AXPlatform& platform, const AXApplicationDescriptor& descriptor,
                                    const AXUIElement& window, bool includeMinimized) {
    const auto number = windowNumber(platform, window);
    if (!number) {
        return std::nullopt;
    }
    const auto position =
        AXAttributeReads::axValue(platform, AXName::position, window, AXValueType::cgPoint);
    const auto point = position ? position->pointValue() : std::nullopt;
    if (!point) {
        return std::nullopt;
    }
    const auto sizeValue =
        AXAttributeReads::axValue(platform, AXName::size, window, AXValueType::cgSize);
    const auto size = sizeValue ? sizeValue->sizeValue() : std::nullopt;
    if (!size) {
        return std::nullopt;
    }
    const bool minimized =
        AXAttributeReads::boolean(platform, AXName::minimized, window).value_or(false);
    if (AXAttributeReads::string(platform, AXName::role, window).value_or("") !=
        AXName::windowRole) {
        return std::nullopt;
    }
    if (minimized && !includeMinimized) {
        return std::nullopt;
    }
    const Rect frame(*point, *size);
    if (!(frame.width() > 1 && frame.height() > 1)) {
        return std::nullopt;
    }
    bool resizable = false;
    platform.isAttributeSettable(window, AXName::size, resizable);

    WindowState state;
    state.key = {descriptor.processIdentifier, *number};
    state.bundleIdentifier = descriptor.bundleIdentifier;
    state.title = AXAttributeReads::string(platform, AXName::title, window).value_or("");
    state.frame = frame;
    state.isMinimized = minimized;
    state.isHidden = false;
    state.isResizable = resizable;
    return state;
}

std::vector<WindowState> snapshots(AXPlatform& platform, const AXApplicationDescriptor& descriptor,
                                   const AXUIElement& application, bool includeMinimized) {
    std::vector<WindowState> states;
    for (const AXUIElement& window : AXAttributeReads::windowElements(platform, application)) {
        if (auto state = snapshot(platform, descriptor, window, includeMinimized)) {
            states.push_back(std::move(*state));
        }
    }
    return states;
}

// The window list as read on the worker, before it is put in order.
struct Listing {
    FrontOrder order;
    std::vector<WindowState> states; // application by application
    ListingToken token;
};

// The on-screen order and every application's windows, in one sequence: on
// X11 a window list is read from the server, never from the application, so
// no application can hold up another's, and the platform reads all of them
// ahead in one pass. An application whose list cannot be read adds nothing.
Listing listing(AXPlatform& platform, const std::vector<AXApplicationDescriptor>& applications,
                bool includeMinimized) {
    std::vector<AXUIElement> elements;
    elements.reserve(applications.size());
    for (const AXApplicationDescriptor& descriptor : applications) {
        elements.push_back(applicationElement(platform, descriptor.processIdentifier));
    }
    const ListingToken token = platform.readWindowListsAhead(elements);
    Listing result{cgWindowOrder(platform), {}, token};
    for (std::size_t i = 0; i < applications.size(); ++i) {
        try {
            auto states = snapshots(platform, applications[i], elements[i], includeMinimized);
            result.states.insert(result.states.end(), std::make_move_iterator(states.begin()),
                                 std::make_move_iterator(states.end()));
        } catch (...) {
            // Whatever failed (an AXWindowError, or a fault of a backend such
            // as std::bad_alloc), the other applications are still listed.
        }
    }
    return result;
}

bool isGone(AXPlatform& platform, const AXUIElement& window) {
    AXAttributeValue ignored;
    return platform.copyAttributeValue(window, AXName::role, ignored) == AXError::invalidUIElement;
}

// The window's frame before a write. Unlike the inventory, a position or size
// that cannot be read ends the request.
Rect currentFrame(AXPlatform& platform, const AXUIElement& window) {
    AXAttributeValue position;
    const bool read =
        platform.copyAttributeValue(window, AXName::position, position) == AXError::success;
    const auto point = read && position.axValue() ? position.axValue()->pointValue() : std::nullopt;
    if (!point) {
        throw AXWindowError::invalidAttributeType(std::string(AXName::position));
    }
    const auto size =
        AXAttributeReads::requireAXValue(platform, AXName::size, window, AXValueType::cgSize)
            .sizeValue();
    if (!size) {
        throw AXWindowError::invalidAttributeType(std::string(AXName::size));
    }
    return Rect(*point, *size);
}

// The error text of a request that failed: a window closed after the list was
// read fails whichever call met it first; it is reported as gone, like one
// missing from the list.
std::string failure(AXPlatform& platform, const AXUIElement& window, const AXWindowError& error) {
    return isGone(platform, window) ? std::string(kWindowNoLongerAvailable)
                                    : error.localizedDescription();
}

// A point every process of one batch reaches before any goes on past it.
// The processes write only once every one of them has read what its writes
// start from (its windows and their frames), and read back only once every
// one has written: a read made after another process's writes waits for the
// window manager to carry those moves out first, and a manager busy with them
// (metacity redraws every frame after a move) would hold the later process's
// writes, or its read-backs, back as long. A process that stops early leaves
// the wait at once; a slow one holds the others at most kWait.
class Rendezvous {
public:
    static constexpr std::chrono::milliseconds kWait{1000};

    explicit Rendezvous(std::size_t processes)
        : arrived_(processes, false)
        , left_(processes) {}

    // The process got there, or will not; once per process counts.
    void arrive(std::size_t process) {
        std::lock_guard lock(lock_);
        if (!arrived_[process]) {
            arrived_[process] = true;
            --left_;
            everyoneThere_.notify_all();
        }
    }
    void arriveAndWait(std::size_t process) {
        arriveAndWait(process, std::chrono::steady_clock::now() + kWait);
    }
    void arriveAndWait(std::size_t process, std::chrono::steady_clock::time_point until) {
        arrive(process);
        std::unique_lock lock(lock_);
        everyoneThere_.wait_until(lock, until, [&] { return left_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable everyoneThere_;
    std::vector<bool> arrived_;
    std::size_t left_;
};

struct BatchRendezvous {
    BatchRendezvous(std::size_t processes, std::shared_ptr<AXPlatform::FrameWriteGroup> group)
        : read(processes)
        , written(processes)
        , writes(std::move(group)) {}
    void leave(std::size_t process) {
        read.arrive(process);
        leaveWrites(process);
        written.arrive(process);
    }
    void leaveWrites(std::size_t process) {
        if (writes) {
            writes->leave(process);
        }
    }
    Rendezvous read;    // before the first write, where no group holds it
    Rendezvous written; // before the first read-back
    // The first writes of every process go out together, as one client's
    // would: a manager given them one process after another may start
    // carrying out (and redrawing) the first ones before the rest come.
    // Nothing where the platform holds no writes.
    std::shared_ptr<AXPlatform::FrameWriteGroup> writes;
};

// The frames of every window are written in lockstep (see
// AXWindowController::setFrames), then the minimized states in request order.
// A frame already written stays in the result next to a later error: the
// window did move, and undo must know.
std::vector<AXMutationResult> applyForProcess(AXPlatform& platform, std::int32_t pid,
                                              const std::vector<AXMutationRequest>& requests,
                                              EnhancedUIMode mode, ListingToken plannedFrom,
                                              BatchRendezvous& meet, std::size_t process) {
    // Also when a read fails: the others need not wait for this process.
    struct Arrival {
        BatchRendezvous& meet;
        std::size_t process;
        ~Arrival() { meet.leave(process); }
    } arrival{meet, process};
    const AXUIElement application = applicationElement(platform, pid);
    // A batch that follows a listing of these windows (as a Deal's does)
    // starts from what the listing read, where the platform can tell that it
    // still holds, instead of reading the windows again; one planned from
    // that listing says so, and may read as of it.
    std::vector<std::uint32_t> requested;
    requested.reserve(requests.size());
    for (const AXMutationRequest& request : requests) {
        requested.push_back(request.key.windowID);
    }
    platform.readWindowsAheadOfWrites(application, requested, plannedFrom);
    std::map<std::uint32_t, AXUIElement> elements;
    for (const AXUIElement& window : AXAttributeReads::windowElements(platform, application)) {
        if (const auto number = windowNumber(platform, window)) {
            elements.emplace(*number, window); // the first element of a number wins
        }
    }
    std::vector<AXMutationResult> results;
    results.reserve(requests.size());
    std::vector<const AXUIElement*> windows;
    std::vector<AXWindowController::FrameJob> jobs;
    std::vector<std::size_t> requestOfJob;
    for (const AXMutationRequest& request : requests) {
        results.push_back({request.key, std::nullopt, std::nullopt});
        const auto found = elements.find(request.key.windowID);
        windows.push_back(found == elements.end() ? nullptr : &found->second);
        if (!windows.back()) {
            results.back().errorDescription = kWindowNoLongerAvailable;
            continue;
        }
        if (!request.targetFrame) {
            continue;
        }
        try {
            const Rect before = currentFrame(platform, *windows.back());
            const Rect& target = *request.targetFrame;
            jobs.push_back({*windows.back(), target, before, before.minX() >= target.minX()});
            requestOfJob.push_back(results.size() - 1);
        } catch (const AXWindowError& error) {
            results.back().errorDescription = failure(platform, *windows.back(), error);
        }
    }
    if (meet.writes) {
        // The first writes are held until every process handed its own over,
        // which each does only once it has read: waiting here as well would
        // only add the latest process's start to the others' reading ahead of
        // their writes, which then runs meanwhile.
        meet.read.arrive(process);
    } else {
        meet.read.arriveAndWait(process);
    }
    // A process that never writes holds this one once from here, not in the
    // wait of the writes' group and then again before the read-backs.
    const auto writing = std::chrono::steady_clock::now();
    std::vector<AXWindowController::FrameOutcome> outcomes;
    if (platform.settlesWritesTogether()) {
        outcomes = AXWindowController::setFrames(
            platform, jobs, application, mode,
            [&] { meet.written.arriveAndWait(process, writing + Rendezvous::kWait); },
            {meet.writes, process});
        meet.written.arrive(process);
    } else {
        // Each window is read back before the next is written.
        meet.leaveWrites(process);
        meet.written.arrive(process);
        for (const AXWindowController::FrameJob& job : jobs) {
            outcomes.push_back(
                AXWindowController::setFrames(platform, {job}, application, mode).front());
        }
    }
    for (std::size_t j = 0; j < outcomes.size(); ++j) {
        AXMutationResult& result = results[requestOfJob[j]];
        result.frameMutation = outcomes[j].mutation;
        if (outcomes[j].error) {
            result.errorDescription = failure(platform, jobs[j].window, *outcomes[j].error);
        }
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i].minimized || results[i].errorDescription) {
            continue;
        }
        try {
            AXAttributeReads::setBool(platform, *requests[i].minimized, AXName::minimized,
                                      *windows[i]);
        } catch (const AXWindowError& error) {
            results[i].errorDescription = failure(platform, *windows[i], error);
        }
    }
    return results;
}

QCoro::Task<std::vector<AXMutationResult>>
processResults(std::shared_ptr<AXPlatform> platform, std::int32_t pid,
               std::vector<AXMutationRequest> requests, EnhancedUIMode mode,
               ListingToken plannedFrom, std::shared_ptr<BatchRendezvous> meet,
               std::size_t process) {
    std::function<std::vector<AXMutationResult>(AXPlatform&)> body =
        [pid, requests, mode, plannedFrom, meet, process](AXPlatform& p) {
            return applyForProcess(p, pid, requests, mode, plannedFrom, *meet, process);
        };
    std::function<std::vector<AXMutationResult>()> didNotAnswer = [requests, meet, process] {
        meet->leave(process);
        std::vector<AXMutationResult> results;
        for (const AXMutationRequest& request : requests) {
            results.push_back({request.key, std::nullopt, kAppDidNotAnswer});
        }
        return results;
    };
    co_return co_await runOnWorkerThreadOr(std::move(platform), std::move(body),
                                           std::move(didNotAnswer));
}

} // namespace

QCoro::Task<std::vector<WindowState>>
visibleWindows(std::shared_ptr<AXPlatform> platform,
               std::vector<AXApplicationDescriptor> applications) {
    co_return co_await windows(std::move(platform), std::move(applications), false);
}

QCoro::Task<std::vector<WindowState>>
allWindows(std::shared_ptr<AXPlatform> platform,
           std::vector<AXApplicationDescriptor> applications) {
    co_return co_await windows(std::move(platform), std::move(applications), true);
}

namespace {

QCoro::Task<AXWindowListing> windowListing(std::shared_ptr<AXPlatform> platform,
                                           std::vector<AXApplicationDescriptor> applications,
                                           bool includeMinimized) {
    // One hop to a worker and back for the whole list.
    std::function<Listing(AXPlatform&)> body = [applications = std::move(applications),
                                                includeMinimized](AXPlatform& p) {
        return listing(p, applications, includeMinimized);
    };
    std::function<Listing()> nothing = [] { return Listing{}; };
    Listing listed =
        co_await runOnWorkerThreadOr(std::move(platform), std::move(body), std::move(nothing));
    for (WindowState& state : listed.states) {
        const auto place = listed.order.find(state.key.windowID);
        state.mostRecentOrder = place == listed.order.end() ? WindowState::kNoOrder : place->second;
    }
    std::stable_sort(listed.states.begin(), listed.states.end(),
                     [](const WindowState& a, const WindowState& b) {
                         return a.mostRecentOrder < b.mostRecentOrder;
                     });
    co_return AXWindowListing{std::move(listed.states), listed.token};
}

} // namespace

QCoro::Task<std::vector<WindowState>> windows(std::shared_ptr<AXPlatform> platform,
                                              std::vector<AXApplicationDescriptor> applications,
                                              bool includeMinimized) {
    auto listed =
        co_await windowListing(std::move(platform), std::move(applications), includeMinimized);
    co_return std::move(listed.windows);
}

QCoro::Task<AXWindowListing>
visibleWindowListing(std::shared_ptr<AXPlatform> platform,
                     std::vector<AXApplicationDescriptor> applications) {
    co_return co_await windowListing(std::move(platform), std::move(applications), false);
}

QCoro::Task<std::vector<AXMutationResult>> apply(std::shared_ptr<AXPlatform> platform,
                                                 std::vector<AXMutationRequest> requests,
                                                 EnhancedUIMode enhancedUIMode,
                                                 ListingToken plannedFrom) {
    std::vector<std::pair<std::int32_t, std::vector<AXMutationRequest>>> groups;
    for (AXMutationRequest& request : requests) {
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            return g.first == request.key.processIdentifier;
        });
        if (group == groups.end()) {
            groups.push_back({request.key.processIdentifier, {std::move(request)}});
        } else {
            group->second.push_back(std::move(request));
        }
    }
    auto meet =
        std::make_shared<BatchRendezvous>(groups.size(), platform->frameWriteGroup(groups.size()));
    std::vector<QCoro::Task<std::vector<AXMutationResult>>> tasks;
    for (auto& [pid, group] : groups) {
        tasks.push_back(processResults(platform, pid, std::move(group), enhancedUIMode, plannedFrom,
                                       meet, tasks.size()));
    }
    co_return co_await gatherInCompletionOrder(std::move(tasks));
}

namespace {

bool toggleFullScreenNow(AXPlatform& platform, WindowKey key) {
    try {
        const AXUIElement application = applicationElement(platform, key.processIdentifier);
        for (const AXUIElement& window : AXAttributeReads::windowElements(platform, application)) {
            if (windowNumber(platform, window) == key.windowID) {
                const bool fullScreen =
                    AXAttributeReads::isTrue(platform, AXName::fullScreen, window);
                AXAttributeReads::setBool(platform, !fullScreen, AXName::fullScreen, window);
                return true;
            }
        }
    } catch (const AXWindowError&) {
    }
    return false;
}

} // namespace

QCoro::Task<bool> toggleFullScreen(std::shared_ptr<AXPlatform> platform, WindowKey key) {
    std::function<bool(AXPlatform&)> body = [key](AXPlatform& p) {
        return toggleFullScreenNow(p, key);
    };
    co_return co_await runOnWorkerThreadOr<bool>(std::move(platform), std::move(body),
                                                 [] { return false; });
}

} // namespace marvolan::AXWindowInventory
