/*
 * Builds and runs the modal renewal window for the current licence and shows the licence's renewal
 * history in a popover. show_renew_window reads the licence and its history, opens RenewWindow
 * over the disabled main window and lets build_renew_window lay it out. It then hands control to
 * run_renew_window, which loops on Renew until renew_license succeeds, the licence is found gone,
 * or the user cancels. Whether the licence's interval has a term (term_months) decides both
 * whether the New expiry picker is enabled and whether requested_renewal sends its date.
 * history_row's three newline-separated parts fill the history list's three columns;
 * renewal_history_text flattens them to one line each.
 */
#include "ui/renew_window.h"

#include "base/translation.h"
#include "store/records.h"
#include "store/renewals.h"
#include "store/sql_text.h"
#include "ui/editor_form.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tessaroll {

namespace {

constexpr int window_width = 440;
constexpr int window_height = 362;

// Fixed notation with two decimals, so 12.5 shows as "12.50". std::to_chars writes no terminating
// null, so the string is built from the buffer up to result.ptr.
std::string price_shown(double amount) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

// A history row: the day paid, what was paid, and the expiry it bought.
std::string history_row(const Renewal& renewal) {
    // For example "12.50 EUR", or "12.50 EUR (was 10.00 EUR)" when the renewal records a previous
    // price.
    std::string price = price_shown(renewal.price) + " " + renewal.currency_code;
    if (renewal.previous_price) {
        const std::string before =
            price_shown(*renewal.previous_price) + " " + renewal.previous_currency_code;
        // TRANSLATORS: a renewal's price (%1) and the licence's price before it (%2), each with its currency.
        price = fill(tr("%1 (was %2)"), {price, before});
    }
    // Each newline-separated part fills one column of the history list, in the order Paid on,
    // Price, Expiry.
    return renewal.renewed_on + "\n" + price + "\n" + renewal.new_expiry;
}

// The label is placed 2 pixels lower than its field so their texts line up. The field always goes
// at x 150 and is 24 high; only the width from the caller's rect is kept. The field is then tied
// to its label through field.label.
void add_field(Controls& c, int label, const char* title, int y, ControlSpec field) {
    c.create(window_ids::RenewWindow,
             {.kind = ControlKind::label, .id = label, .rect = {20, y + 2, 120, 20}, .text = title});
    field.rect = {150, y, field.rect.width, 24};
    field.label = label;
    c.create(window_ids::RenewWindow, field);
}

void build_renew_window(UiContext& ui, const LicenseRecord& license, const std::vector<Renewal>& history) {
    Controls& c = ui.controls;
    // A licence whose interval has a term is extended by one term. A licence without one needs the
    // user to pick the new expiry, which is why the picker below is enabled only then.
    const bool by_term = term_months(license.license_interval).has_value();
    const std::string summary =
        // TRANSLATORS: %1 is the app's name, %2 its expiry date, %3 its interval (Monthly, Annually...).
        by_term ? fill(tr("%1 expires %2; renewing adds one %3 term."),
                       {license.app_name, license.expiry_date, tr(license.license_interval.c_str())})
                // TRANSLATORS: %1 is the app's name, %2 its expiry date.
                : fill(tr("%1 expires %2; it has no interval: choose its new expiry date."),
                       {license.app_name, license.expiry_date});
    c.create(window_ids::RenewWindow, {.kind = ControlKind::label,
                                       .id = ids::RenewSummaryLabel,
                                       .rect = {20, 14, 400, 20},
                                       .text = summary});
    // Paid on starts at today's UTC day, taken from the platform clock.
    add_field(c, ids::RenewPaidOnLabel, tr("Paid on"), 46,
              {.kind = ControlKind::date_picker,
               .id = ids::RenewPaidOnPicker,
               .rect = {0, 0, 140, 0},
               .text = utc_day_of(ui.platform.facts.now_ms())});
    // Price starts at the licence's own cost, in the same two-decimal form the price field is
    // parsed back from.
    add_field(c, ids::RenewPriceLabel, tr("Price"), 78,
              {.kind = ControlKind::text_field,
               .id = ids::RenewPriceField,
               .rect = {0, 0, 140, 0},
               .text = price_shown(license.cost)});
    add_field(c, ids::RenewCurrencyLabel, tr("Currency"), 110,
              {.kind = ControlKind::text_field,
               .id = ids::RenewCurrencyField,
               .rect = {0, 0, 80, 0},
               .text = license.currency_code,
               .max_length = 3});
    // New expiry starts at the current expiry date and can be edited only when the interval has no
    // term.
    add_field(c, ids::RenewUntilLabel, tr("New expiry"), 142,
              {.kind = ControlKind::date_picker,
               .id = ids::RenewUntilPicker,
               .rect = {0, 0, 140, 0},
               .text = license.expiry_date,
               .enabled = !by_term});
    c.create(window_ids::RenewWindow, {.kind = ControlKind::label,
                                       .id = ids::RenewHistoryLabel,
                                       .rect = {20, 178, 400, 20},
                                       .text = tr("Renewals")});
    // The column widths 100 + 200 + 99 sum to 399, just inside the list's 400-pixel width.
    c.create(window_ids::RenewWindow,
             {.kind = ControlKind::list,
              .id = ids::RenewHistoryList,
              .rect = {20, 200, 400, 112},
              .columns = {{tr("Paid on"), 100}, {tr("Price"), 200}, {tr("Expiry"), 99}},
              .alternating_rows = true,
              .label = ids::RenewHistoryLabel});
    for (const Renewal& renewal : history)
        c.add_item(ids::RenewHistoryList, history_row(renewal));
    c.create(window_ids::RenewWindow, {.kind = ControlKind::push_button,
                                       .id = ids::RenewCancelButton,
                                       .rect = {240, 324, 90, 25},
                                       .text = tr("Cancel")});
    c.create(window_ids::RenewWindow, {.kind = ControlKind::push_button,
                                       .id = ids::RenewButton,
                                       .rect = {340, 324, 90, 25},
                                       // TRANSLATORS: a button that records the renewal.
                                       .text = tr("Renew")});
    c.set_default_button(window_ids::RenewWindow, ids::RenewButton);
}

// What the window asks for; a refusal with its box when the price is no number.
Outcome<RenewalRequest> requested_renewal(const Controls& c, bool by_term) {
    // NaN and infinities are refused along with text that is no number, so only a finite price
    // reaches the request.
    const std::optional<double> price = whole_text_to_cost(c.text(ids::RenewPriceField));
    if (!price || !std::isfinite(*price))
        return refusal(Message{.title = tr("Error!"),
                               .text = tr("The price must be a number such as 12.50.\n"),
                               .kind = MessageKind::failure});
    RenewalRequest request;
    request.on = c.text(ids::RenewPaidOnPicker);
    request.price = price;
    request.currency_code = c.text(ids::RenewCurrencyField);
    // With a term the new expiry is left unset, and the picker's disabled text is never read.
    if (!by_term)
        request.new_expiry = c.text(ids::RenewUntilPicker);
    return request;
}

// Waits for Renew or Cancel; true once a renewal was recorded.
bool run_renew_window(UiContext& ui, std::int64_t id, bool by_term) {
    // Each failed Renew shows its message and, unless the licence is gone, returns the window to
    // the user to correct and try again. A refused price is wrapped into Outcome<Renewal> so that
    // both kinds of failure take the same message path.
    for (;;) {
        const Event event = wait_for(ui.controls, [](const Event& e) {
            return (e.kind == EventKind::control &&
                    (e.id == ids::RenewButton || e.id == ids::RenewCancelButton)) ||
                   (e.kind == EventKind::close && e.window == window_ids::RenewWindow);
        });
        // Cancel and closing RenewWindow both end the loop with no renewal recorded.
        if (event.kind != EventKind::control || event.id != ids::RenewButton)
            return false;
        const Outcome<RenewalRequest> request = requested_renewal(ui.controls, by_term);
        const Outcome<Renewal> renewed = request ? renew_license(ui.state.database_path, id, request.value())
                                                 : Outcome<Renewal>(request.failure());
        if (renewed)
            return true;
        show_message_box(ui, renewed);
        // A licence that no longer exists cannot be renewed by retrying, so the window gives up.
        if (renewed.problem() == Problem::not_found)
            return false;
        // Makes RenewWindow key again after the message box, so the user can keep editing.
        ui.controls.make_key_window(window_ids::RenewWindow);
    }
}

} // namespace

