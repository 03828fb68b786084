// The settings window of the running program, opened from its tray menu and
// read and driven over the session's accessibility bus, as assistive
// technology would; text typed with xdotool, a monitor removed with xrandr
// and the configuration file read back with the model's decoder.

#include "SettingsWindowSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace marvolan::testing {
namespace {

constexpr auto kPushButton = static_cast<std::uint32_t>(AtspiRole::pushButton);
constexpr auto kPageTab = static_cast<std::uint32_t>(AtspiRole::pageTab);
constexpr auto kLabel = static_cast<std::uint32_t>(AtspiRole::label);
constexpr auto kDialog = static_cast<std::uint32_t>(AtspiRole::dialog);

// One showing object of the accessibility tree as read at one moment.
struct Node {
    AtspiObject object;
    std::string name;
    std::uint32_t role = 0;
};

// The showing objects below `root`, in tree order; hidden subtrees are not
// entered. Bounded against a tree that changes while it is read.
void collectShowing(const AtspiClient& client, const AtspiObject& root, int depth,
                    std::vector<Node>& nodes) {
    if (depth > 40 || nodes.size() > 4000) {
        return;
    }
    for (const AtspiObject& child : client.children(root).value) {
        if (!client.hasState(child, AtspiState::showing).value) {
            continue;
        }
        nodes.push_back({child, client.name(child).value, client.role(child).value});
        collectShowing(client, child, depth + 1, nodes);
    }
}

// Reads the program's windows over the session's accessibility bus.
class Windows {
public:
    explicit Windows(SettingsWindowSession& session)
        : session_(session) {}

    const AtspiClient& client() const { return session_.client(); }

    // Every showing object of every showing window named `title`.
    std::vector<Node> showingIn(const std::string& title) const {
        std::vector<Node> nodes;
        const auto application = client().application(session_.program().pid());
        if (!application.ok()) {
            return nodes;
        }
        for (const AtspiObject& window : client().children(application.value).value) {
            if (client().name(window).value == title &&
                client().hasState(window, AtspiState::showing).value) {
                nodes.push_back({window, title, client().role(window).value});
                collectShowing(client(), window, 1, nodes);
            }
        }
        return nodes;
    }
    std::vector<Node> settings() const { return showingIn("Marvolan Settings"); }

private:
    SettingsWindowSession& session_;
};

std::optional<Node> find(const std::vector<Node>& nodes, std::uint32_t role,
                         const std::string& name) {
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const Node& node) {
        return node.role == role && node.name == name;
    });
    return found == nodes.end() ? std::nullopt : std::optional(*found);
}

// A text field: its role differs between toolkit versions.
std::optional<Node> field(const std::vector<Node>& nodes, const std::string& name) {
    constexpr auto kText = 61u;
    constexpr auto kEntry = 79u;
    const auto found = find(nodes, kEntry, name);
    return found ? found : find(nodes, kText, name);
}

bool shows(const std::vector<Node>& nodes, std::uint32_t role, const std::string& name) {
    return find(nodes, role, name).has_value();
}

// The sidebar as read aloud: each page tab's name, with its description
// where it has one, and the selected ones.
struct Sidebar {
    std::vector<std::string> rows;
    std::vector<std::string> selected;
};

Sidebar sidebar(const Windows& windows, const std::vector<Node>& nodes) {
    Sidebar read;
    for (const Node& node : nodes) {
        if (node.role != kPageTab) {
            continue;
        }
        const std::string description = windows.client().description(node.object).value;
        read.rows.push_back(description.empty() ? node.name
                                                : node.name + " \"" + description + "\"");
        if (windows.client().hasState(node.object, AtspiState::selected).value) {
            read.selected.push_back(node.name);
        }
    }
    return read;
}

// What was read, for a failure's message.
std::string describe(const std::vector<Node>& nodes) {
    std::string text;
    for (const Node& node : nodes) {
        text += std::to_string(node.role) + " \"" + node.name + "\"\n";
    }
    return text;
}

bool press(const Windows& windows, const std::optional<Node>& node) {
    return node && windows.client().press(node->object).value;
}

// Gives the field the keyboard focus and replaces its text by typing.
bool typeInto(const Windows& windows, const std::optional<Node>& field, const QString& text) {
    if (!field || !windows.client().focus(field->object).value || !waitUntil([&] {
            return windows.client().hasState(field->object, AtspiState::focused).value;
        })) {
        return false;
    }
    return run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")}) == 0 &&
           run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                           QStringLiteral("20"), text}) == 0;
}

std::optional<TrayRow> settingsRow(TrayHost& host) {
    std::optional<TrayRow> row;
    waitUntil([&] {
        row = rowLabelled(host.layout(), QStringLiteral("Settings…"));
        return row.has_value();
    });
    return row;
}

