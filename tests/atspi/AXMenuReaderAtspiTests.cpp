/*
 * Drives the menu reader against a running menu application, blocking on each coroutine with
 * QCoro::waitFor so the test body stays sequential. Listing is compared with a fixed table, while
 * a press is checked twice: by the result of perform and by polling pressed() until the
 * application shows the item was triggered.
 */
#include "atspi/MenuAppSession.h"
#include "ax/AXMenuReader.h"
#include "platform/atspi/AtspiPlatform.h"

#include <gtest/gtest.h>

#include <memory>

namespace marvolan {
namespace {

using testing::waitUntil;

// The menu application on the accessibility bus, read and pressed through the
// menu reader the way the command bar does.
class AXMenuReaderOnAtspi : public testing::MenuAppTest {
protected:
    std::shared_ptr<AXPlatform> platform = std::make_shared<AtspiPlatform>();
};

TEST_F(AXMenuReaderOnAtspi, ListsTheApplicationsCommandsWithPathsAndEnabledStates) {
    // Vectors compare in order, so this also fixes the walk: a submenu's own entry comes before
    // its items. The application names some items "  Open  ", "Save\n" and " More "; they are
    // expected trimmed in both path and title, and the separator is expected to be absent.
    const std::vector<AXMenuCommand> expected = {
        {{"File", "Open"}, "Open", true},
        {{"File", "Save"}, "Save", true},
        {{"File", "Export"}, "Export", false},
        {{"File", "Recent"}, "Recent", true},
        {{"File", "Recent", "First File"}, "First File", true},
        {{"File", "Recent", "More"}, "More", true},
        {{"File", "Recent", "More", "Deep Item"}, "Deep Item", true},
        {{"Edit", "Undo"}, "Undo", true},
        {{"Edit", "Find"}, "Find", true},
    };
    EXPECT_EQ(QCoro::waitFor(AXMenuReader::commands(platform, pid())), expected);
}

TEST_F(AXMenuReaderOnAtspi, PressingANestedItemTriggersItInTheApplication) {
    const AXMenuCommand deep{{"File", "Recent", "More", "Deep Item"}, "Deep Item", true};
    EXPECT_TRUE(QCoro::waitFor(AXMenuReader::perform(platform, deep, pid())));
    EXPECT_TRUE(waitUntil([] { return pressed("File/Recent/More/Deep Item"); }));
    // A padded title is found by its trimmed form.
    EXPECT_TRUE(
        QCoro::waitFor(AXMenuReader::perform(platform, {{"File", "Open"}, "Open", true}, pid())));
    EXPECT_TRUE(waitUntil([] { return pressed("File/Open"); }));
}

TEST_F(AXMenuReaderOnAtspi, CommandsThatNameNoItemAndProcessesWithoutMenusGiveNothing) {
    EXPECT_FALSE(QCoro::waitFor(
        AXMenuReader::perform(platform, {{"File", "Missing"}, "Missing", true}, pid())));
    // Process 1 has no application on this bus, which must read as an empty list and a failed
    // press.
    EXPECT_TRUE(QCoro::waitFor(AXMenuReader::commands(platform, 1)).empty());
    EXPECT_FALSE(
        QCoro::waitFor(AXMenuReader::perform(platform, {{"File", "Open"}, "Open", true}, 1)));
}

} // namespace
} // namespace marvolan