// With no renewals this returns a single sentence. Otherwise it returns a header and then one line
// per renewal, with history_row's newlines turned into spaces, e.g. "paid-on price currency
// new-expiry".
std::string renewal_history_text(const std::vector<Renewal>& renewals) {
    if (renewals.empty())
        return tr("This license has not been renewed yet.");
    std::string text = tr("Renewals (paid on, price, expiry):");
    for (const Renewal& renewal : renewals) {
        std::string row = history_row(renewal);
        std::replace(row.begin(), row.end(), '\n', ' ');
        text += "\n" + row;
    }
    return text;
}

// A visible popover is hidden and nothing is read. Otherwise the history is read afresh each time,
// so the text is current. The popover is created on first use, anchored to RenewalsButton, and
// only retexted after that. A failed read shows its box and leaves the popover as it was.
void toggle_renewal_history(UiContext& ui) {
    Controls& c = ui.controls;
    if (c.exists(ids::RenewalsPopover) && c.visible(ids::RenewalsPopover))
        return c.set_visible(ids::RenewalsPopover, false);
    const Outcome<std::vector<Renewal>> history =
        license_renewals(ui.state.database_path, ui.state.current_record_id);
    if (!history)
        return show_message_box(ui, history);
    const std::string text = renewal_history_text(history.value());
    if (!c.exists(ids::RenewalsPopover))
        c.create(window_ids::MainWindow, {.kind = ControlKind::popover,
                                          .id = ids::RenewalsPopover,
                                          .rect = {0, 0, 440, 200},
                                          .text = text,
                                          .anchor = ids::RenewalsButton,
                                          .inner = {20, 20, 400, 160}});
    else
        c.set_text(ids::RenewalsPopover, text);
    c.set_visible(ids::RenewalsPopover, true);
}

