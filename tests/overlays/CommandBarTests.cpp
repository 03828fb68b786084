/*
 * Checks the command bar from its plain parts up to the open bar: the filter that narrows menu
 * commands by typed words, the placing of the panel near the pointer, and the controller that
 * drives the view. The controller tests run on fakes that store callbacks, so a test picks the
 * moment at which a menu read or a press is answered. A full run goes from show through the
 * answered read, the clicked row, the reactivated window and the press to its answer, and the
 * tests look at the state between these steps.
 */
#include "overlays/CommandBarController.h"
#include "overlays/CommandBarView.h"
#include "overlays/PanelFitting.h"

#include "OverlayTestSupport.h"
#include "platform/fake/FakePointerService.h"
#include "widgets/GuiEnvironment.h"

#include "widgets/PanelStyle.h"
#include "widgets/Symbols.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::screenInfo;

// The title is copied before the path is moved away; the other way round, back() would read a
// moved-from vector. The path needs at least one entry.
AXMenuCommand command(std::vector<std::string> path, bool enabled = true) {
    AXMenuCommand c;
    c.title = path.back();
    c.path = std::move(path);
    c.isEnabled = enabled;
    return c;
}

// Gives the ids, which are whole joined paths, so rows with equal titles in different menus stay
// distinct.
std::vector<std::string> titlesOf(const std::vector<AXMenuCommand>& commands) {
    std::vector<std::string> titles;
    for (const auto& c : commands) {
        titles.push_back(c.id());
    }
    return titles;
}

// Keeps the order in which the filter returns its indices, so the comparisons check order as well
// as content. The indices count into filter.commands().
std::vector<std::string> matching(const CommandFilter& filter, const char* query) {
    std::vector<std::string> ids;
    for (std::size_t i : filter.matching(QString::fromUtf8(query))) {
        ids.push_back(filter.commands()[i].id());
    }
    return ids;
}

TEST(CommandFilter, WordsMatchTheLowerCasedJoinedPathInMenuOrder) {
    const CommandFilter filter({
        command({"File", "Export", "PDF"}),
        command({"File", "Export", "PNG"}),
        command({"File", "Print"}),
        command({"Edit", "Paste and Match Style"}),
        command({"Help", "PDF Export Guide"}),
        command({"Format", "Ä Umlaut"}),
    });
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // Words are split at spaces, and each must occur somewhere in the joined path, in whatever
    // order and also as part of a longer word: "exp" is found in "export". The separator sign is a
    // word like the others, and lower-casing reaches beyond ASCII, or "ä" would miss "Ä Umlaut".
    const Case cases[] = {
        {"exp pdf", {"File \u203A Export \u203A PDF", "Help \u203A PDF Export Guide"}},
        {"pdf exp", {"File \u203A Export \u203A PDF", "Help \u203A PDF Export Guide"}},
        {"EXPORT PNG", {"File \u203A Export \u203A PNG"}},
        {"file \u203A print", {"File \u203A Print"}},
        {"  match   style ", {"Edit \u203A Paste and Match Style"}},
        {"ä", {"Format \u203A Ä Umlaut"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matching(filter, c.query), c.expected) << c.query;
    }
    // Spaces alone (or nothing) have no words: everything matches.
    EXPECT_EQ(filter.matching("   ").size(), 6u);
    EXPECT_EQ(filter.matching("").size(), 6u);
    // Tabs are not separators.
    EXPECT_TRUE(filter.matching("exp\tpdf").empty());
}

TEST(CommandFilter, ListsAtMostEightyInMenuOrder) {
    std::vector<AXMenuCommand> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(command({"Items", "Item " + std::to_string(i)}));
    }
    const CommandFilter filter(many);
    const auto all = filter.matching("");
    ASSERT_EQ(all.size(), 80u);
    EXPECT_EQ(all.front(), 0u);
    EXPECT_EQ(all.back(), 79u);
    // The limit counts matches, not commands looked at: only 17 of the first 80 commands contain a
    // 1, yet 80 come back. Item 2 to Item 9 hold no 1, which puts Item 10 second.
    const auto ones = filter.matching("item 1");
    ASSERT_EQ(ones.size(), 80u);
    EXPECT_EQ(filter.commands()[ones[0]].title, "Item 1");
    EXPECT_EQ(filter.commands()[ones[1]].title, "Item 10");
}

