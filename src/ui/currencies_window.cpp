/*
 * Runs a modal window for exchange rates. show_currencies opens it over the disabled main window,
 * lays out its controls and fills the list, then loops on events until it is closed. Each button
 * writes to the register through its own call. After every button action, refill rereads the rates
 * and the converted currency, and the next Set Rate uses the currency it returns. A list row holds
 * four cells joined by line feeds: currencies_row writes them, and selection and deletion split
 * them again.
 */
#include "ui/currencies_window.h"

#include "base/text.h"
#include "base/translation.h"
#include "platform/locale_facts.h"
#include "reports/converted_total.h"
#include "reports/format_amount.h"
#include "store/connection.h"
#include "store/renewals.h"
#include "store/sql_text.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"

#include <cmath>

namespace tessaroll {

namespace {

constexpr int window_width = 480;
constexpr int window_height = 404;
// Every control created and every close event checked here is tied to this window id.
constexpr int window = window_ids::CurrenciesWindow;

Message currencies_refusal(const std::string& text) {
    return Message{.title = tr("Error!"), .text = text, .kind = MessageKind::failure};
}

// Puts a 120-wide label at x 20, two pixels below the field's top, and links the field to it; a
// field at y 244 gets its label at y 246.
void add_labelled(Controls& c, int label, const char* title, Rect place, ControlSpec field) {
    c.create(window,
             {.kind = ControlKind::label, .id = label, .rect = {20, place.y + 2, 120, 20}, .text = title});
    field.rect = place;
    field.label = label;
    c.create(window, field);
}

void build_currencies_window(Controls& c, const std::string& today) {
    // Three characters, the length of an ISO currency code.
    add_labelled(c, ids::CurrenciesConvertedLabel, tr("Converted into"), {150, 14, 80, 24},
                 {.kind = ControlKind::text_field, .id = ids::CurrenciesConvertedField, .max_length = 3});
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::CurrenciesConvertButton,
                      .rect = {240, 14, 110, 25},
                      // TRANSLATORS: a button that converts into the currency typed beside it.
                      .text = tr("Change")});
    c.create(window, {.kind = ControlKind::label,
                      .id = ids::CurrenciesListLabel,
                      .rect = {20, 50, 440, 20},
                      .text = tr("Rates: one unit of the currency in the converted currency")});
    // The column widths 90, 150, 80 and 119 add up to 439, which fits the list's 440.
    c.create(window,
             {.kind = ControlKind::list,
              .id = ids::CurrenciesList,
              .rect = {20, 72, 440, 160},
              // TRANSLATORS: column headers; "Into" is the currency a rate converts into.
              .columns = {{tr("Currency"), 90}, {tr("Rate"), 150}, {tr("Into"), 80}, {tr("Date"), 119}},
              .alternating_rows = true,
              .label = ids::CurrenciesListLabel});
    add_labelled(c, ids::CurrenciesCodeLabel, tr("Currency"), {150, 244, 80, 24},
                 {.kind = ControlKind::text_field, .id = ids::CurrenciesCodeField, .max_length = 3});
    add_labelled(c, ids::CurrenciesRateLabel, tr("Rate"), {150, 276, 140, 24},
                 {.kind = ControlKind::text_field, .id = ids::CurrenciesRateField});
    add_labelled(c, ids::CurrenciesDateLabel, tr("Date"), {150, 308, 140, 24},
                 {.kind = ControlKind::date_picker, .id = ids::CurrenciesDatePicker, .text = today});
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::CurrenciesSetButton,
                      .rect = {20, 358, 110, 25},
                      .text = tr("Set Rate")});
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::CurrenciesDeleteButton,
                      .rect = {140, 358, 110, 25},
                      .text = tr("Delete Rate")});
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::CurrenciesCloseButton,
                      .rect = {380, 358, 80, 25},
                      .text = tr("Close")});
    c.set_default_button(window, ids::CurrenciesCloseButton);
}

