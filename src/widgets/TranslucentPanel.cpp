/*
 * Shows a panel that takes no focus, on an ARGB window with a compositor and on an opaque one,
 * over a captured piece of screen, without. showAt() drives it: it finds the screen, asks the
 * compositor, has prepareNativeWindow() make or keep the native window, captures if needed, then
 * places and shows the panel. composited_ and created_ record which kind of native window exists,
 * and paintEvent() picks what to lay beneath paintBody() from composited_ and background_.
 * toImage() turns a capture into the image that is painted.
 */
#include "widgets/TranslucentPanel.h"

#include "widgets/PanelStyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstring>

namespace marvolan {

namespace {

// Waits for the server's reply, so each call costs a round trip. The 0 asks the server to create
// an atom it does not know yet; XCB_ATOM_NONE therefore comes back when there is no reply. The
// reply is the caller's to free.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

const char* typeName(PanelRole role) {
    return role == PanelRole::dropdownMenu ? "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"
                                           : "_NET_WM_WINDOW_TYPE_POPUP_MENU";
}

} // namespace

TranslucentPanel::TranslucentPanel(PanelRole role, std::shared_ptr<CompositorCheck> compositor,
                                   std::shared_ptr<ScreenCapture> capture, QWidget* parent)
    : QWidget(parent, panelFlags())
    , role_(role)
    , compositor_(std::move(compositor))
    , capture_(std::move(capture)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt otherwise shows tooltips only in active windows, and this panel does not become active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
}

Qt::WindowFlags TranslucentPanel::panelFlags() {
    // Bypassing the window manager makes the window override-redirect: it is neither placed nor
    // decorated by the manager, so the geometry set in showAt() holds.
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint;
}

void TranslucentPanel::setX11WindowType(QWidget& window, PanelRole role) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t property = internAtom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t type = internAtom(c, typeName(role));
    if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE) {
        return;
    }
    // Replaces the whole list of types with this single atom. winId() creates the native window if
    // there is none yet.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        property, XCB_ATOM_ATOM, 32, 1, &type);
    // xcb only buffers the request; without the flush it could wait there until something else is
    // sent.
    xcb_flush(c);
}

void TranslucentPanel::setX11WindowRole(QWidget& window, const char* role) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t property = internAtom(c, "WM_WINDOW_ROLE");
    if (property == XCB_ATOM_NONE) {
        return;
    }
    // Eight-bit data with its length given, so the terminating zero is not part of the property.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        property, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(std::strlen(role)),
                        role);
    xcb_flush(c);
}

void TranslucentPanel::prepareNativeWindow(bool composited) {
    if (created_ && composited == composited_) {
        return;
    }
    if (created_) {
        // An ARGB visual is chosen when the native window is made: a changed
        // compositor state needs a new one.
        hide();
        destroy();
    }
    composited_ = composited;
    // The attributes have to be in place before winId() below, which creates the native window
    // from them.
    setAttribute(Qt::WA_TranslucentBackground, composited);
    setAttribute(Qt::WA_NoSystemBackground, true);
    // Without a compositor the paint covers the whole panel, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent, !composited);
    // Called for its side effect: the native window must exist for the type to be written, and
    // that has to happen before it is shown.
    winId();
    setX11WindowType(*this, role_);
    created_ = true;
}

bool TranslucentPanel::showAt(const Rect& screenFrame, const ScreenMapper& mapper) {
    const auto screens = QGuiApplication::screens();
    const auto placement = mapper.place(screenFrame, ScreenMapper::qtScreens());
    // The index is checked against the list read here, since the mapper was given a list of its
    // own.
    if (!placement || placement->screen >= screens.size()) {
        return false;
    }
    // Without a compositor check the panel counts as not composited.
    const bool composited = compositor_ && compositor_->isCompositing();
    if (isVisible() && composited != composited_) {
        hide();
    }
    prepareNativeWindow(composited);
    // Drops the last showing's capture, so that a failed one now falls back to the plain fill
    // rather than to an old picture.
    background_ = QImage();
    if (!composited && capture_) {
        // Read before the panel maps, or it would capture itself.
        if (isVisible()) {
            hide();
        }
        if (const auto captured = capture_->capture([&] {
                const QRect device = mapper.devicePixels(screenFrame);
                return Rect(device.x(), device.y(), device.width(), device.height());
            }())) {
            // The capture is in device pixels and the panel in logical ones: at ratio 2, 600
            // captured pixels cover 300 units of width.
            background_ =
                toImage(std::move(*captured), screens[placement->screen]->devicePixelRatio());
            if (!background_.isNull()) {
                drawOnBackground(background_);
            }
        }
    }
    if (QWindow* window = windowHandle()) {
        window->setScreen(screens[placement->screen]);
    }
    setGeometry(placement->logical);
    show();
    // show() does nothing for a panel that is already visible, so the new content needs a repaint
    // of its own.
    update();
    return true;
}

void TranslucentPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (paintsBackground()) {
        // Nothing beneath the body: it covers every pixel.
    } else if (composited_) {
        // Source mode writes the clear pixels over the old ones; blended normally, a transparent
        // fill would leave the last frame standing. The body needs normal blending again.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (!background_.isNull()) {
        painter.drawImage(rect(), background_);
    } else {
        // No capture to show: the opaque window still needs all its pixels painted.
        painter.fillRect(rect(), palette().color(QPalette::Window));
    }
    paintBody(painter);
}

void TranslucentPanel::paintBody(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // Half a unit in, the edge's one-unit pen fills whole pixels at ratio 1: in a width of 100 the
    // path runs from 0.5 to 99.5 and the line covers 0 to 1 and 99 to 100.
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(plate, PanelStyle::panelFill(palette()));
    painter.setPen(QPen(PanelStyle::panelEdge(palette()), 1));
    painter.drawPath(plate);
}

namespace {

// The buffer must hold every line: 50 lines of 400 bytes need 20000. The cast has the product
// computed in size_t, where an int could overflow.
bool holdsImage(const CapturedImage& captured) {
    return captured.width > 0 && captured.height > 0 &&
           captured.pixels.size() >=
               static_cast<std::size_t>(captured.bytesPerLine) * captured.height;
}

} // namespace

QImage toImage(const CapturedImage& captured, double devicePixelRatio) {
    if (!holdsImage(captured)) {
        return {};
    }
    // B, G, R, x in memory is Qt's RGB32 on little-endian machines; copy()
    // detaches from the capture's buffer.
    QImage image(captured.pixels.data(), captured.width, captured.height, captured.bytesPerLine,
                 QImage::Format_RGB32);
    QImage owned = image.copy();
    owned.setDevicePixelRatio(devicePixelRatio > 0 ? devicePixelRatio : 1);
    return owned;
}

QImage toImage(CapturedImage&& captured, double devicePixelRatio) {
    // A capture that fails here keeps its buffer, as nothing has been moved yet.
    if (!holdsImage(captured)) {
        return {};
    }
    // A whole screen is megabytes: the image owns the capture's buffer
    // rather than a copy of it.
    auto* pixels = new std::vector<std::uint8_t>(std::move(captured.pixels));
    // The cleanup function deletes the vector when the last copy of the image goes. The data is
    // passed as writable, so drawOnBackground() can paint into this buffer.
    QImage image(
        pixels->data(), captured.width, captured.height, captured.bytesPerLine,
        QImage::Format_RGB32,
        [](void* buffer) { delete static_cast<std::vector<std::uint8_t>*>(buffer); }, pixels);
    image.setDevicePixelRatio(devicePixelRatio > 0 ? devicePixelRatio : 1);
    return image;
}

} // namespace marvolan
