// The settings window over a model of fakes, offscreen: the sidebar and its
// rows, the screen-ratio page's controls and what they change, the add-ratio
// sheet, and that the window keeps up with the model without deleting a
// widget inside its own signal.
#include "SettingsTestSupport.h"
#include "model/ModelTestSupport.h"
#include "model/ScreenFixtures.h"

#include "settings/AddAspectRatioSheet.h"
#include "settings/AspectRatioSettingsView.h"
#include "settings/LayoutLibrarySettingsView.h"
#include "settings/SettingsView.h"
#include "settings/ShownRefresh.h"
#include "widgets/SettingsStyle.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::ModelFixture;

// Lets queued refreshes run and retired widgets go.
void settle() {
    // Runs three rounds because handling one event can post another, such as a refresh that
    // retires a widget. Deferred deletions are sent explicitly, since processEvents does not
    // deliver them when no event loop is running, as in these tests.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Collects label texts in the order of the widget tree, which need not be the order on screen.
// Visibility is judged relative to root, so a label hidden inside it is left out even though it
// still exists.
std::vector<QString> texts(const QWidget& root) {
    std::vector<QString> result;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root)) {
            result.push_back(label->text());
        }
    }
    return result;
}

// Compares whole label texts, so a label that merely contains the text does not count.
bool shows(const QWidget& root, const QString& text) {
    const auto all = texts(root);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// Returns the first match that is also visible within root and enabled. A null result therefore
// means missing, hidden or disabled, and the tests use it to show that an action is not on offer.
QPushButton* buttonNamed(const QWidget& root, const QString& name) {
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->accessibleName() == name && button->isVisibleTo(&root) && button->isEnabled()) {
            return button;
        }
    }
    return nullptr;
}

// Every button can be named by assistive technology: its text, else its
// help text.
void expectEveryButtonNamed(QWidget& root) {
    // The search is recursive and includes hidden buttons. The fatal assertion leaves only this
    // helper, not the test that called it; the tooltip in the message helps to find a button
    // without a name.
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
            << button->toolTip().toStdString();
    }
}

// A 16:9 screen under the pointer and a 5:4 screen beside it.
struct SettingsWindow : ::testing::Test {
    // Fills the fixture before each test; model() dereferences what this creates, so it must not
    // be called earlier.
    void SetUp() override { testing::modelOverWideAndOldScreens(fixture); }

    AppModel& model() { return *fixture.model; }

    const AspectRatioProfile& profileFor(const std::string& ratio) {
        // The result refers into the model's current list, so tests look the profile up again
        // after a change, or copy its id, instead of keeping the reference. An unknown ratio
        // throws, which GoogleTest reports as a failure of the running test.
        for (const AspectRatioProfile& p : *model().aspectRatioProfiles) {
            if (p.aspectRatio.id() == ratio) {
                return p;
            }
        }
        throw std::runtime_error("no profile " + ratio);
    }

    // Shows the window at a fixed size and settles it, so counters read afterwards start from a
    // quiet state. The caller owns the view as a local of the test body, so it is destroyed before
    // the fixture and its model.
    std::unique_ptr<SettingsView> open(SettingsTab tab) {
        auto view = std::make_unique<SettingsView>(model(), tab);
        view->resize(1080, 760);
        view->show();
        settle();
        return view;
    }

    // Null when the window currently shows any other kind of page, which is why callers assert on
    // the result before using it.
    AspectRatioSettingsView* ratioPage(const SettingsView& view) {
        return dynamic_cast<AspectRatioSettingsView*>(view.page());
    }

    ModelFixture fixture;
};

