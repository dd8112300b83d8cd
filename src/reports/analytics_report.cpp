#include "reports/analytics_report.h"

#include "base/translation.h"
#include "platform/facts.h"
#include "reports/breakdown.h"
#include "reports/report_failure.h"
#include "store/connection.h"

namespace tessaroll {

namespace {

struct BreakdownTab {
    const char* title;
    const char* column;
};

constexpr BreakdownTab breakdown_tabs[] = {
    // The titles stay English here, where the command line's JSON names its members after them; the
    // window translates them where it shows them.
    // TRANSLATORS: the title of a tab that counts the licences by their category.
    {N_("Category"), "category"},
    // TRANSLATORS: the title of a tab that counts the licences by their type.
    {N_("License Type"), "type"},
    // TRANSLATORS: the title of a tab that counts the licences by the kind of app.
    {N_("App Type"), "app_type"},
    // TRANSLATORS: the title of a tab that counts the licences by their platform.
    {N_("Platform"), "platform"},
    // TRANSLATORS: the title of a tab that counts the licences by their processor architecture.
    {N_("Architecture"), "architecture"},
};

} // namespace

Outcome<AnalyticsReport> analytics_report(const std::string& database_path, const Facts& facts) {
    return with_connection(
        database_path, [&facts](const Connection& connection) { return analytics_report(connection, facts); },
        unread_register);
}

Outcome<AnalyticsReport> analytics_report(const Connection& connection, const Facts& facts) {
    AnalyticsReport report;
    for (const BreakdownTab& tab : breakdown_tabs) {
        Outcome<std::vector<ReportRow>> rows = breakdown_rows(connection, tab.column);
        if (!rows)
            return unread_register(rows.reason());
        report.breakdowns.push_back({tab.title, std::move(rows.value())});
    }
    const Outcome<CostMaps> costs = compute_costs(connection);
    if (!costs)
        return unread_register(costs.reason());
    const CurrencyStyle style = currency_style(facts);
    report.costs = cost_report(costs.value(), style);
    report.total_line = total_cost_text(report.costs, style);
    report.total_line_in_english = total_cost_text(report.costs, style, true);
    const Outcome<ConversionRates> rates = conversion_rates(connection, style.currency_code);
    if (!rates)
        return rates.failure();
    report.converted = convert_amounts(report.costs.totals, rates.value());
    if (report.converted)
        report.converted_line = converted_total_text(*report.converted, style);
    return report;
}

} // namespace tessaroll
