#include "settings/ScrollingWheel.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace marvolan {

namespace {

// The control the wheel event is for: the widget itself, or the spin box
// whose text field is under the pointer.
QWidget* wheelControl(QWidget* widget) {
    for (QWidget* at = widget; at != nullptr && !at->isWindow(); at = at->parentWidget()) {
        if (ScrollingWheel::changesWithWheel(*at)) {
            return at;
        }
        if (at != widget) {
            break; // one level up only: a spin box's own text field
        }
    }
    return nullptr;
}

} // namespace

ScrollingWheel::ScrollingWheel(QWidget& scope)
    : QObject(&scope)
    , scope_(scope) {
    // The application's filter sees the events of widgets made later too.
    QCoreApplication::instance()->installEventFilter(this);
}

ScrollingWheel::~ScrollingWheel() {
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool ScrollingWheel::changesWithWheel(const QWidget& widget) {
    // Scroll bars scroll; they are what the wheel is for.
    if (qobject_cast<const QScrollBar*>(&widget)) {
        return false;
    }
    return qobject_cast<const QAbstractSlider*>(&widget) ||
           qobject_cast<const QComboBox*>(&widget) ||
           qobject_cast<const QAbstractSpinBox*>(&widget);
}

bool ScrollingWheel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Wheel && type != QEvent::Polish) || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (!scope_.isAncestorOf(widget)) {
        return false;
    }
    if (type == QEvent::Polish) {
        // A control that takes the focus from the wheel would have it by the
        // time its event comes: clicks and Tab still give it.
        if (changesWithWheel(*widget) && widget->focusPolicy() == Qt::WheelFocus) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
        return false;
    }
    QWidget* control = wheelControl(widget);
    if (control == nullptr || control->hasFocus()) {
        return false;
    }
    // Ignored and counted as handled: the wheel goes on to the parents, up
    // to the scroll area that holds the page.
    event->ignore();
    return true;
}

} // namespace marvolan