TEST_F(SettingsWindow, OpensOnItsTabWithTheFirstRatioSelectedButNotHighlighted) {
    const auto view = open(SettingsTab::general);
    EXPECT_EQ(view->pageHeader()->title(), "General");
    EXPECT_EQ(view->pageHeader()->subtitle(), "How Marvolan starts, appears and synchronizes.");
    // A ratio is already selected although the General page is showing: the selected tab and the
    // selected ratio are separate state in the controller.
    EXPECT_EQ(view->controller().selectedAspectRatioID, model().aspectRatioProfiles->front().id);
    // The counts follow the fixture's two screens: one is 16:9, one is 5:4, and none is 21:9.
    EXPECT_EQ(view->ratioRow(profileFor("16:9").id)->accessibleDescription(), "1 connected");
    EXPECT_EQ(view->ratioRow(profileFor("5:4").id)->accessibleDescription(), "1 connected");
    EXPECT_EQ(view->ratioRow(profileFor("21:9").id)->accessibleDescription(), "Not connected");
    // Every sidebar button can be named by assistive technology.
    expectEveryButtonNamed(*view);
    const auto nameOf = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    EXPECT_EQ(nameOf(view->pageRow(SettingsTab::diagnostics)), "Help & Diagnostics");
    EXPECT_EQ(nameOf(view->ratioRow(profileFor("5:4").id)), "5:4");
    EXPECT_EQ(nameOf(view->addRatioHeaderButton()), "Add aspect ratio");
    // One query of the displays per profile for a refresh, shared.
    const int before = view->displayQueries();
    model().refreshDisplayGeometry();
    settle();
    // With N profiles the difference must be exactly N. A second refresh, or a row asking for the
    // displays by itself, would push it higher.
    EXPECT_EQ(view->displayQueries() - before,
              static_cast<int>(model().aspectRatioProfiles->size()));
}

TEST_F(SettingsWindow, ManyModelChangesInOneTurnRefreshOnce) {
    const auto view = open(SettingsTab::general);
    // Read after open() has settled, so refreshes caused by showing the window are not counted.
    const int before = view->refreshes();
    // No events are processed between the five changes, so they all fall into the same turn. The
    // view has to fold them into one queued refresh, which runs in settle().
    for (int i = 0; i < 5; ++i) {
        model().refreshDisplayGeometry();
    }
    settle();
    EXPECT_EQ(view->refreshes(), before + 1);
}

TEST_F(SettingsWindow, ARatioRowOpensItsPage) {
    const auto view = open(SettingsTab::general);
    QTest::mouseClick(view->ratioRow(profileFor("5:4").id), Qt::LeftButton);
    settle();
    AspectRatioSettingsView* page = ratioPage(*view);
    ASSERT_NE(page, nullptr);
    // The ratio page is shown without the header that the General page uses.
    EXPECT_FALSE(view->pageHeader()->isVisible());
    EXPECT_TRUE(shows(*page, "5:4"));
    EXPECT_TRUE(shows(*page, "Used by 1 connected display"));
    EXPECT_TRUE(shows(*page, "OLD"));
    // 1280 and 1024 share the factor 256, which gives the 5:4 this page stands for. Points and
    // pixels agree for this screen.
    EXPECT_TRUE(shows(*page, "1280×1024 pt · 1280×1024 px"));
    EXPECT_FALSE(page->removeRatioButton()->isVisibleTo(page)); // a display uses it
    expectEveryButtonNamed(*page);
}

TEST_F(SettingsWindow, RemovingTheShownRatioShowsTheFirstOne) {
    // No fixture screen is 4:3, so the new profile is unused and its page can offer removal,
    // unlike the 5:4 page, whose ratio is in use.
    const auto fourThree = model().addAspectRatio(4, 3);
    ASSERT_TRUE(fourThree);
    const auto view = open(SettingsTab::general);
    view->openProfile(*fourThree);
    settle();
    AspectRatioSettingsView* page = ratioPage(*view);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shows(*page, "No matching display connected"));
    ASSERT_TRUE(page->removeRatioButton()->isVisibleTo(page));
    // The clicked button belongs to the page of the profile being removed, so the page has to cope
    // with its subject disappearing during its own click.
    QTest::mouseClick(page->removeRatioButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->ratioRow(*fourThree), nullptr);
    // The selection must not keep the id of a removed profile; it falls back to the front of the
    // list, which is 16:9 here.
    EXPECT_EQ(view->controller().selectedAspectRatioID, model().aspectRatioProfiles->front().id);
    // The page is fetched again instead of reusing the earlier pointer, because this test does not
    // rely on the same widget surviving the removal.
    ASSERT_NE(ratioPage(*view), nullptr);
    EXPECT_TRUE(shows(*ratioPage(*view), "16:9"));
}

