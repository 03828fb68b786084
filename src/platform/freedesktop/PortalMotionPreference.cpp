/*
 * Asks the desktop portal for one setting and turns the answer into a yes or no. Nothing is
 * remembered between calls, so each one sees the current setting but holds up its thread until the
 * reply or the time-out.
 */
#include "platform/freedesktop/PortalMotionPreference.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace marvolan {

PortalMotionPreference::PortalMotionPreference(QDBusConnection bus,
                                               std::chrono::milliseconds timeout)
    : bus_(std::move(bus))
    , timeout_(timeout) {}

bool PortalMotionPreference::reduceMotion() const {
    if (!bus_.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // Read answers a variant that older portals wrap in a second one.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, static_cast<int>(timeout_.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    QVariant value = reply.arguments().constFirst();
    // Takes off at most two wrappers: a variant holding a variant holding false needs both passes,
    // a single wrapper stops after one.
    for (int depth = 0; depth < 2 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    // The type is tested first because toBool() would also turn an invalid or non-boolean value
    // into false, which would read as reduced motion.
    return value.metaType() == QMetaType::fromType<bool>() && !value.toBool();
}

} // namespace marvolan
