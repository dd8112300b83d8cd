#pragma once

#include "base/outcome.h"

namespace tessaroll {

class Settings;
struct UiContext;

// The preference as start-up reads it, in value(): the stored value, a missing key reading as off.
// On a first run (no preferences file) it writes 0 and is off; failed, with its box, when that
// file cannot be written (the preference is off all the same).
Outcome<bool> read_touch_id_preference(Settings& settings);

// The menu item: switching off needs the gate, switching on does not; the check mark and the
// stored value follow. A file that cannot be written is told; the switch holds for this run.
void toggle_touch_id_preference(UiContext& ui);

} // namespace tessaroll
