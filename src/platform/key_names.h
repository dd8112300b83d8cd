#pragma once

#include "platform/key_chord.h"

#include <string>

namespace tessaroll {

// A chord as a Linux desktop writes it in a text: "Ctrl+N", "Shift+Ctrl+Up". The command key is
// Ctrl; the modifiers come in the order Alt, Shift, Ctrl, as the Mac writes its symbols.
std::string key_chord_text(const KeyChord& chord);

} // namespace tessaroll
