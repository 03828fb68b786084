// The update check over fakes on virtual time: the menu's check and its
// window, the schedule, the badge and the notification of an update found
// in the background, and their withdrawal when the window closes.

#include "ShellFakes.h"
#include "platform/fake/FakeFeedFetcher.h"
#include "platform/fake/FakeUserNotifications.h"
#include "shell/UpdateWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

using namespace std::chrono_literals;

// Runs the updater inside a launched shell whose feed, notifications and links are recorded by the
// fixture. A check, from the menu or the schedule, leaves a request in the fake fetcher; the test
// answers it with a body or an error, calls settle(), and then reads the window's heading, the
// badges and the notifications. The running build is 100, so a feed with build 120 offers an
// update and one with build 100 does not. Changes to preferences or updaterParts are made before
// launch().
QByteArray feedOf(std::uint64_t build, const std::string& version) {
    return QByteArray::fromStdString(
        "<rss version=\"2.0\" xmlns:marvolan=\"https://marvolan.app/xml/update-feed\"><channel>"
        "<item><marvolan:build>" +
        std::to_string(build) + "</marvolan:build><marvolan:version>" + version +
        "</marvolan:version><description>Faster Deal.</description>"
        "<link>https://marvolan.app/releases/" +
        version + "</link></item></channel></rss>");
}

// The two pointers do not own their fakes: the fakes belong to updaterParts and move on with it. A
// test that drops the parts must not use the pointers afterwards.
struct UpdaterTest : ::testing::Test, ShellFixture {
    FakeFeedFetcher* fetcher = nullptr;
    FakeUserNotifications* notifications = nullptr;
    std::vector<QUrl> opened;

    UpdaterTest() {
        UpdaterParts parts;
        parts.feed = QUrl(QStringLiteral("https://marvolan.app/feed.xml"));
        parts.currentBuild = 100;
        parts.currentVersion = "2.0";
        auto f = std::make_unique<FakeFeedFetcher>();
        // Taken before the move, after which f is null.
        fetcher = f.get();
        parts.fetcher = std::move(f);
        auto n = std::make_unique<FakeUserNotifications>();
        notifications = n.get();
        parts.notifications = std::move(n);
        parts.openLink = [this](const QUrl& url) { opened.push_back(url); };
        updaterParts = std::move(parts);
    }

