/*
 * Shows the expired-licence report in a floating window over the main window, copies a chosen row
 * to the clipboard, and closes the window again. While the report window is open the main window
 * is disabled; closing re-enables it and makes it key, so show_expired_licenses and
 * close_expired_window must pair up. A second show refills the open window's list instead of
 * opening another.
 */
#include "app/expired_window.h"

#include "app/report_windows.h"
#include "reports/expired.h"
#include "ui/main_window_ids.h"
#include "ui/tell.h"

namespace tessaroll {

namespace {

constexpr int expired_sound_id = 22;

// Returns false when the window cannot open, and then creates none of its controls.
bool open_expired_window(Controls& controls, int main_window) {
    const WindowSpec window{.id = ExpiredLicensesWindow,
                            .width = 600,
                            .height = 400,
                            .title = "Your Expired Licenses",
                            .parent = main_window,
                            .close_button = false,
                            .minimise_button = false,
                            .transparent_title = true,
                            .movable = false,
                            .floating = true};
    if (!controls.open_window(window))
        return false;
    controls.create(ExpiredLicensesWindow,
                    {.kind = ControlKind::list,
                     .id = ExpiredList,
                     .rect = {10, 10, 580, 340},
                     .columns = {{"App Name", 260}, {"Publisher", 208}, {"Expiration Date", 110}}});
    controls.create(ExpiredLicensesWindow, {.kind = ControlKind::label,
                                            .id = ExpiredHintLabel,
                                            .rect = {20, 368, 300, 24},
                                            .text = "Click on a row to copy its name to the Clipboard"});
    controls.create(ExpiredLicensesWindow, {.kind = ControlKind::push_button,
                                            .id = ExpiredCloseButton,
                                            .rect = {490, 364, 80, 25},
                                            .text = "Close"});
    controls.set_default_button(ExpiredLicensesWindow, ExpiredCloseButton);
    return true;
}

} // namespace

void show_expired_licenses(UiContext& ui) {
    const Outcome<std::vector<ReportRow>> expired = expired_licenses(ui.state.database_path);
    // At start-up neither none nor a failure is told; on request both are.
    if (!expired || expired.value().empty()) {
        // The flag separates a request from the start-up check; tell receives the outcome, failed
        // or empty alike.
        if (ui.state.expired_report_requested)
            tell(ui, expired);
        return;
    }

    Controls& controls = ui.controls;
    const int main_window = window_ids::MainWindow;
    // An open window keeps its place and is only emptied; the sound and bringing to front happen
    // just on first opening.
    if (controls.window_open(ExpiredLicensesWindow)) {
        controls.clear_items(ExpiredList);
    } else {
        ui.platform.services.bring_to_front();
        ui.platform.services.play_system_sound(expired_sound_id);
        if (!open_expired_window(controls, main_window))
            return;
    }
    // Disabled only after the window exists, so a failed open leaves the main window usable.
    controls.set_window_enabled(main_window, false);
    controls.make_key_window(ExpiredLicensesWindow);
    controls.set_focus(ExpiredList);
    for (const ReportRow& row : expired.value())
        controls.add_item(ExpiredList, join_cells(row));
}

void copy_expired_row(UiContext& ui) {
    const int index = ui.controls.selected_index(ExpiredList);
    // No selection gives a negative index and copies nothing.
    if (index < 0)
        return;
    // Only the text up to the first newline is copied; a row without one is copied whole.
    const std::string row = ui.controls.item_text(ExpiredList, index);
    ui.platform.services.set_clipboard_text(row.substr(0, row.find('\n')));
}

void close_expired_window(UiContext& ui) {
    ui.controls.close_window(ExpiredLicensesWindow);
    ui.controls.set_window_enabled(window_ids::MainWindow, true);
    ui.controls.make_key_window(window_ids::MainWindow);
}

} // namespace tessaroll