TEST_F(SettingsWindow, MenuControlsChangeTheProfileAndTheRowsFollow) {
    const auto view = open(SettingsTab::general);
    // Copied by value, so it stays valid while the model's profile list changes below.
    const Uuid wide = profileFor("16:9").id;
    view->openProfile(wide);
    settle();
    AspectRatioSettingsView* page = ratioPage(*view);
    ASSERT_NE(page, nullptr);

    // An item of the "Add layout" menu adds its grid as a row.
    QList<QAction*> items = page->addMenu()->actions();
    ASSERT_FALSE(items.isEmpty());
    const std::size_t menuSize = profileFor("16:9").paletteGridIDs.size();
    items.front()->trigger();
    settle();
    // A grid switched on through the menu is appended, so the last id of the palette is the one
    // just added.
    const Uuid added = profileFor("16:9").paletteGridIDs.back();
    EXPECT_EQ(profileFor("16:9").paletteGridIDs.size(), menuSize + 1);
    ASSERT_NE(page->rowOf(added), nullptr);
    EXPECT_EQ(ratioPage(*view), page); // updated in place

    // Make default on that row.
    QPointer<QWidget> row = page->rowOf(added);
    QPushButton* makeDefault = buttonNamed(*row, "Make default");
    ASSERT_NE(makeDefault, nullptr);
    QTest::mouseClick(makeDefault, Qt::LeftButton);
    settle();
    EXPECT_EQ(profileFor("16:9").defaultGridID, added);
    // The same row widget is searched again, so this also shows that the row was updated in place
    // and lost both actions on becoming the default.
    EXPECT_EQ(buttonNamed(*row, "Make default"), nullptr);
    EXPECT_EQ(buttonNamed(*row, "Remove from this menu"), nullptr); // the default stays

    // minus.circle on another row drops that row, which sent the signal.
    const Uuid other = profileFor("16:9").paletteGridIDs.back() == added
                           ? profileFor("16:9").paletteGridIDs.front()
                           : profileFor("16:9").paletteGridIDs.back();
    QPointer<QWidget> otherRow = page->rowOf(other);
    ASSERT_TRUE(otherRow);
    QPushButton* remove = buttonNamed(*otherRow, "Remove from this menu");
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    // The row holds the button whose click is being handled, so it cannot be deleted on the spot.
    // It goes through deferred deletion, which settle() delivers, and the QPointer then reads
    // null.
    EXPECT_TRUE(otherRow.isNull());
    EXPECT_EQ(page->rowOf(other), nullptr);
    const auto& palette = profileFor("16:9").paletteGridIDs;
    EXPECT_EQ(std::count(palette.begin(), palette.end(), other), 0);
}

TEST_F(SettingsWindow, MovingARowReordersItsSection) {
    const auto view = open(SettingsTab::displays);
    view->openProfile(profileFor("16:9").id);
    settle();
    AspectRatioSettingsView* page = ratioPage(*view);
    ASSERT_NE(page, nullptr);
    // A copy rather than a reference, because it is both walked and compared after the model has
    // changed.
    const std::vector<Uuid> before = profileFor("16:9").paletteGridIDs;
    // The first row with an enabled "Move later".
    for (const Uuid& id : before) {
        QWidget* row = page->rowOf(id);
        if (row == nullptr) {
            continue;
        }
        // buttonNamed skips disabled buttons, so a row that cannot move further down is passed
        // over and the first movable one is used.
        if (QPushButton* later = buttonNamed(*row, "Move later")) {
            QTest::mouseClick(later, Qt::LeftButton);
            settle();
            EXPECT_NE(profileFor("16:9").paletteGridIDs, before);
            EXPECT_EQ(page->rowOf(id), row); // the same row, moved
            return;
        }
    }
    // Without this the test would pass without having moved anything.
    FAIL() << "no row could move";
}

