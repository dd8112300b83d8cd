#pragma once

namespace tessaroll {

class Settings;
struct UiContext;

// On a first run (no preferences file) writes 0 and answers off; otherwise reads the stored
// value, a missing key reading as off.
bool read_touch_id_preference(Settings& settings);

// The menu item: switching off needs the gate, switching on does not; the check mark and the
// stored value follow.
void toggle_touch_id_preference(UiContext& ui);

} // namespace tessaroll
