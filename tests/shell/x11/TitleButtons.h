#pragma once

// Where the session's window manager draws a window's title-bar buttons, as
// the program's own reading of the manager finds them.

#include "platform/TitleButtonLayout.h"
#include "platform/x11/X11AXPlatform.h"

#include <QRect>
#include <QString>

#include <optional>

namespace marvolan::testing {

// A window id as xdotool or xprop print it (decimal or 0x-hex).
inline qint64 windowNumber(const QString& id) {
    return id.startsWith(QStringLiteral("0x")) ? id.mid(2).toLongLong(nullptr, 16)
                                               : id.toLongLong();
}

// The button of the window, in root pixels; nothing while the manager has
// not framed it or draws no such button.
inline std::optional<QRect> titleButtonFrame(const QString& id, TitleButton which) {
    const auto platform = X11AXPlatform::connect();
    if (!platform) {
        return std::nullopt;
    }
    X11Desktop& desktop = platform->desktop();
    const auto window = static_cast<xcb_window_t>(windowNumber(id));
    const auto outer = desktop.outerFrame(window);
    const auto button = outer ? desktop.titleButtonLayout().buttonFrame(
                                    which, *outer, desktop.frameExtents(window).top)
                              : std::nullopt;
    if (!button) {
        return std::nullopt;
    }
    return QRect(static_cast<int>(button->minX()), static_cast<int>(button->minY()),
                 static_cast<int>(button->width()), static_cast<int>(button->height()));
}

} // namespace marvolan::testing
