/*
 * Shows the analytics report in a modal window whose tab panel holds one table per breakdown and a
 * final Cost tab. The report is computed once by analytics_report; tab titles are built from its
 * breakdowns plus "Cost", and each table is created on the tab page whose index matches. The
 * window has no close button and cannot be moved, and wait_for returns only for a click on Close.
 * The main window is disabled until then.
 */
#include "ui/reports/analytics_window.h"

#include "base/translation.h"
#include "reports/analytics_report.h"
#include "ui/main_window_ids.h"
#include "ui/message_boxes.h"
#include "ui/reports/report_windows.h"

namespace tessaroll {

namespace {

constexpr int window_width = 600;
constexpr int window_height = 446;
// Every tab's table uses this rect on its own tab page. The Cost tab shortens it when a converted
// total sits beneath.
constexpr Rect table_rect{20, 10, 520, 336};

// The breakdown tabs' tables, in the report's tab order.
constexpr int breakdown_tables[] = {ids::CategoryTable, ids::LicenseTypeTable, ids::AppTypeTable,
                                    ids::PlatformTable, ids::ArchitectureTable};

// The accessible name is the first column's title, which callers set to the tab's title. This
// needs at least one column.
ControlSpec table_spec(int id, std::vector<Column> columns) {
    std::string name = columns.front().title; // the tab's, for screen readers
    return {.kind = ControlKind::list,
            .id = id,
            .rect = table_rect,
            .columns = std::move(columns),
            .row_height = 26,
            .alternating_rows = true,
            .selection_highlight = false,
            .name = std::move(name)};
}

// The Cost tab on page PAGE of the tabs.
void add_cost_tab(Controls& controls, const AnalyticsReport& report, int page) {
    // Amounts in several currencies need the room that one amount does without.
    const bool several_currencies = report.costs.totals.size() > 1;
    // The amount column grows from 120 to 240 pixels for several currencies, and License Type
    // shrinks by the same 120. The total stays 539: 359+60+120 for one currency, 239+60+240 for
    // several.
    const int amount_width = several_currencies ? 240 : 120;
    ControlSpec cost_table = table_spec(ids::CostTable, {{tr("License Type"), 359 - (amount_width - 120)},
                                                         // TRANSLATORS: a column header: how many licences.
                                                         {tr("Count"), 60},
                                                         {report.costs.amount_title, amount_width}});
    // The converted total, with its rates, under the table it sums up.
    constexpr int converted_height = 52;
    // The height drops by 58, from 336 to 278, so the table ends at y 288. The 52-high label then
    // starts at y 294 (10+336-52), leaving a 6-pixel gap.
    if (report.converted_line)
        cost_table.rect.height -= converted_height + 6;
    controls.create(window_ids::AnalyticsWindow, cost_table, {.container = ids::AnalyticsTabs, .page = page});
    fill_breakdown_table(controls, ids::CostTable, report.costs.rows);
    if (report.converted_line) {
        controls.create(window_ids::AnalyticsWindow,
                        {.kind = ControlKind::label,
                         .id = ids::ConvertedTotalLabel,
                         .rect = {table_rect.x, table_rect.y + table_rect.height - converted_height,
                                  table_rect.width, converted_height},
                         .text = *report.converted_line},
                        {.container = ids::AnalyticsTabs, .page = page});
    }
}

} // namespace

// Rows are appended in the report's order, each as one item made by join_cells.
void fill_breakdown_table(Controls& controls, int table, const std::vector<ReportRow>& rows) {
    for (const ReportRow& row : rows)
        controls.add_item(table, join_cells(row));
}

void show_analytics(UiContext& ui) {
    // The same report the command line prints, so both always agree.
    const Outcome<AnalyticsReport> computed = analytics_report(ui.state.database_path, ui.platform.facts);
    // A report that cannot be computed is told in a box and no window opens.
    if (!computed)
        return show_message_box(ui, computed);
    const AnalyticsReport& report = computed.value();

    Controls& controls = ui.controls;
    const int main_window = window_ids::MainWindow;
    const WindowSpec window{.id = window_ids::AnalyticsWindow,
                            .width = window_width,
                            .height = window_height,
                            .title = tr("Tessaroll Analytics"),
                            .parent = main_window,
                            .close_button = false,
                            .minimise_button = false,
                            .transparent_title = true,
                            .movable = false};
    if (!controls.open_window(window))
        return;

    std::vector<std::string> tabs;
    // Titles are translated only for display; report.breakdowns keeps them as they are.
    for (const AnalyticsReport::Tab& tab : report.breakdowns)
        tabs.push_back(tr(tab.title.c_str())); // the title stays English in what scripts read
    // TRANSLATORS: the title of the tab with the licences' costs.
    tabs.emplace_back(tr("Cost"));
    controls.create(window_ids::AnalyticsWindow, {.kind = ControlKind::tab_panel,
                                                  .id = ids::AnalyticsTabs,
                                                  .rect = {10, 10, 580, 406},
                                                  .items = tabs,
                                                  .name = tr("Tessaroll Analytics")});

    // page counts the breakdown tabs. After the loop it equals report.breakdowns.size(), the index
    // of the Cost tab that was added last to tabs.
    int page = 0;
    for (const AnalyticsReport::Tab& tab : report.breakdowns) {
        // This relies on there being at most five breakdowns, one per entry of breakdown_tables,
        // taken in the same order.
        const int table = breakdown_tables[page];
        controls.create(
            window_ids::AnalyticsWindow,
            // TRANSLATORS: column headers: how many licences, and their share of all.
            table_spec(table, {{tr(tab.title.c_str()), 359}, {tr("Count"), 80}, {tr("Percent"), 80}}),
            {.container = ids::AnalyticsTabs, .page = page});
        fill_breakdown_table(controls, table, tab.rows);
        ++page;
    }

    add_cost_tab(controls, report, page);
    // The same test add_cost_tab uses: the total label widens from 300 to 460 when amounts span
    // several currencies.
    const bool several_currencies = report.costs.totals.size() > 1;

    if (report.total_line) {
        controls.create(window_ids::AnalyticsWindow, {.kind = ControlKind::label,
                                                      .id = ids::TotalCostLabel,
                                                      .rect = {30, 418, several_currencies ? 460 : 300, 24},
                                                      .text = *report.total_line});
    }
    // At x 500 and 80 wide, the button ends 20 pixels from the window's right edge.
    controls.create(window_ids::AnalyticsWindow, {.kind = ControlKind::push_button,
                                                  .id = ids::AnalyticsCloseButton,
                                                  .rect = {window_width - 100, 414, 80, 25},
                                                  .text = tr("Close")});
    controls.set_default_button(window_ids::AnalyticsWindow, ids::AnalyticsCloseButton);

    controls.set_window_enabled(main_window, false);
    controls.make_key_window(window_ids::AnalyticsWindow);
    // This is the only way out of the window. No other event ends the wait.
    wait_for(controls, [](const Event& event) {
        return event.kind == EventKind::control && event.id == ids::AnalyticsCloseButton;
    });

    // The window is closed before the main window is re-enabled and made key again.
    controls.close_window(window_ids::AnalyticsWindow);
    controls.set_window_enabled(main_window, true);
    controls.make_key_window(main_window);
}

} // namespace tessaroll
