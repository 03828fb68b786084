// Naming an application from its windows' hints alone.
#include "platform/Workspace.h"

#include <gtest/gtest.h>

using namespace marvolan;

// The identifier is the first non-empty one of the first, second and fourth hints, the second
// without a trailing ".desktop". The other expected value is the fourth hint, or the identifier
// when that hint is empty, as in the dolphin row.
TEST(WorkspaceNaming, AnnouncedIdsComeBeforeTheWindowClass) {
    struct Case {
        ApplicationHints hints;
        ApplicationNaming expected;
    };
    const Case cases[] = {
        {{"org.gnome.TextEditor", "ignored.desktop", "gnome-text-editor", "Gnome-text-editor"},
         {"org.gnome.TextEditor", "Gnome-text-editor"}},
        {{"", "org.kde.konsole.desktop", "konsole", "konsole"}, {"org.kde.konsole", "konsole"}},
        {{"", "org.kde.dolphin", "", ""}, {"org.kde.dolphin", "org.kde.dolphin"}},
        // ".desktop" alone is not an id with its suffix.
        {{"", ".desktop", "", "Odd"}, {".desktop", "Odd"}},
        {{"", "", "xterm", "XTerm"}, {"XTerm", "XTerm"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namingFromHints(c.hints), c.expected) << c.expected.identifier;
    }
}

// A listed process gives a result that can be dereferenced, an unlisted one an empty result.
TEST(FakeWorkspace, LooksUpByProcess) {
    FakeWorkspace workspace({{10, "org.example.A", "A", true}, {11, "Dock", "Dock", false}});
    EXPECT_EQ(workspace.application(11)->bundleIdentifier, "Dock");
    EXPECT_FALSE(workspace.application(12));
}
