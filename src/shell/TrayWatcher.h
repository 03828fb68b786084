#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class QDBusServiceWatcher;
class QSocketNotifier;
struct xcb_connection_t;

namespace marvolan {

// Follows whether a system tray exists, of either kind: a
// StatusNotifierWatcher with a host registered on the session bus, or an
// owner of the XEmbed tray selection (_NET_SYSTEM_TRAY_S<screen>). Qt
// chooses between the two the first time a tray icon is made and never
// again, so the icon must not be made before one of them is there; once it
// is, only that kind counts (follow()). Asks nothing blocking of Qt's own
// connections: the XEmbed tray is watched on an X connection of its own,
// asked five times a second while there is none and told by the server when
// its window goes.
class TrayWatcher final : public QObject {
    Q_OBJECT
public:
    enum class Kind { statusNotifier, xembed };

    static constexpr int kSelectionPollMilliseconds = 200;

    explicit TrayWatcher(QObject* parent = nullptr);
    ~TrayWatcher() override;

    void start();
    // From now on only this kind counts; the other is no longer watched.
    void follow(Kind kind);
    bool isAvailable() const;
    bool has(Kind kind) const;

Q_SIGNALS:
    // A tray that counts has appeared, or the last one has gone.
    void availabilityChanged(bool available);

private Q_SLOTS:
    void askStatusNotifierHost();

private:
    void statusNotifierGone();
    void setStatusNotifierHost(bool present);
    void checkXEmbedSelection();
    void readXEvents();
    void setXEmbedOwner(unsigned owner);
    void report();

    QDBusServiceWatcher* serviceWatcher_ = nullptr;
    QTimer selectionPoll_;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> x_;
    QSocketNotifier* xEvents_ = nullptr;
    unsigned selectionAtom_ = 0;
    unsigned xembedOwner_ = 0;
    // Answers to an older question about the host no longer count.
    unsigned hostQuestion_ = 0;
    bool statusNotifierHost_ = false;
    // Nothing is reported before the session bus has answered whether a
    // host is registered: with both kinds there Qt takes the host's, and
    // the icon must be made knowing which it took.
    bool statusNotifierAnswered_ = false;
    bool watchesStatusNotifier_ = true;
    bool watchesXEmbed_ = true;
    bool reported_ = false;
};

} // namespace marvolan