TEST_F(SettingsWindow, SwitchingPagesShowsOnePageAndTheRatioPageCatchesUp) {
    const auto view = open(SettingsTab::general);
    const Uuid wide = profileFor("16:9").id;
    view->openProfile(wide);
    settle();
    AspectRatioSettingsView* page = ratioPage(*view);
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(view->pageRow(SettingsTab::shortcuts), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->pageHeader()->title(), "Shortcuts");
    EXPECT_TRUE(view->pageHeader()->isVisible());
    EXPECT_EQ(dynamic_cast<LayoutLibrarySettingsView*>(view->page()), nullptr);
    // Leaving the ratio page hides it without destroying it, so the pointer is still good and the
    // same widget is expected back below.
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(view->page()->isVisible());
    // Changed while another page shows: up to date when it shows again.
    std::optional<Uuid> missing;
    // Looks for any grid outside the palette; with no break, the last such grid wins. It has no
    // row yet, so its appearance later proves that the page caught up.
    for (const Grid& grid : model().configuration.grids) {
        const auto& palette = profileFor("16:9").paletteGridIDs;
        if (std::find(palette.begin(), palette.end(), grid.id) == palette.end()) {
            missing = grid.id;
        }
    }
    ASSERT_TRUE(missing);
    EXPECT_EQ(page->rowOf(*missing), nullptr);
    // Made while the ratio page is hidden, so the page must pick the change up at the latest when
    // it is shown again.
    model().setPaletteGrid(*missing, true, wide);
    settle();
    view->openProfile(wide);
    settle();
    EXPECT_EQ(ratioPage(*view), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(view->pageHeader()->isVisible());
    EXPECT_NE(page->rowOf(*missing), nullptr);
    EXPECT_TRUE(view->ratioRow(wide)->isVisible());

    QTest::mouseClick(view->pageRow(SettingsTab::grids), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->pageHeader()->title(), "Layouts");
    EXPECT_NE(dynamic_cast<LayoutLibrarySettingsView*>(view->page()), nullptr);
    EXPECT_FALSE(page->isVisible());
}

TEST_F(SettingsWindow, SearchKeepsItsFocusAndTextWhileTheModelRepublishes) {
    const auto view = open(SettingsTab::general);
    // A widget has keyboard focus only inside the active window, so hasFocus() below depends on
    // this call.
    QApplication::setActiveWindow(view.get());
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), "16");
    settle();
    // The text 16 matches 16:9 and 16:10 but neither 21:9 nor 5:4. Rows that are filtered out are
    // not returned at all, hence the null checks.
    EXPECT_NE(view->ratioRow(profileFor("16:10").id), nullptr);
    EXPECT_EQ(view->ratioRow(profileFor("21:9").id), nullptr);
    EXPECT_EQ(view->ratioRow(profileFor("5:4").id), nullptr);
    const Uuid wide = profileFor("16:9").id;
    // Two different changes follow, one to a palette and one to the displays. Refreshing the
    // sidebar must not recreate the search field, or focus and typed text would be lost.
    model().setPaletteGrid(profileFor("16:9").paletteGridIDs.back(), false, wide);
    model().refreshDisplayGeometry();
    settle();
    EXPECT_TRUE(view->searchField()->hasFocus());
    EXPECT_EQ(view->searchField()->text(), "16");
    // The filter must also survive the refresh, not just the text in the field.
    EXPECT_EQ(view->ratioRow(profileFor("21:9").id), nullptr);
}

