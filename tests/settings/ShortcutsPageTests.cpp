// The Shortcuts page and its recorder over the fake registry, whose native
// key events are the stored encoding itself: what is taken and what is
// refused, one preference save per change, and the field's grab states.

#include "SettingsPageSupport.h"
#include "model/ModelTestSupport.h"

#include "settings/ShortcutRecorder.h"
#include "settings/ShortcutSettingsView.h"
#include "widgets/SettingsStyle.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::ModelFixture;
using testing::settlePage;

namespace C = CarbonModifiers;
// These are the key codes as stored in a KeyCombination. The code of A is 0, so a zero code is a
// real key and cannot be read as "no key".
constexpr std::int64_t kJ = 0x26;
constexpr std::int64_t kA = 0x00;
constexpr std::int64_t kS = 0x01;
constexpr std::int64_t kLeft = 0x7B;
constexpr std::int64_t kHyper = C::control | C::option | C::command;

// One row of the table below: the combination pressed, whether it is accepted, and the note shown
// after it. Accepted rows expect an empty note.
struct Recorded {
    const char* what;
    KeyCombination pressed;
    bool taken;
    const char* note;
};

TEST(ShortcutRecorderTest, TakesACompleteCombinationAndRefusesOthersWithANote) {
    // Deal's own combination is accepted, so a shortcut does not conflict with itself. The last
    // two rows show that shortcuts without a row on the page still block a combination.
    const Recorded cases[] = {
        {"Ctrl+Alt+Super+J", {kJ, kHyper}, true, ""},
        {"Ctrl+J", {kJ, C::control}, true, ""},
        {"Deal's own combination", ShortcutNames::deal().defaultCombination, true, ""},
        {"A alone", {kA, 0}, false, "Use Ctrl, Alt or Super in a shortcut."},
        {"Shift+A", {kA, C::shift}, false, "Use Ctrl, Alt or Super in a shortcut."},
        {"a key outside the table",
         {0x34, C::control},
         false,
         "This key cannot be part of a shortcut."},
        {"a modifier outside the table",
         {kJ, C::control | 0x400},
         false,
         "This key cannot be part of a shortcut."},
        {"Sweep's", {kS, kHyper}, false, "Ctrl+Alt+Super+S is already used by \u201cSweep\u201d."},
        {"Sweep Others' (no row)",
         {kS, kHyper | C::shift},
         false,
         "Ctrl+Alt+Super+Shift+S is already used by \u201cSweep Others\u201d."},
        {"the left half's (no row)",
         {kLeft, C::control | C::option},
         false,
         "Ctrl+Alt+\u2190 is already used by \u201cMove window to the left half\u201d."},
    };
    for (const Recorded& row : cases) {
        // A fresh registry for each row, so that a combination accepted in one case cannot
        // conflict in the next.
        FakeShortcutRegistry registry;
        int changes = 0;
        ShortcutRecorderController recorder(registry, ShortcutNames::deal(), [&] { ++changes; });
        const auto before = registry.shortcut(ShortcutNames::deal());
        // Pressed once before begin() to show that keys are ignored until recording starts; the
        // same press is repeated afterwards.
        recorder.keyPressed(static_cast<std::uint32_t>(row.pressed.carbonKeyCode),
                            static_cast<std::uint32_t>(row.pressed.carbonModifiers));
        EXPECT_EQ(changes, 0) << row.what << ": not recording yet";
        recorder.begin();
        EXPECT_EQ(recorder.text(), "Type shortcut\u2026");
        recorder.keyPressed(static_cast<std::uint32_t>(row.pressed.carbonKeyCode),
                            static_cast<std::uint32_t>(row.pressed.carbonModifiers));
        // Acceptance ends the recording, while a refusal leaves it running so the user can try
        // another combination.
        EXPECT_EQ(recorder.isRecording(), !row.taken) << row.what;
        EXPECT_EQ(recorder.note().toStdString(), row.note) << row.what;
        EXPECT_EQ(changes, row.taken ? 1 : 0) << row.what;
        // A refused press must leave the previous binding in the registry untouched, not clear it.
        EXPECT_EQ(registry.shortcut(ShortcutNames::deal()),
                  row.taken ? std::optional(row.pressed) : before)
            << row.what;
    }
}

