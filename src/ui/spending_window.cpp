/*
 * Shows spending per month in a modal window that has a currency pop-up, a bar chart and a table
 * of the same figures. show_spending reads the months (asked for with a count of 12) and the
 * conversion rates in one connection, and spending_figures adds converted copies of the months
 * when rates allow. The window then runs an event loop until Close. In that loop, choosing an
 * entry refills the chart and the table together, the view button swaps them in place, and the
 * export buttons save the chart's picture. spending_bars encodes each month as the
 * newline-separated text the chart takes.
 */
#include "ui/spending_window.h"

#include "base/translation.h"
#include "exchange/output_file.h"
#include "store/connection.h"
#include "store/renewals.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"

#include <algorithm>
#include <charconv>

namespace tessaroll {

namespace {

constexpr int window_width = 720;
constexpr int window_height = 424;
// The chart and the table share this rectangle, and one of them is always hidden, so switching
// views swaps them in place.
constexpr Rect figures_rect{20, 48, 680, 300};
// The names are only marked with N_ and are translated with tr where they are used. Index 0 is
// January, so a month number is looked up at number - 1.
constexpr const char* month_names[] = {N_("January"),   N_("February"), N_("March"),    N_("April"),
                                       N_("May"),       N_("June"),     N_("July"),     N_("August"),
                                       N_("September"), N_("October"),  N_("November"), N_("December")};
// TRANSLATORS: a month's short name under its bar in the spending chart; at most three or four letters.
constexpr const char* month_short_names[] = {N_("Jan"), N_("Feb"), N_("Mar"), N_("Apr"),
                                             N_("May"), N_("Jun"), N_("Jul"), N_("Aug"),
                                             N_("Sep"), N_("Oct"), N_("Nov"), N_("Dec")};

// The first entry in the currency wins, and a missing currency counts as 0, so that month's bar
// has no height from that side.
double amount_in(const std::vector<CurrencyAmount>& amounts, const std::string& currency) {
    for (const CurrencyAmount& amount : amounts) {
        if (amount.code == currency)
            return amount.amount;
    }
    return 0;
}

// A zero amount reads "nothing" instead of a formatted zero amount, for the bar names that screen
// readers speak.
std::string said(double amount, const std::string& currency, const CurrencyStyle& style) {
    // TRANSLATORS: an amount of none in the spending chart, as in "paid nothing, due 10 €".
    return amount == 0 ? std::string(tr("nothing")) : amounts_text({{currency, amount}}, style);
}

// Every currency the figures hold, in currency order; the locale's when they hold none.
std::vector<std::string> currencies_of(const std::vector<MonthSpending>& months, const CurrencyStyle& style) {
    // Used as a set of codes: += 0 only inserts a key, so the amounts themselves are ignored.
    CurrencyAmounts seen;
    for (const MonthSpending& month : months) {
        for (const auto* amounts : {&month.paid, &month.due})
            for (const CurrencyAmount& amount : *amounts)
                seen[amount.code] += 0;
    }
    // With no figures at all, the locale's currency is added, so the pop-up is never empty and
    // choices.front() in show_spending has an entry.
    if (seen.empty())
        seen[style.currency_code] = 0;
    std::vector<std::string> codes;
    for (const CurrencyAmount& amount : in_currency_order(seen, style.currency_code))
        codes.push_back(amount.code);
    return codes;
}

constexpr const char* legend = N_("Filled bars: renewals paid. Hollow bars: renewals due from today on.");

// What the window can show: the months per currency, and with exchange rates the same months in
// the converted currency, offered first as "EUR (converted)".
struct SpendingFigures {
    std::vector<MonthSpending> months;
    CurrencyStyle style;
    std::vector<MonthSpending> converted_months;
    // The converted entry is offered, and chosen, only when this is non-empty.
    std::string converted_item; // empty without rates
    std::string converted_currency;
    std::string rates_note;
};

SpendingFigures spending_figures(std::vector<MonthSpending> months, const CurrencyStyle& style,
                                 const ConversionRates& rates) {
    SpendingFigures figures{std::move(months), style, {}, {}, {}, {}};
    // Without a conversion the figures stay per currency and the pop-up gets no converted entry.
    const std::optional<ConvertedSpending> converted = convert_spending(figures.months, rates);
    if (!converted)
        return figures;
    figures.converted_currency = rates.into;
    // TRANSLATORS: an entry of the currency pop-up; %1 is the currency code the figures are converted into.
    figures.converted_item = fill(tr("%1 (converted)"), {rates.into});
    // converted->paid and converted->due are indexed in step with months. Zero sums are left out,
    // so such a month shows empty amounts and a bar named "nothing".
    for (std::size_t i = 0; i < figures.months.size(); ++i) {
        MonthSpending month{figures.months[i].month, {}, {}};
        if (converted->paid[i] != 0)
            month.paid.push_back({rates.into, converted->paid[i]});
        if (converted->due[i] != 0)
            month.due.push_back({rates.into, converted->due[i]});
        figures.converted_months.push_back(std::move(month));
    }
    // Both sides' rates and left-out currencies, once each.
    ConvertedTotal named = converted->paid_total;
    // Merges the due side's rates into the paid side's rates without duplicates. For example, paid
    // used USD→EUR and due used USD→EUR and GBP→EUR, so the note names two rates. Missing codes
    // are merged the same way below.
    for (const ExchangeRate& rate : converted->due_total.used) {
        if (std::find(named.used.begin(), named.used.end(), rate) == named.used.end())
            named.used.push_back(rate);
    }
    for (const std::string& code : converted->due_total.missing) {
        if (std::find(named.missing.begin(), named.missing.end(), code) == named.missing.end())
            named.missing.push_back(code);
    }
    // TRANSLATORS: %1 names the rates used, as in "at 1 USD = 0.9 EUR (2025-01-01)", and any currency left
    // out.
    figures.rates_note = fill(tr("Converted %1"), {rates_used_text(named, style)});
    return figures;
}

// The chart and the table are refilled together, so swapping views always shows the same entry.
// Each table row is "month\npaid\ndue", one cell per column.
void fill_figures(Controls& c, const std::vector<MonthSpending>& months, const std::string& currency,
                  const CurrencyStyle& style) {
    c.clear_items(ids::SpendingChart);
    for (const std::string& bar : spending_bars(months, currency, style))
        c.add_item(ids::SpendingChart, bar);
    c.clear_items(ids::SpendingTable);
    for (const MonthSpending& month : months)
        c.add_item(ids::SpendingTable, month.month + "\n" + amounts_text(month.paid, style) + "\n" +
                                           amounts_text(month.due, style));
}

// The pop-up is tied to its label. The table starts hidden behind the chart, and its columns 120 +
// 279 + 279 = 678 fit the 680-wide rectangle.
void build_spending_window(Controls& c, const std::vector<std::string>& currencies) {
    const int window = window_ids::SpendingWindow;
    c.create(window, {.kind = ControlKind::label,
                      .id = ids::SpendingCurrencyLabel,
                      .rect = {20, 14, 70, 22},
                      .text = tr("Currency")});
    c.create(window, {.kind = ControlKind::popup,
                      .id = ids::SpendingCurrencyPopup,
                      .rect = {92, 12, 150, 26},
                      .items = currencies,
                      .label = ids::SpendingCurrencyLabel});
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::SpendingViewButton,
                      .rect = {580, 12, 120, 26},
                      .text = tr("Show Table")});
    c.create(window, {.kind = ControlKind::bar_chart,
                      .id = ids::SpendingChart,
                      .rect = figures_rect,
                      .name = tr("Spending by month")});
    c.create(window, {.kind = ControlKind::list,
                      .id = ids::SpendingTable,
                      .rect = figures_rect,
                      // TRANSLATORS: column headers: the month, what was paid in it, what falls due in it.
                      .columns = {{tr("Month"), 120}, {tr("Paid"), 279}, {tr("Due"), 279}},
                      .alternating_rows = true,
                      .visible = false,
                      .name = tr("Spending by month")});
    c.create(window, {.kind = ControlKind::label,
                      .id = ids::SpendingLegendLabel,
                      .rect = {20, 354, 680, 20},
                      .text = tr(legend)});
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::SpendingPngButton,
                      .rect = {20, 386, 120, 26},
                      .text = tr("Export PNG...")});
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::SpendingSvgButton,
                      .rect = {150, 386, 120, 26},
                      .text = tr("Export SVG...")});
    c.create(window, {.kind = ControlKind::push_button,
                      .id = ids::SpendingCloseButton,
                      .rect = {620, 386, 80, 26},
                      .text = tr("Close")});
    c.set_default_button(window, ids::SpendingCloseButton);
}

