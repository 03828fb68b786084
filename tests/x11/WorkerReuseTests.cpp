// Worker threads are kept and run one job after another. What the X11
// platform keeps on a thread for the calls that follow (writes held back, a
// listing read ahead, a frame read for the size read after it) belongs to the
// job that kept it: the next job on the same thread sees the desktop as it is.
// Against the private session of scripts/x11-session (the accessibility space
// equals the root there).
#include "TestClients.h"
#include "ax/AXAttributeReads.h"
#include "ax/AXWorkerThread.h"
#include "ax/AwaitTask.h"
#include "platform/x11/X11AXPlatform.h"
#include "platform/x11/X11DisplayService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace marvolan {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::eventually;
using testing::TestWindowProgram;

class WorkerReuse : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = XcbConnection::open();
        ASSERT_TRUE(connection) << "no X display";
        desktop = std::make_shared<X11Desktop>(connection);
        platform =
            std::make_shared<X11AXPlatform>(desktop, std::make_shared<X11DisplayService>(desktop));
    }

    // Runs the body as one job on a worker thread; the thread it ran on and
    // how many of these jobs that thread ran before. A body that fails
    // leaves what it kept as a body that finished does.
    std::pair<std::thread::id, int> onWorker(const std::function<void(AXPlatform&)>& body) const {
        std::function<std::pair<std::thread::id, int>(AXPlatform&)> job = [body](AXPlatform& p) {
            // A new thread may get the id of one that ended, but not its count.
            static thread_local int jobsRunHere = 0;
            const std::pair<std::thread::id, int> ran{std::this_thread::get_id(), jobsRunHere++};
            try {
                body(p);
            } catch (const std::exception&) {
            }
            return ran;
        };
        return await(runOnWorkerThread(platform, std::move(job)));
    }

    std::shared_ptr<X11Desktop> desktop;
    std::shared_ptr<X11AXPlatform> platform;
};

// Until every worker thread waits: the next job then runs on the thread that
// finished last. A loose limit guards against a hang only.
bool allWorkerThreadsWait() {
    return eventually([] { return busyWorkerThreads() == 0; }, 10s);
}

struct Scene {
    TestWindowProgram& program;
    xcb_window_t window;
    AXUIElement application;
    AXUIElement element; // the window's
};

TEST_F(WorkerReuse, TheNextJobOnAThreadSeesNothingTheLastOneKept) {
    struct Case {
        const char* name;
        // The first job, which leaves state on its thread.
        std::function<void(AXPlatform&, const Scene&)> first;
        // On the test's thread between the jobs: the desktop changes.
        std::function<void(X11Desktop&, Scene&)> between;
        // The second job, on the same thread: whether what it read agrees
        // with the desktop.
        std::function<bool(AXPlatform&, const Scene&)> second;
        // Then on the test's thread: whether the desktop shows what the
        // second job did.
        std::function<bool(X11Desktop&, const Scene&)> shows;
    };
    const auto nothing = [](X11Desktop&, Scene&) {};
    const auto agreed = [](X11Desktop&, const Scene&) { return true; };
    const Case cases[] = {
        {"writes held back by a job that failed before sending them",
         [](AXPlatform& p, const Scene& s) {
             p.beginFrameWrites({});
             p.setAttributeValue(s.element, AXName::position,
                                 AXAttributeValue(AXValue::point({700, 500})));
             throw std::runtime_error("the batch failed");
         },
         nothing,
         [](AXPlatform& p, const Scene& s) {
             return p.setAttributeValue(s.element, AXName::position,
                                        AXAttributeValue(AXValue::point({400, 300}))) ==
                    AXError::success;
         },
         // Held back, it would never go out.
         [](X11Desktop& d, const Scene& s) {
             return eventually(
                 [&] {
                     const auto frame = d.visibleFrame(s.window);
                     return frame && frame->origin == Point{400, 300};
                 },
                 10s);
         }},
        {"a listing read ahead",
         [](AXPlatform& p, const Scene& s) { p.readWindowListsAhead({s.application}); },
         [](X11Desktop& d, Scene& s) { s.window = s.program.open("later", "500 200 300 200", d); },
         [](AXPlatform& p, const Scene& s) {
             const auto listed = p.copyOnScreenWindowList();
             return listed &&
                    std::any_of(listed->begin(), listed->end(), [&](const WindowListEntry& entry) {
                        return entry.windowNumber == s.window;
                    });
         },
         agreed},
        {"a position read kept for the size read after it",
         [](AXPlatform& p, const Scene& s) {
             AXAttributeReads::axValue(p, AXName::position, s.element, AXValueType::cgPoint);
         },
         [](X11Desktop& d, Scene& s) {
             ASSERT_TRUE(d.requestGeometry(s.window, std::nullopt, Size{420, 260}, 10s));
             ASSERT_TRUE(eventually(
                 [&] {
                     const auto frame = d.visibleFrame(s.window);
                     return frame && frame->size == Size{420, 260};
                 },
                 10s));
         },
         [](AXPlatform& p, const Scene& s) {
             const auto size =
                 AXAttributeReads::axValue(p, AXName::size, s.element, AXValueType::cgSize);
             return size && size->sizeValue() == Size{420, 260};
         },
         agreed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowProgram program;
        const auto window = program.open("w", "100 100 300 200", *desktop);
        const AXUIElement application = platform->createApplication(program.pid());
        const auto elements = AXAttributeReads::windowElements(*platform, application);
        ASSERT_EQ(elements.size(), 1u);
        Scene scene{program, window, application, elements.front()};

        ASSERT_TRUE(allWorkerThreadsWait());
        const auto first = onWorker([&](AXPlatform& p) { c.first(p, scene); });
        c.between(*desktop, scene);
        ASSERT_TRUE(allWorkerThreadsWait());
        bool agrees = false;
        const auto second = onWorker([&](AXPlatform& p) { agrees = c.second(p, scene); });
        EXPECT_EQ(second.first, first.first);
        EXPECT_EQ(second.second, first.second + 1); // the same thread, not a new one
        EXPECT_TRUE(agrees);
        EXPECT_TRUE(c.shows(*desktop, scene));
    }
}

} // namespace
} // namespace marvolan
