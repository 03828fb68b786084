/*
 * Runs update checks, by schedule and on request, and keeps the one update window. Both ways go
 * through check(), which fetches the feed; checked() records the time, reads the feed and chooses
 * an item, and updateShown() presents it. checking_ is empty with no check under way, false during
 * a scheduled one and true during the user's; abandoned_ marks a user's check whose window was
 * closed. Closing the window runs sessionEnded(), which clears the offer, the badge and the
 * notification.
 */
#include "shell/UpdaterController.h"

#include "core/MarvolanLog.h"
#include "model/Scheduler.h"
#include "platform/FeedFetcher.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotifications.h"
#include "shell/UpdateWindow.h"
#include "shell/WindowPlacement.h"

#include <cmath>

namespace marvolan {

namespace {

const char* const kBadge = "Update";

} // namespace

UpdaterController::UpdaterController(UpdaterParts parts, Scheduler& scheduler,
                                     UserDefaults& defaults, Clock clock,
                                     std::function<void(const std::string&)> setBadge)
    : parts_(std::move(parts))
    , scheduler_(scheduler)
    , defaults_(defaults)
    , clock_(std::move(clock))
    , setBadge_(std::move(setBadge)) {}

UpdaterController::~UpdaterController() {
    lifetime_.end();
    cancelAndClear(schedule_);
    if (window_) {
        // Cleared first, so that destroying the window cannot call back into a controller that is
        // itself going away.
        window_->onClosed = nullptr;
        window_->onChoice = nullptr;
        delete window_.data();
    }
}

std::optional<Date> UpdaterController::lastCheck() const {
    const auto seconds = defaults_.doubleValue(kLastCheckKey);
    // Without a usable time updateCheckDelay() returns zero, so the check is due at once.
    if (!seconds || !std::isfinite(*seconds)) {
        return std::nullopt;
    }
    return Date{*seconds};
}

void UpdaterController::start() {
    cancelAndClear(schedule_);
    schedule_ = spawn(lifetime_, [this](TaskContext ctx) -> QCoro::Task<void> {
        co_await scheduler_.sleep(parts_.firstCheckDelay, ctx.token);
        while (ctx.proceed()) {
            // Worked out again after each sleep, because the user may have checked meanwhile. If a
            // check answers 3 seconds after it began, the daily sleep below ends with the recorded
            // time 3 seconds short of a day old, and the loop waits those out.
            const auto delay = updateCheckDelay(lastCheck(), clock_());
            if (delay.count() > 0) {
                co_await scheduler_.sleep(delay, ctx.token);
                continue;
            }
            // The user's own check or an open window stands for today's.
            if (!checking_ && !window_) {
                check(false);
            }
            co_await scheduler_.sleep(kUpdateCheckInterval, ctx.token);
        }
    });
}

void UpdaterController::checkForUpdates() {
    UpdateWindow& shown = window();
    shown.showChecking();
    // No offer stands while the window says it is checking, and onChoice does nothing without one.
    offered_.reset();
    bringUpdateWindowForward();
    if (checking_) {
        // The check on its way now answers the user.
        *checking_ = true;
        // Closing the window during this check marked it abandoned; asking again revives it.
        abandoned_ = false;
        return;
    }
    check(true);
}

void UpdaterController::bringUpdateWindowForward() {
    // Only the update window: never another of the program's windows that
    // happens to be open (the welcome guide, the settings).
    if (!window_) {
        return;
    }
    bringForward(*window_);
    spawn(lifetime_, [this](TaskContext ctx) -> QCoro::Task<void> {
        co_await scheduler_.sleep(kForwardAgainDelay, ctx.token);
        // The window may have been closed during the sleep.
        if (!ctx.proceed() || !window_) {
            co_return;
        }
        bringForward(*window_);
    });
}

void UpdaterController::check(bool userInitiated) {
    checking_ = userInitiated;
    abandoned_ = false;
    // The answer can arrive after the controller is gone, so the watch is tested before any member
    // is touched.
    parts_.fetcher->fetch(parts_.feed, [this, alive = lifetime_.watch()](FeedFetchResult result) {
        if (!alive.expired()) {
            checked(std::move(result));
        }
    });
}

void UpdaterController::checked(FeedFetchResult result) {
    const bool userInitiated = checking_.value_or(false) && !abandoned_;
    const bool abandoned = abandoned_;
    // The state is copied and reset ahead of the returns below, so the next check can start
    // whatever comes of this one.
    checking_.reset();
    abandoned_ = false;
    // Failed checks are recorded too, so the schedule does not repeat one before a day has passed.
    defaults_.setValue(kLastCheckKey, clock_().secondsSinceReferenceDate);
    // Logs the failure in any case, but shows it just to a user who is still waiting.
    const auto fail = [&](const std::string& reason) {
        MarvolanLog::error(reason, MarvolanLogCategory::update);
        if (userInitiated && window_) {
            window_->showFailure(reason);
        }
    };
    if (!result.body) {
        fail(result.error);
        return;
    }
    UpdateFeedReading reading = readUpdateFeed(*result.body);
    if (reading.error) {
        fail(reading.error->message);
        return;
    }
    for (const auto& dropped : reading.feed->dropped) {
        MarvolanLog::info(dropped, MarvolanLogCategory::update);
    }
    // The time and the log entries are kept, but a window the user closed is not opened again.
    if (abandoned) {
        return;
    }
    // A version the user skipped is offered again only when they ask.
    std::optional<std::uint64_t> skipped;
    if (!userInitiated) {
        if (const auto value = defaults_.value(kSkippedBuildKey)) {
            // A value of another type or below zero counts as nothing skipped.
            if (const auto* build = std::get_if<std::int64_t>(&*value); build && *build >= 0) {
                skipped = static_cast<std::uint64_t>(*build);
            }
        }
    }
    const auto item = chooseUpdate(reading.feed->items, parts_.currentBuild, skipped);
    if (!item) {
        MarvolanLog::info("No newer version in the update feed.", MarvolanLogCategory::update);
        if (userInitiated && window_) {
            window_->showUpToDate();
        }
        return;
    }
    MarvolanLog::info("Update found: version " + item->version, MarvolanLogCategory::update);
    updateShown(*item, userInitiated);
}

void UpdaterController::updateShown(const UpdateItem& item, bool userInitiated) {
    // Set before the window shows its buttons, whose choices are ignored without an offer.
    offered_ = item;
    window().showUpdate(item);
    bringUpdateWindowForward();
    if (userInitiated) {
        return;
    }
    // Badge and notification announce a find of the schedule; a user who asked has the window in
    // view already.
    badged_ = true;
    if (setBadge_) {
        setBadge_(kBadge);
    }
    if (parts_.notifications) {
        parts_.notifications->post(kNotificationIdentifier, "A Marvolan update is ready",
                                   "Open Marvolan to review version " + item.version + ".");
    }
}

void UpdaterController::sessionEnded() {
    // A scheduled check is not abandoned: it may still open a new window with what it finds.
    if (checking_ && *checking_) {
        abandoned_ = true;
    }
    offered_.reset();
    if (badged_) {
        badged_ = false;
        if (setBadge_) {
            setBadge_({});
        }
    }
    if (parts_.notifications) {
        parts_.notifications->remove(kNotificationIdentifier);
    }
}

UpdateWindow& UpdaterController::window() {
    if (!window_) {
        auto* made = new UpdateWindow(parts_.currentVersion);
        // Closing destroys the window, so the next session starts with a fresh one.
        made->setAttribute(Qt::WA_DeleteOnClose);
        made->onClosed = [this, alive = lifetime_.watch()] {
            if (!alive.expired()) {
                sessionEnded();
            }
        };
        made->onChoice = [this, alive = lifetime_.watch()](UpdateWindow::Choice choice) {
            if (alive.expired() || !offered_) {
                return;
            }
            switch (choice) {
            case UpdateWindow::Choice::openReleasePage: {
                const QUrl link(QString::fromStdString(offered_->link), QUrl::StrictMode);
                if (parts_.openLink && link.scheme() == QLatin1String("https")) {
                    parts_.openLink(link);
                }
                break;
            }
            case UpdateWindow::Choice::skipThisVersion:
                // The cast keeps the value, since parseBuildNumber() accepts at most 18 digits.
                defaults_.setValue(kSkippedBuildKey, static_cast<std::int64_t>(offered_->build));
                break;
            case UpdateWindow::Choice::remindMeLater:
                // Nothing is stored, so a later scheduled check can offer the same build again.
                break;
            }
        };
        window_ = made;
    }
    return *window_;
}

} // namespace marvolan
