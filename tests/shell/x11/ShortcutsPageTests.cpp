// The Shortcuts page of the running program, read and pressed over the
// accessibility bus, keys typed with xdotool (XTEST, as a keyboard types):
// the recorder holds the keyboard, so the combination typed is recorded and
// no shortcut fires; the new combination deals three terminals at once and
// the old one nothing; the stored configuration holds it; a combination
// another program grabbed first shows as taken.

#include "SettingsWindowSession.h"
#include "model/ConfigurationStore.h"
#include "platform/ShortcutRegistry.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace marvolan::testing {
namespace {

using Role = AtspiRole;

bool key(const QString& combination) {
    return run(QStringLiteral("xdotool"), {QStringLiteral("key"), combination}) == 0;
}

// The shortcuts page of a started program, its window active.
struct ShortcutsPage {
    ShortcutsPage() {
        if (!session.problem().empty()) {
            return;
        }
        ready = session.press("Shortcuts", Role::pageTab) && session.activate();
    }

    // The recorder's field of that shortcut ("Deal: Ctrl+Alt+Super+D").
    std::optional<AtspiObject> field(const std::string& title) const {
        const std::string prefix = title + ": ";
        return session.findWhere([&](const std::string& name) { return name.starts_with(prefix); },
                                 Role::pushButton);
    }
    // Clicks the field, types the keys while it records and waits until it
    // shows what it took.
    ::testing::AssertionResult record(const AtspiObject& field, const std::string& title,
                                      const QString& keys, const std::string& shown) const {
        if (!session.press(field) || !session.waitForName(field, title + ": Type shortcut\u2026")) {
            return ::testing::AssertionFailure()
                   << "not recording: " << session.client().name(field).value;
        }
        if (!key(keys) || !session.waitForName(field, title + ": " + shown)) {
            return ::testing::AssertionFailure()
                   << "after " << keys.toStdString() << ": " << session.client().name(field).value;
        }
        return ::testing::AssertionSuccess();
    }

    // The note below a recorder's field, while it says something.
    std::optional<AtspiObject> note(const AtspiObject& field) const {
        const auto recorder = session.client().parent(field).value;
        return recorder ? session.findNow(
                              *recorder, [](const std::string& name) { return !name.empty(); },
                              Role::label)
                        : std::nullopt;
    }
    // Until the field's note reads "Another program uses this shortcut.".
    ::testing::AssertionResult showsTaken(const AtspiObject& field) const {
        std::optional<AtspiObject> taken;
        const AtspiClient& client = session.client();
        if (waitUntil([&] {
                taken = note(field);
                return taken &&
                       client.name(*taken).value == "Another program uses this shortcut." &&
                       client.hasState(*taken, AtspiState::showing).value;
            })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << (taken ? client.name(*taken).value : "no note");
    }

    SettingsWindowSession session;
    bool ready = false;
};

std::optional<SyncedShortcut> stored(const std::string& name) {
    const auto preferences =
        ConfigurationStore::decode(
            SettingsWindowSession::contents(SettingsWindowSession::configurationFile())
                .toStdString())
            .preferences;
    if (!preferences || !preferences->shortcuts.contains(name)) {
        return std::nullopt;
    }
    return preferences->shortcuts.at(name);
}

TEST(ShortcutsPage, DealsRecorderHoldsTheKeyboardAndTheNewCombinationDealsThreeTerminals) {
    ASSERT_TRUE(completeOnboarding());
    // On LEFT, where the pointer will be. (Some managers keep new windows on
    // the primary monitor.)
    std::vector<std::unique_ptr<Terminal>> terminals;
    terminals.push_back(
        std::make_unique<Terminal>(QStringLiteral("DealOne"), QStringLiteral("60x20+100+80")));
    terminals.push_back(
        std::make_unique<Terminal>(QStringLiteral("DealTwo"), QStringLiteral("60x20+500+700")));
    terminals.push_back(
        std::make_unique<Terminal>(QStringLiteral("DealThree"), QStringLiteral("60x20+850+300")));
    std::vector<QRect> start;
    for (const auto& terminal : terminals) {
        ASSERT_FALSE(terminal->window().isEmpty());
        start.push_back(terminal->frame());
    }
    ShortcutsPage page;
    ASSERT_EQ(page.session.problem(), "");
    ASSERT_TRUE(page.ready);
    SettingsWindowSession& session = page.session;
    const auto deal = page.field("Deal");
    ASSERT_TRUE(deal);
    EXPECT_EQ(session.client().name(*deal).value, "Deal: Ctrl+Alt+Super+D");
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("700")}),
              0);

    // Deal's own combination, typed while recording: recorded, nothing
    // dealt. Undo answers on an empty history, and keys arrive in order, so
    // the combination has been handled once it has answered.
    ASSERT_TRUE(page.record(*deal, "Deal", QStringLiteral("ctrl+alt+super+d"), "Ctrl+Alt+Super+D"));
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+super+z")));
    ASSERT_TRUE(waitUntil([] { return SettingsWindowSession::message() == "Nothing to undo"; }))
        << SettingsWindowSession::message();
    EXPECT_EQ(framesOf(terminals), start) << describe(framesOf(terminals));

    ASSERT_TRUE(page.record(*deal, "Deal", QStringLiteral("ctrl+alt+super+j"), "Ctrl+Alt+Super+J"));
    // The new combination deals at once: each terminal in a cell of its own.
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+super+j")));
    ASSERT_TRUE(waitUntil([] {
        return SettingsWindowSession::message().starts_with("Dealt 3 windows");
    })) << SettingsWindowSession::message()
        << ": " << describe(framesOf(terminals));
    std::vector<QRect> dealt;
    EXPECT_TRUE(waitUntil([&] {
        dealt = framesOf(terminals);
        QSet<QPair<int, int>> corners;
        for (std::size_t i = 0; i < dealt.size(); ++i) {
            corners.insert({dealt[i].x(), dealt[i].y()});
            if (dealt[i].topLeft() == start[i].topLeft()) {
                return false;
            }
        }
        return corners.size() == 3;
    })) << describe(dealt);

    // Undone, then the old combination: it deals nothing any more, so the
    // next Undo finds an empty history.
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+super+z")));
    ASSERT_TRUE(waitUntil([] { return SettingsWindowSession::message().starts_with("Undid "); }))
        << SettingsWindowSession::message();
    ASSERT_TRUE(waitUntil([&] { return framesOf(terminals) == start; }))
        << describe(framesOf(terminals));
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+super+d")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+super+z")));
    ASSERT_TRUE(waitUntil([] { return SettingsWindowSession::message() == "Nothing to undo"; }))
        << SettingsWindowSession::message();
    EXPECT_EQ(framesOf(terminals), start) << describe(framesOf(terminals));

    // The stored configuration holds J once the debounce has run.
    const SyncedShortcut j{0x26, ShortcutNames::deal().defaultCombination.carbonModifiers};
    EXPECT_TRUE(waitUntil([&] { return stored("deal") == j; }));
}

