#pragma once

#include "core/Geometry.h"
#include "platform/ScreenCapture.h"
#include "widgets/ScreenMapper.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace marvolan {

// What a floating panel is to the window manager and the compositor.
enum class PanelRole {
    dropdownMenu, // the hover palette
    popupMenu,    // the keyboard pop-up and the placement overlay
};

// A floating, translucent panel that never takes focus and that the window
// manager does not manage. With a compositor it is an ARGB window; without
// one (where ARGB would show black wherever it is clear) it is opaque and
// paints the screen area captured beneath it before its own translucent
// drawing. The compositor is asked at each showing; a change recreates the
// native window. One native window serves every showing; subclasses rebuild
// their content for each.
class TranslucentPanel : public QWidget {
public:
    TranslucentPanel(PanelRole role, std::shared_ptr<CompositorCheck> compositor,
                     std::shared_ptr<ScreenCapture> capture, QWidget* parent = nullptr);

    // Shows the panel over a rectangle of the screen space (points, origin
    // bottom-left of the primary screen), on the screen that holds it. False
    // when no screen takes it.
    bool showAt(const Rect& screenFrame, const ScreenMapper& mapper);
    bool isComposited() const { return composited_; }
    PanelRole role() const { return role_; }
    // The window flags every floating panel carries.
    static Qt::WindowFlags panelFlags();

    // Overwrites the window type Qt wrote (utility, a KDE override and
    // normal) with the panel's own: the native window must exist and must not
    // have been shown yet. Nothing happens off X11.
    static void setX11WindowType(QWidget& window, PanelRole role);
    // Writes WM_WINDOW_ROLE, by which tools and tests find a panel. The
    // native window must exist. Nothing happens off X11.
    static void setX11WindowRole(QWidget& window, const char* role);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The translucent body; the default is a rounded plate in the panel
    // colours. Children paint over it.
    virtual void paintBody(QPainter& painter);
    // True for a body that paints every pixel itself, the captured screen
    // included (background()): the panel then paints nothing beneath it.
    virtual bool paintsBackground() const { return false; }
    // Called with the screen just captured beneath the panel, before it maps:
    // what stays the same over a showing may be drawn into it once here
    // rather than over it at every paint.
    virtual void drawOnBackground(QImage& captured) { Q_UNUSED(captured); }
    // The screen captured beneath the panel at this showing; null with a
    // compositor or when the capture failed.
    const QImage& background() const { return background_; }

private:
    void prepareNativeWindow(bool composited);

    PanelRole role_;
    std::shared_ptr<CompositorCheck> compositor_;
    std::shared_ptr<ScreenCapture> capture_;
    bool composited_ = false;
    bool created_ = false;
    QImage background_;
};

// The captured pixels as an image that Qt paints 1:1 on a device of the
// given pixel ratio.
QImage toImage(const CapturedImage& captured, double devicePixelRatio);
// The same, taking over the captured buffer instead of copying it.
QImage toImage(CapturedImage&& captured, double devicePixelRatio);

} // namespace marvolan