// A cancelled save dialog returns an empty path, and nothing is written.
void export_picture(UiContext& ui, PictureFormat format) {
    const bool svg = format == PictureFormat::svg;
    const std::string path = ui.platform.dialogs.save_file(
        svg ? tr("Export Spending as SVG") : tr("Export Spending as PNG"),
        svg ? "spending.svg" : "spending.png",
        {svg ? FileFilter{tr("SVG drawing"), "*.svg"} : FileFilter{tr("PNG image"), "*.png"}});
    if (path.empty())
        return;
    // The picture is always taken from the chart control, which is why the export buttons are
    // disabled while the table shows.
    const std::string bytes = ui.controls.picture(ids::SpendingChart, format);
    OutputFile file(path, ui.state.database_path);
    if (!file.is_open())
        return show_message_box(ui, Outcome<>(not_opened(file, path)));
    file.write(bytes);
    // An empty picture is marked as a failure on the file before committed reports the outcome.
    if (bytes.empty())
        file.fail();
    show_message_box(ui, committed(file, path,
                                   {.title = tr("Success!"),
                                    // TRANSLATORS: %1 is the picture file's path.
                                    .text = fill(tr("The spending picture was exported to:\n%1"), {path}),
                                    .kind = MessageKind::announcement}));
}

// The chosen entry's figures, and under them the rates they were converted at.
void show_figures(Controls& c, const SpendingFigures& figures, const std::string& chosen) {
    // The chosen entry matches the converted entry only when rates exist. Otherwise it is a
    // currency code taken straight from the pop-up.
    const bool converted = !figures.converted_item.empty() && chosen == figures.converted_item;
    if (converted)
        fill_figures(c, figures.converted_months, figures.converted_currency, figures.style);
    else
        fill_figures(c, figures.months, chosen, figures.style);
    // The converted view replaces the legend with the rates note, and any other choice puts the
    // legend back.
    c.set_text(ids::SpendingLegendLabel, converted ? figures.rates_note : std::string(tr(legend)));
}

