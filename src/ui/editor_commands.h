#pragma once

#include "ui/dispatch.h"

#include <cstdint>
#include <string>

namespace tessaroll {

// Add: a new row with the defaults; the editor keeps showing what it showed.
void add_new_license(UiContext& ui);

// Duplicate: a copy of the current licence; nothing without one.
void duplicate_current_license(UiContext& ui);

// Delete: asks first; afterwards no licence is current and the editor is hidden.
void delete_current_license(UiContext& ui);

// Save Changes: validates the form, writes the row, and hands a reminder to the calendar when asked.
void save_license(UiContext& ui);

// The editor's keys (600, 601, 602, 606) and controls (302 to 344) with their gates and conditions.
void add_editor_commands(UiContext& ui, CommandTable& table);

} // namespace tessaroll
