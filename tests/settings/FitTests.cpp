// Every settings page, the empty pages, the Layouts editor with up to twelve
// columns and the add-ratio sheet, at the window's least size: no text is
// shortened or cut, no control covers another or hides at the window's sides.
// The same cases run again at scale 2 (QT_SCALE_FACTOR=2, a test of its own).
#include "FitCheck.h"
#include "LayoutPageTestSupport.h"
#include "SettingsPageSupport.h"
#include "Snapshot.h"
#include "model/ScreenFixtures.h"

#include "settings/AddAspectRatioSheet.h"
#include "settings/DiagnosticsView.h"
#include "settings/LayoutEditorArea.h"
#include "settings/LayoutLibrarySettingsView.h"
#include "settings/LayoutSettingsView.h"
#include "settings/SettingsView.h"
#include "widgets/SettingsStyle.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::fits;
using testing::matrixGrid;
using testing::ModelFixture;
using testing::settlePage;

// The least size on a 1920 × 1080 screen.
const QSize kLeast = settingsWindowMinimumSize(QSize(1920, 1080));

// SetUp fills the fixture before a test body runs, so model() may dereference fixture.model from
// the first line of each test. Views are locals of the test body and refer to that model, so they
// are destroyed before the fixture.
struct SettingsFit : ::testing::Test {
    void SetUp() override { testing::modelOverWideAndOldScreens(fixture); }

    AppModel& model() { return *fixture.model; }

    std::unique_ptr<SettingsView> open(SettingsTab tab) {
        auto view = std::make_unique<SettingsView>(model(), tab);
        // Qt raises a window's minimum to what its layout needs unless a minimum was set
        // explicitly. Setting it here keeps a page that needs more room from growing the window
        // and so passing the fit check.
        view->setMinimumSize(kLeast);
        view->resize(kLeast);
        view->show();
        settlePage();
        return view;
    }

    // The log list shows whole log lines, as long as they come; they are cut
    // at its side on purpose.
    testing::FitOptions options(const SettingsView& view) {
        testing::FitOptions result;
        // The cast gives null for every other page, which then gets the default options with no
        // text exempted.
        if (const auto* page = dynamic_cast<const DiagnosticsView*>(view.page())) {
            for (const QAbstractItemView* list : page->findChildren<QAbstractItemView*>()) {
                result.mayTruncate.push_back(list);
            }
        }
        return result;
    }

    ModelFixture fixture;
};

TEST_F(SettingsFit, EveryPageFitsTheLeastWindow) {
    EXPECT_EQ(kLeast, QSize(900, 620));
    for (const SettingsTab tab : kSettingsTabs) {
        const auto view = open(tab);
        SCOPED_TRACE(pageInfo(tab).title.toStdString());
        // A fit found in a window that had grown would prove nothing about the least size, so the
        // size is checked first.
        EXPECT_EQ(view->size(), kLeast);
        EXPECT_TRUE(fits(*view, options(*view)));
        const double scale = view->devicePixelRatioF();
        // The snapshot is named after the tab's enum number, so reordering SettingsTab renames the
        // files.
        testing::writeSnapshot(QStringLiteral("least-size-%1").arg(static_cast<int>(tab)), scale,
                               testing::snapshot(*view, scale));
    }
}

TEST_F(SettingsFit, TheLeastWindowNeverExceedsTheScreen) {
    // 200 % on a 1920 × 1080 screen with a 28-point panel: 960 × 512 points.
    EXPECT_EQ(settingsWindowMinimumSize(QSize(960, 512)), QSize(900, 512));
    // Each side is the smaller of the screen's and 900 × 620: here both sides come from the
    // screen, while on 2560 × 1440 neither does.
    EXPECT_EQ(settingsWindowMinimumSize(QSize(800, 600)), QSize(800, 600));
    EXPECT_EQ(settingsWindowMinimumSize(QSize(2560, 1440)), QSize(900, 620));
}

TEST_F(SettingsFit, EmptyPagesShowTheirWholeDescription) {
    {
        const auto view = open(SettingsTab::layouts);
        // The first half relies on the fixture's model having no layouts; with one, the page would
        // have no empty description to check.
        ASSERT_TRUE(model().layouts->empty());
        EXPECT_TRUE(fits(*view));
    }
    {
        // The list is emptied before the page opens, so the view is built for the empty case
        // rather than switched to it.
        model().aspectRatioProfiles = std::vector<AspectRatioProfile>{};
        const auto view = open(SettingsTab::displays);
        ASSERT_NE(dynamic_cast<EmptyAspectRatiosView*>(view->page()), nullptr);
        EXPECT_TRUE(fits(*view));
    }
}

TEST_F(SettingsFit, TheLayoutEditorFitsFromOneToTwelveColumns) {
    for (std::size_t columns = 1; columns <= 12; ++columns) {
        SCOPED_TRACE(columns);
        // Each round puts its grid in front of those from earlier rounds, and the shownCount check
        // proves that the editor opened on the new one. The last argument cycles with the columns:
        // 1 gives 2, 2 gives 3, 3 gives 1, and 12 gives 1.
        model().configuration.grids.insert(model().configuration.grids.begin(),
                                           matrixGrid("Desk", columns, 1 + columns % 3));
        const auto view = open(SettingsTab::grids);
        auto* page = dynamic_cast<LayoutLibrarySettingsView*>(view->page());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->editorArea(), nullptr);
        ASSERT_TRUE(page->editorArea()->isVisibleTo(view.get()));
        EXPECT_EQ(page->editorArea()->rowControls()->shownCount(), columns);
        EXPECT_TRUE(fits(*view));
        if (columns == 12) {
            const double scale = view->devicePixelRatioF();
            testing::writeSnapshot(QStringLiteral("least-size-editor-12"), scale,
                                   testing::snapshot(*view, scale));
        }
    }
}

TEST_F(SettingsFit, TheAddRatioSheetFitsAndShrinksWhenItsNoteHides) {
    const auto view = open(SettingsTab::general);
    QTest::mouseClick(view->addRatioRow(), Qt::LeftButton);
    settlePage();
    AddAspectRatioSheet* sheet = view->sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->existingNote()->isVisibleTo(sheet)); // 16:9 exists
    EXPECT_TRUE(fits(*sheet));
    const int withNote = sheet->height();

    sheet->widthField()->setText("5");
    sheet->heightField()->setText("3");
    // The page settles only after both fields are set, so the passing ratio 5:9 is not what gets
    // measured.
    settlePage();
    ASSERT_FALSE(sheet->existingNote()->isVisibleTo(sheet));
    EXPECT_TRUE(fits(*sheet));
    EXPECT_LT(sheet->height(), withNote);

    sheet->widthField()->setText("16");
    sheet->heightField()->setText("9");
    settlePage();
    EXPECT_TRUE(fits(*sheet));
    // Going back to 16:9 must bring back exactly the first height; a sheet that shrank but did not
    // grow again, or grew a little each time, fails here.
    EXPECT_EQ(sheet->height(), withNote);
}

} // namespace
} // namespace marvolan