// Serves the window until Close; the chart and the table show the chosen currency's figures.
void run_spending_window(UiContext& ui, const SpendingFigures& figures) {
    Controls& c = ui.controls;
    for (;;) {
        // Only this window's control events and its close event end the wait.
        const Event event = wait_for(c, [](const Event& e) {
            return (e.kind == EventKind::control && e.window == window_ids::SpendingWindow) ||
                   (e.kind == EventKind::close && e.window == window_ids::SpendingWindow);
        });
        // Closing the window, or pressing Close, ends the loop. show_spending then closes the
        // window.
        if (event.kind != EventKind::control || event.id == ids::SpendingCloseButton)
            return;
        if (event.id == ids::SpendingCurrencyPopup) {
            show_figures(c, figures, c.text(ids::SpendingCurrencyPopup));
        } else if (event.id == ids::SpendingViewButton) {
            // Toggles from the table's current visibility, so repeated clicks alternate between
            // table and chart.
            const bool table = !c.visible(ids::SpendingTable);
            c.set_visible(ids::SpendingTable, table);
            c.set_visible(ids::SpendingChart, !table);
            c.set_enabled(ids::SpendingPngButton, !table);
            c.set_enabled(ids::SpendingSvgButton, !table);
            c.set_text(ids::SpendingViewButton, table ? tr("Show Chart") : tr("Show Table"));
            c.set_focus(table ? ids::SpendingTable : ids::SpendingChart);
        } else if (event.id == ids::SpendingPngButton || event.id == ids::SpendingSvgButton) {
            export_picture(ui, event.id == ids::SpendingSvgButton ? PictureFormat::svg : PictureFormat::png);
            // Returns the key to this window after the save dialog and the message box.
            c.make_key_window(window_ids::SpendingWindow);
        }
    }
}

} // namespace