    // Needs a launch with the parts in place: without them the delegate has no updater, and there
    // is nothing to dereference.
    UpdaterController& updater() { return *delegate->updater(); }
    UpdateWindow* window() { return updater().updateWindow(); }
    // Takes the first label found in the window as its heading. Without a window the result is an
    // empty string, so a comparison fails readably.
    QString heading() {
        return window() ? window()->findChildren<QLabel*>().value(0)->text() : QString();
    }
    // Looks in the menu presented last, so launch() must have come first. A failed assertion
    // leaves this helper and not the test that called it.
    void chooseCheckForUpdates() {
        const MenuRow* row = rowTitled(menu->presented.back(), "Check for Updates…");
        ASSERT_NE(row, nullptr);
        choose(*row);
    }
    // Hidden buttons with the same title are passed over. It returns right after the click,
    // because the click may close the window and the remaining pointers in the list could then be
    // stale.
    void press(const QString& title) {
        for (auto* button : window()->findChildren<QPushButton*>()) {
            if (button->text() == title && button->isVisible()) {
                button->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no visible button " << title.toStdString();
    }
    void closeWindow() {
        window()->close();
        settle();
        // A deletion asked for with deleteLater waits in the queue, so it is delivered here by
        // name. The tests can then expect window() to be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Nothing is checked, ever, and the menu item says why instead of doing
// nothing: the update window tells that checks are not set up.
TEST_F(UpdaterTest, WithoutAFeedTheMenuItemSaysChecksAreNotSetUp) {
    // Destroys the fakes as well, so fetcher and notifications are not usable in this test.
    updaterParts.reset();
    launch();
    EXPECT_EQ(delegate->updater(), nullptr);
    chooseCheckForUpdates();
    // Long enough for the start's check and a daily one, had there been a schedule.
    advance(48h);
    EXPECT_TRUE(menu->badges.empty());
    int windows = 0;
    // Searches all top-level windows of the application, since there is no updater to ask. The
    // count is checked afterwards because a loop that found no window would otherwise pass.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("update") && widget->isVisible()) {
            ++windows;
            EXPECT_EQ(widget, delegate->updatesNotSetUpWindow());
        }
    }
    EXPECT_EQ(windows, 1);
}

TEST_F(UpdaterTest, TheUsersCheckShowsTheWindowAndNeverBadges) {
    fakes.userDefaults.setValue(AppDelegate::kOnboardingCompletedKey, true);
    launch();
    // The welcome window is open too: the update window must be the one
    // brought forward.
    ASSERT_NE(delegate->permissionWindow(), nullptr);
    chooseCheckForUpdates();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(heading(), QStringLiteral("Checking for updates…"));
    ASSERT_EQ(fetcher->requested.size(), 1u);
    EXPECT_EQ(fetcher->requested[0], QUrl(QStringLiteral("https://marvolan.app/feed.xml")));

    ASSERT_TRUE(fetcher->answerBody(feedOf(120, "2.1")));
    settle();
    EXPECT_EQ(heading(), QStringLiteral("A new version of Marvolan is available!"));
    EXPECT_TRUE(menu->badges.empty());
    EXPECT_TRUE(notifications->posted.empty());
    // The check counts for the schedule.
    EXPECT_EQ(fakes.userDefaults.doubleValue(UpdaterController::kLastCheckKey),
              fakes.wallClock.secondsSinceReferenceDate);

    press(QStringLiteral("Open Release Page"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://marvolan.app/releases/2.1")));
    // The button closes the window, but window() turns null once the queued deletion has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window(), nullptr);
    // Closing withdraws the notification even though none was posted in this test.
    EXPECT_EQ(notifications->removed.size(), 1u);
}

TEST_F(UpdaterTest, TheWindowIsRaisedNowAndAgainAQuarterSecondLater) {
    launch();
    chooseCheckForUpdates();
    ASSERT_NE(window(), nullptr);
    // Something else comes to the front meanwhile.
    window()->hide();
    // The window is hidden by hand, so its return must come from the second raise: still hidden
    // after 200 ms, visible again at 250 ms.
    advance(200ms);
    EXPECT_FALSE(window()->isVisible());
    advance(50ms);
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(UpdaterTest, UpToDateAndFailureAreShownToTheUserOnly) {
    launch();
    chooseCheckForUpdates();
    // The feed's build equals the running one, which does not count as an update.
    fetcher->answerBody(feedOf(100, "2.0"));
    settle();
    EXPECT_EQ(heading(), QStringLiteral("You're up to date!"));
    chooseCheckForUpdates();
    EXPECT_EQ(heading(), QStringLiteral("Checking for updates…"));
    fetcher->answerError("The update feed is larger than 1 MiB.");
    settle();
    EXPECT_EQ(heading(), QStringLiteral("Update Error!"));
    chooseCheckForUpdates();
    // This body arrives without a fetch error but is refused by the reader for its document type.
    // Both kinds of failure end in the same heading.
    fetcher->answerBody("<!DOCTYPE rss [<!ENTITY a \"b\">]><rss/>");
    settle();
    EXPECT_EQ(heading(), QStringLiteral("Update Error!"));
    EXPECT_TRUE(menu->badges.empty());
    EXPECT_TRUE(notifications->posted.empty());
}

TEST_F(UpdaterTest, AScheduledCheckFindsAnUpdateBadgesNotifiesAndTheCloseWithdrawsBoth) {
    launch();
    // With no earlier check stored, the first one comes 60 seconds after the start: none at 59,
    // one at 60.
    advance(59s);
    EXPECT_TRUE(fetcher->requested.empty());
    advance(1s);
    ASSERT_EQ(fetcher->requested.size(), 1u);
    fetcher->answerBody(feedOf(120, "2.1"));
    settle();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(menu->badges, std::vector<std::string>{"Update"});
    ASSERT_EQ(notifications->showing.size(), 1u);
    EXPECT_EQ(notifications->showing[0].identifier, "marvolan-update");
    EXPECT_EQ(notifications->showing[0].title, "A Marvolan update is ready");
    EXPECT_EQ(notifications->showing[0].body, "Open Marvolan to review version 2.1.");

    closeWindow();
    // The list records each change in order, so the empty text is the badge being taken away.
    EXPECT_EQ(menu->badges, (std::vector<std::string>{"Update", ""}));
    EXPECT_TRUE(notifications->showing.empty());
    EXPECT_FALSE(updater().isBadged());
}

TEST_F(UpdaterTest, TheScheduleFollowsTheLastCheck) {
    // Checked an hour ago: the first check waits for the rest of the day.
    fakes.userDefaults.setValue(UpdaterController::kLastCheckKey,
                                fakes.wallClock.addingSeconds(-3600).secondsSinceReferenceDate);
    launch();
    advance(60s);
    EXPECT_TRUE(fetcher->requested.empty());
    // A day less the hour already gone leaves 23 hours from the start. The 60 seconds spent above
    // are subtracted so that the sum meets that moment exactly.
    advance(23h - 60s);
    ASSERT_EQ(fetcher->requested.size(), 1u);
    fetcher->answerBody(feedOf(100, "2.0"));
    settle();
    // Nothing new: nothing shown, and the next check a day later.
    EXPECT_EQ(window(), nullptr);
    // Counted from the check just made: 23 hours are too few, and one more completes the day.
    advance(23h);
    EXPECT_EQ(fetcher->requested.size(), 1u);
    advance(1h);
    EXPECT_EQ(fetcher->requested.size(), 2u);
    // A failed background check shows nothing either.
    fetcher->answerError("The update feed did not arrive within 15 seconds.");
    settle();
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(menu->badges.empty());
}

TEST_F(UpdaterTest, ASkippedVersionIsOfferedAgainOnlyWhenTheUserAsks) {
    launch();
    chooseCheckForUpdates();
    fetcher->answerBody(feedOf(120, "2.1"));
    settle();
    press(QStringLiteral("Skip This Version"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window(), nullptr);
    // The user's check set the schedule, so the next request comes a day after it and is the
    // second in all.
    advance(24h);
    ASSERT_EQ(fetcher->requested.size(), 2u);
    fetcher->answerBody(feedOf(120, "2.1"));
    settle();
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(notifications->posted.empty());
    // The same build 120 is offered again, because the skip holds for scheduled checks and not for
    // one the user asks for.
    chooseCheckForUpdates();
    fetcher->answerBody(feedOf(120, "2.1"));
    settle();
    EXPECT_EQ(heading(), QStringLiteral("A new version of Marvolan is available!"));
}

TEST_F(UpdaterTest, AWindowClosedDuringTheChecksFetchShowsNothingLater) {
    launch();
    chooseCheckForUpdates();
    // The request is still unanswered here. Its answer then finds the window gone, and must
    // neither open a new one nor fall back on a badge or a notification.
    closeWindow();
    fetcher->answerBody(feedOf(120, "2.1"));
    settle();
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(menu->badges.empty());
    EXPECT_TRUE(notifications->posted.empty());
}

} // namespace
} // namespace marvolan::testing
