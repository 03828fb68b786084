/*
 * Checks the accessibility client against a live menu application, from reading the menu tree to
 * pressing items. Most tests go from process id to application object, then down to an element by
 * name, and make one call on it. The helpers flatten the tree into lines so that a whole menu can
 * be compared at once. The last tests cover failures: a process not on the bus, an application
 * that is stopped, and a bus that can't be reached.
 */
#include "atspi/MenuAppSession.h"
#include "platform/atspi/AtspiClient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace marvolan {
namespace {

using testing::waitUntil;

// One element of the flattened tree; the depth keeps the nesting that a flat list would lose.
struct Line {
    int depth;
    std::string name;
    std::uint32_t role;
    bool enabled;

    friend bool operator==(const Line&, const Line&) = default;
    // GoogleTest prints values through this operator, so a mismatch shows readable lines instead
    // of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const Line& line) {
        return out << line.depth << " \"" << line.name << "\" role " << line.role
                   << (line.enabled ? " enabled" : " disabled");
    }
};

// Appends the object before its children, so the lines come out in menu order and each parent
// stands directly above its subtree. Errors are not checked here; a failed read shows up as a
// differing or missing line.
void collect(const AtspiClient& client, const AtspiObject& object, int depth,
             std::vector<Line>& lines) {
    lines.push_back({depth, client.name(object).value, client.role(object).value,
                     client.enabled(object).value});
    for (const AtspiObject& child : client.children(object).value) {
        collect(client, child, depth + 1, lines);
    }
}

// An empty result means that the application or its menu bar was not found, so callers comparing
// two trees must also rule out empty ones.
std::vector<Line> menuTree(const AtspiClient& client, std::int64_t pid) {
    const auto application = client.application(pid);
    if (!application.ok()) {
        return {};
    }
    const auto bar = client.menuBar(application.value);
    // The lookup can succeed and still hold no menu bar, hence the second check before the value
    // is dereferenced.
    if (!bar.ok() || !bar.value) {
        return {};
    }
    std::vector<Line> lines;
    collect(client, *bar.value, 0, lines);
    return lines;
}

// Builds a client for this one read, which gives each calling thread its own.
std::vector<Line> menuTree(std::int64_t pid) {
    const AtspiClient client;
    return menuTree(client, pid);
}

// Finds an item one menu level down. Only unnamed children are searched further, so from "File"
// the search passes through the unnamed popup to "Recent", but never enters the submenu of a named
// item such as "Recent" itself.
std::optional<AtspiObject> childNamed(const AtspiClient& client, const AtspiObject& object,
                                      const std::string& name) {
    for (const AtspiObject& child : client.children(object).value) {
        if (client.name(child).value == name) {
            return child;
        }
        // Menus sit between an item and its submenu's items.
        if (client.name(child).value.empty()) {
            if (auto below = childNamed(client, child, name)) {
                return below;
            }
        }
    }
    return std::nullopt;
}

// The client reports roles as plain numbers, so the enumerators are converted once for the
// comparisons.
constexpr auto kItem = static_cast<std::uint32_t>(AtspiRole::menuItem);
constexpr auto kPopup = static_cast<std::uint32_t>(AtspiRole::popupMenu);
constexpr auto kBar = static_cast<std::uint32_t>(AtspiRole::menuBar);
constexpr auto kSeparator = static_cast<std::uint32_t>(AtspiRole::separator);

using AtspiClientTest = testing::MenuAppTest;

TEST_F(AtspiClientTest, ReadsTheMenuTreeWithNamesRolesAndEnabledState) {
    // Names are expected exactly as the application gives them, with padding and line breaks.
    // Popups take a level of their own: "File" is at 1, its popup at 2 and "Open" at 3.
    const std::vector<Line> expected = {
        {0, "", kBar, true},           {1, "File", kItem, true},
        {2, "", kPopup, true},         {3, "  Open  ", kItem, true},
        {3, "Save\n", kItem, true},    {3, "Export", kItem, false},
        {3, "", kSeparator, false},    {3, "Recent", kItem, true},
        {4, "", kPopup, true},         {5, "First File", kItem, true},
        {5, " More ", kItem, true},    {6, "", kPopup, true},
        {7, "Deep Item", kItem, true}, {1, "Edit", kItem, true},
        {2, "", kPopup, true},         {3, "Undo", kItem, true},
        {3, "Find", kItem, true},
    };
    EXPECT_EQ(menuTree(pid()), expected);
}

TEST_F(AtspiClientTest, PressingANestedItemTriggersItInTheApplication) {
    AtspiClient client;
    const auto application = client.application(pid());
    ASSERT_TRUE(application.ok());
    const auto bar = client.menuBar(application.value).value;
    ASSERT_TRUE(bar);
    std::optional<AtspiObject> item = bar;
    // Each step starts from the item found before it, and the assertion stops the walk before an
    // empty optional is dereferenced. " More " needs its spaces because childNamed compares names
    // exactly.
    for (const char* name : {"File", "Recent", " More ", "Deep Item"}) {
        item = childNamed(client, *item, name);
        ASSERT_TRUE(item) << name;
    }
    EXPECT_TRUE(client.press(*item).ok());
    EXPECT_TRUE(waitUntil([] { return pressed("File/Recent/More/Deep Item"); }));
}

// The first object of that name below the object, depth first.
std::optional<AtspiObject> findNamed(const AtspiClient& client, const AtspiObject& object,
                                     const std::string& name, int depth = 0) {
    for (const AtspiObject& child : client.children(object).value) {
        if (client.name(child).value == name) {
            return child;
        }
        // Bounds the recursion: the first call has depth 0 and the deepest 8, so names are
        // compared down to nine levels below the starting object.
        if (depth < 8) {
            if (auto below = findNamed(client, child, name, depth + 1)) {
                return below;
            }
        }
    }
    return std::nullopt;
}

