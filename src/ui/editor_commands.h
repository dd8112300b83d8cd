#pragma once

#include "ui/dispatch.h"

#include <cstdint>
#include <string>

namespace tessaroll {

class Settings;

// How long a copied licence key stays on the clipboard, in the preferences file; 0 keeps it.
inline constexpr const char* clipboard_clear_seconds_key = "ClipboardClearSeconds";
inline constexpr int default_clipboard_clear_seconds = 30;

// The preference; 30 when it is not set, negative or not a number, so that only 0 keeps.
int clipboard_clear_seconds(const Settings& settings);

// Add: a new row with the defaults; the editor keeps showing what it showed.
void add_new_license(UiContext& ui);

// Duplicate: a copy of the current licence; nothing without one.
void duplicate_current_license(UiContext& ui);

// Delete: asks first; afterwards no licence is current and the editor is hidden.
void delete_current_license(UiContext& ui);

// Save Changes: validates the form, writes the row, and hands a reminder to the calendar when asked.
void save_editor_changes(UiContext& ui);

// The editor's keys (600, 601, 602, 606) and controls (302 to 344) with their gates and conditions.
void add_editor_commands(UiContext& ui, CommandTable& table);

} // namespace tessaroll
