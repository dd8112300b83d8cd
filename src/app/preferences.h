#pragma once

#include "base/outcome.h"

#include <iostream>

namespace tessaroll {

class Settings;
struct UiContext;

// The preference as start-up reads it, in value(): as touch_id_preference reads it, a value it
// does not understand keeping the gate on with a line on LOG. On a first run (no preferences
// file) it writes 0 and is off; failed, with its box, when that file cannot be written (the
// preference is off all the same).
Outcome<bool> read_touch_id_preference(Settings& settings, std::ostream& log = std::cerr);

// The menu item: switching off needs the gate, switching on does not; the check mark and the
// stored value follow. A file that cannot be written is told; the switch holds for this run.
void toggle_touch_id_preference(UiContext& ui);

} // namespace tessaroll