std::vector<std::string> spending_bars(const std::vector<MonthSpending>& months, const std::string& currency,
                                       const CurrencyStyle& style) {
    std::vector<std::string> bars;
    for (const MonthSpending& month : months) {
        const double paid = amount_in(month.paid, currency);
        const double due = amount_in(month.due, currency);
        // The month text is read as "YYYY-MM" from its digits at positions 5 and 6. "2025-03"
        // gives 3, which is month_names[2], March, and "2025" is the year.
        const int number = (month.month[5] - '0') * 10 + (month.month[6] - '0');
        const std::string name =
            // TRANSLATORS: a bar's name for screen readers: %1 %2 are the month and year, %3 and %4 amounts.
            fill(tr("%1 %2: paid %3, due %4"), {tr(month_names[number - 1]), month.month.substr(0, 4),
                                                said(paid, currency, style), said(due, currency, style)});
        char height[64];
        // The bar height is paid + due, written by to_chars in its shortest form. Paid 0 and due
        // 10 give "10".
        const auto end = std::to_chars(height, height + sizeof height, paid + due);
        // A month with nothing paid but something due gets the extra "forecast" line. Paid 0 and
        // due 10 give "Mar\n10\nMarch 2025: paid nothing, due …\nforecast".
        bars.push_back(std::string(tr(month_short_names[number - 1])) + "\n" + std::string(height, end.ptr) +
                       "\n" + name + (paid == 0 && due > 0 ? "\nforecast" : ""));
    }
    return bars;
}

void show_spending(UiContext& ui) {
    const CurrencyStyle style = currency_style(ui.platform.facts);
    // Both queries run in one connection. The first failure is returned as the outcome and shown
    // in a message box below.
    const Outcome<SpendingFigures> figures = with_connection(
        ui.state.database_path, [&](const Connection& connection) -> Outcome<SpendingFigures> {
            Outcome<std::vector<MonthSpending>> months = spending_by_month(
                connection, utc_day_of(ui.platform.facts.now_ms()), 12, style.currency_code);
            if (!months)
                return months.failure();
            const Outcome<ConversionRates> rates = conversion_rates(connection, style.currency_code);
            if (!rates)
                return rates.failure();
            return spending_figures(std::move(months.value()), style, rates.value());
        });
    if (!figures)
        return show_message_box(ui, figures);
    const int main_window = window_ids::MainWindow;
    // If the window fails to open, the function returns before the main window is disabled.
    if (!ui.controls.open_window({.id = window_ids::SpendingWindow,
                                  .width = window_width,
                                  .height = window_height,
                                  .title = tr("Tessaroll Spending"),
                                  .parent = main_window,
                                  .minimise_button = false}))
        return;
    std::vector<std::string> choices = currencies_of(figures.value().months, style);
    // The converted entry goes in front, so when rates exist it is the entry shown first.
    if (!figures.value().converted_item.empty())
        choices.insert(choices.begin(), figures.value().converted_item);
    build_spending_window(ui.controls, choices);
    show_figures(ui.controls, figures.value(), choices.front());
    ui.controls.set_window_enabled(main_window, false);
    ui.controls.make_key_window(window_ids::SpendingWindow);
    ui.controls.set_focus(ids::SpendingChart);
    // Blocks until Close. The window is then closed and the main window is enabled and made key
    // again.
    run_spending_window(ui, figures.value());
    ui.controls.close_window(window_ids::SpendingWindow);
    ui.controls.set_window_enabled(main_window, true);
    ui.controls.make_key_window(main_window);
}

} // namespace tessaroll
