#pragma once

// The notify-only update check: reads the update feed, on the user's request
// from the menu and on a schedule, and shows what it found in the update
// window. It never downloads or runs anything; an update is a release page
// the user may open. An update found by a scheduled check also badges the
// tray icon and posts a notification, both withdrawn when the window closes
// (the end of the update session). Main thread only.

#include "core/Date.h"
#include "model/TaskHandle.h"
#include "platform/FeedFetcher.h"
#include "platform/UserNotifications.h"
#include "shell/UpdateFeed.h"
#include "shell/UpdateWindow.h"

#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace marvolan {

class Scheduler;
class UserDefaults;

struct UpdaterParts {
    QUrl feed;
    std::uint64_t currentBuild = 0;
    std::string currentVersion;
    std::unique_ptr<FeedFetcher> fetcher;
    std::unique_ptr<UserNotifications> notifications;
    // From launch to the first scheduled check.
    std::chrono::milliseconds firstCheckDelay{60000};
    // Opens a release page (an https address) in the user's browser.
    std::function<void(const QUrl&)> openLink;
};

class UpdaterController {
public:
    static constexpr const char* kLastCheckKey = "update.lastCheck";
    static constexpr const char* kSkippedBuildKey = "update.skippedBuild";
    static constexpr const char* kNotificationIdentifier = "marvolan-update";
    static constexpr std::chrono::milliseconds kForwardAgainDelay{250};

    // `setBadge` shows a label on the tray icon; empty clears it.
    UpdaterController(UpdaterParts parts, Scheduler& scheduler, UserDefaults& defaults, Clock clock,
                      std::function<void(const std::string&)> setBadge);
    ~UpdaterController();
    UpdaterController(const UpdaterController&) = delete;
    UpdaterController& operator=(const UpdaterController&) = delete;

    // Starts the schedule: a first check after the launch delay when the
    // last one is a day old, then one a day.
    void start();
    // The menu's "Check for Updates…".
    void checkForUpdates();
    // Raises the update window, now and once more a moment later, when the
    // desktop may still be busy with the menu that asked for it.
    void bringUpdateWindowForward();

    UpdateWindow* updateWindow() const { return window_.data(); }
    bool isBadged() const { return badged_; }

private:
    void check(bool userInitiated);
    void checked(FeedFetchResult result);
    void updateShown(const UpdateItem& item, bool userInitiated);
    void sessionEnded();
    UpdateWindow& window();
    std::optional<Date> lastCheck() const;

    UpdaterParts parts_;
    Scheduler& scheduler_;
    UserDefaults& defaults_;
    Clock clock_;
    std::function<void(const std::string&)> setBadge_;
    QPointer<UpdateWindow> window_;
    // The check on its way, if any, and whether the user asked for it.
    std::optional<bool> checking_;
    // The user closed the window while their check was on its way.
    bool abandoned_ = false;
    // The update the window offers.
    std::optional<UpdateItem> offered_;
    bool badged_ = false;
    TaskHandle schedule_;
    Lifetime lifetime_;
};

} // namespace marvolan