TEST_F(SettingsWindow, AddRatioSheetOpensOrAddsAndShowsTheProfile) {
    const auto view = open(SettingsTab::general);
    QTest::mouseClick(view->addRatioRow(), Qt::LeftButton);
    settle();
    // A QPointer, because the sheet is deleted when it finishes and the test checks for that.
    QPointer<AddAspectRatioSheet> sheet = view->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    expectEveryButtonNamed(*sheet);
    // 16:9 exists: the note and "Open ratio".
    EXPECT_TRUE(sheet->existingNote()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->primaryButton()->text(), "Open ratio");

    sheet->widthField()->setText("10");
    sheet->heightField()->setText("8");
    // 10 and 8 are divided by their common factor 2, giving 5:4. The profile is looked up by the
    // reduced ratio, so the button offers to open it instead of adding 10:8.
    EXPECT_EQ(sheet->becomesLabel()->text(), "Becomes 5:4");
    EXPECT_EQ(sheet->primaryButton()->text(), "Open ratio"); // the OLD screen's 5:4

    sheet->widthField()->setText("16.0");
    // A decimal is refused even when its value is whole: the action is disabled and the preview
    // hidden.
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    EXPECT_FALSE(sheet->becomesLabel()->isVisibleTo(sheet));

    sheet->widthField()->setText("4");
    sheet->heightField()->setText("3");
    EXPECT_EQ(sheet->primaryButton()->text(), "Add ratio");
    // Return confirms nothing.
    const std::size_t count = model().aspectRatioProfiles->size();
    // Return must not trigger the primary button although it is enabled and reads "Add ratio". The
    // unchanged sheet and profile count show that only an explicit click adds.
    QTest::keyClick(sheet->heightField(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(model().aspectRatioProfiles->size(), count);

    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(model().aspectRatioProfiles->size(), count + 1);
    // The window was opened on General, so adding a ratio has to switch the tab as well as the
    // selected profile for the new page to appear.
    EXPECT_EQ(view->controller().selectedTab, SettingsTab::displays);
    EXPECT_EQ(view->controller().selectedAspectRatioID, profileFor("4:3").id);
    ASSERT_NE(ratioPage(*view), nullptr);
    EXPECT_TRUE(shows(*ratioPage(*view), "4:3"));
    EXPECT_TRUE(view->ratioRow(profileFor("4:3").id)->accessibleDescription() == "Not connected");
}

TEST_F(SettingsWindow, EscapeClosesTheSheetAndEveryAddButtonOpensIt) {
    const auto view = open(SettingsTab::general);
    // The second pass also shows that the sheet can be opened again after Escape has closed it.
    for (QPushButton* add : {view->addRatioHeaderButton(), view->addRatioRow()}) {
        QTest::mouseClick(add, Qt::LeftButton);
        settle();
        QPointer<AddAspectRatioSheet> sheet = view->sheet();
        ASSERT_TRUE(sheet);
        // The key goes to the focusable field inside the sheet, not to the sheet itself, so Escape
        // has to work while a number is being typed.
        QTest::keyClick(sheet->widthField(), Qt::Key_Escape);
        settle();
        EXPECT_TRUE(sheet.isNull());
        // The controller's flag must be reset along with the widget, so that state and window
        // agree.
        EXPECT_FALSE(view->controller().showingAddAspectRatio);
    }
    // Without profiles the ratio tab shows the empty page, whose action opens it too.
    model().aspectRatioProfiles = {};
    view->selectTab(SettingsTab::displays);
    settle();
    auto* empty = dynamic_cast<EmptyAspectRatiosView*>(view->page());
    ASSERT_NE(empty, nullptr);
    EXPECT_GE(empty->minimumHeight(), 420);
    // With an empty profile list there is nothing to select, so the selection is empty instead of
    // holding an old id.
    EXPECT_FALSE(view->controller().selectedAspectRatioID);
    QTest::mouseClick(empty->addButton(), Qt::LeftButton);
    settle();
    EXPECT_NE(view->sheet(), nullptr);
}

TEST_F(SettingsWindow, NamesFromDocumentsAreShownAsTheyAre) {
    const auto grid = model().createCustomGrid("<b>A&B</b>", {1, 1, 1}, {1});
    ASSERT_TRUE(grid);
    const auto view = open(SettingsTab::displays);
    view->openProfile(profileFor("16:9").id);
    settle();
    AspectRatioSettingsView* page = ratioPage(*view);
    ASSERT_NE(page, nullptr);
    bool listed = false;
    for (QAction* item : page->addMenu()->actions()) {
        // In a menu a single ampersand marks a shortcut letter and would vanish from view, so the
        // name's one ampersand is doubled in the action's text.
        listed = listed || item->text() == "<b>A&&B</b>";
    }
    EXPECT_TRUE(listed);
    model().setPaletteGrid(*grid, true, profileFor("16:9").id);
    settle();
    ASSERT_NE(page->rowOf(*grid), nullptr);
    bool plain = false;
    for (const QLabel* label : page->rowOf(*grid)->findChildren<QLabel*>()) {
        // The text alone would pass even if the label drew the tags as bold type. The format check
        // is what shows that the name is displayed literally.
        plain = plain || (label->text() == "<b>A&B</b>" && label->textFormat() == Qt::PlainText);
    }
    EXPECT_TRUE(plain);
}

TEST_F(SettingsWindow, AGridChangingSectionMovesTheTitlesThoughNoRowMoves) {
    const Grid two = testing::columnsGrid("Two", {1, 1});
    const Grid three = testing::columnsGrid("Three", {1, 1, 1});
    Grid twoMadeThree = testing::columnsGrid("Two", {1, 1, 1});
    // Sharing the id makes this the same grid to the page, now with three columns instead of two.
    twoMadeThree.id = two.id;
    const AspectRatioProfile ratio = testing::profile(16, 9, three.id, {two.id, three.id});
    // The page is built directly from hand-made data, without a window, so the test decides
    // exactly which grids it is given and when.
    AspectRatioSettingsView page(model(), AspectRatioPage(ratio, {two, three}, {}));
    page.resize(700, 900);
    page.show();
    settle();
    // Kept across the setPage calls to check that rows are reused by id and not rebuilt.
    QWidget* const twoRow = page.rowOf(two.id);
    QWidget* const threeRow = page.rowOf(three.id);
    ASSERT_NE(twoRow, nullptr);
    ASSERT_NE(threeRow, nullptr);
    const QString moveTitle =
        AspectRatioPage::sectionTitle(AspectRatioPage::Section::moveAndResize);
    const QString fillTitle =
        AspectRatioPage::sectionTitle(AspectRatioPage::Section::fillAndArrange);
    const std::string move = moveTitle.toStdString();
    const std::string fill = fillTitle.toStdString();
    // The shown titles and rows from the top down.
    const auto shownOrder = [&] {
        // Positions are mapped into the page's coordinates, as titles and rows may have different
        // parents, then sorted by height. Hidden titles are left out, so a section without rows
        // contributes no entry.
        std::vector<std::pair<int, std::string>> shown;
        for (const QLabel* label : page.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&page) &&
                (label->text() == moveTitle || label->text() == fillTitle)) {
                shown.emplace_back(label->mapTo(&page, QPoint()).y(), label->text().toStdString());
            }
        }
        shown.emplace_back(twoRow->mapTo(&page, QPoint()).y(), "two");
        shown.emplace_back(threeRow->mapTo(&page, QPoint()).y(), "three");
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> names;
        for (const auto& [y, name] : shown) {
            names.push_back(name);
        }
        return names;
    };
    using Order = std::vector<std::string>;
    // Two columns place a grid under the first title, three under the second, so each section
    // starts with one row.
    EXPECT_EQ(shownOrder(), (Order{move, "two", fill, "three"}));

    // Given a third column, the first grid joins the second's section: the
    // rows keep their order and their widgets, the titles move.
    page.setPage(AspectRatioPage(ratio, {twoMadeThree, three}, {}));
    settle();
    EXPECT_EQ(page.rowOf(two.id), twoRow);
    // The first section is now empty and its title gone, while the second title has moved above
    // both rows. Comparing only the order of the rows would miss this, since it did not change.
    EXPECT_EQ(shownOrder(), (Order{fill, "two", "three"}));

    // Going back checks the opposite direction: the hidden title returns and the other slips
    // between the two rows again.
    page.setPage(AspectRatioPage(ratio, {two, three}, {}));
    settle();
    EXPECT_EQ(page.rowOf(two.id), twoRow);
    EXPECT_EQ(shownOrder(), (Order{move, "two", fill, "three"}));
}