TEST(CommandBar, OpensBelowThePointerFittedOntoItsScreen) {
    const auto left = screenInfo(Rect(0, 0, 1280, 1440), Rect(0, 0, 1280, 1400), true);
    const auto right = screenInfo(Rect(1280, 0, 1280, 1440), Rect(1280, 0, 1280, 1440), false);
    struct Case {
        const char* name;
        Point pointer;
        Rect expected;
    };
    // With y growing upwards, the panel is centred on the pointer and its top lies 20 below: x =
    // 600 - 250 = 350, y = 900 - 20 - 410 = 470. It is then moved to stay 12 inside the visible
    // frame: x 2300 becomes 2048 at the right edge, and y -330 becomes 12 at the bottom.
    const Case cases[] = {
        {"middle", Point{600, 900}, Rect(350, 470, 500, 410)},
        {"near the right edge of RIGHT", Point{2550, 900}, Rect(2560 - 12 - 500, 470, 500, 410)},
        {"near the bottom", Point{600, 100}, Rect(350, 12, 500, 410)},
        {"in the top strut of LEFT: the main screen", Point{600, 1420},
         Rect(350, 1400 - 12 - 410, 500, 410)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandBarController::panelFrame(c.pointer, {left, right}), c.expected) << c.name;
    }
}

// A controller on fakes. The harness answers no read or press by itself; the stored answers let a
// test reply late, twice or not at all.
struct BarHarness {
    std::shared_ptr<FakeDisplayService> displays = testing::offscreenDisplays();
    std::shared_ptr<FakePointerService> pointer =
        std::make_shared<FakePointerService>(Point{400, 500});
    std::shared_ptr<FakeWindowActivation> activation = std::make_shared<FakeWindowActivation>();
    std::vector<std::pair<std::int32_t, CommandBarEnvironment::CommandsAnswer>> reads;
    struct Press {
        AXMenuCommand command;
        std::int32_t pid;
        CommandBarEnvironment::PerformAnswer answer;
    };
    std::vector<Press> presses;
    std::vector<std::string> events; // activations and presses, in order
    // Declared after the records that the callbacks write to, so it is destroyed before them.
    std::unique_ptr<CommandBarController> controller;

    BarHarness() {
        CommandBarEnvironment env;
        env.displays = displays;
        env.pointer = pointer;
        env.activation = activation;
        env.readCommands = [this](std::int32_t pid, CommandBarEnvironment::CommandsAnswer answer) {
            reads.emplace_back(pid, std::move(answer));
        };
        env.perform = [this](const AXMenuCommand& c, std::int32_t pid,
                             CommandBarEnvironment::PerformAnswer answer) {
            events.push_back("press " + c.id());
            presses.push_back({c, pid, std::move(answer)});
        };
        activation->active = 77;
        controller = std::make_unique<CommandBarController>(env);
    }

    const std::vector<AXMenuCommand> menu{command({"File", "Open"}),
                                          command({"File", "Export"}, false),
                                          command({"File", "Recent", "More", "Deep Item"})};

    // The answer stays stored after the call, so one read can be answered again. at() throws if
    // the controller has not asked that often.
    void load(std::size_t read = 0) { reads.at(read).second(menu); }
    // Looks for the title as shown, not the id, and gives null when the list does not hold it.
    QListWidgetItem* row(const std::string& title) {
        QListWidget* list = controller->view()->list();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().toStdString() == title) {
                return list->item(i);
            }
        }
        return nullptr;
    }
    // The click goes to the viewport because visualItemRect is in its coordinates. A failed ASSERT
    // here ends only this helper; the calling test runs on.
    void click(const std::string& title) {
        QListWidget* list = controller->view()->list();
        QListWidgetItem* item = row(title);
        ASSERT_NE(item, nullptr) << title;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    }
};

TEST(CommandBar, LoadsListsAndNarrowsTheOpenApplicationsCommands) {
    BarHarness h;
    h.controller->show(4242);
    ASSERT_TRUE(h.controller->isOpen());
    CommandBarView* view = h.controller->view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(view->searchField()->placeholderText(), QString::fromUtf8("Search this app’s menus"));
    ASSERT_EQ(h.reads.size(), 1u);
    EXPECT_EQ(h.reads[0].first, 4242);
    EXPECT_EQ(h.controller->rememberedWindow(), 77u);
    // The pointer stands at 400, 500: x = 400 - 250 and y = 500 - 20 - 410.
    EXPECT_EQ(h.controller->shownFrame(), Rect(150, 70, 500, 410));

    h.load();
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(titlesOf(view->listed()), titlesOf(h.menu));
    ASSERT_NE(h.row("Deep Item"), nullptr);
    // The row's text is the title alone; this role carries the menus above it.
    EXPECT_EQ(h.row("Deep Item")->data(Qt::UserRole + 1).toString(),
              QString::fromUtf8("File › Recent › More"));
    EXPECT_FALSE(h.row("Export")->flags() & Qt::ItemIsEnabled);

    // This word occurs only in a parent menu, not in a title, so a match shows that the whole path
    // is searched.
    view->setQuery("more");
    EXPECT_EQ(titlesOf(view->listed()),
              (std::vector<std::string>{"File › Recent › More › Deep Item"}));
    view->setQuery("nothing like it");
    EXPECT_TRUE(view->showsEmptyText());
    EXPECT_EQ(CommandBarView::emptyText(), QString("No matching menu command"));
}

