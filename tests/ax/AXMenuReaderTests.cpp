/*
 * Builds menu trees on an in-memory desktop and checks how AXMenuReader lists commands, presses
 * one by its title path and limits its own work. The fixture tests install one application first;
 * paths() then reduces a listing to title paths, while pressed() runs a press and finds the
 * touched element in the fake's call log. That element is named by an index path that starts below
 * the menu bar and also counts untitled levels. The remaining tests run the task-returning calls
 * on a worker thread and pin the identity, equality and hash of AXMenuCommand.
 */
#include "ax/AXMenuReader.h"
#include "ax/AwaitTask.h"
#include "platform/fake/FakeDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace marvolan {
namespace {

using Path = std::vector<std::string>;
// The fixture and the async test register this process; kPid + 1 then stands for one that is not
// running.
constexpr std::int32_t kPid = 700;

// Passing std::nullopt for enabled makes a node whose enabled state has no value to read, which is
// different from a disabled one.
FakeMenuNode item(std::string title, std::optional<bool> enabled = true) {
    FakeMenuNode node;
    node.title = std::move(title);
    node.enabled = enabled;
    return node;
}

// An untitled menu holding the children, below an item or a menu-bar item.
FakeMenuNode opening(FakeMenuNode parent, std::vector<FakeMenuNode> children) {
    // The menu becomes the parent's only child, so it takes one index of its own: /0/0/1 is the
    // first menu-bar item, its menu, then the second item.
    FakeMenuNode menu;
    menu.role = "AXMenu";
    menu.children = std::move(children);
    parent.children = {std::move(menu)};
    return parent;
}

FakeMenuNode menuBarItem(std::string title, std::vector<FakeMenuNode> items) {
    FakeMenuNode node;
    node.title = std::move(title);
    node.role = "AXMenuBarItem";
    return opening(std::move(node), std::move(items));
}

FakeMenuNode menuBar(std::vector<FakeMenuNode> menus) {
    FakeMenuNode bar;
    bar.role = "AXMenuBar";
    bar.children = std::move(menus);
    return bar;
}

class AXMenuReaderTest : public ::testing::Test {
protected:
    // Passing std::nullopt registers a running application that has no menu bar.
    void install(std::optional<FakeMenuNode> bar) {
        FakeApplication application;
        application.processIdentifier = kPid;
        application.name = "Editor";
        application.menuBar = std::move(bar);
        desktop.addApplication(std::move(application));
    }

    std::vector<Path> paths() {
        std::vector<Path> result;
        for (const AXMenuCommand& command : AXMenuReader::readCommands(desktop, kPid)) {
            // Calling back() relies on each listed path holding at least one title.
            EXPECT_EQ(command.title, command.path.back());
            result.push_back(command.path);
        }
        return result;
    }

    // The menu element pressed by one perform, as the fake's index path; nothing
    // when perform answered false or pressed nothing.
    std::optional<std::string> pressed(const Path& path) {
        // Calls left from an earlier listing or press would otherwise be searched as well.
        desktop.clearCalls();
        const bool answer =
            AXMenuReader::press(desktop, {path, path.empty() ? "" : path.back()}, kPid);
        std::optional<std::string> element;
        for (const FakeCall& call : desktop.calls()) {
            if (call.kind == FakeCallKind::performAction) {
                EXPECT_FALSE(element) << "pressed twice";
                element = call.element.detail();
            }
        }
        // The answer and the log must agree: true without a press fails here, and so does a press
        // answered with false.
        EXPECT_EQ(answer, element.has_value());
        return element;
    }

