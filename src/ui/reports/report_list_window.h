#pragma once

#include "platform/controls.h"

#include <string>
#include <vector>

namespace tessaroll {

struct UiContext;

// A floating window over MainWindow with one list of licences, a hint and a Close button that
// Return presses; the main window waits, disabled, until it closes.
struct ReportListWindow {
    int window = 0;
    std::string title;
    int list = 0;
    std::vector<Column> columns; // widths add up to the list's 580
    int hint_label = 0;
    int close_button = 0;
};

// Opens the window (with the notice sound, the application in front) or reuses it when it is open, and
// lists ROWS, each row's cells joined by line feeds.
void show_report_list(UiContext& ui, const ReportListWindow& window, const std::vector<std::string>& rows);

// Puts the selected row's first cell on the clipboard.
void copy_report_list_row(UiContext& ui, const ReportListWindow& window);

// Closes the window and gives the main window back its keys.
void close_report_list(UiContext& ui, const ReportListWindow& window);

} // namespace tessaroll
