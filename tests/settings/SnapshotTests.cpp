// The settings window's drawings and pages rendered offscreen at scale 1
// and 2. The drawing views and the page header are compared with reference
// images; whole pages are only written, for people to look at.
#include "SettingsTestSupport.h"
#include "Snapshot.h"
#include "model/ModelTestSupport.h"
#include "model/ScreenFixtures.h"

#include "settings/AddAspectRatioSheet.h"
#include "settings/DisplaySilhouette.h"
#include "settings/GridPreview.h"
#include "settings/SettingsView.h"
#include "widgets/SettingsStyle.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::expectMatchesReference;
using testing::snapshot;
using testing::writeSnapshot;

// The same light palette everywhere, whatever the desktop's theme.
void pinPalette(QWidget& widget) {
    // Only these three roles are fixed. Every other role keeps what a default QPalette gives, so a
    // drawing that starts to use another one needs it set here too.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(246, 246, 246));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 100, 220));
    widget.setPalette(palette);
}

// Both scales share one reference name, and the scale passed along tells the images apart. The
// trace puts the scale into the failure message, which would otherwise not say which pass failed.
void compareAtBothScales(QWidget& widget, const QString& name) {
    pinPalette(widget);
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        expectMatchesReference(name, scale, snapshot(widget, scale));
    }
}

TEST(Snapshots, SilhouettesAtTheirSizes) {
    DisplaySilhouette header(16.0 / 9, QSize(122, 76));
    compareAtBothScales(header, "silhouette-16x9-header");
    DisplaySilhouette row(9.0 / 16, QSize(28, 20));
    compareAtBothScales(row, "silhouette-9x16-row");
    DisplaySilhouette button(32.0 / 9, QSize(58, 38));
    compareAtBothScales(button, "silhouette-32x9-button");
}

TEST(Snapshots, GridPreviews) {
    GridPreview empty(std::nullopt, 16.0 / 9, QSize(126, 70));
    compareAtBothScales(empty, "preview-empty");
    Grid grid = testing::columnsGrid("Three", {2, 1, 1});
    grid.id = Uuid(); // the drawing does not depend on it
    GridPreview three(grid, 16.0 / 9, QSize(126, 70));
    compareAtBothScales(three, "preview-three-columns");
    GridPreview overlap(testing::withOverlap(testing::columnsGrid("Two", {1, 1})), 4.0 / 3,
                        QSize(126, 70));
    compareAtBothScales(overlap, "preview-overlap-4x3");
}

TEST(Snapshots, PageHeader) {
    SettingsPageHeader header("Window sets", "Save a group of open windows and restore it later.",
                              "square.grid.2x2");
    // No window lays the header out here, so it gets its size by hand: a fixed width, and the
    // height it asks for itself.
    header.resize(600, header.sizeHint().height());
    compareAtBothScales(header, "page-header");
}

struct PageSnapshots : ::testing::Test {
    void SetUp() override {
        // The screens are set before the model is made and its geometry refreshed, so the pages
        // never see another set of displays. The second screen starts at x = 2560, where the first
        // one ends; their ratios are 16:9 and 5:4.
        fixture.fakes.displays.setScreens(
            {testing::screenAt("WIDE", Rect(0, 0, 2560, 1440), 70),
             testing::screenAt("OLD", Rect(2560, 0, 1280, 1024), 71)});
        fixture.fakes.pointer.moveTo({100, 100});
        fixture.make().refreshDisplayGeometry();
    }
    // Nothing is compared here, so a changed page does not fail the test.
    void writeBoth(QWidget& widget, const QString& name) {
        pinPalette(widget);
        for (const double scale : {1.0, 2.0}) {
            writeSnapshot(name, scale, snapshot(widget, scale));
        }
    }
    testing::ModelFixture fixture;
};

TEST_F(PageSnapshots, WindowAndSheet) {
    SettingsView view(*fixture.model, SettingsTab::general);
    view.resize(1080, 760);
    view.show();
    QCoreApplication::processEvents();
    writeBoth(view, "window-general");
    // The image is named after the first profile's ratio, so reordering the model's profiles
    // changes what it shows.
    view.openProfile(fixture.model->aspectRatioProfiles->front().id);
    QCoreApplication::processEvents();
    writeBoth(view, "window-ratio-16x9");
    view.showAddAspectRatio();
    QCoreApplication::processEvents();
    ASSERT_NE(view.sheet(), nullptr);
    // The sheet is drawn on its own, without the window around it, so it is first brought to the
    // size its contents ask for.
    view.sheet()->adjustSize();
    writeBoth(*view.sheet(), "sheet");
}

} // namespace
} // namespace marvolan