    FakeDesktop desktop;
};

// C opens a submenu and is still listed itself, ahead of D. The menu-bar items A and E appear only
// as the first title of a path, never as commands of their own.
TEST_F(AXMenuReaderTest, ListsItemsDepthFirstWithTheirTitledAncestors) {
    install(menuBar({menuBarItem("A", {item("B"), opening(item("C"), {item("D")})}),
                     menuBarItem("E", {item("F")})}));
    const auto commands = AXMenuReader::readCommands(desktop, kPid);
    EXPECT_EQ(paths(), (std::vector<Path>{{"A", "B"}, {"A", "C"}, {"A", "C", "D"}, {"E", "F"}}));
    ASSERT_FALSE(commands.empty());
    // The three escaped bytes are the UTF-8 form of the single angle quotation mark that joins the
    // titles. The space after them also ends the hex escape; a B placed directly behind it would
    // be read as another hex digit.
    EXPECT_EQ(commands.front().id(), "A \xE2\x80\xBA B");
}

TEST_F(AXMenuReaderTest, TitlesAreTrimmedAndUntitledLevelsAddNothing) {
    FakeMenuNode untitledGroup;
    untitledGroup.role = "AXGroup";
    // Trimming leaves nothing of this title, so the group counts as untitled, yet its child is
    // still listed directly under File.
    untitledGroup.title = " \n";
    untitledGroup.children = {item("  Inside  ")};
    FakeMenuNode separator;
    separator.title = "";
    FakeMenuNode noTitle; // no AXTitle value at all
    noTitle.title = std::nullopt;
    install(menuBar({menuBarItem(
        " File\n", {item("  Open  "), item("Save\n"), separator, noTitle, untitledGroup})}));
    EXPECT_EQ(paths(), (std::vector<Path>{{"File", "Open"}, {"File", "Save"}, {"File", "Inside"}}));
    // The path holds trimmed titles while the element's own title has spaces around it, so press
    // has to trim before it compares.
    EXPECT_EQ(pressed({"File", "Open"}), "/0/0/0");
    // Untitled elements add no title but keep their index: the group is the fifth child of the
    // menu, hence 4, and Inside is its child 0.
    EXPECT_EQ(pressed({"File", "Inside"}), "/0/0/4/0");
}

TEST_F(AXMenuReaderTest, EnabledStateIsReadAndCountsAsEnabledWhenUnreadable) {
    install(menuBar({menuBarItem(
        "File", {item("On", true), item("Off", false), item("Unknown", std::nullopt)})}));
    const auto commands = AXMenuReader::readCommands(desktop, kPid);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_TRUE(commands[0].isEnabled);
    // A disabled item stays in the list and is only marked, so the indexes used here match the
    // order of the items.
    EXPECT_FALSE(commands[1].isEnabled);
    EXPECT_TRUE(commands[2].isEnabled);
}

// A chain of titled items below the menu bar: the item at depth d is titled "d".
FakeMenuNode chain(int deepest) {
    // Builds from the innermost item outwards, moving the finished part into each new parent. No
    // AXMenu levels lie between, so depth and path length are equal: chain(3) gives 1, 2, 3.
    FakeMenuNode node = item(std::to_string(deepest));
    for (int depth = deepest - 1; depth >= 1; --depth) {
        FakeMenuNode parent = item(std::to_string(depth));
        parent.children = {std::move(node)};
        node = std::move(parent);
    }
    return menuBar({std::move(node)});
}

// With the menu bar at depth 0, the chain of 13 loses levels 12 and 13, and one command per
// remaining level makes 11. Listing and pressing must share this limit, or a listed command could
// not be pressed.
TEST_F(AXMenuReaderTest, ElementsBelowDepthElevenAreNeitherListedNorFound) {
    install(chain(13));
    const auto listed = paths();
    ASSERT_EQ(listed.size(), 11u);
    EXPECT_EQ(listed.back().back(), "11");
    Path toEleven;
    for (int depth = 1; depth <= 11; ++depth) {
        toEleven.push_back(std::to_string(depth));
    }
    Path toTwelve = toEleven;
    toTwelve.push_back("12");
    EXPECT_TRUE(pressed(toEleven));
    EXPECT_FALSE(pressed(toTwelve));
}

TEST_F(AXMenuReaderTest, AHugeMenuIsCutAtTheVisitLimit) {
    std::vector<FakeMenuNode> items;
    const std::size_t count = AXMenuReader::kMaxVisitedElements + 500;
    for (std::size_t i = 0; i < count; ++i) {
        items.push_back(item("Item " + std::to_string(i)));
    }
    install(menuBar({menuBarItem("Huge", std::move(items))}));
    // The menu bar, its item and the menu are visited before the items.
    const std::size_t listedItems = AXMenuReader::kMaxVisitedElements - 3;
    const auto listed = paths();
    ASSERT_EQ(listed.size(), listedItems);
    // Items are numbered from 0, so for a limit of N the last one listed is Item N - 4.
    EXPECT_EQ(listed.back(), (Path{"Huge", "Item " + std::to_string(listedItems - 1)}));
    const auto log = desktop.callLog();
    const auto titleReads = std::count(log.begin(), log.end(), "copy AXTitle");
    // At most one title read per visited element shows that the limit bounds the messages sent,
    // not just the length of the result.
    EXPECT_LE(static_cast<std::size_t>(titleReads), AXMenuReader::kMaxVisitedElements);

    EXPECT_TRUE(pressed({"Huge", "Item 10"}));
    // This item exists in the tree but lies beyond the limit, so press gives up before reaching
    // it.
    EXPECT_FALSE(pressed({"Huge", "Item " + std::to_string(count - 1)}));
}

TEST_F(AXMenuReaderTest, PressesTheFirstDepthFirstElementThatConsumesThePath) {
    install(menuBar({
        menuBarItem("A", {item("B")}),                                             // /0: no C
        menuBarItem("X", {opening(item("A"), {opening(item("C"), {item("D")})})}), // /1
        menuBarItem("A", {opening(item("C"), {item("D")})}),                       // /2
    }));
    // Menu A holds no C, so the following menus get the whole path again: the
    // untitled-for-the-path X passes it on to its own A, C and D.
    EXPECT_EQ(pressed({"A", "C", "D"}), "/1/0/0/0/0/0/0");
    // A title that differs consumes nothing: C is skipped on the way to D.
    EXPECT_EQ(pressed({"A", "D"}), "/1/0/0/0/0/0/0");
    // The search stops at the element that uses up the last title, even though this A opens a
    // submenu of its own.
    EXPECT_EQ(pressed({"X", "A"}), "/1/0/0");
    EXPECT_FALSE(pressed({"A", "Z"}));
}

TEST_F(AXMenuReaderTest, AnEmptyPathNeverFindsAnElement) {
    install(menuBar({menuBarItem("A", {item("B")})}));
    // With no title to consume, no element may count as a match, so nothing is pressed.
    EXPECT_FALSE(pressed({}));
}

TEST_F(AXMenuReaderTest, AnApplicationWithoutMenuBarOrThatQuitGivesNothing) {
    install(std::nullopt);
    EXPECT_TRUE(AXMenuReader::readCommands(desktop, kPid).empty());
    EXPECT_FALSE(pressed({"A", "B"}));
    EXPECT_TRUE(AXMenuReader::readCommands(desktop, kPid + 1).empty());
    EXPECT_FALSE(AXMenuReader::press(desktop, {{"A", "B"}, "B", true}, kPid + 1));
}

TEST_F(AXMenuReaderTest, EveryMessageIsBoundedAndTheTimeOutIsSetBack) {
    install(menuBar({menuBarItem("A", {item("B")})}));
    desktop.clearCalls();
    AXMenuReader::readCommands(desktop, kPid);
    const auto calls = desktop.calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(describe(calls[0]), "application 700.0");
    EXPECT_EQ(describe(calls[1]), "timeout 0.25");
    EXPECT_EQ(describe(calls.back()), "timeout 0.0");
    // Skips the creation of the element and the setting of the time-out at the front, and the
    // reset at the end; what lies between must run under the 0.25 limit.
    for (std::size_t i = 2; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].timeoutInForce, 0.25) << describe(calls[i]);
    }
}

