// The Window sets and App rules pages of the running program, read and
// pressed over the accessibility bus: three terminals saved as a set with the
// page's button, moved away and put back into their cells; a rule of
// the configuration file edited and saved unchanged stays in the file as it
// was.

#include "SettingsWindowSession.h"
#include "model/ConfigurationStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace marvolan::testing {
namespace {

using Role = AtspiRole;

// Every terminal moved away from where it is now.
::testing::AssertionResult moveAway(const std::vector<std::unique_ptr<Terminal>>& terminals) {
    const std::vector<QRect> before = framesOf(terminals);
    for (std::size_t i = 0; i < terminals.size(); ++i) {
        const QPoint away = before[i].topLeft() + QPoint(150 + 40 * int(i), 200);
        if (run(QStringLiteral("xdotool"),
                {QStringLiteral("windowmove"), terminals[i]->window(), QString::number(away.x()),
                 QString::number(away.y())}) != 0) {
            return ::testing::AssertionFailure() << "xdotool failed";
        }
    }
    if (!waitUntil([&] {
            const auto now = framesOf(terminals);
            for (std::size_t i = 0; i < now.size(); ++i) {
                if (now[i].topLeft() == before[i].topLeft()) {
                    return false;
                }
            }
            return true;
        })) {
        return ::testing::AssertionFailure() << "not moved: " << describe(framesOf(terminals));
    }
    return ::testing::AssertionSuccess();
}

TEST(WindowSetsPage, SaveCurrentWindowsThenPutThemBack) {
    ASSERT_TRUE(completeOnboarding());
    // On LEFT, under the pointer. (Some managers keep new windows on the
    // primary monitor.)
    std::vector<std::unique_ptr<Terminal>> terminals;
    for (const char* place : {"60x20+100+80", "60x20+500+700", "60x20+850+300"}) {
        terminals.push_back(std::make_unique<Terminal>(
            QStringLiteral("SetTerm%1").arg(terminals.size()), QString::fromLatin1(place)));
        ASSERT_FALSE(terminals.back()->window().isEmpty());
    }
    const std::vector<QRect> start = framesOf(terminals);
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("700")}),
              0);
    SettingsWindowSession session;
    ASSERT_EQ(session.problem(), "");
    const AtspiClient& client = session.client();
    ASSERT_TRUE(session.press("Window sets", Role::pageTab));
    const auto field = session.find("Window set name", Role::text);
    ASSERT_TRUE(field);
    EXPECT_TRUE(session.waitForText(*field, "Work")) << client.text(*field).value;
    ASSERT_TRUE(session.press("Save current windows", Role::pushButton));

    // The set's box: its name above its summary, beside its own button.
    const auto putBack = session.find("Put windows back Work", Role::pushButton);
    ASSERT_TRUE(putBack);
    const auto box = client.parent(*putBack).value;
    ASSERT_TRUE(box);
    EXPECT_TRUE(session.findNow(
        *box, [](const std::string& name) { return name == "Work"; }, Role::label));
    EXPECT_TRUE(session.findNow(
        *box,
        [](const std::string& name) {
            return name.starts_with("3 windows \u00b7 made on a ") && name.ends_with(" display");
        },
        Role::label));

    // A set holds windows by the cells of the grid they were in, and a
    // terminal sizes itself by character cells, so it does not fill its cell
    // exactly: where the set puts the terminals is taken from a first put
    // back. Moved away, they return exactly there.
    const std::string restored = "Layout \u201cWork\u201d restored \u2014 3 of 3 windows";
    ASSERT_TRUE(session.press(*putBack));
    ASSERT_TRUE(waitUntil([&] { return SettingsWindowSession::message() == restored; }))
        << SettingsWindowSession::message();
    // Each in the cell it was saved in, so over where its middle was.
    const std::vector<QRect> placed = framesOf(terminals);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(placed[i].contains(start[i].center()))
            << describe(placed) << "from " << describe(start);
    }
    ASSERT_TRUE(moveAway(terminals));
    ASSERT_TRUE(session.press(*putBack));
    EXPECT_TRUE(waitUntil([&] { return framesOf(terminals) == placed; }))
        << describe(framesOf(terminals)) << "instead of " << describe(placed);
    EXPECT_EQ(SettingsWindowSession::message(), restored);
}

std::vector<AppRule> storedRules() {
    return ConfigurationStore::decode(
               SettingsWindowSession::contents(SettingsWindowSession::configurationFile())
                   .toStdString())
        .appRules;
}

TEST(AppRulesPage, EditThenSaveKeepsARuleAtHalfTheWidthInTheFile) {
    ASSERT_TRUE(completeOnboarding());
    MarvolanConfiguration fixture = ConfigurationStore::defaultDocument();
    AppRule rule;
    rule.bundleID = "org.mozilla.firefox";
    rule.maxWidth = WindowLimit::percentage(0.5);
    rule.excludeFromDeal = true;
    fixture.appRules.push_back(rule);
    const QByteArray bytes = QByteArray::fromStdString(ConfigurationStore::encode(fixture));
    ASSERT_TRUE(writeFile(SettingsWindowSession::configurationFile(), bytes));

    SettingsWindowSession session;
    ASSERT_EQ(session.problem(), "");
    const AtspiClient& client = session.client();
    ASSERT_TRUE(session.press("App rules", Role::pageTab));
    ASSERT_TRUE(session.press("Edit org.mozilla.firefox", Role::pushButton));
    const auto identifier = session.find("Application identifier", Role::text);
    const auto width = session.find("Maximum width", Role::text);
    ASSERT_TRUE(identifier && width);
    ASSERT_TRUE(session.waitForText(*width, "50%")) << client.text(*width).value;
    EXPECT_EQ(client.text(*identifier).value, "org.mozilla.firefox");
    const auto leaveOut = session.find("Leave out of Deal", Role::checkBox);
    ASSERT_TRUE(leaveOut);
    EXPECT_TRUE(client.checked(*leaveOut).value);

    ASSERT_TRUE(session.press("Save rule", Role::pushButton));
    ASSERT_TRUE(waitUntil([] {
        return SettingsWindowSession::message() == "Saved rule for org.mozilla.firefox";
    })) << SettingsWindowSession::message();
    // Written again (a newer date), the rule as it was.
    EXPECT_NE(SettingsWindowSession::contents(SettingsWindowSession::configurationFile()), bytes);
    EXPECT_EQ(storedRules(), fixture.appRules);
}

} // namespace
} // namespace marvolan::testing
