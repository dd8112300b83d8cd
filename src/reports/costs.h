#pragma once

#include "base/outcome.h"
#include "reports/report_row.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessaroll {

class Connection;

// Yearly cost and number of licences per licence type, keyed by the lower-cased type;
// ordered by key so that the report reads the same every time.
struct CostMaps {
    std::map<std::string, double> yearly_cost_by_type;
    std::map<std::string, std::int64_t> count_by_type;
};

// A positive cost times 12 for "monthly", 4 for "quarterly" (lower-cased interval); else unchanged.
double yearly_amount(double cost, const std::string& lower_case_interval);

// Reads every licence's type, cost and interval; failed when the register cannot be read.
Outcome<CostMaps> compute_costs(const std::string& database_path);
Outcome<CostMaps> compute_costs(const Connection& connection);

// The key with its first character upper-cased: "site/enterprise" gives "Site/enterprise".
std::string cost_label(const std::string& key);

struct CostReport {
    std::vector<ReportRow> rows; // label, count, currency symbol + amount
    double grand_total = 0;
};

CostReport cost_report(const CostMaps& maps, const std::string& currency_symbol,
                       const std::string& locale_identifier);

// "Total Cost of Licenses is " + symbol + amount; only shown when the total is above 0.
std::string total_cost_text(double grand_total, const std::string& currency_symbol,
                            const std::string& locale_identifier);

} // namespace tessaroll
