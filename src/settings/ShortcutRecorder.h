#pragma once

// The recorder control of one shortcut name: a field showing the
// combination, a clear button and a line for a refusal or the registry's
// conflict (in orange). A click on the field records: the field holds the
// keyboard with an active grab, so no passive grab (this program's own
// shortcuts or the window manager's) fires while a combination is typed.
// The first complete combination ends it; Escape or losing focus cancels.

#include "settings/ShortcutRecorderController.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace marvolan {

class ShortcutRecorder : public QWidget {
public:
    ShortcutRecorder(ShortcutRegistry& registry, const ShortcutName& name,
                     std::function<void()> changed, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    ShortcutRecorderController& controller() { return controller_; }
    QPushButton* field() const { return field_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* noteLabel() const { return note_; }

    // Brings the texts up to date with the registry.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void stop();

    ShortcutRecorderController controller_;
    QPushButton* field_;
    QPushButton* clear_;
    QLabel* note_;
};

} // namespace marvolan
