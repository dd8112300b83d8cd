#pragma once

namespace tessaroll {

struct UiContext;

// Lists the expired licences in their own floating window over MainWindow, reusing the window when
// it is open already. Without expired licences, or when the register cannot be read, nothing opens;
// the user is told only once they have asked for the list (expired_report_requested).
void show_expired_licenses(UiContext& ui);

// Puts the selected row's name (with its version) on the clipboard.
void copy_expired_row(UiContext& ui);

void close_expired_window(UiContext& ui);

} // namespace tessaroll
