#pragma once

#include <string>

namespace tessaroll {

// A text that names keys by their symbols, as a Linux desktop writes them: "Add License (⌘N)" ->
// "Add License (Ctrl+N)", "⇧⌘↑" -> "Shift+Ctrl+Up". The symbols' order is kept; other text is unchanged.
std::string shown_key_names(const std::string& text);

} // namespace tessaroll
