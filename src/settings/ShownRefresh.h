#pragma once

// Keeps a page up to date with the model while it is on screen, and only
// then: showing subscribes to the model's change notice and refreshes at
// once; every later change brings one refresh on the next event-loop turn,
// however many changes came in that turn; hiding ends the subscription. So a
// closed window, or a page another page has replaced, costs the model
// nothing.

#include "platform/Signal.h"
#include "platform/Subscription.h"

#include <QObject>

#include <functional>

class QWidget;

namespace marvolan {

class ShownRefresh : public QObject {
public:
    ShownRefresh(QWidget& page, Signal<>& changed, std::function<void()> refresh);
    ~ShownRefresh() override;

    // Runs a pending refresh now (tests and benchmarks), or a first one.
    void refreshNow();
    // Asks for one refresh on the next turn.
    void schedule();
    bool isFollowing() const { return following_; }
    // Pages following their model right now, over the whole program.
    static int followingPages();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(bool on);

    Signal<>& changed_;
    std::function<void()> refresh_;
    Subscription subscription_;
    bool following_ = false;
    bool pending_ = false;
};

} // namespace marvolan