TEST_F(AtspiClientTest, CheckBoxesAndItemsReportWhetherTheyAreChecked) {
    AtspiClient client;
    const auto application = client.application(pid());
    ASSERT_TRUE(application.ok());
    const auto wrap = findNamed(client, application.value, "Wrap lines");
    const auto ruler = findNamed(client, application.value, "Show ruler");
    ASSERT_TRUE(wrap && ruler);
    const auto on = client.checked(*wrap);
    const auto off = client.checked(*ruler);
    EXPECT_TRUE(on.ok() && on.value);
    EXPECT_TRUE(off.ok() && !off.value);
    // Pressing the box turns it on in the application.
    EXPECT_TRUE(client.press(*ruler).ok());
    // The press may return before the application has changed the box, so the state is polled
    // rather than read once.
    EXPECT_TRUE(waitUntil([&] { return client.checked(*ruler).value; }));
    // A path that doesn't exist in a live application must read as unchecked.
    EXPECT_EQ(client.checked({application.value.service, QStringLiteral("/no/such/object")}).value,
              false);
}

TEST_F(AtspiClientTest, ATextFieldGivesItsTextBesideItsName) {
    AtspiClient client;
    const auto application = client.application(pid());
    ASSERT_TRUE(application.ok());
    const auto field = findNamed(client, application.value, "Find what");
    ASSERT_TRUE(field);
    EXPECT_EQ(client.role(*field).value, static_cast<std::uint32_t>(AtspiRole::text));
    const auto text = client.text(*field);
    EXPECT_TRUE(text.ok());
    // The accented letter shows that text outside ASCII comes through intact.
    EXPECT_EQ(text.value, "needle \u00e9");
    // A check box holds no text of its own.
    const auto box = findNamed(client, application.value, "Wrap lines");
    ASSERT_TRUE(box);
    EXPECT_FALSE(client.text(*box).ok());
}

TEST_F(AtspiClientTest, WorkerThreadsReadTheSameTreeThroughOneClientAndTheirOwn) {
    const AtspiClient shared;
    // Read before any worker starts, as the reference for all six readers.
    const auto expected = menuTree(shared, pid());
    std::vector<std::future<std::vector<Line>>> readers;
    for (int i = 0; i < 3; ++i) {
        // The async policy forces real threads; a deferred task would only run inside get(), one
        // after another. The futures are declared after the shared client, so on an early return
        // they are destroyed first and wait for their threads while the client still exists.
        readers.push_back(
            std::async(std::launch::async, [&shared] { return menuTree(shared, pid()); }));
        readers.push_back(std::async(std::launch::async, [] { return menuTree(pid()); }));
    }
    // Without this, readers that all failed would match an equally empty reference.
    ASSERT_FALSE(expected.empty());
    for (auto& reader : readers) {
        EXPECT_EQ(reader.get(), expected);
    }
}

TEST_F(AtspiClientTest, AProcessWithoutAnApplicationOnTheBusIsAnInvalidObject) {
    AtspiClient client;
    EXPECT_EQ(client.application(1).error, AtspiError::invalidObject);
}

TEST_F(AtspiClientTest, AnApplicationThatStopsAnsweringTimesOutInsteadOfHanging) {
    const AtspiClient client;
    const std::chrono::milliseconds timeout(200);
    const auto application = client.application(pid());
    ASSERT_TRUE(application.ok());
    const auto process = static_cast<pid_t>(pid());
    // A stopped process keeps its bus connection but answers nothing, so the calls below can end
    // only by their timeout. Nothing between here and SIGCONT may return early, or the application
    // would stay stopped.
    ASSERT_EQ(::kill(process, SIGSTOP), 0);
    const auto children = client.children(application.value, timeout);
    const auto name = client.name(application.value, timeout);
    ::kill(process, SIGCONT);
    EXPECT_EQ(children.error, AtspiError::cannotComplete);
    EXPECT_EQ(name.error, AtspiError::cannotComplete);
}

// Uses no fixture, since neither an application nor a working bus is needed.
TEST(AtspiClientWithoutBus, AnswersNoBusForEveryCall) {
    const char* saved = std::getenv("AT_SPI_BUS_ADDRESS");
    // Copied because setenv may invalidate the string that getenv returned. Afterwards the pointer
    // only tells whether the variable was set at all, which keeps an empty value apart from an
    // unset one.
    const std::string previous = saved ? saved : "";
    ::setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/marvolan-no-bus", 1);
    // The client must be built while the unreachable address is in place; the variable is restored
    // before the first expectation, so no failure can leave it changed for later tests.
    AtspiClient client;
    saved ? ::setenv("AT_SPI_BUS_ADDRESS", previous.c_str(), 1) : ::unsetenv("AT_SPI_BUS_ADDRESS");
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.application(1).error, AtspiError::noBus);
    // The object needn't exist, as each call is expected to report the missing bus first.
    const AtspiObject object{QStringLiteral(":1.1"), QStringLiteral("/x")};
    EXPECT_EQ(client.children(object).error, AtspiError::noBus);
    EXPECT_EQ(client.press(object).error, AtspiError::noBus);
    EXPECT_EQ(client.checked(object).error, AtspiError::noBus);
    EXPECT_EQ(client.text(object).error, AtspiError::noBus);
}

} // namespace
} // namespace marvolan
