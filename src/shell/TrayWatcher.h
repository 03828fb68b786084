#pragma once

#include <QObject>
#include <QTimer>

class QDBusServiceWatcher;

namespace marvolan {

// Tells once when a system tray exists: a StatusNotifierWatcher with a host
// registered on the session bus, or an owner of the XEmbed tray selection
// (_NET_SYSTEM_TRAY_S<screen>). Qt chooses between the two the first time a
// tray icon is made or the tray is asked for, and never again, so the icon
// must not be made before one of them is there. Asks nothing blocking.
class TrayWatcher final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSelectionPollMilliseconds = 200;

    explicit TrayWatcher(QObject* parent = nullptr);
    ~TrayWatcher() override;

    void start();
    bool isAvailable() const { return available_; }

Q_SIGNALS:
    void available();

private:
    void askStatusNotifierHost();
    void checkXEmbedSelection();
    void found();

    QDBusServiceWatcher* serviceWatcher_ = nullptr;
    QTimer selectionPoll_;
    unsigned selectionAtom_ = 0;
    bool available_ = false;
};

} // namespace marvolan
