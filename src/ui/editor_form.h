#pragma once

#include "store/license_record.h"
#include "ui/ui_context.h"

#include <cstdint>
#include <string>

namespace tessaroll {

inline constexpr int notes_allowance = 1024; // UTF-16 code units; shown, not enforced
// The longest notes the editor lays out (bytes); longer ones are shown in part, read-only.
inline constexpr std::size_t longest_shown_notes = 64u << 10;

// The notes as the editor shows them: whole, or their first longest_shown_notes bytes and a line
// that says how much more is kept.
std::string shown_notes(const std::string& notes);

// Fills the editor from the licence's row and remembers it as loaded; does nothing when no row
// comes back.
void load_license_form(UiContext& ui, std::int64_t id);

// The values Save Changes writes, as the editor shows them now: the expiry from the picker while it
// is enabled (a day after 1970-01-01), else none; the price read as a number the way the user's
// locale writes one; the calendar tick.
LicenseRecord editor_values(const UiContext& ui);

// Whether the user changed the editor since the current licence was loaded.
bool editor_changed(const UiContext& ui);

// The picker, the interval pop-up and the calendar box follow the chosen licence type.
void apply_license_type_rules(UiContext& ui);

// "Notes\n(N chars)", N being what is left of the allowance, never below 0.
std::string notes_label_text(const std::string& notes);
void update_notes_counter(UiContext& ui);

// Whether the text holds a web address anywhere in it.
bool contains_web_link(const std::string& text);

// On leaving the link field: a text without a web address is emptied; the open button follows.
void check_web_link(UiContext& ui);

// A copy button is usable exactly while its field holds text.
void update_copy_button(UiContext& ui, int field, int button);

// Shows the licence key in plain text, or masks it again.
void toggle_key_visibility(UiContext& ui);

} // namespace tessaroll