// The list and the converted currency as the register holds them now; that currency.
std::string refill(UiContext& ui) {
    const std::string locale = ui.platform.facts.locale_identifier();
    // Both reads share one connection. The result pairs the converted currency with the rates;
    // when a read fails, it carries the conversion read's failure first and the rates read's
    // failure otherwise.
    const auto read = with_connection(ui.state.database_path, [&](const Connection& connection) {
        const Outcome<ConversionRates> used = conversion_rates(connection, ui.platform.facts.currency_code());
        const Outcome<std::vector<ExchangeRate>> rates = exchange_rates(connection);
        return used && rates ? Outcome<std::pair<std::string, std::vector<ExchangeRate>>>(
                                   std::pair(used.value().into, rates.value()))
                             : Outcome<std::pair<std::string, std::vector<ExchangeRate>>>(
                                   used ? rates.failure() : used.failure());
    });
    // After a failed read the message is shown, the field and list keep what they showed, and the
    // platform's currency code stands in as the converted currency.
    if (!read) {
        show_message_box(ui, read);
        return ui.platform.facts.currency_code();
    }
    Controls& c = ui.controls;
    c.set_text(ids::CurrenciesConvertedField, read.value().first);
    // Cleared first, so repeated refills never duplicate rows.
    c.clear_items(ids::CurrenciesList);
    for (const ExchangeRate& rate : read.value().second)
        c.add_item(ids::CurrenciesList, currencies_row(rate, locale));
    return read.value().first;
}

// The typed code upper-cased, when ICU knows it as a currency.
std::optional<std::string> typed_currency(const Controls& c, int field) {
    // " eur " becomes "EUR"; anything that known_currency_code rejects gives nothing.
    const std::string code = ascii_upper(trim_spaces(c.text(field)));
    return known_currency_code(code) ? std::optional<std::string>(code) : std::nullopt;
}

Outcome<> set_typed_rate(UiContext& ui, const std::string& into) {
    const Controls& c = ui.controls;
    const std::optional<std::string> code = typed_currency(c, ids::CurrenciesCodeField);
    if (!code)
        return refusal(currencies_refusal(tr("The currency must be an ISO 4217 code such as EUR.\n")));
    // The locale's decimal separator decides how a comma reads: with "," the text "12,50" is 12.5,
    // and otherwise "1,500" is 1500. Text after the number, as in "12x", gives nothing.
    const std::optional<double> rate = whole_typed_text_to_cost(c.text(ids::CurrenciesRateField),
                                                                ui.platform.facts.decimal_separator() == ",");
    // Zero and negative rates are refused.
    if (!rate || !std::isfinite(*rate) || !(*rate > 0))
        return refusal(currencies_refusal(tr("An exchange rate must be a number above 0.\n")));
    // The rate is dated by the picker's text and converts into the currency from the last refill.
    const Outcome<ExchangeRate> kept =
        set_exchange_rate(ui.state.database_path, *code, *rate, c.text(ids::CurrenciesDatePicker), into);
    return kept ? Outcome<>() : Outcome<>(kept.failure());
}

Outcome<> delete_selected_rate(UiContext& ui) {
    const std::string row = ui.controls.text(ids::CurrenciesList);
    const std::vector<std::string_view> cells = split(row, '\n');
    if (cells.size() != 4)
        return refusal(currencies_refusal(tr("Choose the rate to delete in the list.\n")));
    // Deletes by the row's currency code (cell 0) and date (cell 3); the count of deleted rates
    // goes unused.
    const Outcome<int> deleted =
        delete_exchange_rates(ui.state.database_path, std::string(cells[0]), std::string(cells[3]));
    return deleted ? Outcome<>() : Outcome<>(deleted.failure());
}

Outcome<> change_converted(UiContext& ui) {
    const std::optional<std::string> code = typed_currency(ui.controls, ids::CurrenciesConvertedField);
    if (!code)
        return refusal(currencies_refusal(tr("The currency must be an ISO 4217 code such as EUR.\n")));
    return set_converted_currency(ui.state.database_path, *code);
}

