// The welcome guide and its practice windows: the practice windows' places
// and their Deal, the illustrations' geometry, the guide's transitions, what
// appearing and disappearing do, and the delegate's three callbacks.

#include "ShellFakes.h"
#include "core/GridTestSupport.h"
#include "shell/OnboardingDemoWindowController.h"
#include "shell/OnboardingIllustrations.h"
#include "shell/WelcomeGuide.h"
#include "shell/WelcomeWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QParallelAnimationGroup>
#include <QThread>
#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

using namespace WelcomeGuideFlow;

Grid gapless(int columns, int rows) {
    return Grid::matrix(Uuid::random(), "M", std::vector<double>(columns, 1.0),
                        std::vector<double>(rows, 1.0), {DisplayClass::standard}, 12,
                        GridGaps(0, 0, false, false));
}

// ---- Practice windows ------------------------------------------------------

TEST(PracticeWindowLayout, ContentSitsAroundTheVisibleCentreWithMailAbove) {
    // A 1440 × 900 screen with a 25-point panel at the bottom.
    const auto frames = PracticeWindowLayout::contentFrames(Rect(0, 0, 1440, 875));
    const std::array<Point, 3> origins{{{290, 247.5}, {500, 347.5}, {710, 267.5}}};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].origin, origins[i]) << i;
        EXPECT_EQ(frames[i].size, (Size{360, 230})) << i;
    }
    // A visible frame that does not start at the origin moves them with it.
    EXPECT_EQ(PracticeWindowLayout::contentFrames(Rect(100, 30, 1440, 875))[0].origin,
              (Point{390, 277.5}));
    EXPECT_STREQ(PracticeWindowLayout::specifications()[0].title, "Practice Mail");
    EXPECT_STREQ(PracticeWindowLayout::specifications()[1].title, "Practice Notes");
    EXPECT_STREQ(PracticeWindowLayout::specifications()[2].title, "Practice Browser");
}

TEST(PracticeWindowLayout, DealTakesCellsInTheRealDealsOrderInsetByFive) {
    const Rect visible(0, 0, 1000, 800);
    struct Case {
        const char* name;
        Grid grid;
        std::size_t windows;
        std::vector<Rect> expected;
    };
    const std::vector<Case> cases{
        // The first window takes the top-left cell, then down, then across.
        {"2 x 2",
         gapless(2, 2),
         3,
         {Rect(5, 5, 490, 390), Rect(5, 405, 490, 390), Rect(505, 5, 490, 390)}},
        // Fewer cells than windows: the rest share the last cell.
        {"two columns",
         gapless(2, 1),
         3,
         {Rect(5, 5, 490, 790), Rect(505, 5, 490, 790), Rect(505, 5, 490, 790)}},
        // More cells than windows: the last cells stay empty.
        {"five columns",
         gapless(5, 1),
         3,
         {Rect(5, 5, 190, 790), Rect(205, 5, 190, 790), Rect(405, 5, 190, 790)}},
        {"no windows", gapless(2, 2), 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PracticeWindowLayout::dealFrames(c.grid, visible, c.windows), c.expected)
            << c.name;
    }
}

// A primary screen at Qt's origin with a 10-point panel on top.
OnboardingDemoWindowController::Screen testScreen() {
    return {Rect(0, 10, 1200, 790), [](const Rect& r) {
                return QRect(static_cast<int>(r.minX()), static_cast<int>(r.minY()),
                             static_cast<int>(r.width()), static_cast<int>(r.height()));
            }};
}

bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

TEST(OnboardingDemoWindowController, OpensOnceDealsWhileOpenAndClosesAll) {
    OnboardingDemoWindowController demo([] { return testScreen(); });
    const Grid grid = gapless(2, 2);
    EXPECT_FALSE(demo.deal(grid)); // nothing open yet

    demo.show({});
    demo.show({});
    const auto windows = demo.windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("Practice Mail"));
    EXPECT_EQ(windows[2]->windowTitle(), QStringLiteral("Practice Browser"));
    for (QWidget* window : windows) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(window->size(), QSize(360, 230));
    }
    // Centre (600, 405), less (250, 75), less half the content.
    EXPECT_EQ(windows[0]->geometry(), QRect(170, 215, 360, 230));
    EXPECT_TRUE(demo.owns(static_cast<std::uint32_t>(windows[1]->winId())));

    // A window the user closes stays in the list, and still moves; the cells
    // take the outer frames.
    windows[1]->close();
    ASSERT_TRUE(demo.deal(grid));
    const std::array<QRect, 3> cells{QRect(5, 15, 590, 385), QRect(5, 410, 590, 385),
                                     QRect(605, 15, 590, 385)};
    EXPECT_TRUE(waitFor([&] {
        return windows[0]->frameGeometry() == cells[0] && windows[1]->frameGeometry() == cells[1] &&
               windows[2]->frameGeometry() == cells[2];
    }));

    demo.close();
    EXPECT_TRUE(demo.windows().empty());
    EXPECT_FALSE(demo.deal(grid));
    demo.show({});
    EXPECT_EQ(demo.windows().size(), 3u);
}