TEST(SettingsWindow, OpensFromTheTrayReadsItsPagesAndFollowsRatiosAndDisplays) {
    SettingsWindowSession session;
    ASSERT_EQ(session.problem(), "");
    Started& marvolan = session.program();
    const Windows windows(session);
    std::vector<Node> nodes;
    Sidebar read;
    ASSERT_TRUE(waitUntil([&] {
        nodes = windows.settings();
        read = sidebar(windows, nodes);
        return read.rows.size() == 12;
    })) << describe(nodes)
        << marvolan.standardError().toStdString();
    // The stored ratios come first, then the one both monitors have.
    EXPECT_EQ(read.rows,
              (std::vector<std::string>{"General", "Layouts", "16:9 \"Not connected\"",
                                        "16:10 \"Not connected\"", "21:9 \"Not connected\"",
                                        "32:9 \"Not connected\"", "3:2 \"Not connected\"",
                                        "8:9 \"2 connected\"", "Window sets", "Shortcuts",
                                        "App rules", "Help & Diagnostics"}));
    EXPECT_EQ(read.selected, std::vector<std::string>{"General"});

    // The ratio's page: both displays, and no way to remove a ratio in use.
    ASSERT_TRUE(press(windows, find(nodes, kPageTab, "8:9")));
    const auto showsRatioPage = [&](const std::string& ratio, const std::string& usage) {
        return waitUntil([&] {
            nodes = windows.settings();
            return sidebar(windows, nodes).selected == std::vector<std::string>{ratio} &&
                   shows(nodes, kLabel, usage);
        });
    };
    ASSERT_TRUE(showsRatioPage("8:9", "Used by 2 connected displays"))
        << describe(nodes) << marvolan.standardError().toStdString();
    EXPECT_TRUE(shows(nodes, kLabel, "LEFT"));
    EXPECT_TRUE(shows(nodes, kLabel, "RIGHT"));
    EXPECT_FALSE(shows(nodes, kPushButton, "Remove ratio"));

    // A ratio without a display, typed into the sheet.
    ASSERT_TRUE(press(windows, find(nodes, kPushButton, "Add aspect ratio")));
    std::vector<Node> sheet;
    ASSERT_TRUE(waitUntil([&] {
        sheet = windows.showingIn("Add a screen ratio");
        return !sheet.empty() && sheet.front().role == kDialog &&
               windows.client().hasState(sheet.front().object, AtspiState::active).value;
    }));
    ASSERT_TRUE(typeInto(windows, field(sheet, "Width"), QStringLiteral("10")));
    ASSERT_TRUE(typeInto(windows, field(sheet, "Height"), QStringLiteral("8")));
    ASSERT_TRUE(waitUntil([&] {
        sheet = windows.showingIn("Add a screen ratio");
        return shows(sheet, kLabel, "Becomes 5:4");
    }));
    ASSERT_TRUE(press(windows, find(sheet, kPushButton, "Add ratio")));
    ASSERT_TRUE(showsRatioPage("5:4", "No matching display connected")) << describe(nodes);
    read = sidebar(windows, nodes);
    EXPECT_EQ(read.rows.size(), 13u);
    EXPECT_EQ(std::count(read.rows.begin(), read.rows.end(), "5:4 \"Not connected\""), 1);
    EXPECT_TRUE(waitUntil([] { return SettingsWindowSession::storesRatio("5:4"); }));

    // Removing it brings the first ratio's page back.
    ASSERT_TRUE(press(windows, find(nodes, kPushButton, "Remove ratio")));
    ASSERT_TRUE(showsRatioPage("16:9", "No matching display connected")) << describe(nodes);
    // The removed ratio's row is hidden at once and leaves the accessible
    // tree when it is deleted, on a later turn.
    EXPECT_TRUE(waitUntil([&] {
        nodes = windows.settings();
        return sidebar(windows, nodes).rows.size() == 12;
    })) << describe(nodes);
    EXPECT_TRUE(waitUntil([] {
        return SettingsWindowSession::storesRatio("8:9") &&
               !SettingsWindowSession::storesRatio("5:4");
    }));

    // A monitor goes: the page follows once the displays have settled.
    ASSERT_TRUE(press(windows, find(nodes, kPageTab, "8:9")));
    ASSERT_TRUE(showsRatioPage("8:9", "Used by 2 connected displays"));
    ASSERT_EQ(
        run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")}),
        0);
    EXPECT_TRUE(showsRatioPage("8:9", "Used by 1 connected display")) << describe(nodes);

    // Opened with Alt held: the diagnostics page. The menu was made anew
    // for the displays, so its row is looked up again.
    const auto again = settingsRow(session.host());
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Alt_L")}),
              0);
    session.host().click(again->id);
    const bool diagnostics = waitUntil([&] {
        return sidebar(windows, windows.settings()).selected ==
               std::vector<std::string>{"Help & Diagnostics"};
    });
    run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Alt_L")});
    EXPECT_TRUE(diagnostics) << describe(windows.settings());
    EXPECT_TRUE(marvolan.isRunning()) << marvolan.standardError().toStdString();
}

} // namespace
} // namespace marvolan::testing