// A chosen row's values in the fields, to change it.
void take_selected_row(Controls& c) {
    // Same four-cell layout as currencies_row; any other row leaves the fields as they are.
    const std::string row = c.text(ids::CurrenciesList);
    const std::vector<std::string_view> cells = split(row, '\n');
    if (cells.size() != 4)
        return;
    c.set_text(ids::CurrenciesCodeField, std::string(cells[0]));
    // The rate cell holds the locale-formatted text, which Set Rate reads again the locale's way.
    c.set_text(ids::CurrenciesRateField, std::string(cells[1]));
    c.set_text(ids::CurrenciesDatePicker, std::string(cells[3]));
}

void run_currencies_window(UiContext& ui, std::string converted) {
    Controls& c = ui.controls;
    for (;;) {
        // Typing and focus changes wait for a button; a row chosen fills the fields.
        const Event event = wait_for(c, [](const Event& e) {
            // Focus changes on the list are not selections, so they are filtered out with the
            // typing.
            const bool acted = e.id == ids::CurrenciesSetButton || e.id == ids::CurrenciesDeleteButton ||
                               e.id == ids::CurrenciesConvertButton || e.id == ids::CurrenciesCloseButton ||
                               (e.id == ids::CurrenciesList && e.sub != EventSub::focus_gained &&
                                e.sub != EventSub::focus_lost);
            return (e.kind == EventKind::control && acted) ||
                   (e.kind == EventKind::close && e.window == window);
        });
        // Any event other than a control's, which the filter allows only as this window's close,
        // ends the loop, as Close does; the caller closes the window.
        if (event.kind != EventKind::control || event.id == ids::CurrenciesCloseButton)
            return;
        // A choice in the list only fills the fields; nothing is written and nothing is refilled.
        if (event.id == ids::CurrenciesList) {
            take_selected_row(c);
            continue;
        }
        // Only Set Rate, Delete Rate or Change can reach this point, because the filter passes
        // only them, Close and the list.
        Outcome<> done;
        if (event.id == ids::CurrenciesSetButton)
            done = set_typed_rate(ui, converted);
        else if (event.id == ids::CurrenciesDeleteButton)
            done = delete_selected_rate(ui);
        else if (event.id == ids::CurrenciesConvertButton)
            done = change_converted(ui);
        // A refusal or failure is shown, then key focus goes back to this window.
        if (!done) {
            show_message_box(ui, done);
            c.make_key_window(window);
        }
        // Runs after every action, whether it failed or not, and keeps the converted currency for
        // the next Set Rate.
        converted = refill(ui);
    }
}

} // namespace

// The currency code, the rate formatted for the locale, the target code and the date, joined by
// line feeds; a missing rate shows as 0.
std::string currencies_row(const ExchangeRate& rate, const std::string& locale_identifier) {
    return rate.currency_code + "\n" + format_rate(rate.rate.value_or(0), locale_identifier) + "\n" +
           rate.into_code + "\n" + rate.rated_on;
}

// Modal: the main window stays disabled while this one runs and becomes enabled and key again once
// it closes. If the window cannot be opened, nothing else happens.
void show_currencies(UiContext& ui) {
    const int main_window = window_ids::MainWindow;
    if (!ui.controls.open_window({.id = window,
                                  .width = window_width,
                                  .height = window_height,
                                  .title = tr("Currencies"),
                                  .parent = main_window,
                                  .minimise_button = false}))
        return;
    // The date picker starts at the current UTC day.
    build_currencies_window(ui.controls, utc_day_of(ui.platform.facts.now_ms()));
    const std::string converted = refill(ui);
    ui.controls.set_window_enabled(main_window, false);
    ui.controls.make_key_window(window);
    ui.controls.set_focus(ids::CurrenciesCodeField);
    run_currencies_window(ui, converted);
    ui.controls.close_window(window);
    ui.controls.set_window_enabled(main_window, true);
    ui.controls.make_key_window(main_window);
}

} // namespace tessaroll
