#pragma once

#include "ui/ui_context.h"

#include <string>
#include <vector>

namespace tessaroll {

// The fixed entries of the main window's lists.
const std::vector<std::string>& publisher_suggestions();
const std::vector<std::string>& category_entries();
const std::vector<std::string>& currency_entries();

// MainWindow's content area; it carries the menu bar.
inline constexpr int main_window_width = 860;
inline constexpr int main_window_height = 700;

// The editor frame's content area starts this far from the frame's corner, so that the date
// picker (placed in window coordinates) stands on the line of its label.
inline constexpr Point editor_frame_content_offset{0, -14};

// Opens MainWindow, creates every control in order and shows the initial content.
// False only when the window cannot be opened.
bool build_main_window(UiContext& ui);

} // namespace tessaroll
