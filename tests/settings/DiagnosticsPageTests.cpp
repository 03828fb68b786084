// The Help & Diagnostics page over a model of fakes and a log of its own,
// offscreen: the quick checks, the compatibility choice, the support report
// on the clipboard, the log rows kept by id, and that the page reads the log
// and follows the model only while it is shown.

#include "model/ModelTestSupport.h"
#include "settings/DiagnosticsView.h"
#include "settings/LogListModel.h"
#include "settings/SettingsForm.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::ModelFixture;

// Handling one event may post another, so several rounds are run to let such follow-ups arrive as
// well.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
    }
}

// The page refers to the model and the log. Both are declared before it and therefore outlive it.
struct DiagnosticsPage {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    MarvolanLogStore log{500};
    DiagnosticsView page{model, log};

    DiagnosticsPage() {
        page.resize(800, 900);
        page.show();
        settle();
    }
    // Returns what the last snapshot held, which may lag behind the log until the next tick. The
    // clipboard belongs to the whole application, so each call overwrites the text of the one
    // before.
    QString copied() {
        page.copyButton()->click();
        return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    }
    // Reads the rows through the list model's display role, so the tests see the text the list
    // shows. The local model hides the member of the same name.
    QStringList rows() const {
        QStringList texts;
        const LogListModel& model = *page.logRows();
        for (int row = 0; row < model.rowCount(); ++row) {
            texts << model.data(model.index(row), Qt::DisplayRole).toString();
        }
        return texts;
    }
};

TEST(DiagnosticsPageTest, QuickChecksFollowTrustAndTheSyncStatus) {
    DiagnosticsPage shown;
    shown.model.isAccessibilityTrusted = true;
    shown.model.iCloudSyncEnabled = false;
    // The page picks up a change of the model through the event loop, so the checks are read only
    // after it has run.
    settle();
    EXPECT_EQ(shown.page.windowControlCheck()->text(), "Ready");
    EXPECT_EQ(shown.page.controller().windowControl().tint, StatusLook::Tint::green);
    EXPECT_EQ(shown.page.syncCheck()->text(), "Sync folder is off");
    EXPECT_EQ(shown.page.controller().syncCheck().symbol, "icloud.slash");
    EXPECT_EQ(shown.page.controller().syncCheck().tint, StatusLook::Tint::blue);
    shown.model.isAccessibilityTrusted = false;
    settle();
    EXPECT_EQ(shown.page.windowControlCheck()->text(), "No EWMH window manager");
    EXPECT_EQ(shown.page.controller().windowControl().symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(shown.page.controller().windowControl().tint, StatusLook::Tint::orange);
}

TEST(DiagnosticsPageTest, TheCompatibilityChoiceIsStoredAndShownAgain) {
    DiagnosticsPage shown;
    EXPECT_EQ(shown.page.modePicker()->currentIndex(), 0);
    shown.page.modePicker()->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which QComboBox keeps for choices made
    // by the user. The test emits it to play that part.
    emit shown.page.modePicker()->activated(2);
    EXPECT_EQ(*shown.model.enhancedUIMode, EnhancedUIMode::frontmostDisable);
    const auto stored = shown.fixture.fakes.userDefaults.value("diagnostics.enhancedUIMode");
    ASSERT_TRUE(stored);
    // The choice is stored by name and not by its index in the picker.
    EXPECT_EQ(std::get<std::string>(*stored), "frontmostDisable");
    // A second page over the same model must open with the choice already made, without any
    // signal.
    DiagnosticsView again(shown.model, shown.log);
    EXPECT_EQ(again.modePicker()->currentIndex(), 2);
}

TEST(DiagnosticsPageTest, TheSupportReportHoldsTheSnapshotOldestFirst) {
    DiagnosticsPage shown;
    EXPECT_EQ(shown.copied(), ""); // empty log: an empty string
    shown.log.append(MarvolanLogCategory::ax, "first");
    EXPECT_EQ(shown.copied(), ""); // not read again until the next tick
    shown.log.append(MarvolanLogCategory::layout, "Error: second <b>x</b>");
    shown.page.tick();
    // The expected text takes its dates from the log itself, so it does not depend on when the
    // test runs.
    const auto entries = shown.log.entries();
    const QString expected =
        QString::fromStdString(entries[0].date.iso8601() + " [ax] first\n" +
                               entries[1].date.iso8601() + " [layout] Error: second <b>x</b>");
    EXPECT_EQ(shown.copied(), expected);
    // Checks the date's form on its own, as the comparison above would accept whatever iso8601
    // returns: whole seconds in UTC, closed by a Z.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\[ax\\] first$")
                    .match(shown.copied().section('\n', 0, 0))
                    .hasMatch());
}

