// The running program at the keyboard and the mouse, as a new user tries
// it: the keyboard pop-up opened by its shortcut held as hands hold it, the
// Layouts page of the real settings window undone with Ctrl+Z after each
// gesture, its name field and its delete confirmation at the keyboard, the
// wheel turned over the settings pages, and the pointer going straight down
// from a trigger at the screen's right edge into the palette.

#include "HandsOn.h"

#include "TitleButtons.h"
#include "core/Grid.h"
#include "model/ConfigurationStore.h"
#include "platform/x11/XcbConnection.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>

namespace marvolan::testing {
namespace {

using Role = AtspiRole;

// ---- The keyboard pop-up ------------------------------------------------------

// Sees the pop-up take the keyboard: a keyboard grab moves the focus to the
// window it is taken on (the panel, or the root), which a FocusIn of the grab
// mode tells. A pop-up that takes over the shortcut's own grab may have done
// so before the panel could be watched, so once the chord is released the
// keyboard is also asked whether another client holds it: a grab stamped
// before any other is refused as AlreadyGrabbed while one holds it and as
// InvalidTime otherwise, so the question never takes the keyboard itself.
// Watched from before the chord's key is released; the wait comes after it,
// when only the pop-up can hold the keyboard. Keys typed before the pop-up holds the keyboard go
// to the focused window (a loaded machine may keep the pop-up from taking it for a while).
class KeyboardTaken {
public:
    explicit KeyboardTaken(const QString& panel)
        : connection_(XcbConnection::open())
        , panel_(panel.toUInt()) {
        if (!connection_ || panel.toUInt() == XCB_WINDOW_NONE) {
            connection_.reset();
            return;
        }
        const std::uint32_t mask[] = {XCB_EVENT_MASK_FOCUS_CHANGE};
        for (const xcb_window_t window : {xcb_window_t(panel.toUInt()), connection_->root()}) {
            xcb_change_window_attributes(connection_->raw(), window, XCB_CW_EVENT_MASK, mask);
        }
        connection_->sync();
    }
    // Within the waiting limit.
    bool wait() {
        return connection_ && waitUntil([&] {
                   while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->raw())) {
                       const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
                       const bool onThePanel =
                           focus->event == panel_ && focus->mode == XCB_NOTIFY_MODE_WHILE_GRABBED;
                       taken_ = taken_ || ((event->response_type & 0x7f) == XCB_FOCUS_IN &&
                                           (focus->mode == XCB_NOTIFY_MODE_GRAB || onThePanel));
                       std::free(event);
                   }
                   return taken_ || heldByAnother();
               });
    }

private:
    bool heldByAnother() const {
        constexpr xcb_timestamp_t kBeforeAnyGrab = 1;
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            connection_->raw(),
            xcb_grab_keyboard(connection_->raw(), 0, connection_->root(), kBeforeAnyGrab,
                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const int status = reply ? reply->status : -1;
        std::free(reply);
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(connection_->raw(), XCB_CURRENT_TIME);
            connection_->sync();
        }
        return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

    std::shared_ptr<XcbConnection> connection_;
    xcb_window_t panel_ = XCB_WINDOW_NONE;
    bool taken_ = false;
};

// The last key of the chord is held well past the moment the pop-up shows,
// as people hold it: the shortcut's own grab keeps the keyboard until that
// key is released, and the pop-up must take it over instead of giving up.
TEST(HandsOn, ThePopupOpenedByAHeldChordStaysOpenAndTakesTheKeysOnceReleased) {
    ASSERT_TRUE(completeOnboarding());
    Terminal terminal(QStringLiteral("HeldChordTerm"), QStringLiteral("80x24+40+200"));
    ASSERT_FALSE(terminal.window().isEmpty());
    Running shell;
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();
    terminal.activate();
    const QRect before = terminal.frame();

    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super+space")}));
    QStringList panels;
    ASSERT_TRUE(waitUntil([&] { return (panels = unmanagedMarvolanWindows()).size() == 1; }))
        << shell.marvolan.standardError().toStdString();
    KeyboardTaken keyboard(panels.value(0));
    // Held for most of a second, the pop-up looked at all the while. The
    // length of the hold is the input, as long as a slow hand's; no result
    // is waited for by the clock.
    QElapsedTimer held;
    held.start();
    int looks = 0;
    bool stayed = true;
    while (held.elapsed() < 900 || looks < 3) {
        stayed = stayed && unmanagedMarvolanWindows().size() == 1;
        ++looks;
    }
    // Released as hands release a chord: the last key first.
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space")}));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super")}));
    EXPECT_TRUE(stayed) << "the pop-up closed while the chord was held\n"
                        << shell.marvolan.standardError().toStdString();
    ASSERT_TRUE(keyboard.wait()) << shell.marvolan.standardError().toStdString();

    // Its keys work: the next cell, then Escape undoes it and closes.
    ASSERT_TRUE(typeKeys(QStringLiteral("Right")));
    EXPECT_TRUE(waitUntil([&] { return terminal.frame() != before; }))
        << shell.marvolan.standardError().toStdString();
    ASSERT_TRUE(typeKeys(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntil([&] { return terminal.frame() == before; }));
    EXPECT_TRUE(waitUntil([] { return unmanagedMarvolanWindows().isEmpty(); }));
}

