/*
 * Registers the report commands' handlers in the command table's menu and control maps. Every
 * handler captures ui by reference, so ui must outlive the table. ShowAnalytics and AnalyticsKey
 * share one handler, and so do ShowExpired and ExpiredKey. The expired window's Close handler also
 * sends a start-up notice that offer_expiring_notice deferred.
 */
#include "ui/reports/report_commands.h"

#include "ui/currencies_window.h"
#include "ui/main_window_ids.h"
#include "ui/reports/analytics_window.h"
#include "ui/reports/expired_window.h"
#include "ui/reports/expiring_window.h"
#include "ui/reports/report_windows.h"
#include "ui/spending_window.h"

namespace tessaroll {

void add_report_commands(UiContext& ui, CommandTable& table) {
    const Handler analytics = [&ui](const Event&) {
        // Analytics opens only when the licence list has at least one item.
        if (ui.controls.item_count(ids::LicenseList) > 0)
            show_analytics(ui);
    };
    table.menu[commands::ShowAnalytics] = analytics;
    table.menu[commands::ShowSpending] = [&ui](const Event&) {
        show_spending(ui);
        make_main_window_key(ui);
    };
    table.menu[commands::ShowCurrencies] = [&ui](const Event&) {
        show_currencies(ui);
        make_main_window_key(ui);
    };
    table.menu[commands::AnalyticsKey] = analytics;

    const Handler expired = [&ui](const Event&) {
        // The flag makes show_expired_licenses tell the user about no results or a failed read,
        // which it stays silent about otherwise.
        ui.state.expired_report_requested = true;
        show_expired_licenses(ui);
    };
    table.menu[commands::ShowExpired] = expired;
    table.menu[commands::ExpiredKey] = expired;

    // An event from the list copies its selected row.
    table.control[ids::ExpiredList] = [&ui](const Event&) { copy_expired_row(ui); };
    table.control[ids::ExpiredCloseButton] = [&ui](const Event&) {
        close_expired_window(ui);
        make_main_window_key(ui);
        // Sends the notice that offer_expiring_notice held back while this window was open.
        if (ui.state.expiring_notice_pending)
            send_expiring_notice(ui);
    };

    // Also what a click on the start-up notification asks for: it waits while another report
    // window holds the main window.
    table.menu[commands::ShowExpiringSoon] = [&ui](const Event&) {
        // Does nothing while the expired or analytics window is open, whether the event came from
        // the menu or the notification.
        if (!ui.controls.window_open(window_ids::ExpiredLicensesWindow) &&
            !ui.controls.window_open(window_ids::AnalyticsWindow))
            show_expiring_licenses(ui);
    };
    table.control[ids::ExpiringList] = [&ui](const Event&) { copy_expiring_row(ui); };
    table.control[ids::ExpiringCloseButton] = [&ui](const Event&) {
        close_expiring_window(ui);
        make_main_window_key(ui);
    };
}

} // namespace tessaroll