TEST(OnboardingDemoWindowController, DealsByTheDecorationsTheManagerStatesNow) {
    // Qt's margins may be those read before the manager framed the window;
    // the ones the manager states serve instead.
    const QMargins stated(1, 20, 1, 4);
    OnboardingDemoWindowController demo([] { return testScreen(); },
                                        [&](const QWidget&) { return std::optional(stated); });
    demo.show({});
    const auto windows = demo.windows();
    ASSERT_EQ(windows.size(), 3u);
    ASSERT_TRUE(demo.deal(gapless(2, 2)));
    const std::array<QRect, 3> cells{QRect(5, 15, 590, 385), QRect(5, 410, 590, 385),
                                     QRect(605, 15, 590, 385)};
    EXPECT_TRUE(waitFor([&] {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (windows[i]->geometry() != cells[i].marginsRemoved(stated)) {
                return false;
            }
        }
        return true;
    }));
}

TEST(OnboardingDemoWindowController, SaysWhenTheWindowsAreShownAndNotOnceClosed) {
    OnboardingDemoWindowController demo([] { return testScreen(); });
    int shown = 0;
    demo.show([&] { ++shown; });
    EXPECT_EQ(shown, 0); // never from inside show()
    EXPECT_TRUE(waitFor([&] { return shown == 1; }));
    // Open already: at once.
    demo.show([&] { ++shown; });
    EXPECT_EQ(shown, 2);

    demo.close();
    demo.show([&] { ++shown; });
    demo.close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown, 2);
}

TEST(OnboardingDemoWindowController, NoScreenOpensNothing) {
    OnboardingDemoWindowController demo([] { return std::nullopt; });
    demo.show({});
    EXPECT_TRUE(demo.windows().empty());
}

// ---- Illustrations ---------------------------------------------------------

TEST(OnboardingGridLayout, TilesKeepTwoAndAHalfPointsAroundEachCell) {
    // One primary region beside a column of three.
    const Grid grid =
        gridWith(GridSplit(SplitAxis::horizontal, {0.5, 0.5},
                           {leaf("Main", true), GridSplit(SplitAxis::vertical, {1, 1, 1},
                                                          {leaf("A"), leaf("B"), leaf("C")})}));
    const auto tiles = OnboardingGridLayout::tiles(grid, Size{122, 72});
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(std::count_if(tiles.begin(), tiles.end(), [](auto& t) { return t.isPrimary; }), 1);
    const auto cells = grid.cells(Rect(0, 0, 122, 72));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].isPrimary, cells[i].leaf.isPrimary);
        EXPECT_DOUBLE_EQ(tiles[i].frame.minX(), cells[i].frame.minX() + 2.5);
        EXPECT_DOUBLE_EQ(tiles[i].frame.minY(), cells[i].frame.minY() + 2.5);
        EXPECT_DOUBLE_EQ(tiles[i].frame.width(), cells[i].frame.width() - 5);
        EXPECT_DOUBLE_EQ(tiles[i].frame.height(), cells[i].frame.height() - 5);
    }
    EXPECT_TRUE(tiles[0].isPrimary);

    // Cells narrower than five points are drawn with no width.
    const auto thin = OnboardingGridLayout::tiles(gapless(4, 1), Size{16, 72});
    ASSERT_EQ(thin.size(), 4u);
    for (const MiniatureTile& tile : thin) {
        EXPECT_EQ(tile.frame.width(), 0);
        EXPECT_EQ(tile.frame.height(), 67);
    }
    // No grid: the card alone.
    EXPECT_TRUE(OnboardingGridLayout::tiles(std::nullopt, Size{390, 170}).empty());
}

