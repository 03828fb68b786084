#pragma once

#include "shell/AppDelegate.h"

#include <QWidget>

#include <memory>

namespace marvolan {

// The window the shell opens until the welcome guide exists: it says what
// Marvolan needs when it cannot manage windows.
std::unique_ptr<QWidget> makeInterimWelcomeWindow(AppModel& model);

} // namespace marvolan
