/*
 * Drives the expired-licences window. show_expired_licenses checks the count, loads the rows,
 * opens the window or reuses an open one, disables the main window and fills the list.
 * copy_expired_row copies the selected item's first line. close_expired_window closes the window
 * and re-enables the main window, so the two are meant to pair around each showing.
 */
#include "reports/expired_window.h"

#include "platform/controls.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "reports/expired.h"
#include "reports/report_windows.h"

namespace tessaroll {

namespace {

constexpr int expired_sound_id = 22;

bool open_expired_window(Controls& controls, int main_window) {
    // The window has no title-bar close or minimise button and cannot be moved. The Close push
    // button, made the default button below, is its way out.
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

void show_expired_licenses(Controls& controls, Messages& messages, Services& services,
                           const std::string& database_path, int main_window, bool expired_report_requested) {
    // A database that cannot be opened for the count still gets its chance at the rows.
    if (count_expired_licenses(database_path) == 0) {
        // Without a request from the user, an empty result returns silently.
        if (expired_report_requested) {
            services.bring_to_front();
            messages.show_message("No Expired Licenses!",
                                  "There are no licenses found with an expiration date.\n", IconKind::app);
        }
        return;
    }
    const std::optional<std::vector<ReportRow>> rows = expired_license_rows(database_path);
    // If the rows cannot be read, nothing opens and the main window stays enabled.
    if (!rows)
        return;

    // An open window is reused by clearing its old items. The sound and bring-to-front happen only
    // on the first opening.
    if (controls.window_open(ExpiredLicensesWindow)) {
        controls.clear_items(ExpiredList);
    } else {
        services.bring_to_front();
        services.play_system_sound(expired_sound_id);
        if (!open_expired_window(controls, main_window))
            return;
    }
    // The main window is disabled on every showing, including reuse; close_expired_window
    // re-enables it.
    controls.set_window_enabled(main_window, false);
    controls.make_key_window(ExpiredLicensesWindow);
    controls.set_focus(ExpiredList);
    for (const ReportRow& row : *rows)
        controls.add_item(ExpiredList, join_cells(row));
}

void copy_expired_row(Controls& controls, Services& services) {
    const int index = controls.selected_index(ExpiredList);
    // A negative index means no row is selected, so nothing is copied.
    if (index < 0)
        return;
    const std::string row = controls.item_text(ExpiredList, index);
    // Keeps the text up to the first newline. With no newline, find returns npos and substr keeps
    // the whole item.
    services.set_clipboard_text(row.substr(0, row.find('\n')));
}

void close_expired_window(Controls& controls, int main_window) {
    // The window closes first, then the main window is enabled again before being made key, since
    // a disabled window cannot take focus.
    controls.close_window(ExpiredLicensesWindow);
    controls.set_window_enabled(main_window, true);
    controls.make_key_window(main_window);
}

} // namespace tessaroll