TEST(ShortcutRecorderTest, ShowsTheCombinationClearsAndNamesTheConflict) {
    FakeShortcutRegistry registry;
    int changes = 0;
    ShortcutRecorderController recorder(registry, ShortcutNames::deal(), [&] { ++changes; });
    EXPECT_EQ(recorder.text(), "Ctrl+Alt+Super+D");
    EXPECT_EQ(recorder.conflictText(), "");
    // Set after the recorder was built, so the text must be read from the registry on demand and
    // not remembered from construction.
    registry.conflicts["deal"] = ShortcutConflict::takenByAnotherProgram;
    EXPECT_EQ(recorder.conflictText(), "Another program uses this shortcut.");
    recorder.clear();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(registry.shortcut(ShortcutNames::deal()), std::nullopt);
    EXPECT_EQ(recorder.text(), "Record Shortcut");
    // The registry still holds the conflict entry, but without a combination there is nothing to
    // report.
    EXPECT_EQ(recorder.conflictText(), ""); // nothing to be in force
    // Written straight to the registry, bypassing the recorder's checks, as a combination stored
    // elsewhere could be. Its key has no name in the table, so a replacement text is shown.
    registry.setShortcut(ShortcutNames::deal(), KeyCombination{0x34, kHyper});
    EXPECT_EQ(recorder.text(), "Not on this keyboard");
}

QKeyEvent keyEvent(QEvent::Type type, int key, KeyCombination native,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The stored key code travels as the native scan code, the virtual key stays 0, and the
    // modifiers go in as native ones. Qt's own modifiers remain empty by default, so a recorder
    // reading those would see none.
    return QKeyEvent(type, key, modifiers, static_cast<quint32>(native.carbonKeyCode), 0,
                     static_cast<quint32>(native.carbonModifiers));
}

struct ShownShortcuts {
    // Member order matters: the model comes from the fixture and the page refers to the model, so
    // they are built in this order and destroyed in reverse.
    ModelFixture fixture;
    AppModel& model = fixture.make();
    ShortcutSettingsView page{model};

    ShownShortcuts() {
        page.resize(700, 700);
        page.show();
        settlePage();
    }
    ShortcutRecorder& deal() { return *page.recorder(ShortcutNames::deal()); }
    // Sends press and release synchronously and straight to the field, so no window focus is
    // needed and the result can be checked at once.
    void press(ShortcutRecorder& recorder, int key, KeyCombination native) {
        QKeyEvent down = keyEvent(QEvent::KeyPress, key, native);
        QCoreApplication::sendEvent(recorder.field(), &down);
        QKeyEvent up = keyEvent(QEvent::KeyRelease, key, native);
        QCoreApplication::sendEvent(recorder.field(), &up);
    }
    std::optional<SyncedShortcut> storedDeal() const {
        // The conditional produces an optional of its own, whose life the const reference extends,
        // so it outlasts the temporary decoded configuration. Nothing stored, no preferences and
        // no "deal" entry all end as nullopt.
        const auto& preferences =
            fixture.fakes.configurationStore.local
                ? ConfigurationStore::decode(*fixture.fakes.configurationStore.local).preferences
                : std::nullopt;
        if (!preferences || !preferences->shortcuts.contains("deal")) {
            return std::nullopt;
        }
        return preferences->shortcuts.at("deal");
    }
};

TEST(ShortcutsPageTest, SixRowsInOrder) {
    ShownShortcuts shown;
    std::vector<std::string> names;
    for (const ShortcutRecorder* recorder : shown.page.recorders()) {
        // The cast is only there to reach the controller; the loop reads the name and changes
        // nothing.
        names.push_back(const_cast<ShortcutRecorder*>(recorder)->controller().name().name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"deal", "sweep", "undo", "nextGrid", "commandBar",
                                               "popupController"}));
}

