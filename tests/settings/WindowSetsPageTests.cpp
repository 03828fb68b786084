// The Window sets page over a model of fakes: the empty state, the summary,
// the switches sending the other flag as the model holds it at the change,
// and the boxes, field and disclosure kept across redraws.

#include "SettingsPageSupport.h"
#include "model/ModelTestSupport.h"

#include "settings/LayoutSettingsView.h"
#include "widgets/SettingsStyle.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::ModelFixture;
using testing::settlePage;
using testing::showsText;

// The id is random, so sets of the same name stay distinct. The entries are copies of one
// LayoutEntry, built once: with the default of 3, all three share the same target. The two
// automation flags are left at their defaults, and ignoreMissingApps starts as true so that a test
// can clear it.
Layout set(const std::string& name, std::size_t entries = 3) {
    Layout layout;
    layout.id = Uuid::random();
    layout.name = name;
    layout.sourceDisplayClass = DisplayClass::superWide;
    layout.entries.resize(entries, LayoutEntry{"xterm", WindowMatcher::any(),
                                               LayoutTarget::cell(Uuid::random(), {{0}})});
    layout.ignoreMissingApps = true;
    return layout;
}

// The order of the members matters: the model belongs to the fixture and the page refers to the
// model, so the page is built last and destroyed first.
struct ShownSets {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    LayoutSettingsView page{model};

    ShownSets() {
        page.resize(800, 900);
        page.show();
        settlePage();
    }
    // The reference points into the model's own list, so it must not be kept across an assignment
    // to layouts. An unknown id throws, which fails the test instead of returning some other set.
    const Layout& stored(const Uuid& id) const {
        for (const Layout& layout : *model.layouts) {
            if (layout.id == id) {
                return layout;
            }
        }
        throw std::runtime_error("no such set");
    }
};

TEST(WindowSetsPageTest, WithoutSetsTheEmptyStateAndNoRecentList) {
    ShownSets shown;
    EXPECT_TRUE(shown.page.emptyState()->isVisibleTo(&shown.page));
    EXPECT_GE(shown.page.emptyState()->minimumHeight(), 210);
    EXPECT_TRUE(showsText(shown.page, "No saved window sets"));
    EXPECT_FALSE(shown.page.recentDisclosure()->isVisibleTo(&shown.page));
    EXPECT_EQ(shown.page.nameField()->text(), "Work");
}

TEST(WindowSetsPageTest, ASetShowsItsSummaryAndFlags) {
    ShownSets shown;
    Layout saved = set("Desk");
    saved.applyOnWake = true;
    shown.model.layouts = {saved};
    // The page follows a change of the model only when it redraws, so the box of a new set can be
    // looked up only after this.
    settlePage();
    EXPECT_FALSE(shown.page.emptyState()->isVisibleTo(&shown.page));
    auto* box = shown.page.setBox(saved.id);
    ASSERT_NE(box, nullptr);
    // The 3 is the default number of entries in set(), and superWide is the display class it
    // stores.
    EXPECT_TRUE(showsText(*box, "3 windows \u00b7 made on a superWide display"));
    EXPECT_TRUE(box->wake()->isChecked());
    EXPECT_FALSE(box->displayChange()->isChecked());
    EXPECT_FALSE(box->openMissing()->isChecked());
}

// Each switch, clicked after the set's other flag changed in the model and
// before the page redrew: the model gets the new flag and keeps the other.
TEST(WindowSetsPageTest, ASwitchKeepsTheOtherFlagAsTheModelHoldsIt) {
    // The control is a pointer to a member function, so one loop body can click a different switch
    // of the box in each case.
    struct Case {
        const char* name;
        QCheckBox* (LayoutSettingsView::SetBox::*control)() const;
        std::function<void(AppModel&, const Uuid&)> changeMeanwhile;
        std::function<bool(const Layout&)> expected;
    };
    // In the first case the model turns wake on while the box still shows it off. The click on
    // display change must then store true for both; sending the box's own stale wake state would
    // turn wake off again. The third case does the same with ignoreMissingApps, which starts as
    // true and is cleared behind the page's back.
    const std::vector<Case> cases = {
        {"display change after wake", &LayoutSettingsView::SetBox::displayChange,
         [](AppModel& m, const Uuid& id) { m.setLayoutAutomation(id, false, true); },
         [](const Layout& l) { return l.applyOnDisplayChange && l.applyOnWake; }},
        {"wake after display change", &LayoutSettingsView::SetBox::wake,
         [](AppModel& m, const Uuid& id) { m.setLayoutAutomation(id, true, false); },
         [](const Layout& l) { return l.applyOnDisplayChange && l.applyOnWake; }},
        {"open apps, ignore flag cleared", &LayoutSettingsView::SetBox::openMissing,
         [](AppModel& m, const Uuid& id) { m.setLayoutOptions(id, false, false); },
         [](const Layout& l) { return l.launchMissingApps && !l.ignoreMissingApps; }},
    };
    for (const Case& row : cases) {
        // Each case gets its own model and page, so no flag carries over from the case before.
        ShownSets shown;
        const Layout saved = set("Desk");
        shown.model.layouts = {saved};
        settlePage();
        auto* box = shown.page.setBox(saved.id);
        ASSERT_NE(box, nullptr);
        row.changeMeanwhile(shown.model, saved.id); // no redraw yet
        (box->*row.control)()->click();
        EXPECT_TRUE(row.expected(shown.stored(saved.id))) << row.name;
    }
}