TEST(WindowPermissionLayout, TheWindowShrinksIntoTheLeftHalfBesideTheDashedRightHalf) {
    const auto still = WindowPermissionLayout::shapes(false);
    const auto moving = WindowPermissionLayout::shapes(true);
    EXPECT_EQ(still.screen, Rect(10, 10, 340, 160));
    EXPECT_EQ(still.window, Rect(64, 32, 232, 116));  // centred
    EXPECT_EQ(moving.window, Rect(31, 32, 142, 116)); // centre 78 left of 180
    EXPECT_EQ(still.target, Rect(187, 32, 142, 116));
    EXPECT_EQ(moving.target, still.target);
    // The buttons: 10 points across, 6 apart, 47 points further left when moving.
    EXPECT_EQ(still.buttons[0], Rect(87, 42, 10, 10));
    EXPECT_EQ(still.buttons[2], Rect(119, 42, 10, 10));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(still.buttons[i].minX() - moving.buttons[i].minX(), 47);
        EXPECT_EQ(still.buttons[i].minY(), moving.buttons[i].minY());
    }
    // Half-way is half-way.
    EXPECT_DOUBLE_EQ(WindowPermissionLayout::interpolated(0.5).window.width(), 187);
}

// ---- The guide's transitions ----------------------------------------------

