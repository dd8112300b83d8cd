#pragma once

#include "platform/controls.h"
#include "platform/facts.h"
#include "store/license_record.h"
#include "ui/ui_context.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaroll {

inline constexpr int notes_allowance = 1024; // UTF-16 code units; shown, not enforced
// The longest notes the editor lays out (bytes); longer ones are shown in part, read-only.
inline constexpr std::size_t longest_shown_notes = 64u << 10;

// The notes as the editor shows them: whole, or their first longest_shown_notes bytes and a line
// that says how much more is kept.
std::string shown_notes(const std::string& notes);

// The editor's values travel as one record: read once from the controls, checked and merged by the
// store, written, and shown back. Only the commands hold the whole context; each step takes what it
// works on.

// The record the editor shows now: the expiry from the picker while it is enabled (a day after
// 1970-01-01), else none; the price read as a number the way the user's locale writes one; the
// calendar tick.
LicenseRecord read_editor_values(const Controls& controls, const Facts& facts);

// Shows RECORD in the editor. A stored text that is none of a pop-up's entries is shown as an extra
// entry, and the pop-up listed in POPUPS_WITH_EXTRA_ENTRY until the next record replaces it; an empty
// currency shows the locale's.
void show_license_record(Controls& controls, const Facts& facts, std::vector<int>& popups_with_extra_entry,
                         const LicenseRecord& record);

// Reads the licence's row, shows it and remembers it as loaded; does nothing when no row comes back.
void load_license_form(UiContext& ui, std::int64_t id);

// Whether the user changed the editor since the current licence was loaded.
bool editor_changed(const UiContext& ui);

// The picker, the interval pop-up and the calendar box follow the chosen licence type.
void apply_license_type_rules(Controls& controls);

// "Notes\n(N chars)", N being what is left of the allowance, never below 0.
std::string notes_label_text(const std::string& notes);
void update_notes_counter(Controls& controls);

// Whether the text holds a web address anywhere in it.
bool contains_web_link(const std::string& text);

// On leaving the link field: a text without a web address is emptied; the open button follows.
void check_web_link(Controls& controls);

// A copy button is usable exactly while its field holds text.
void update_copy_button(Controls& controls, int field, int button);

// Shows the licence key in plain text, or masks it again.
void toggle_key_visibility(Controls& controls);

} // namespace tessaroll
