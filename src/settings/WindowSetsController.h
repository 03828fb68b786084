#pragma once

// The Window sets page without widgets: the name being typed, saving the
// windows on screen under it, each set's three switches and restoring a set
// or a recent arrangement. A switch reads the set's other flag from the
// model at the moment it changes, so a change made since the page was drawn
// (a second click before the redraw, a synced copy) is never sent back.

#include "core/Layout.h"
#include "core/Uuid.h"

#include <QString>

#include <string>

namespace marvolan {

class AppModel;

class WindowSetsController {
public:
    explicit WindowSetsController(AppModel& model);

    // The text field's content; kept across redraws and after saving.
    std::string name = "Work";
    void save();

    // Nothing when the model no longer holds a set with the id.
    void setRestoreOnDisplayChange(const Uuid& id, bool on);
    void setRestoreOnWake(const Uuid& id, bool on);
    void setOpenMissingApps(const Uuid& id, bool on);
    // The set as the page drew it.
    void putBack(const Layout& layout);

    // "3 windows · made on a superWide display".
    static QString summary(const Layout& layout);

private:
    const Layout* current(const Uuid& id) const;

    AppModel& model_;
};

} // namespace marvolan