TEST(DiagnosticsPageTest, LogRowsAreNewestFirstPlainAndKeptById) {
    DiagnosticsPage shown;
    shown.log.append(MarvolanLogCategory::ax, "one");
    shown.log.append(MarvolanLogCategory::grid, "<b>two</b>");
    shown.page.tick();
    EXPECT_FALSE(shown.page.logList()->isVisibleTo(&shown.page));
    shown.page.logButton()->click();
    EXPECT_EQ(shown.page.logButton()->text(), "Hide log");
    EXPECT_TRUE(shown.page.logList()->isVisibleTo(&shown.page));
    ASSERT_EQ(shown.rows().size(), 2);
    EXPECT_TRUE(shown.rows()[0].endsWith(" [grid] <b>two</b>")) << shown.rows()[0].toStdString();
    EXPECT_TRUE(shown.rows()[1].endsWith(" [ax] one"));

    // Added entries come in at the top, without a reset.
    QSignalSpy resets(shown.page.logRows(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(shown.page.logRows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(shown.page.logRows(), &QAbstractItemModel::rowsRemoved);
    shown.log.append(MarvolanLogCategory::layout, "three");
    shown.page.tick();
    // A tick without new entries must insert nothing, so the count of insertions below stays at
    // one.
    shown.page.tick(); // nothing new
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row, and 0 is the top of the list.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_TRUE(shown.rows()[0].endsWith(" [layout] three"));

    // A full ring drops the oldest at the bottom as new ones arrive.
    MarvolanLogStore small(3);
    // A second page over a log that holds three entries. After a, b and c it is full, so d pushes
    // out a and the rows read d, c, b.
    DiagnosticsView page(shown.model, small);
    page.show();
    page.logButton()->click();
    for (const char* message : {"a", "b", "c"}) {
        small.append(MarvolanLogCategory::ax, message);
    }
    page.tick();
    QSignalSpy smallResets(page.logRows(), &QAbstractItemModel::modelReset);
    QSignalSpy smallRemoved(page.logRows(), &QAbstractItemModel::rowsRemoved);
    small.append(MarvolanLogCategory::ax, "d");
    page.tick();
    EXPECT_EQ(smallResets.size(), 0);
    ASSERT_EQ(smallRemoved.size(), 1);
    // The removed row is the last of the three, where the oldest entry stands.
    EXPECT_EQ(smallRemoved[0][1].toInt(), 2);
    const LogListModel& rows = *page.logRows();
    EXPECT_TRUE(rows.data(rows.index(0), Qt::DisplayRole).toString().endsWith("] d"));
    EXPECT_TRUE(rows.data(rows.index(2), Qt::DisplayRole).toString().endsWith("] b"));
    // Everything turned over: all rows leave, the new ones come in.
    for (const char* message : {"e", "f", "g"}) {
        // Three new entries replace all three old ones, so no row can be kept by its id. Even then
        // rows are removed and inserted instead of resetting the model, which would drop the
        // list's selection and scroll position.
        small.append(MarvolanLogCategory::ax, message);
    }
    page.tick();
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_TRUE(rows.data(rows.index(0), Qt::DisplayRole).toString().endsWith("] g"));
    EXPECT_TRUE(rows.data(rows.index(2), Qt::DisplayRole).toString().endsWith("] e"));
    EXPECT_EQ(smallResets.size(), 0);
    // The first page's log has room for 500 entries and so never had to drop a row.
    EXPECT_EQ(removed.size(), 0);
}

TEST(DiagnosticsPageTest, SelectedRowsCopyAsShown) {
    DiagnosticsPage shown;
    for (const char* message : {"one", "two", "three"}) {
        shown.log.append(MarvolanLogCategory::ax, message);
    }
    shown.page.tick();
    shown.page.logButton()->click();
    QListView* list = shown.page.logList();
    // The bottom row is selected before the top one, so the result shows that copying follows the
    // order of the rows and not that of the selection.
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    list->setFocus();
    QTest::keySequence(list, QKeySequence::Copy);
    const QStringList lines =
        QGuiApplication::clipboard()->text(QClipboard::Clipboard).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("] three"));
    EXPECT_TRUE(lines[1].endsWith("] one"));
}

// In Qt's time formats "ss" is the seconds with two digits and "t" the time zone, which the rows
// leave out.
TEST(DiagnosticsPageTest, RowsShowTheLocalTimeWithSeconds) {
    const QString format = DiagnosticsController::timeFormat(QLocale(QLocale::English));
    EXPECT_TRUE(format.contains("ss")) << format.toStdString();
    EXPECT_FALSE(format.contains('t')) << format.toStdString();
}

TEST(DiagnosticsPageTest, ReadsTheLogAndFollowsTheModelOnlyWhileShown) {
    DiagnosticsPage shown;
    EXPECT_TRUE(shown.page.isTicking());
    EXPECT_TRUE(shown.page.isFollowingModel());
    shown.page.hide();
    EXPECT_FALSE(shown.page.isTicking());
    EXPECT_FALSE(shown.page.isFollowingModel());
    // Showing again takes a snapshot at once.
    shown.log.append(MarvolanLogCategory::ax, "while hidden");
    shown.page.show();
    // There was no tick since the entry was added, so showing the page must have read the log
    // itself.
    EXPECT_EQ(shown.page.controller().entries().size(), 1u);
    EXPECT_TRUE(shown.page.isTicking());
}

} // namespace
} // namespace marvolan
