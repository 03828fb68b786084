#pragma once

// A recorder of one shortcut name without widgets: it shows the name's
// combination as the key table names it, records the first complete
// combination typed after begin(), refuses with a note one without Control,
// Alt or Super, a key the table does not know and another name's
// combination (the names the page does not list too), clears, and tells
// each stored change once. The registry's conflict for the name is shown
// apart.

#include "platform/ShortcutRegistry.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace marvolan {

// The name as the settings call it ("Deal", "Sweep Others").
QString shortcutTitle(const ShortcutName& name);
// "Ctrl+Alt+Super+D"; the note for a combination outside the key table.
QString shortcutText(const KeyCombination& combination);
// Why the name's combination is not in force ("Another program uses this
// shortcut."); empty when it is, or when the name has none.
QString shortcutConflictText(const ShortcutRegistry& registry, const ShortcutName& name);

class ShortcutRecorderController {
public:
    ShortcutRecorderController(ShortcutRegistry& registry, ShortcutName name,
                               std::function<void()> changed);

    const ShortcutName& name() const { return name_; }
    bool isRecording() const { return recording_; }
    void begin();
    // Escape, focus lost.
    void cancel();
    // A press while recording, as the window system reports it, modifier
    // keys alone left out by the caller. A combination taken ends the
    // recording; a refused one leaves a note and goes on recording.
    void keyPressed(std::uint32_t nativeKeyCode, std::uint32_t nativeModifiers);
    void clear();

    // What the recorder's field shows.
    QString text() const;
    // Why the last press was refused; empty after a change or a new start.
    const QString& note() const { return note_; }
    // Why the stored combination is not in force; empty when it is.
    QString conflictText() const;
    bool hasCombination() const { return registry_.shortcut(name_).has_value(); }

private:
    void store(std::optional<KeyCombination> combination);

    ShortcutRegistry& registry_;
    ShortcutName name_;
    std::function<void()> changed_;
    bool recording_ = false;
    QString note_;
};

} // namespace marvolan
