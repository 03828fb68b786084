#pragma once

#include "platform/TitleButtonLayout.h"
#include "platform/x11/XcbConnection.h"

#include <string_view>

namespace marvolan {

// The title-button layout of the manager of this name (its _NET_WM_NAME),
// read from where that manager keeps it: its configuration file, settings
// channel or GSettings key, else its own default. Managers not known here
// get the common default.
TitleButtonLayout readTitleButtonLayout(std::string_view manager, XcbConnection& connection);

} // namespace marvolan