TEST_F(SettingsWindow, AClosedWindowNoLongerFollowsTheModel) {
    // A starting point without receivers makes the later check meaningful: whatever is connected
    // after opening came from the window.
    EXPECT_FALSE(model().changed.hasReceivers());
    {
        const auto view = open(SettingsTab::general);
        EXPECT_TRUE(model().changed.hasReceivers());
    }
    EXPECT_FALSE(model().changed.hasReceivers());
    model().refreshDisplayGeometry();
    settle(); // nothing left to refresh
}

// The user closes the window, which the program keeps until the next
// opening: whatever page was shown, nothing follows the model any more.
TEST_F(SettingsWindow, ClosingTheWindowEndsEveryPagesSubscription) {
    for (const SettingsTab tab : kSettingsTabs) {
        SCOPED_TRACE(pageInfo(tab).title.toStdString());
        const auto view = open(tab);
        EXPECT_TRUE(model().changed.hasReceivers());
        // Closing only hides the window here; the view object lives until the end of the loop
        // body. The subscriptions must therefore end on close, not in a destructor.
        view->close();
        settle();
        EXPECT_FALSE(model().changed.hasReceivers());
        // This count is not tied to one view, so it also catches a page that still follows the
        // model after an earlier pass of the loop.
        EXPECT_EQ(ShownRefresh::followingPages(), 0);
    }
}

} // namespace
} // namespace marvolan
