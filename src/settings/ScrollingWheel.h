#pragma once

// Turning the wheel over a page that scrolls must scroll it: a slider, a
// picker or a stepper that the wheel passes over on its way down the page
// would otherwise take the notches as changes of its setting, which are
// saved and synced at once. Such a control takes the wheel only while it has
// the keyboard focus (the user chose it); else the wheel goes on to the page.
// One guard serves every control inside the widget it watches, made before
// or after it.

#include <QObject>

class QWidget;

namespace marvolan {

class ScrollingWheel : public QObject {
public:
    // Watches the controls inside `scope` for as long as the scope lives.
    explicit ScrollingWheel(QWidget& scope);
    ~ScrollingWheel() override;

    // Whether the widget is a control whose value the wheel would change.
    static bool changesWithWheel(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& scope_;
};

} // namespace marvolan
