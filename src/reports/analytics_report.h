#pragma once

#include "base/outcome.h"
#include "reports/converted_total.h"
#include "reports/costs.h"
#include "reports/report_row.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaroll {

class Connection;

class Facts;

// The analytics report without its window: what each tab and the total line show.
struct AnalyticsReport {
    struct Tab {
        std::string title;
        std::vector<ReportRow> rows;
    };
    std::vector<Tab> breakdowns; // Category, License Type, App Type, Platform, Architecture
    CostReport costs;
    std::optional<std::string> total_line;            // only when the grand total is above 0
    std::optional<std::string> total_line_in_english; // the same, for what scripts read
    // Only when the user keeps exchange rates and a total is in another currency.
    std::optional<ConvertedTotal> converted;
    std::optional<std::string> converted_line;
};

// Failed, with its box, when the register cannot be read for any part of it.
Outcome<AnalyticsReport> analytics_report(const std::string& database_path, const Facts& facts);
Outcome<AnalyticsReport> analytics_report(const Connection& connection, const Facts& facts);

} // namespace tessaroll