// An id below 1 means no licence is current, so nothing happens. A licence whose expiry is
// no_expiry_date, or is not a parseable day, is refused before anything opens. Both reads happen
// before the window opens, so a failure never leaves a half-built modal window.
void show_renew_window(UiContext& ui) {
    const std::int64_t id = ui.state.current_record_id;
    if (id < 1)
        return;
    const Outcome<LicenseRecord> license = read_license(ui.state.database_path, id);
    if (!license)
        return show_message_box(ui, license);
    if (license.value().expiry_date == no_expiry_date || !parse_day(license.value().expiry_date))
        return show_message_box(ui, Message{.title = tr("Error!"),
                                            .text = tr("This license has no expiry date to renew.\n"),
                                            .kind = MessageKind::failure});
    const Outcome<std::vector<Renewal>> history = license_renewals(ui.state.database_path, id);
    if (!history)
        return show_message_box(ui, history);

    const int main_window = window_ids::MainWindow;
    if (!ui.controls.open_window({.id = window_ids::RenewWindow,
                                  .width = window_width,
                                  .height = window_height,
                                  .title = tr("Renew License"),
                                  .parent = main_window,
                                  .minimise_button = false}))
        return;
    build_renew_window(ui, license.value(), history.value());
    // The main window is disabled for the modal loop. Afterwards it is re-enabled after
    // RenewWindow closes and then made key, so focus returns to it.
    ui.controls.set_window_enabled(main_window, false);
    ui.controls.make_key_window(window_ids::RenewWindow);
    // The same by_term test that build_renew_window used, so the request matches the controls that
    // were enabled.
    const bool renewed = run_renew_window(ui, id, term_months(license.value().license_interval).has_value());
    ui.controls.close_window(window_ids::RenewWindow);
    ui.controls.set_window_enabled(main_window, true);
    ui.controls.make_key_window(main_window);
    // Unsaved typing stays: Save Changes then merges it with the new expiry and price.
    if (renewed && !editor_changed(ui))
        load_license_form(ui, id);
    // The popover's text no longer includes the new renewal. Hiding it makes the next toggle read
    // the history again.
    if (renewed && ui.controls.exists(ids::RenewalsPopover))
        ui.controls.set_visible(ids::RenewalsPopover, false);
}

} // namespace tessaroll
