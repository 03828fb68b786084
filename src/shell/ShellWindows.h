#pragma once

#include "shell/AppDelegate.h"

#include <QWidget>

#include <memory>

namespace marvolan {

// The windows the shell opens until their full versions exist: the settings
// window's frame around a short note, and a welcome window that says what
// Marvolan needs when it cannot manage windows.
std::unique_ptr<QWidget> makeInterimSettingsView(AppModel& model, SettingsPage page);
std::unique_ptr<QWidget> makeInterimWelcomeWindow(AppModel& model);

} // namespace marvolan