// Where a window lies now, root pixels.
QRect frameOf(const QString& window) {
    const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto field = [&](const QString& label) {
        const auto at = info.indexOf(label);
        return at < 0 ? -1 : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).toInt();
    };
    return QRect(field(QStringLiteral("Absolute upper-left X:")),
                 field(QStringLiteral("Absolute upper-left Y:")), field(QStringLiteral("Width:")),
                 field(QStringLiteral("Height:")));
}

QString activeWindow() {
    return output(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

// Made active as a click on it makes it, and the manager agreeing.
bool activated(const QString& window) {
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
           waitUntil([&] { return activeWindow() == window; });
}

// The pop-up's shortcut as hands press it, the last key held a moment and
// released first; the pop-up's window once it shows and holds the keyboard.
QString openPopupByHand() {
    if (!xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super+space")})) {
        return {};
    }
    QStringList panels;
    waitUntil([&] { return (panels = unmanagedMarvolanWindows()).size() == 1; });
    KeyboardTaken keyboard(panels.value(0));
    xdotool({QStringLiteral("keyup"), QStringLiteral("space")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super")});
    return keyboard.wait() ? panels.value(0) : QString();
}

// Our own window is the active one, and the user holds the pop-up's chord:
// the pop-up is for the terminal the user was working in. It shows over it,
// its Right places it and its Escape puts it back, and our window stays.
void expectThePopupServesTheTerminal(Terminal& terminal, const QString& own, Started& marvolan) {
    ASSERT_TRUE(activated(own));
    const QRect ownBefore = frameOf(own);
    const QRect before = terminal.frame();
    const QString panel = openPopupByHand();
    ASSERT_FALSE(panel.isEmpty()) << marvolan.standardError().toStdString();
    const QRect shown = frameOf(panel);
    EXPECT_LE(std::abs(shown.center().x() - before.center().x()), 40)
        << "the pop-up opened at " << shown.x() << "," << shown.y() << ", the terminal is at "
        << before.x() << "," << before.y();
    EXPECT_LE(std::abs(shown.center().y() - before.center().y()), 40);

    ASSERT_TRUE(typeKeys(QStringLiteral("Right")));
    EXPECT_TRUE(waitUntil([&] { return terminal.frame() != before; }))
        << marvolan.standardError().toStdString();
    EXPECT_EQ(frameOf(own), ownBefore) << "the step placed our own window";
    ASSERT_TRUE(typeKeys(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntil([&] { return terminal.frame() == before; }));
    EXPECT_TRUE(waitUntil([] { return unmanagedMarvolanWindows().isEmpty(); }));
    EXPECT_EQ(frameOf(own), ownBefore);
}

// The settings window, opened from the tray and active: the pop-up and the
// tray menu's left half act on the terminal behind it.
TEST(HandsOn, WithTheSettingsActiveThePopupAndTheLeftHalfTakeTheTerminalBehind) {
    ASSERT_TRUE(completeOnboarding());
    Terminal terminal(QStringLiteral("BehindSettingsTerm"), QStringLiteral("80x24+340+300"));
    ASSERT_FALSE(terminal.window().isEmpty());
    Running shell;
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();
    terminal.activate();
    shell.host.click(rowLabelled(shell.host.layout(), QStringLiteral("Settings…"))->id);
    QString settings;
    ASSERT_TRUE(waitUntil([&] {
        settings = xdotoolLines({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QStringLiteral("^Marvolan Settings$")})
                       .value(0);
        return !settings.isEmpty();
    })) << shell.marvolan.standardError().toStdString();

    expectThePopupServesTheTerminal(terminal, settings, shell.marvolan);

    ASSERT_TRUE(activated(settings));
    const QRect settingsBefore = frameOf(settings);
    const QRect before = terminal.frame();
    const auto row =
        rowLabelled(shell.host.layout(), QStringLiteral("Move focused window to left half"));
    ASSERT_TRUE(row.has_value());
    shell.host.click(row->id);
    // The left half of the left monitor: the terminal's left edge at the
    // screen's, as wide as the manager lets a terminal be within 640 pixels.
    EXPECT_TRUE(waitUntil([&] {
        const QRect now = terminal.frame();
        return now != before && now.x() < 40 && now.right() < 660;
    })) << describe({terminal.frame()})
        << shell.marvolan.standardError().toStdString();
    EXPECT_EQ(frameOf(settings), settingsBefore) << "the left half took our own window";
}

// Without a tray the window standing in for it is the one the user clicks
// to reach the menu, and the manager makes it the active window.
TEST(HandsOn, WithTheTraysStandInActiveThePopupTakesTheTerminal) {
    MARVOLAN_SKIP_IF_THE_MANAGER_BRINGS_A_TRAY();
    ASSERT_TRUE(completeOnboarding());
    Terminal terminal(QStringLiteral("BesideStandInTerm"), QStringLiteral("80x24+340+300"));
    ASSERT_FALSE(terminal.window().isEmpty());
    Started marvolan(QStringLiteral(MARVOLAN_PROGRAM));
    QString standIn;
    ASSERT_TRUE(waitUntil([&] {
        standIn = xdotoolLines({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"), QStringLiteral("^Marvolan$")})
                      .value(0);
        return !standIn.isEmpty();
    })) << marvolan.standardError().toStdString();

    expectThePopupServesTheTerminal(terminal, standIn, marvolan);
}

// The pop-up's steps stay with the window it opened over when the manager
// activates another one meanwhile (a window mapped late, a program taking
// the focus).
TEST(HandsOn, ThePopupsStepsPlaceTheWindowItOpenedOverWhenAnotherBecomesActive) {
    ASSERT_TRUE(completeOnboarding());
    Terminal meant(QStringLiteral("MeantTerm"), QStringLiteral("80x24+40+200"));
    Terminal other(QStringLiteral("LaterActiveTerm"), QStringLiteral("80x24+700+700"));
    ASSERT_FALSE(meant.window().isEmpty());
    ASSERT_FALSE(other.window().isEmpty());
    Running shell;
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();
    ASSERT_TRUE(activated(meant.window()));
    const QRect before = meant.frame();
    const QRect otherBefore = other.frame();
    ASSERT_FALSE(openPopupByHand().isEmpty()) << shell.marvolan.standardError().toStdString();
    ASSERT_TRUE(activated(other.window()));

    ASSERT_TRUE(typeKeys(QStringLiteral("Right")));
    EXPECT_TRUE(waitUntil([&] { return meant.frame() != before; }))
        << shell.marvolan.standardError().toStdString();
    EXPECT_EQ(other.frame(), otherBefore) << "the step placed the window activated later";
    ASSERT_TRUE(typeKeys(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([] { return unmanagedMarvolanWindows().isEmpty(); }));
    EXPECT_TRUE(waitUntil([] { return lastActionMessage().contains(QStringLiteral("Fill")); }))
        << lastActionMessage().toStdString();
    EXPECT_EQ(other.frame(), otherBefore) << "Return filled the window activated later";
}

// A key typed the moment the chord's last key is let go, with its modifiers
// still down, as a quick hand types it: the shortcut's grab ends with that
// release, and the pop-up's must already hold the keyboard then, or the key
// goes to the terminal and the pop-up stays open without its keys.
TEST(HandsOn, AKeyTypedAsTheChordIsReleasedReachesThePopup) {
    ASSERT_TRUE(completeOnboarding());
    Terminal terminal(QStringLiteral("QuickHandTerm"), QStringLiteral("80x24+40+200"));
    ASSERT_FALSE(terminal.window().isEmpty());
    Running shell;
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();
    terminal.activate();

    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super+space")}));
    ASSERT_TRUE(waitUntil([] { return unmanagedMarvolanWindows().size() == 1; }))
        << shell.marvolan.standardError().toStdString();
    // One xdotool, one connection: the server takes the release and the
    // press one after the other.
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("--delay"), QStringLiteral("0"),
                         QStringLiteral("space"), QStringLiteral("key"), QStringLiteral("--delay"),
                         QStringLiteral("0"), QStringLiteral("Escape")}));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super")}));
    EXPECT_TRUE(waitUntil([] { return unmanagedMarvolanWindows().isEmpty(); }))
        << shell.marvolan.standardError().toStdString();
}

// ---- The Layouts page in the settings window ----------------------------------

// The stored grid of that name; nothing while the file is missing, being
// written, or holds none.
std::optional<Grid> storedGrid(const std::string& name) {
    try {
        for (const Grid& grid :
             ConfigurationStore::decode(
                 SettingsWindowSession::contents(SettingsWindowSession::configurationFile())
                     .toStdString())
                 .grids) {
            if (grid.name == name) {
                return grid;
            }
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::size_t storedGridCount() {
    try {
        return ConfigurationStore::decode(
                   SettingsWindowSession::contents(SettingsWindowSession::configurationFile())
                       .toStdString())
            .grids.size();
    } catch (const std::exception&) {
        return 0;
    }
}

const std::string kNewLayout = "My layout";

// The settings window's X window id, once it shows.
QString settingsWindow() {
    return visibleWindowTitled(QStringLiteral("Marvolan Settings"));
}

int heightOf(const QString& window) {
    const QString info = output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                            QStringLiteral("--shell"), window});
    const auto at = info.indexOf(QStringLiteral("HEIGHT="));
    return at < 0 ? 0 : info.mid(at + 7).section(QLatin1Char('\n'), 0, 0).toInt();
}

// The settings window on its Layouts page, reached through the sidebar with
// the pointer, and a new layout of three columns and two rows made there
// with the "Create layout" button. The window is made tall enough first, as
// a user would, so that the whole page shows without scrolling.
struct LayoutsPage {
    LayoutsPage() {
        if (!session.problem().empty()) {
            return;
        }
        ui = std::make_unique<ProgramUi>(session.program().pid());
        const QString window = settingsWindow();
        ready = !window.isEmpty() &&
                xdotool({QStringLiteral("windowmove"), window, QStringLiteral("0"),
                         QStringLiteral("0"), QStringLiteral("windowsize"), window,
                         QStringLiteral("1260"), QStringLiteral("1300")}) &&
                waitUntil([&] { return heightOf(window) >= 1200; }) && session.activate() &&
                ui->click("Layouts", Role::pageTab) && ui->await("Layout library").has_value() &&
                ui->click("Create layout") &&
                waitUntil([] { return storedGrid(kNewLayout).has_value(); }) &&
                (canvas = ui->await("Layout canvas")).has_value();
    }

    // The canvas's regions or lines, by the start of their names.
    std::vector<AtspiObject> parts(const std::string& prefix) const {
        return ui->partsNamed(*canvas,
                              [&](const std::string& name) { return name.starts_with(prefix); });
    }
    std::optional<QPoint> firstColumnLine() const {
        const auto lines = parts("Column divider");
        return lines.empty() ? std::nullopt : std::optional(ui->extents(lines.front()).center());
    }
    // Drags the first column line this far to the right.
    bool dragColumnLine(int by) const {
        const auto line = firstColumnLine();
        if (!line) {
            return false;
        }
        const QString y = QString::number(line->y());
        return xdotool({QStringLiteral("mousemove"), QString::number(line->x()), y,
                        QStringLiteral("mousedown"), QStringLiteral("1"),
                        QStringLiteral("mousemove"), QString::number(line->x() + by / 2), y,
                        QStringLiteral("mousemove"), QString::number(line->x() + by), y,
                        QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    // Drags it and waits until the stored grid shows it.
    bool dragged(int by) const {
        const auto before = storedGrid(kNewLayout);
        return dragColumnLine(by) && waitUntil([&] { return storedGrid(kNewLayout) != before; });
    }

    SettingsWindowSession session;
    std::unique_ptr<ProgramUi> ui;
    std::optional<AtspiObject> canvas;
    bool ready = false;
};

// Ctrl+Z is the page's way back after every gesture, wherever the gesture
// left the keyboard focus: on the canvas (which takes none), on a button, on
// the page's empty space or in the sidebar.
TEST(HandsOn, CtrlZUndoesTheLayoutsPageAfterEveryGesture) {
    ASSERT_TRUE(completeOnboarding());
    LayoutsPage page;
    ASSERT_EQ(page.session.problem(), "");
    ASSERT_TRUE(page.ready) << page.session.program().standardError().toStdString();
    const ProgramUi& ui = *page.ui;

    struct Gesture {
        const char* name;
        std::function<bool()> prepare; // a change for the gesture to act on
        std::function<bool()> change;
        std::function<bool()> afterwards; // the pointer and the focus elsewhere
    };
    const auto none = [] { return true; };
    const auto drag = [&] { return page.dragColumnLine(60); };
    const std::vector<Gesture> gestures = {
        {"a region's toolbar button", none,
         [&] {
             const auto regions = page.parts("Region ");
             return !regions.empty() && pointAt(ui.extents(regions.front()).center()) &&
                    ui.click("Split side by side");
         },
         none},
        {"a divider drag", none, drag, none},
        {"a divider double-click", [&] { return page.dragged(60); },
         [&] {
             const auto line = page.firstColumnLine();
             return line && pointAt(*line) &&
                    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"),
                             QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
                             QStringLiteral("1")});
         },
         none},
        {"the Make equal button", [&] { return page.dragged(60); },
         [&] { return ui.click("Make equal"); }, none},
        {"a click on the page's empty space", none, drag,
         [&] { return ui.click("Layouts live here once and can be linked to any screen ratio."); }},
        {"a click in the sidebar", none, drag, [&] { return ui.click("Layouts", Role::pageTab); }},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        ASSERT_TRUE(gesture.prepare());
        const auto before = storedGrid(kNewLayout);
        ASSERT_TRUE(before);
        ASSERT_TRUE(gesture.change());
        ASSERT_TRUE(waitUntil([&] { return storedGrid(kNewLayout) != before; }));
        ASSERT_TRUE(gesture.afterwards());
        ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+z")));
        EXPECT_TRUE(waitUntil([&] { return storedGrid(kNewLayout) == before; }))
            << SettingsWindowSession::message();
        EXPECT_EQ(SettingsWindowSession::message(), "Undid layout change");
    }
}

// One rename, one step back: Ctrl+Z in the name field after the rename was
// saved puts the old name back in the library, and leaving the field then
// records nothing more.
TEST(HandsOn, CtrlZInTheNameFieldUndoesTheRenameInOneStep) {
    ASSERT_TRUE(completeOnboarding());
    LayoutsPage page;
    ASSERT_EQ(page.session.problem(), "");
    ASSERT_TRUE(page.ready) << page.session.program().standardError().toStdString();
    const ProgramUi& ui = *page.ui;

    const auto field = ui.await("Layout name", Role::text);
    ASSERT_TRUE(field);
    ASSERT_TRUE(clickAt(ui.extents(*field).center()));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                         QStringLiteral("Renamed")}));
    ASSERT_TRUE(waitUntil([&] { return ui.text(*field) == "Renamed"; })) << ui.text(*field);
    ASSERT_TRUE(typeKeys(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([] { return storedGrid("Renamed").has_value(); }));

    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+z")));
    EXPECT_TRUE(waitUntil([] { return storedGrid(kNewLayout).has_value(); }))
        << "the old name is not stored again";
    EXPECT_TRUE(waitUntil([&] { return ui.text(*field) == kNewLayout; })) << ui.text(*field);
    // Leaving the field, by Tab and by a click on the canvas, saves nothing.
    ASSERT_TRUE(typeKeys(QStringLiteral("Tab")));
    ASSERT_TRUE(clickAt(ui.extents(*page.canvas).center()));
    const auto undo = ui.await("Undo", Role::pushButton);
    ASSERT_TRUE(undo);
    EXPECT_TRUE(waitUntil([&] { return !ui.enabled(*undo); })) << "the history holds a step";
    EXPECT_TRUE(storedGrid(kNewLayout).has_value());
    EXPECT_FALSE(storedGrid("Renamed").has_value());
}

const std::string kDeleteTitle = "Delete this layout?";

// The confirmation's window: its title, to which Qt may add the program's name.
QStringList deleteConfirmationWindows() {
    return xdotoolLines({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^Delete this layout\\?")});
}

// Opens the confirmation with the trash button and gives it the keyboard, as
// a click on it would; the confirmation as assistive technology finds it.
std::optional<AtspiObject> openDeleteConfirmation(const ProgramUi& ui) {
    QStringList windows;
    if (!ui.click("Delete layout", Role::pushButton) ||
        !waitUntil([&] { return (windows = deleteConfirmationWindows()).size() == 1; }) ||
        !xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windows.front()})) {
        return std::nullopt;
    }
    std::vector<AtspiObject> found;
    waitUntil([&] {
        found = ui.showing([](const std::string& name) { return name.starts_with(kDeleteTitle); });
        return !found.empty();
    });
    return found.empty() ? std::nullopt : std::optional(found.front());
}

// A deleted layout cannot be undone: neither Return nor Escape deletes it.
TEST(HandsOn, ReturnAndEscapeInTheDeleteConfirmationKeepTheLayout) {
    ASSERT_TRUE(completeOnboarding());
    LayoutsPage page;
    ASSERT_EQ(page.session.problem(), "");
    ASSERT_TRUE(page.ready) << page.session.program().standardError().toStdString();
    const ProgramUi& ui = *page.ui;
    const std::size_t grids = storedGridCount();

    for (const char* key : {"Return", "KP_Enter", "Escape"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(openDeleteConfirmation(ui));
        ASSERT_TRUE(typeKeys(QString::fromLatin1(key)));
        ASSERT_TRUE(waitUntil([] { return deleteConfirmationWindows().isEmpty(); }));
        EXPECT_TRUE(storedGrid(kNewLayout).has_value());
        EXPECT_EQ(storedGridCount(), grids);
    }
    // Its own button still deletes.
    const auto dialog = openDeleteConfirmation(ui);
    ASSERT_TRUE(dialog);
    const auto destroy = ui.showingBelow(
        *dialog, [](const std::string& name) { return name == "Delete layout"; }, Role::pushButton);
    ASSERT_EQ(destroy.size(), 1u);
    // Where the button is within the dialog, on the dialog where the server
    // has it: a manager that moves a dialog after Qt placed it can leave Qt's
    // idea of the dialog's place behind.
    const QRect box = ui.extents(*dialog);
    const QPoint within = ui.extents(destroy.front()).center() - box.topLeft();
    const QString window = deleteConfirmationWindows().value(0);
    const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto field = [&](const QString& label) {
        const auto at = info.indexOf(label);
        return at < 0 ? -1 : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).toInt();
    };
    const QPoint origin(field(QStringLiteral("Absolute upper-left X:")),
                        field(QStringLiteral("Absolute upper-left Y:")));
    ASSERT_TRUE(clickAt(origin + within));
    EXPECT_TRUE(waitUntil([] { return !storedGrid(kNewLayout).has_value(); }));
}

// ---- The wheel over the settings pages -----------------------------------------

constexpr auto kSlider = static_cast<Role>(51);

// The settings window with the keyboard in its sidebar's search field, where
// keys typed after the wheel tell when the notches before them were handled:
// the server hands the program the pointer's and the keyboard's events in
// the order they came.
struct WheelPage {
    WheelPage() {
        if (!session.problem().empty()) {
            return;
        }
        ui = std::make_unique<ProgramUi>(session.program().pid());
        search = ui->await("Search settings", Role::text);
        ready = search && session.activate() && clickAt(ui->extents(*search).center());
    }
    // Typed after the wheel, seen, and taken back.
    bool handled() const {
        return typeKeys(QStringLiteral("z")) &&
               waitUntil([&] { return ui->text(*search) == "z"; }) &&
               typeKeys(QStringLiteral("BackSpace")) &&
               waitUntil([&] { return ui->text(*search).empty(); });
    }
    static QByteArray preferences() {
        return SettingsWindowSession::contents(SettingsWindowSession::configPath(
            QStringLiteral("app.marvolan.Marvolan/preferences.json")));
    }

    SettingsWindowSession session;
    std::unique_ptr<ProgramUi> ui;
    std::optional<AtspiObject> search;
    bool ready = false;
};

// The wheel turned over a control that does not have the focus scrolls the
// page and leaves the setting alone.
TEST(HandsOn, TheWheelOverTheGeneralPageScrollsItAndChangesNoSetting) {
    ASSERT_TRUE(completeOnboarding());
    WheelPage page;
    ASSERT_EQ(page.session.problem(), "");
    ASSERT_TRUE(page.ready);
    const ProgramUi& ui = *page.ui;

    // The trigger picker: the page moves up under the pointer.
    const auto caption = [&ui] {
        const auto found = ui.showing(
            [](const std::string& name) { return name.starts_with("Pause over a window"); });
        return found.empty() ? std::string() : ui.client().name(found.front()).value;
    };
    const std::string phrase = caption();
    ASSERT_NE(phrase.find("minimize button"), std::string::npos) << phrase;
    const auto picker = ui.showing(
        [](const std::string& name) {
            return name == "Minimize button" || name == "Show when hovering";
        },
        Role::comboBox);
    ASSERT_FALSE(picker.empty());
    const QRect pickerAt = ui.extents(picker.front());
    ASSERT_TRUE(pointAt(pickerAt.center()));
    ASSERT_TRUE(turnWheel(1));
    EXPECT_TRUE(waitUntil([&] { return ui.extents(picker.front()).top() < pickerAt.top(); }))
        << "the page did not scroll";
    ASSERT_TRUE(page.handled());
    EXPECT_EQ(caption(), phrase) << "the trigger changed";

    // The Delay slider, three notches.
    const auto delay = ui.await("Delay", kSlider);
    ASSERT_TRUE(delay);
    ASSERT_TRUE(ui.await("0.15 s"));
    ASSERT_TRUE(pointAt(ui.extents(*delay).center()));
    ASSERT_TRUE(turnWheel(3));
    ASSERT_TRUE(page.handled());
    EXPECT_TRUE(ui.shows("0.15 s")) << "the delay changed";

    const QByteArray stored = WheelPage::preferences();
    EXPECT_FALSE(stored.contains("palette.dwell")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("palette.trigger")) << stored.toStdString();
}

TEST(HandsOn, TheWheelOverTheCompatibilityPickerLeavesItAlone) {
    ASSERT_TRUE(completeOnboarding());
    WheelPage page;
    ASSERT_EQ(page.session.problem(), "");
    ASSERT_TRUE(page.ready);
    const ProgramUi& ui = *page.ui;
    ASSERT_TRUE(ui.click("Help & Diagnostics", Role::pageTab));
    ASSERT_TRUE(clickAt(ui.extents(*page.search).center()));
    const std::string recommended = "Recommended \u2014 temporarily adjust compatibility";
    const auto picker = ui.await(recommended, Role::comboBox);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(pointAt(ui.extents(*picker).center()));
    ASSERT_TRUE(turnWheel(2));
    ASSERT_TRUE(turnWheel(-1));
    ASSERT_TRUE(page.handled());
    EXPECT_TRUE(ui.find(recommended, Role::comboBox)) << "the handling changed";
    const QByteArray stored = WheelPage::preferences();
    EXPECT_FALSE(stored.contains("diagnostics.enhancedUIMode")) << stored.toStdString();
}

// ---- The palette under a trigger at the screen's right edge ------------------

// The palette, moved left to stay on screen, must not put its close button
// where the pointer goes straight down from the trigger into it.
TEST(HandsOn, ThePalettesCloseButtonKeepsClearBelowARightEdgeTrigger) {
    ASSERT_TRUE(writeFile(configurationFolder() + QStringLiteral("/preferences.json"),
                          R"({"onboarding.completed": {"bool": true},
                              "palette.trigger": {"string": "close"}})"));
    // Flush with LEFT's right edge.
    Terminal terminal(QStringLiteral("EdgeTerm"), QStringLiteral("80x24-1280+300"));
    ASSERT_FALSE(terminal.window().isEmpty());
    Running shell({QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")});
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();
    ProgramUi ui(shell.marvolan.pid());
    std::optional<QRect> trigger;
    ASSERT_TRUE(waitUntil([&] {
        trigger = titleButtonFrame(terminal.window(), TitleButton::close);
        return trigger.has_value();
    }));
    ASSERT_GE(trigger->right(), 1280 - 40) << "not at the right edge";

    // Resting on the trigger opens the palette below it.
    ASSERT_TRUE(pointAt(trigger->center() - QPoint(1, 0)));
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("1"), QStringLiteral("0")}));
    const auto close = ui.await("Close", Role::pushButton);
    ASSERT_TRUE(close) << shell.marvolan.standardError().toStdString();
    const QRect button = ui.extents(*close);
    ASSERT_FALSE(button.isEmpty());
    EXPECT_GT(button.top(), trigger->bottom()) << "the palette hangs below the trigger";
    EXPECT_TRUE(button.right() < trigger->left() || button.left() > trigger->right())
        << "close button " << button.left() << "-" << button.right() << " under trigger "
        << trigger->left() << "-" << trigger->right();

    // Straight down from the trigger to the close button's height, and a
    // click there: the palette stays open.
    const QPoint below(trigger->center().x(), button.center().y());
    for (int y = trigger->center().y(); y < below.y(); y += 4) {
        ASSERT_TRUE(pointAt(QPoint(below.x(), y)));
    }
    ASSERT_TRUE(clickAt(below));
    EXPECT_TRUE(ui.find("Close", Role::pushButton));
    ASSERT_TRUE(typeKeys(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntil([&] { return !ui.find("Close", Role::pushButton); }));
}

} // namespace
} // namespace marvolan::testing
