#pragma once

// The Qt control layer as tests drive and read it: what a user does, replayed as real desktop
// events, and what the layer shows. The application needs none of it.

#include "platform/controls.h"
#include "platform/qt/qt_controls.h"

#include <string>
#include <vector>

namespace tessaroll {

void user_click(QtControls& controls, int id); // push button, check box, selected row
void user_type(QtControls& controls, int id,
               const std::string& text);                   // key presses into a field, combo, editor
void user_clear(QtControls& controls, int id);             // the search field's clear button
void user_choose(QtControls& controls, int id, int index); // a pop-up entry, a list row or a segment
void user_focus(QtControls& controls, int id);             // keyboard focus moves to the control
void user_key(QtControls& controls, int window, const std::string& keys); // "Shift+Ctrl+Up" in the window
void user_close(QtControls& controls, int window);                        // the title bar's close button
void user_choose_menu_item(QtControls& controls, int command);            // as a click on the item

// Serves pending desktop events, then takes the next queued event without waiting; false when none.
bool poll_event(QtControls& controls, Event& event);

bool window_enabled(const QtControls& controls, int window);
int key_window(const QtControls& controls);                // -1 when none of ours is active
Rect window_frame(const QtControls& controls, int window); // content area in screen coordinates
std::string window_title(const QtControls& controls, int window);
// The desktop window that shows WINDOW (a QWidget*), for screenshots and a look inside.
void* native_window(const QtControls& controls, int window);

ControlKind kind(const QtControls& controls, int id);
std::vector<int> control_ids(const QtControls& controls, int window); // in creation order
Rect geometry(const QtControls& controls, int id);                    // relative to its container
Rect given_rect(const QtControls& controls, int id);                  // as the program asked for it
Placement control_placement(const QtControls& controls, int id);
// The desktop widget that shows control ID (a QWidget*), for a look inside.
void* native_control(const QtControls& controls, int id);
int font_point_size(const QtControls& controls, int id);
int max_length(const QtControls& controls, int id);
bool has_focus(const QtControls& controls, int id);
// What a screen reader is told: the control's name and description, and its tooltip.
std::string accessible_name(const QtControls& controls, int id);
std::string accessible_description(const QtControls& controls, int id);
std::string tooltip(const QtControls& controls, int id);

struct MenuEntry {
    int command = 0;    // 0 for a separator
    std::string text{}; // as given, then a "\t" and its key as key_chord_text writes it
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    std::string shown{};    // as the menu shows it, the key in the desktop's words
    std::string mnemonic{}; // the letter that Alt and the open menu take; empty for none
};
std::vector<std::string> menu_titles(const QtControls& controls); // as shown
std::vector<std::string> menu_title_mnemonics(const QtControls& controls);
std::vector<MenuEntry> menu_entries(const QtControls& controls, int menu);

} // namespace tessaroll