TEST(WindowSetsPageTest, TwoClicksBeforeTheRedrawKeepBothFlags) {
    ShownSets shown;
    const Layout saved = set("Desk");
    shown.model.layouts = {saved};
    settlePage();
    auto* box = shown.page.setBox(saved.id);
    box->wake()->click();
    // No events are settled between the clicks, so this one must build on the flag that the first
    // click has already put into the model.
    box->displayChange()->click();
    settlePage();
    EXPECT_TRUE(shown.stored(saved.id).applyOnWake);
    EXPECT_TRUE(shown.stored(saved.id).applyOnDisplayChange);
    // The redraw updates the existing box and does not replace it; otherwise the pointer used on
    // the next line would be stale.
    EXPECT_EQ(shown.page.setBox(saved.id), box);
    EXPECT_TRUE(box->wake()->isChecked());
}

TEST(WindowSetsPageTest, ASwitchOfASetGoneMeanwhileDoesNothing) {
    ShownSets shown;
    const Layout gone = set("Gone");
    const Layout kept = set("Kept");
    shown.model.layouts = {gone, kept};
    settlePage();
    auto* box = shown.page.setBox(gone.id);
    // Without a settlePage() here the removed set's box is still on the page, and its click sends
    // an id that the model no longer knows.
    shown.model.layouts = {kept};
    // Counted after the assignment above, so that only a write caused by the click could change
    // it.
    const int writes = shown.fixture.fakes.configurationStore.localWrites;
    box->wake()->click();
    EXPECT_EQ(shown.fixture.fakes.configurationStore.localWrites, writes);
    EXPECT_EQ(*shown.model.layouts, std::vector<Layout>{kept});
}

TEST(WindowSetsPageTest, ManySetsAreMadeOverSeveralTurns) {
    ShownSets shown;
    std::vector<Layout> sets;
    for (int i = 0; i < 30; ++i) {
        sets.push_back(set("Set " + std::to_string(i)));
    }
    shown.model.layouts = sets;
    // A direct refresh without the event loop makes only the first batch of boxes: the first set
    // has one and the thirtieth has none yet.
    shown.page.refreshNow();
    EXPECT_NE(shown.page.setBox(sets.front().id), nullptr);
    EXPECT_EQ(shown.page.setBox(sets.back().id), nullptr); // not yet
    // Ten turns are an upper bound for the remaining boxes, not the exact number needed.
    for (int turn = 0; turn < 10; ++turn) {
        settlePage();
    }
    for (const Layout& each : sets) {
        ASSERT_NE(shown.page.setBox(each.id), nullptr) << each.name;
    }
}

TEST(WindowSetsPageTest, FieldAndDisclosureSurviveRedrawsAndNamesArePlainText) {
    ShownSets shown;
    QLineEdit* field = shown.page.nameField();
    field->setFocus();
    // With the default name selected, the typed text replaces "Work" and is not added to it.
    field->selectAll();
    QTest::keyClicks(field, "Morning");
    EXPECT_EQ(shown.page.controller().name, "Morning");
    const Layout recent = set("<b>x</b>");
    shown.model.recentArrangements = {recent};
    settlePage();
    ASSERT_TRUE(shown.page.recentDisclosure()->isVisibleTo(&shown.page));
    EXPECT_FALSE(shown.page.recentList()->isVisibleTo(&shown.page)); // collapsed at first
    shown.page.recentDisclosure()->click();
    EXPECT_TRUE(shown.page.recentList()->isVisibleTo(&shown.page));

    Layout another = set("Another");
    another.name = "<i>y</i>";
    // Both lists change at once, so the redraw has to rebuild rows around the name field and the
    // opened disclosure.
    shown.model.recentArrangements = {recent, another};
    shown.model.layouts = {set("<b>Desk</b>")};
    settlePage();
    // The same pointer shows that the field itself was kept, not made again with its text copied
    // over.
    EXPECT_EQ(shown.page.nameField(), field);
    EXPECT_EQ(field->text(), "Morning");
    EXPECT_TRUE(shown.page.recentList()->isVisibleTo(&shown.page));
    ASSERT_NE(shown.page.recentRow(another.id), nullptr);
    EXPECT_TRUE(showsText(shown.page, "<i>y</i>"));
    EXPECT_TRUE(showsText(shown.page, "<b>Desk</b>"));
    // QLabel's default format detects markup by itself, and text() returns the raw string either
    // way. Checking the format of every label shows that a name with tags is not rendered as rich
    // text.
    for (const QLabel* label : shown.page.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

} // namespace
} // namespace marvolan
