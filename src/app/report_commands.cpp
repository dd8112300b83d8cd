/*
 * Wires the main window's report commands into the command table: analytics, the expired-licence
 * window with its list and Close button, and the start-up hook. Every handler captures the
 * UiContext by reference, so it must outlive the table and the hook.
 */
#include "app/report_commands.h"

#include "reports/analytics_window.h"
#include "reports/expired_window.h"
#include "reports/report_windows.h"
#include "ui/main_window_ids.h"

namespace tessaroll {

namespace {

void list_expired_licenses(UiContext& ui) {
    show_expired_licenses(ui.controls, ui.platform.messages, ui.platform.services, ui.state.database_path,
                          window_ids::MainWindow, ui.state.expired_report_requested);
}

} // namespace

void install_report_hook(UiContext& ui) {
    ui.show_expired_licenses = [&ui] { list_expired_licenses(ui); };
}

void add_report_commands(UiContext& ui, CommandTable& table) {
    // Analytics opens only when the licence list has at least one item; the menu item and its key
    // share this handler.
    const Handler analytics = [&ui](const Event&) {
        if (ui.controls.item_count(ids::LicenseList) > 0)
            show_analytics(ui.controls, ui.platform.facts, ui.state.database_path, window_ids::MainWindow);
    };
    table.menu[commands::ShowAnalytics] = analytics;
    table.menu[commands::AnalyticsKey] = analytics;

    const Handler expired = [&ui](const Event&) {
        // Only this menu path sets the request flag; the start-up hook passes whatever value the
        // flag already holds.
        ui.state.expired_report_requested = true;
        list_expired_licenses(ui);
    };
    table.menu[commands::ShowExpired] = expired;
    table.menu[commands::ExpiredKey] = expired;

    table.control[ExpiredList] = [&ui](const Event&) { copy_expired_row(ui.controls, ui.platform.services); };
    table.control[ExpiredCloseButton] = [&ui](const Event&) {
        close_expired_window(ui.controls, window_ids::MainWindow);
        make_main_window_key(ui);
    };
}

} // namespace tessaroll
