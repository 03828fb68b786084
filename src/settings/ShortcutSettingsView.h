#pragma once

// The Shortcuts page: one row per shortcut the user may record (Deal, Sweep,
// Undo, Next grid, Command Bar, Pop-Up Controller): title, recorder and a
// description. Every stored change asks the model to fold the shortcuts into
// the synced preferences.

#include "platform/ShortcutRegistry.h"

#include <QWidget>

#include <vector>

namespace marvolan {

class AppModel;
class ShortcutRecorder;

class ShortcutSettingsView : public QWidget {
public:
    explicit ShortcutSettingsView(AppModel& model, QWidget* parent = nullptr);
    ~ShortcutSettingsView() override;

    // The names of the rows, in order.
    static const std::vector<ShortcutName>& names();
    const std::vector<ShortcutRecorder*>& recorders() const { return recorders_; }
    ShortcutRecorder* recorder(const ShortcutName& name) const;

private:
    AppModel& model_;
    std::vector<ShortcutRecorder*> recorders_;
};

} // namespace marvolan
