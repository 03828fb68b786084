#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace marvolan {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop, so that
// quitting by signal runs the same path as quitting from the menu. One per
// process.
class QuitSignals final : public QObject {
public:
    explicit QuitSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace marvolan