TEST(CommandBar, APressGivesFocusBackFirstAndClosesWhateverItAnswers) {
    for (bool pressed : {true, false}) {
        BarHarness h;
        h.controller->show(4242);
        h.load();
        // Holds the activation back until finishPending, which opens a gap between click and press
        // to look into. Clearing the requests leaves out those made while the bar opened.
        h.activation->activateAtOnce = false;
        h.activation->requests.clear();
        h.click("Deep Item");
        EXPECT_FALSE(h.controller->view()->isVisible()) << "hidden at once";
        EXPECT_EQ(h.activation->requests, (std::vector<std::uint32_t>{77}));
        EXPECT_TRUE(h.presses.empty()) << "pressed only once its window is active again";
        h.activation->finishPending();
        ASSERT_EQ(h.presses.size(), 1u);
        EXPECT_EQ(h.presses[0].command.id(), "File › Recent › More › Deep Item");
        EXPECT_EQ(h.presses[0].pid, 4242);
        // The view is hidden by now, but the bar counts as open until the press is answered.
        EXPECT_TRUE(h.controller->isOpen());
        h.presses[0].answer(pressed);
        EXPECT_FALSE(h.controller->isOpen());
    }
}

TEST(CommandBar, DisabledRowsTakeNoClickAndReturnDoesNothing) {
    BarHarness h;
    h.controller->show(1);
    h.load();
    h.click("Export");
    QTest::keyClick(h.controller->view()->searchField(), Qt::Key_Return);
    EXPECT_TRUE(h.presses.empty());
    EXPECT_TRUE(h.controller->isOpen());
}

// Linux keyboards have no command key: the field shows a search symbol, the
// same drawing the symbol table makes for a magnifying glass.
TEST(CommandBar, TheSearchFieldShowsASearchSymbolNotACommandKey) {
    BarHarness h;
    h.controller->show(1);
    const auto* symbol = h.controller->view()->findChild<QLabel*>(QStringLiteral("search-symbol"));
    ASSERT_NE(symbol, nullptr);
    const QImage shown = symbol->pixmap().toImage();
    // Two null images compare equal, so without this check the comparison below could pass with
    // nothing drawn.
    ASSERT_FALSE(shown.isNull());
    const CommandBarView& view = *h.controller->view();
    // Size, colour and pixel ratio must be the ones the view uses, since images are compared by
    // their pixels.
    const QImage drawn =
        Symbols::icon(CommandBarView::kSearchSymbol, PanelStyle::secondaryText(view.palette()), 20,
                      view.devicePixelRatioF())
            .pixmap(20, 20)
            .toImage();
    EXPECT_EQ(shown, drawn);
    EXPECT_EQ(std::string_view(CommandBarView::kSearchSymbol), "magnifyingglass");
    EXPECT_FALSE(Symbols::isKnown("command"));
}

TEST(CommandBar, EscapeClosesAndGivesFocusBack) {
    BarHarness h;
    h.controller->show(1);
    h.load();
    h.activation->requests.clear();
    QTest::keyClick(h.controller->view()->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(h.controller->isOpen());
    EXPECT_EQ(h.activation->requests, (std::vector<std::uint32_t>{77}));
}

TEST(CommandBar, ALatePressOfAnOlderBarLeavesTheNewerOneOpen) {
    BarHarness h;
    h.controller->show(1);
    h.load(0);
    h.click("Open");
    ASSERT_EQ(h.presses.size(), 1u);
    // The first press has not answered yet when the bar is opened again.
    h.controller->show(2);
    CommandBarView* second = h.controller->view();
    ASSERT_TRUE(h.controller->isOpen());
    // The answer belongs to the replaced bar; acting on it would close the bar opened since.
    h.presses[0].answer(true);
    EXPECT_TRUE(h.controller->isOpen());
    EXPECT_EQ(h.controller->view(), second);
    // A read answered for the first bar after it was replaced is dropped.
    h.reads[0].second(h.menu);
    // The new bar keeps loading until its own read, at index 1, is answered.
    EXPECT_TRUE(second->isLoading());
    h.load(1);
    EXPECT_FALSE(second->isLoading());
}

TEST(CommandBar, ShowingTwiceLeavesOneBar) {
    BarHarness h;
    h.controller->show(1);
    // Turns null when the view is destroyed, so it can still be asked after the second show, when
    // a plain pointer might dangle.
    QPointer<CommandBarView> first = h.controller->view();
    h.controller->show(1);
    EXPECT_FALSE(first && first->isVisible());
    // No event loop runs here, so the test itself delivers the deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // Counts over the whole application, because the controller knows just its current view and
    // would not reveal a leftover one.
    int visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        visible += dynamic_cast<CommandBarView*>(w) && w->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(h.controller->view()->isVisible());
    h.controller->dismiss();
    EXPECT_FALSE(h.controller->isOpen());
    h.controller->dismiss(); // nothing open: nothing happens
}

} // namespace
} // namespace marvolan
