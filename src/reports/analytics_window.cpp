/*
 * Builds the analytics window and runs it until the user presses Close. A child of the main window
 * gets a tab panel with one list per breakdown and a last Cost list, each filled from the register
 * at database_path. The main window is then disabled and wait_for holds control until Close is
 * pressed; the window is then closed, the main window enabled again and made key, in that order.
 */
#include "reports/analytics_window.h"

#include "platform/controls.h"
#include "platform/facts.h"
#include "reports/breakdown.h"
#include "reports/costs.h"
#include "reports/report_windows.h"

namespace tessaroll {

namespace {

constexpr int window_width = 600;
constexpr int window_height = 446;
// Every table gets this same rect, each on a page of its own.
constexpr Rect table_rect{20, 10, 520, 336};

struct Breakdown {
    const char* tab;
    int table;
    const char* column;
};

// The order sets both the order of the tabs and their pages, 0 to 4; Cost follows on page 5.
constexpr Breakdown breakdowns[] = {
    {"Category", CategoryTable, "category"},
    {"License Type", LicenseTypeTable, "type"},
    {"App Type", AppTypeTable, "app_type"},
    {"Platform", PlatformTable, "platform"},
    {"Architecture", ArchitectureTable, "architecture"},
};

// The lists have a fixed row height of 26, alternating row shading and no selection highlight; the
// widths come with the columns.
ControlSpec table_spec(int id, std::vector<Column> columns) {
    return {.kind = ControlKind::list,
            .id = id,
            .rect = table_rect,
            .columns = std::move(columns),
            .row_height = 26,
            .alternating_rows = true,
            .selection_highlight = false};
}

} // namespace

void fill_breakdown_table(Controls& controls, const std::string& database_path, const std::string& column,
                          int table) {
    // Rows are added in the order breakdown_rows returns them, each joined into one item by
    // join_cells.
    for (const ReportRow& row : breakdown_rows(database_path, column))
        controls.add_item(table, join_cells(row));
}

void show_analytics(Controls& controls, const Facts& facts, const std::string& database_path,
                    int main_window) {
    const WindowSpec window{.id = AnalyticsWindow,
                            .width = window_width,
                            .height = window_height,
                            .title = "Tessaroll Analytics",
                            .parent = main_window,
                            .close_button = false,
                            .minimise_button = false,
                            .transparent_title = true,
                            .movable = false};
    // When the window cannot be opened, nothing else is built and the main window stays enabled.
    if (!controls.open_window(window))
        return;

    std::vector<std::string> tabs;
    for (const Breakdown& breakdown : breakdowns)
        tabs.emplace_back(breakdown.tab);
    // Cost is the last tab, so its page is the one the page counter reaches after the loop.
    tabs.emplace_back("Cost");
    controls.create(
        AnalyticsWindow,
        {.kind = ControlKind::tab_panel, .id = AnalyticsTabs, .rect = {10, 10, 580, 406}, .items = tabs});

    // page is used and then incremented for each breakdown, so after the loop it is 5, Cost's
    // page.
    int page = 0;
    for (const Breakdown& breakdown : breakdowns) {
        controls.create(AnalyticsWindow,
                        table_spec(breakdown.table, {{breakdown.tab, 359}, {"Count", 80}, {"Percent", 80}}),
                        {.container = AnalyticsTabs, .page = page++});
        fill_breakdown_table(controls, database_path, breakdown.column, breakdown.table);
    }

    const std::string currency_code = facts.currency_code();
    controls.create(
        AnalyticsWindow,
        table_spec(CostTable, {{"License Type", 359}, {"Count", 60}, {"Total (" + currency_code + ")", 120}}),
        {.container = AnalyticsTabs, .page = page});
    const std::string symbol = facts.currency_symbol();
    const std::string locale = facts.locale_identifier();
    const CostReport costs = cost_report(compute_costs(database_path), symbol, locale);
    for (const ReportRow& row : costs.rows)
        controls.add_item(CostTable, join_cells(row));

    // The total label appears only when the grand total is above 0, so a register with no costs
    // shows none.
    if (costs.grand_total > 0) {
        controls.create(AnalyticsWindow, {.kind = ControlKind::label,
                                          .id = TotalCostLabel,
                                          .rect = {30, 418, 300, 24},
                                          .text = total_cost_text(costs.grand_total, symbol, locale)});
    }
    controls.create(AnalyticsWindow, {.kind = ControlKind::push_button,
                                      .id = AnalyticsCloseButton,
                                      .rect = {window_width - 100, 414, 80, 25},
                                      .text = "Close"});
    controls.set_default_button(AnalyticsWindow, AnalyticsCloseButton);

    // The main window is disabled while this one is up, and is enabled again only after the wait
    // ends.
    controls.set_window_enabled(main_window, false);
    controls.make_key_window(AnalyticsWindow);
    // The window is built without a close button of its own, and only a control event from Close
    // ends the wait.
    wait_for(controls, [](const Event& event) {
        return event.kind == EventKind::control && event.id == AnalyticsCloseButton;
    });

    // The window is closed before the main window is enabled again and made key, so the key window
    // goes back to the main one.
    controls.close_window(AnalyticsWindow);
    controls.set_window_enabled(main_window, true);
    controls.make_key_window(main_window);
}

} // namespace tessaroll
