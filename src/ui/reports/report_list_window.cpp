/*
 * Shows a list of text rows in a floating child window of the main window, and handles that
 * window's two actions. show_report_list builds the window, or clears the list when the window is
 * already open, and then fills the list. While the list is up, the main window is disabled.
 * copy_report_list_row copies part of the selected row, and close_report_list closes the window
 * and re-enables the main window, so each show needs a matching close.
 */
#include "ui/reports/report_list_window.h"

#include "base/translation.h"
#include "ui/main_window_ids.h"
#include "ui/ui_context.h"

namespace tessaroll {

namespace {

// Played only when the window is newly opened, not when an open window is refilled.
constexpr Sound report_sound = Sound::notice;

bool open_report_list_window(Controls& controls, const ReportListWindow& report) {
    // The window has no close button and cannot be moved, so its Close button (the default button,
    // pressed by Return) is the way out. The 580-wide list at x 10 leaves a 10-pixel margin on
    // each side of the 600-wide window.
    const WindowSpec window{.id = report.window,
                            .width = 600,
                            .height = 400,
                            .title = report.title,
                            .parent = window_ids::MainWindow,
                            .close_button = false,
                            .minimise_button = false,
                            .transparent_title = true,
                            .movable = false,
                            .floating = true};
    // If the window fails to open, no controls are created and the caller returns before the main
    // window is disabled.
    if (!controls.open_window(window))
        return false;
    controls.create(report.window, {.kind = ControlKind::list,
                                    .id = report.list,
                                    .rect = {10, 10, 580, 340},
                                    .columns = report.columns,
                                    .name = report.title});
    controls.create(report.window, {.kind = ControlKind::label,
                                    .id = report.hint_label,
                                    .rect = {20, 368, 300, 24},
                                    .text = tr("Click on a row to copy its name to the Clipboard")});
    controls.create(report.window, {.kind = ControlKind::push_button,
                                    .id = report.close_button,
                                    .rect = {490, 364, 80, 25},
                                    .text = tr("Close")});
    controls.set_default_button(report.window, report.close_button);
    return true;
}

} // namespace

void show_report_list(UiContext& ui, const ReportListWindow& window, const std::vector<std::string>& rows) {
    Controls& controls = ui.controls;
    // Clearing first keeps the new rows from being appended after the previous report's rows.
    if (controls.window_open(window.window)) {
        controls.clear_items(window.list);
    } else {
        ui.platform.services.bring_to_front();
        ui.platform.services.play_system_sound(report_sound);
        if (!open_report_list_window(controls, window))
            return;
    }
    // Runs on both paths, so a refreshed window also leaves the main window disabled until
    // close_report_list.
    controls.set_window_enabled(window_ids::MainWindow, false);
    controls.make_key_window(window.window);
    controls.set_focus(window.list);
    for (const std::string& row : rows)
        controls.add_item(window.list, row);
}

void copy_report_list_row(UiContext& ui, const ReportListWindow& window) {
    const int index = ui.controls.selected_index(window.list);
    // A negative index means nothing is selected.
    if (index < 0)
        return;
    const std::string row = ui.controls.item_text(window.list, index);
    // With no line feed, find returns npos and substr keeps the whole row; "Editor\n2025-01-01"
    // copies "Editor".
    ui.platform.services.set_clipboard_text(row.substr(0, row.find('\n')));
}

void close_report_list(UiContext& ui, const ReportListWindow& window) {
    ui.controls.close_window(window.window);
    ui.controls.set_window_enabled(window_ids::MainWindow, true);
    ui.controls.make_key_window(window_ids::MainWindow);
}

} // namespace tessaroll
