// The command bar over the project's menu test application on a private
// accessibility bus: typed into with xdotool, clicked with xdotool, and its
// presses seen by the application itself.
#include "KeyboardRig.h"

#include "atspi/MenuAppSession.h"
#include "overlays/CommandBarView.h"
#include "platform/atspi/AtspiPlatform.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

namespace marvolan {
namespace {

using namespace marvolan::testing;

// Fixture whose steps build on each other: SetUp leaves the menu application's window active and
// stores it in appWindow, openBar shows the bar and waits until it is usable, and the tests then
// drive it through xdotool and read the result from both the bar and the application.
class CommandBarOnTheDesktop : public KeyboardRig {
protected:
    void SetUp() override {
        KeyboardRig::SetUp();
        ASSERT_EQ(menuApp.problem(), "");
        CommandBarEnvironment env;
        env.displays = displays;
        // The empty deleter makes this a non-owning view: the fixture keeps ownership of the
        // pointer service, and the controller must be gone before it. It is, since a derived
        // fixture's members are destroyed before those of its bases.
        env.pointer = std::shared_ptr<PointerService>(pointer.get(), [](PointerService*) {});
        env.activation = activation;
        env.useMenuReader(std::make_shared<AtspiPlatform>());
        bar = std::make_unique<CommandBarController>(std::move(env));
        // The application's window is the active one when the bar opens.
        ASSERT_TRUE(pump([&] {
            // The window is recognised by its owner's process id, as its own id is not known yet.
            // With no active window the test yields false and the wait goes on.
            const auto active = activation->activeWindow();
            return active && desktop->processIdentifier(*active) ==
                                 static_cast<pid_t>(menuApp.processIdentifier());
        }));
        // Taken before the bar opens, since the bar becomes the active window itself. The tests
        // compare it with the window the bar remembers and wait for it to become active again.
        appWindow = *activation->activeWindow();
        xdotool({"mousemove", "640", "300"});
    }

    // An ASSERT here returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void openBar() {
        bar->show(static_cast<std::int32_t>(menuApp.processIdentifier()));
        ASSERT_TRUE(bar->view());
        ASSERT_TRUE(becomesActive(static_cast<xcb_window_t>(bar->view()->winId())))
            << "the bar takes focus for its search field";
        // Loading may still be running once the bar has focus, so the list is read only after it
        // ends.
        ASSERT_TRUE(pump([&] { return !bar->view()->isLoading(); }));
    }
    std::vector<std::string> listedIDs() {
        std::vector<std::string> ids;
        for (const AXMenuCommand& command : bar->view()->listed()) {
            ids.push_back(command.id());
        }
        return ids;
    }
    // Matches the row's own text, such as "Deep Item", not the full path used as its id, and
    // clicks the first match. A missing row is a non-fatal failure, so the test carries on.
    void clickRow(const std::string& title) {
        QListWidget* list = bar->view()->list();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().toStdString() == title) {
                // visualItemRect is relative to the viewport, while xdotool moves the pointer in
                // screen coordinates.
                const QPoint centre =
                    list->viewport()->mapToGlobal(list->visualItemRect(list->item(i)).center());
                xdotool({"mousemove", std::to_string(centre.x()), std::to_string(centre.y()),
                         "click", "1"});
                return;
            }
        }
        ADD_FAILURE() << "no row " << title;
    }
    // Looks through the whole application's top-level widgets and not just at bar->view(), so a
    // bar left behind by an earlier show is counted too.
    int visibleBars() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += dynamic_cast<CommandBarView*>(widget) && widget->isVisible() ? 1 : 0;
        }
        return count;
    }

    // Declared before bar and so destroyed after it: the application is still there while the
    // controller goes.
    MenuAppSession menuApp;
    std::unique_ptr<CommandBarController> bar;
    xcb_window_t appWindow = XCB_WINDOW_NONE;
};

TEST_F(CommandBarOnTheDesktop, SearchesAndPressesTheApplicationsMenusAndGivesFocusBack) {
    ASSERT_NO_FATAL_FAILURE(openBar());
    EXPECT_EQ(bar->rememberedWindow(), appWindow);
    // The order is depth first: a submenu's own entry comes right before its children, as with
    // Recent, then First File and More.
    const std::vector<std::string> all = {"File › Open",
                                          "File › Save",
                                          "File › Export",
                                          "File › Recent",
                                          "File › Recent › First File",
                                          "File › Recent › More",
                                          "File › Recent › More › Deep Item",
                                          "Edit › Undo",
                                          "Edit › Find"};
    EXPECT_EQ(listedIDs(), all);

    // The disabled row takes no click.
    clickRow("Export");
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isOpen());
    EXPECT_TRUE(bar->view()->isVisible());

    // The search ignores case and covers the whole path: Deep Item stays because its parent is
    // More, while First File has no match in its path.
    xdotool({"type", "--delay", "20", "more"});
    ASSERT_TRUE(pump([&] { return bar->view()->query() == "more"; }));
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"File › Recent › More",
                                                     "File › Recent › More › Deep Item"}));

    clickRow("Deep Item");
    // The application names items with slashes and reports the press itself, so this shows that
    // the press arrived and not merely that the bar sent it.
    EXPECT_TRUE(
        pump([&] { return menuApp.pressedItems().contains("File/Recent/More/Deep Item"); }));
    EXPECT_TRUE(pump([&] { return !bar->isOpen(); }));
    EXPECT_EQ(visibleBars(), 0);
    EXPECT_TRUE(becomesActive(appWindow));
    // Checked last, after the later press has been seen, which gives a press from the earlier
    // click on the disabled row time to show up.
    EXPECT_FALSE(menuApp.pressedItems().contains("File/Export"));
}

TEST_F(CommandBarOnTheDesktop, EscapeClosesAndGivesFocusBack) {
    ASSERT_NO_FATAL_FAILURE(openBar());
    xdotool({"key", "Escape"});
    EXPECT_TRUE(pump([&] { return !bar->isOpen(); }));
    EXPECT_TRUE(becomesActive(appWindow));
    EXPECT_TRUE(menuApp.pressedItems().isEmpty());
}

TEST_F(CommandBarOnTheDesktop, ShowingTwiceLeavesOneBarAboveAndOutOfTheTaskbar) {
    ASSERT_NO_FATAL_FAILURE(openBar());
    ASSERT_NO_FATAL_FAILURE(openBar());
    // pump only calls processEvents, which leaves deleteLater requests pending when no event loop
    // is running. Sending them here removes replaced widgets before the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(visibleBars(), 1);
    const auto window = static_cast<xcb_window_t>(bar->view()->winId());
    EXPECT_TRUE(pump([&] { return isManaged(*desktop, window); }));
    // The property is a list of atoms that may hold others too, so each expected state is looked
    // up and the list is not compared as a whole.
    const auto states = connection->values32(window, "_NET_WM_STATE");
    for (const char* state :
         {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_NE(std::find(states.begin(), states.end(), connection->atom(state)), states.end())
            << state;
    }
    // Counts the managed windows that belong to this test process. A first bar still known to the
    // window manager would make it two.
    int managedBars = 0;
    for (const std::uint32_t client :
         connection->values32(connection->root(), "_NET_CLIENT_LIST")) {
        managedBars += desktop->processIdentifier(client) == getpid() ? 1 : 0;
    }
    EXPECT_EQ(managedBars, 1);
}

} // namespace
} // namespace marvolan