TEST(ShortcutsPageTest, ARecordingIsSavedOnceAfterTheDebounce) {
    ShownShortcuts shown;
    ShortcutRecorder& deal = shown.deal();
    deal.field()->click();
    EXPECT_TRUE(deal.controller().isRecording());
    // Modifier keys alone do not end it.
    shown.press(deal, Qt::Key_Control, {0, C::control});
    // The Control press carried the code 0, which is also the code of A. Judged by native values
    // alone it would be Ctrl+A, so modifier keys have to be recognised by their Qt key first.
    EXPECT_TRUE(deal.controller().isRecording());
    shown.press(deal, Qt::Key_J, {kJ, kHyper});
    EXPECT_FALSE(deal.controller().isRecording());
    EXPECT_EQ(deal.field()->text(), "Ctrl+Alt+Super+J");

    // A second recording within the debounce: one write, of the last.
    const int writes = shown.fixture.fakes.configurationStore.localWrites;
    deal.field()->click();
    shown.press(deal, Qt::Key_K, {0x28, kHyper});
    // The second recording restarts the wait. At 299 ms nothing is written; 2 ms more makes 301
    // and passes the 300 ms limit, with a single write for both recordings.
    shown.fixture.fakes.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(shown.fixture.fakes.configurationStore.localWrites, writes);
    shown.fixture.fakes.advance(std::chrono::milliseconds(2));
    EXPECT_EQ(shown.fixture.fakes.configurationStore.localWrites, writes + 1);
    EXPECT_EQ(shown.storedDeal(), (SyncedShortcut{0x28, kHyper}));

    // Clearing is a change too.
    deal.clearButton()->click();
    // Clearing waits for the same debounce, so 301 ms is enough for its one write.
    shown.fixture.fakes.advance(std::chrono::milliseconds(301));
    EXPECT_EQ(shown.fixture.fakes.configurationStore.localWrites, writes + 2);
    EXPECT_EQ(shown.storedDeal(), std::nullopt);
    EXPECT_EQ(deal.field()->text(), "Record Shortcut");
}

TEST(ShortcutsPageTest, EscapeAndFocusLossCancelAndARefusalKeepsRecording) {
    ShownShortcuts shown;
    ShortcutRecorder& deal = shown.deal();
    deal.field()->click();
    shown.press(deal, Qt::Key_A, {kA, C::shift});
    // The refused Shift+A leaves the field recording, so the Escape that follows has something to
    // cancel.
    EXPECT_TRUE(deal.controller().isRecording());
    EXPECT_TRUE(deal.noteLabel()->isVisibleTo(&deal));
    EXPECT_EQ(deal.noteLabel()->text(), "Use Ctrl, Alt or Super in a shortcut.");
    shown.press(deal, Qt::Key_Escape, {0x35, 0});
    EXPECT_FALSE(deal.controller().isRecording());
    // Neither the refusal nor the cancel touched the binding, so the field returns to the default
    // combination.
    EXPECT_EQ(deal.field()->text(), "Ctrl+Alt+Super+D");

    deal.field()->click();
    ASSERT_TRUE(deal.controller().isRecording());
    // The event is delivered by hand, as no real change of focus has to happen offscreen for the
    // field to react.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(deal.field(), &out);
    EXPECT_FALSE(deal.controller().isRecording());
    EXPECT_EQ(shown.model.services().shortcuts->shortcut(ShortcutNames::deal()),
              ShortcutNames::deal().defaultCombination);
}

TEST(ShortcutsPageTest, TheRegistrysConflictShowsInOrange) {
    // Built by hand instead of with ShownShortcuts, because that creates its page at once and the
    // conflict has to be in the registry before the model is made.
    ModelFixture fixture;
    fixture.fakes.shortcuts.conflicts["nextGrid"] = ShortcutConflict::takenByAnotherProgram;
    AppModel& model = fixture.make();
    ShortcutSettingsView page(model);
    page.show();
    settlePage();
    QLabel* note = page.recorder(ShortcutNames::nextGrid())->noteLabel();
    EXPECT_TRUE(note->isVisibleTo(&page));
    EXPECT_EQ(note->text(), "Another program uses this shortcut.");
    // The label also carries refusal notes, so the colour is checked in addition to the text.
    EXPECT_EQ(note->palette().color(QPalette::WindowText), SettingsStyle::orange());
    // Another row stays without a note, so the conflict is matched by shortcut name and not shown
    // for the whole page.
    EXPECT_FALSE(page.recorder(ShortcutNames::deal())->noteLabel()->isVisibleTo(&page));
}

} // namespace
} // namespace marvolan
