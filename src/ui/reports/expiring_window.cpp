/*
 * Lists the licences that expire within the ExpiryWarningDays setting, and sends a desktop
 * notification about them at start-up. Both paths query expiring_licenses with
 * expiry_warning_days. The list path adds a Days Left column to each row. The notice path is
 * deferred through expiring_notice_pending while the expired window is open, and the expired
 * window's Close handler sends it later. A click on the notification posts the ShowExpiringSoon
 * menu event rather than opening the window directly.
 */
#include "ui/reports/expiring_window.h"

#include "base/translation.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"
#include "ui/reports/report_list_window.h"
#include "ui/reports/report_windows.h"

namespace tessaroll {

namespace {

// The notification body names at most this many licences before summing up the rest.
constexpr std::size_t names_in_notice = 3;

// Made at each use, so that its texts are in the user's language.
ReportListWindow expiring_window() {
    return {
        .window = window_ids::ExpiringLicensesWindow,
        .title = tr("Your Licenses Expiring Soon"),
        .list = ids::ExpiringList,
        .columns = {{tr("App Name"), 230},
                    {tr("Publisher"), 170},
                    {tr("Expiration Date"), 110},
                    {tr("Days Left"), 70}},
        .hint_label = ids::ExpiringHintLabel,
        .close_button = ids::ExpiringCloseButton,
    };
}

// A days value of 0 means the warning is switched off, so the message points at the settings file.
// Otherwise it is plural by days: 30 gives "within the next 30 days".
Message none_expiring_message(int days, const std::string& settings_location) {
    if (days == 0) {
        const char* off =
            // TRANSLATORS: ExpiryWarningDays is a setting's name: keep it; %1 is the settings file's path.
            tr("The warning before licenses expire is switched off (ExpiryWarningDays is 0 in %1).\n");
        return {.title = tr("No Licenses Expiring Soon!"), .text = fill(off, {settings_location})};
    }
    return {.title = tr("No Licenses Expiring Soon!"),
            .text = fill(trn("There are no licenses expiring within the next %1 day.\n",
                             "There are no licenses expiring within the next %1 days.\n",
                             static_cast<unsigned long>(days)),
                         {std::to_string(days)})};
}

} // namespace

// For example, 2 licences and 30 days gives "2 licences expire within 30 days". The count and the
// days each choose their own plural form.
std::string expiring_notice_summary(std::size_t count, int days) {
    const std::string within =
        // TRANSLATORS: the number of days in a notification's title, as in "2 licences expire within 30
        // days".
        fill(trn("%1 day", "%1 days", static_cast<unsigned long>(days)), {std::to_string(days)});
    // TRANSLATORS: a notification's title; %2 is a number of days, such as "30 days".
    return fill(trn("%1 licence expires within %2", "%1 licences expire within %2", count),
                {std::to_string(count), within});
}

// Five licences give three names, one per line, followed by "and 2 more". Three or fewer give just
// the names, with no last line.
std::string expiring_notice_body(const std::vector<DatedLicense>& licenses) {
    std::string body;
    for (std::size_t i = 0; i < licenses.size() && i < names_in_notice; ++i)
        body += (i > 0 ? "\n" : "") + dated_license_name(licenses[i]);
    if (licenses.size() > names_in_notice)
        // TRANSLATORS: the last line of a notification that names the first licences: how many more.
        body += "\n" + fill(trn("and %1 more", "and %1 more", licenses.size() - names_in_notice),
                            {std::to_string(licenses.size() - names_in_notice)});
    return body;
}

void show_expiring_licenses(UiContext& ui) {
    const int days = expiry_warning_days(ui.platform.settings);
    const Outcome<std::vector<DatedLicense>> expiring = expiring_licenses(ui.state.database_path, days);
    if (!expiring)
        return show_message_box(ui, expiring);
    // An empty result gets the off message when days is 0, and the "none within N days" message
    // otherwise.
    if (expiring.value().empty())
        return show_message_box(ui, none_expiring_message(days, ui.platform.settings.location()));
    std::vector<std::string> rows;
    for (const DatedLicense& license : expiring.value()) {
        // days_left is appended as one more newline-separated cell, filling the Days Left column.
        rows.push_back(join_cells(dated_license_cells(license)) + "\n" + std::to_string(license.days_left));
    }
    show_report_list(ui, expiring_window(), rows);
}

void copy_expiring_row(UiContext& ui) {
    copy_report_list_row(ui, expiring_window());
}

void close_expiring_window(UiContext& ui) {
    close_report_list(ui, expiring_window());
}

// While the expired window is open, the notice waits for its Close handler to send it.
void offer_expiring_notice(UiContext& ui) {
    if (ui.controls.window_open(window_ids::ExpiredLicensesWindow))
        ui.state.expiring_notice_pending = true;
    else
        send_expiring_notice(ui);
}

void send_expiring_notice(UiContext& ui) {
    // The flag is cleared first, so every path below, including the early returns, ends with
    // nothing pending.
    ui.state.expiring_notice_pending = false;
    const int days = expiry_warning_days(ui.platform.settings);
    if (days == 0)
        return;
    const Outcome<std::vector<DatedLicense>> expiring = expiring_licenses(ui.state.database_path, days);
    if (!expiring || expiring.value().empty())
        return;
    Controls& controls = ui.controls;
    // The callback captures controls by reference, so ui.controls must outlive the notification.
    // Posting a menu event routes the click through the ShowExpiringSoon handler.
    ui.platform.services.notify(expiring_notice_summary(expiring.value().size(), days),
                                expiring_notice_body(expiring.value()), [&controls] {
                                    controls.post_event({EventKind::menu, commands::ShowExpiringSoon,
                                                         EventSub::plain, window_ids::MainWindow});
                                });
}

} // namespace tessaroll
