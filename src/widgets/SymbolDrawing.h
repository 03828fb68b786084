#pragma once

// How a symbol is described: painter calls in a 24 × 24 design square, with
// the pen already set to the symbol's colour and weight. Symbols.cpp draws
// the panels' own symbols and looks here for the settings window's.

#include <QPainter>

#include <functional>
#include <map>
#include <string_view>

namespace marvolan::Symbols {

using Drawing = std::function<void(QPainter&)>;

// The symbols of the settings window's pages.
const std::map<std::string_view, Drawing>& settingsDrawings();

} // namespace marvolan::Symbols