TEST_F(AXMenuReaderTest, AnApplicationThatDoesNotAnswerGivesAShorterListQuietly) {
    install(menuBar({menuBarItem("A", {item("B"), item("C")}), menuBarItem("E", {item("F")})}));
    // Every read of a child list under menu E times out.
    desktop.setFaultHook([](FakeDesktop&, const FakeCall& call) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test covering E and what lies beneath it.
        const bool underE = call.element.detail().rfind("/1", 0) == 0;
        return underE && call.name == "AXChildren" ? FakeFault::takes(5) : FakeFault::none();
    });
    // The commands gathered under A survive, and the silent menu E is dropped without an
    // exception.
    EXPECT_EQ(paths(), (std::vector<Path>{{"A", "B"}, {"A", "C"}}));
    EXPECT_FALSE(pressed({"E", "F"}));
}

TEST(AXMenuReaderAsync, ReadsAndPressesOnAWorkerThreadAndResumesOnTheCallersThread) {
    auto desktop = std::make_shared<FakeDesktop>();
    FakeApplication application;
    application.processIdentifier = kPid;
    application.menuBar = menuBar({menuBarItem("A", {item("B")})});
    desktop->addApplication(std::move(application));

    const auto caller = std::this_thread::get_id();
    const auto commands = testing::await(AXMenuReader::commands(desktop, kPid));
    EXPECT_EQ(std::this_thread::get_id(), caller);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(testing::await(AXMenuReader::perform(desktop, commands.front(), kPid)));
    // The log still holds both the listing and the press, so neither may have touched the desktop
    // from the calling thread.
    for (const FakeCall& call : desktop->calls()) {
        EXPECT_NE(call.thread, caller) << describe(call);
    }
    EXPECT_FALSE(testing::await(AXMenuReader::perform(desktop, commands.front(), kPid + 1)));
}

TEST(AXMenuCommand, IdentityEqualityAndHash) {
    const AXMenuCommand open{{"File", "Open"}, "Open", true};
    const AXMenuCommand openDisabled{{"File", "Open"}, "Open", false};
    EXPECT_EQ(open.id(), "File \xE2\x80\xBA Open");
    EXPECT_EQ(open.id(), openDisabled.id());
    EXPECT_NE(open, openDisabled);
    EXPECT_EQ(open, (AXMenuCommand{{"File", "Open"}, "Open", true}));
    EXPECT_EQ(AXMenuCommand{}.id(), "");
    // Two entries differ only in isEnabled and stay apart, while the repeated one is dropped,
    // which leaves 2. An unordered_set needs equal commands to have equal hashes, as checked
    // below.
    const std::unordered_set<AXMenuCommand> set{open, openDisabled, open};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(std::hash<AXMenuCommand>{}(open),
              std::hash<AXMenuCommand>{}(AXMenuCommand{{"File", "Open"}, "Open", true}));
}

} // namespace
} // namespace marvolan
