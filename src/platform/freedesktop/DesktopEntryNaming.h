#pragma once

#include "platform/Workspace.h"
#include "platform/freedesktop/DesktopEntryIndex.h"

#include <memory>

namespace marvolan {

// Names applications through the installed desktop entries. The identifier is
// the id a window announces, else the id of the entry whose StartupWMClass,
// id or Name matches the window's class (then its instance), else the class;
// the name is that entry's Name, else the class.
ApplicationNaming nameWithDesktopEntries(const ApplicationHints& hints,
                                         const DesktopEntryIndex& index);

// The namer for a workspace; the index must outlive it.
ApplicationNamer desktopEntryNamer(std::shared_ptr<const DesktopEntryIndex> index);

} // namespace marvolan