TEST(WelcomeGuideFlow, TransitionTable) {
    struct Case {
        int step;
        Event event;
        bool reduceMotion;
        Transition expected;
    };
    const std::vector<Case> cases{
        {0, Event::advancePastPermission, false, {1, true, Effect::none, false}},
        {0, Event::advancePastPermission, true, {1, false, Effect::none, false}},
        {0, Event::manualCheckFailed, false, {0, false, Effect::none, true}},
        {1, Event::continueOn, false, {2, false, Effect::enterTry, false}},
        {2, Event::continueOn, true, {3, false, Effect::leaveTry, false}},
        {1, Event::back, false, {0, false, Effect::none, false}},
        {2, Event::back, false, {1, false, Effect::leaveTry, false}},
        {3, Event::back, false, {2, false, Effect::enterTry, false}},
        {3, Event::finish, false, {3, false, Effect::finish, false}},
        // Only the first step moves forward by itself.
        {1, Event::advancePastPermission, false, {1, false, Effect::none, false}},
        {2, Event::advancePastPermission, false, {2, false, Effect::none, false}},
        // Buttons a step does not show change nothing.
        {0, Event::back, false, {0, false, Effect::none, false}},
        {0, Event::continueOn, false, {0, false, Effect::none, false}},
        {3, Event::continueOn, false, {3, false, Effect::none, false}},
        {1, Event::finish, false, {1, false, Effect::none, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transition(c.step, false, c.event, c.reduceMotion), c.expected)
            << "step " << c.step << " event " << static_cast<int>(c.event);
    }
    // A failed check stays failed through later steps.
    EXPECT_TRUE(transition(0, true, Event::advancePastPermission, false).permissionCheckFailed);
}

// ---- The guide over the model ---------------------------------------------

struct GuideTest : ::testing::Test, ShellFixture {
    FixedMotionPreference motion;
    int enters = 0;
    int leaves = 0;
    int finishes = 0;
    std::unique_ptr<WelcomeGuide> guide;

    void makeGuide() {
        guide = std::make_unique<WelcomeGuide>(model(), motion,
                                               WelcomeGuide::Callbacks{[this] { ++finishes; },
                                                                       [this] { ++enters; },
                                                                       [this] { ++leaves; }});
    }
};

TEST_F(GuideTest, AppearingAsksForRapidPollingAndDisappearingGivesItBack) {
    launch();
    makeGuide();
    EXPECT_FALSE(model().usesRapidAccessibilityPolling);
    EXPECT_FALSE(guide->animateFrames()); // closed: nothing runs
    guide->appear();
    EXPECT_TRUE(model().usesRapidAccessibilityPolling);
    EXPECT_TRUE(guide->animateFrames());
    EXPECT_EQ(guide->step(), kPermissionStep); // no trust
    guide->disappear();
    EXPECT_FALSE(model().usesRapidAccessibilityPolling);
    EXPECT_FALSE(guide->animateFrames());
    EXPECT_EQ(leaves, 1);

    motion.set(true);
    guide->appear();
    EXPECT_FALSE(guide->animateFrames());
    EXPECT_TRUE(guide->canRevealApplication());
    guide->disappear();

    // No file manager answers: the link to show the program is left out.
    fakes.fileViewer.available = false;
    guide->appear();
    EXPECT_FALSE(guide->canRevealApplication());
}

TEST_F(GuideTest, TrustMovesTheGuideOnOnceAndAFailedCheckShowsHelpUntilThen) {
    launch();
    makeGuide();
    guide->appear();
    guide->checkAgain();
    EXPECT_TRUE(guide->permissionCheckFailed());
    EXPECT_EQ(guide->step(), kPermissionStep);

    fakes.accessibility.trusted = true;
    advance(std::chrono::milliseconds(300)); // the rapid polling sees it
    EXPECT_EQ(guide->step(), kDisplayStep);
    EXPECT_FALSE(guide->permissionCheckFailed());
    EXPECT_TRUE(guide->lastChangeAnimated());

    // Trust lost and found again later never moves past the display step.
    guide->continueOn();
    EXPECT_EQ(guide->step(), kTryStep);
    fakes.accessibility.trusted = false;
    advance(std::chrono::milliseconds(300));
    fakes.accessibility.trusted = true;
    advance(std::chrono::milliseconds(300));
    EXPECT_EQ(guide->step(), kTryStep);
}

TEST_F(GuideTest, AppearingWithTrustStartsAtTheDisplayStepWithoutAnimationWhenReduced) {
    fakes.accessibility.trusted = true;
    launch();
    motion.set(true);
    makeGuide();
    guide->appear();
    EXPECT_EQ(guide->step(), kDisplayStep);
    EXPECT_FALSE(guide->lastChangeAnimated());
}

TEST_F(GuideTest, ReappearingAtTheTrialStepOpensThePracticeWindowsAgain) {
    fakes.accessibility.trusted = true;
    launch();
    makeGuide();
    guide->appear();
    guide->continueOn();
    EXPECT_EQ(enters, 1);
    guide->disappear(); // closed with its close button
    EXPECT_EQ(leaves, 1);
    guide->appear();
    EXPECT_EQ(guide->step(), kTryStep);
    EXPECT_EQ(enters, 2);
    guide->continueOn();
    guide->finish();
    EXPECT_EQ(finishes, 1);
}

// ---- The delegate's callbacks ---------------------------------------------

TEST_F(GuideTest, TheDelegateOpensAndFinishesTheGuide) {
    fakes.accessibility.trusted = true;
    launch(); // never finished: the guide opens even with trust
    ASSERT_EQ(welcomeWindowsMade, 1);
    QPointer<QWidget> window = delegate->permissionWindow();
    ASSERT_TRUE(window);

    // Practice windows open: Deal deals them only.
    welcomeCallbacks.onEnterTry();
    EXPECT_TRUE(practice->open);
    model().deal();
    settle();
    EXPECT_EQ(*model().lastActionMessage, "Dealt the three practice windows");
    ASSERT_EQ(practice->dealt.size(), 1u);
    EXPECT_EQ(practice->dealt[0], **model().activeGrid);
    welcomeCallbacks.onLeaveTry();
    EXPECT_FALSE(practice->open);

    // Closed with its close button: kept, and shown again as it was.
    window->close();
    delegate->showPermissionWindow();
    EXPECT_EQ(welcomeWindowsMade, 1);
    EXPECT_TRUE(window->isVisible());

    welcomeCallbacks.onEnterTry();
    welcomeCallbacks.onFinish();
    EXPECT_EQ(fakes.userDefaults.boolValue(AppDelegate::kOnboardingCompletedKey), true);
    EXPECT_FALSE(practice->open);
    EXPECT_EQ(delegate->permissionWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window); // deleted once the finishing press was delivered
    delegate->showPermissionWindow();
    EXPECT_EQ(welcomeWindowsMade, 2);
}

// ---- The window over the guide --------------------------------------------

TEST_F(GuideTest, TheWindowRunsTheIllustrationOnlyWhileShownAtTheFirstStep) {
    launch();
    auto still = std::make_shared<FixedMotionPreference>(false);
    WelcomeWindow window(model(), still, {});
    EXPECT_FALSE(window.isIllustrationRunning());
    EXPECT_EQ(window.size(), QSize(WelcomeWindow::kWidth, WelcomeWindow::kHeight));
    window.show();
    EXPECT_TRUE(window.isIllustrationRunning());
    EXPECT_TRUE(model().usesRapidAccessibilityPolling);
    window.guide().setUpLater();
    EXPECT_FALSE(window.isIllustrationRunning()); // another step
    window.guide().back();
    EXPECT_TRUE(window.isIllustrationRunning());
    // Minimized it rests, without disappearing; restored it swings again.
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(window.isIllustrationRunning());
    EXPECT_TRUE(model().usesRapidAccessibilityPolling);
    window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(window.isIllustrationRunning());
    window.close();
    EXPECT_FALSE(window.isIllustrationRunning());
    EXPECT_FALSE(model().usesRapidAccessibilityPolling);

    still->set(true);
    window.show();
    EXPECT_FALSE(window.isIllustrationRunning());
    window.close();
}

} // namespace
} // namespace marvolan::testing
