// The settings window's wheel guard offscreen: a wheel event for a control
// without the focus is passed on untouched, whatever kind of control and
// whether it was made before or after the guard; scroll bars and controls
// outside the guarded widget keep the wheel.

#include "settings/ScrollingWheel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace marvolan {
namespace {

// One notch down over the widget's middle; whether a receiver accepted it.
bool notchDown(QWidget& widget) {
    const QPointF centre = QRectF(widget.rect()).center();
    QWheelEvent wheel(centre, widget.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &wheel);
    return wheel.isAccepted();
}

struct Controls {
    QWidget window;
    QWidget* inside = new QWidget(&window);
    QSlider* slider = new QSlider(Qt::Horizontal, inside);
    QComboBox* picker = new QComboBox(inside);
    QSpinBox* spin = new QSpinBox(inside);
    QScrollBar* bar = new QScrollBar(Qt::Vertical, inside);

    Controls() {
        auto* column = new QVBoxLayout(inside);
        for (QWidget* widget : std::initializer_list<QWidget*>{slider, picker, spin, bar}) {
            column->addWidget(widget);
        }
        slider->setRange(0, 20);
        slider->setValue(10);
        picker->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        picker->setCurrentIndex(1);
        spin->setRange(0, 20);
        spin->setValue(10);
        bar->setRange(0, 20);
        bar->setValue(10);
        new QVBoxLayout(&window);
        window.layout()->addWidget(inside);
    }
    std::vector<int> values() const {
        return {slider->value(), picker->currentIndex(), spin->value(), bar->value()};
    }
};

TEST(ScrollingWheel, ControlsWithoutTheFocusPassTheWheelOnAndScrollBarsKeepIt) {
    Controls controls;
    ScrollingWheel guard(*controls.inside);
    controls.window.show();
    const std::vector<int> before = controls.values();
    EXPECT_FALSE(notchDown(*controls.slider));
    EXPECT_FALSE(notchDown(*controls.picker));
    EXPECT_FALSE(notchDown(*controls.spin));
    EXPECT_EQ(controls.values(), before);
    // The spin box by its text field, as the pointer finds it.
    auto* text = controls.spin->findChild<QWidget*>();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(notchDown(*text));
    EXPECT_EQ(controls.spin->value(), 10);
    EXPECT_NE(controls.spin->focusPolicy(), Qt::WheelFocus) << "the wheel would focus it first";

    notchDown(*controls.bar);
    EXPECT_NE(controls.bar->value(), 10) << "a scroll bar scrolls";
}

TEST(ScrollingWheel, ControlsMadeLaterAndOutsideTheGuardedWidget) {
    Controls controls;
    ScrollingWheel guard(*controls.inside);
    auto* later = new QSlider(Qt::Horizontal, controls.inside);
    later->setRange(0, 20);
    later->setValue(10);
    auto* outside = new QSlider(Qt::Horizontal, &controls.window);
    outside->setRange(0, 20);
    outside->setValue(10);
    controls.window.show();
    notchDown(*later);
    EXPECT_EQ(later->value(), 10);
    notchDown(*outside);
    EXPECT_NE(outside->value(), 10) << "outside the guarded widget nothing changes";
}

TEST(ScrollingWheel, GoneWithItsWidget) {
    auto controls = std::make_unique<Controls>();
    new ScrollingWheel(*controls->inside);
    controls.reset();
    QSlider alone(Qt::Horizontal);
    alone.setRange(0, 20);
    alone.setValue(10);
    alone.show();
    notchDown(alone);
    EXPECT_NE(alone.value(), 10);
}

} // namespace
} // namespace marvolan