// The key code of a key symbol name in the session's keyboard map.
int keycodeOf(const QString& symbol) {
    const QRegularExpression entry(QStringLiteral("^keycode\\s+(\\d+) = ") + symbol + "\\b");
    for (const QString& line :
         output(QStringLiteral("xmodmap"), {QStringLiteral("-pke")}).split(QLatin1Char('\n'))) {
        if (const auto match = entry.match(line); match.hasMatch()) {
            return match.captured(1).toInt();
        }
    }
    return 0;
}

TEST(ShortcutsPage, ACombinationAnotherProgramGrabbedFirstShowsAsTaken) {
    const int keycode = keycodeOf(QStringLiteral("k"));
    ASSERT_NE(keycode, 0);
    Started other(QStringLiteral(MARVOLAN_TEST_WINDOW_PROGRAM));
    constexpr int kControlAltSuper = 4 | 8 | 64; // Control, Mod1, Mod4
    other.write(QStringLiteral("grabkey %1 %2").arg(kControlAltSuper).arg(keycode));
    ASSERT_EQ(other.readLine(), QStringLiteral("grabbed"));

    ASSERT_TRUE(completeOnboarding());
    ShortcutsPage page;
    ASSERT_EQ(page.session.problem(), "");
    ASSERT_TRUE(page.ready);
    const AtspiClient& client = page.session.client();
    const auto next = page.field("Next grid");
    ASSERT_TRUE(next);
    // Recorded although the other program holds the combination: while
    // recording, its grab does not fire either.
    ASSERT_TRUE(
        page.record(*next, "Next grid", QStringLiteral("ctrl+alt+super+k"), "Ctrl+Alt+Super+K"));

    // The note below the field, in the recorder of that shortcut alone.
    ASSERT_TRUE(page.showsTaken(*next));
    const auto deal = page.field("Deal");
    ASSERT_TRUE(deal);
    const auto quiet = page.note(*deal);
    EXPECT_TRUE(!quiet || !client.hasState(*quiet, AtspiState::showing).value)
        << client.name(*quiet).value;
}

// A combination the window manager itself holds: every tested manager
// switches desktops with Control-Alt-Right (the session's openbox
// configuration binds it as openbox's own does).
TEST(ShortcutsPage, ACombinationTheWindowManagerHoldsShowsAsTaken) {
    ASSERT_TRUE(completeOnboarding());
    ShortcutsPage page;
    ASSERT_EQ(page.session.problem(), "");
    ASSERT_TRUE(page.ready);
    const auto next = page.field("Next grid");
    ASSERT_TRUE(next);
    // While the recorder holds the keyboard the manager's grab does not fire.
    ASSERT_TRUE(page.record(*next, "Next grid", QStringLiteral("ctrl+alt+Right"), "Ctrl+Alt+→"));
    EXPECT_TRUE(page.showsTaken(*next));
}

} // namespace
} // namespace marvolan::testing
