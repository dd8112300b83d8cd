#pragma once

#include "base/outcome.h"
#include "reports/report_row.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaroll {

class Connection;
class Facts;

// Sums by currency code, never added across codes.
using CurrencyAmounts = std::map<std::string, double>;

// Yearly cost per currency and number of licences per licence type, keyed by the lower-cased
// type; ordered by key so that the report reads the same every time. A licence's currency code
// is kept trimmed and upper-cased, the empty text where it has none.
struct CostMaps {
    std::map<std::string, CurrencyAmounts> yearly_cost_by_type;
    std::map<std::string, std::int64_t> count_by_type;
};

// A positive cost times 12 for "monthly", 4 for "quarterly" (lower-cased interval); else unchanged.
double yearly_amount(double cost, const std::string& lower_case_interval);

// A stored currency code as the reports group it: trimmed, ASCII upper-cased.
std::string currency_key(const std::string& stored_code);

// Reads every licence's type, cost, interval and currency; failed when the register cannot be read.
Outcome<CostMaps> compute_costs(const std::string& database_path);
Outcome<CostMaps> compute_costs(const Connection& connection);

// The key with its first character upper-cased: "site/enterprise" gives "Site/enterprise".
std::string cost_label(const std::string& key);

// The user's money: a licence without a currency code counts in the locale's currency, which
// comes first in every list of amounts and keeps the locale's own symbol.
struct CurrencyStyle {
    std::string locale_identifier;
    std::string currency_code;
    std::string currency_symbol;
};
CurrencyStyle currency_style(const Facts& facts);

struct CurrencyAmount {
    std::string code;
    double amount = 0;
    bool operator==(const CurrencyAmount&) const = default;
};

struct CostReport {
    std::vector<ReportRow> rows;        // label, count, amounts as text
    std::vector<CurrencyAmount> totals; // every currency met, in currency order
    std::string amount_title;           // "Total (USD)", "Total (USD, EUR)"
};

CostReport cost_report(const CostMaps& maps, const CurrencyStyle& style);

// AMOUNTS by currency, LOCALE_CODE's first, then by code; an amount without a code counts as
// LOCALE_CODE's.
std::vector<CurrencyAmount> in_currency_order(const CurrencyAmounts& amounts, const std::string& locale_code);

// AMOUNTS as text in the locale's style, each under its currency's symbol, joined by " + ":
// "$2.97 + €49.9 + ¥120".
std::string amounts_text(const std::vector<CurrencyAmount>& amounts, const CurrencyStyle& style);

// "Total Cost of Licenses is " + the nonzero totals; nothing unless one of them is above 0. In the
// user's language, or IN_ENGLISH for what a script reads (the analytics JSON).
std::optional<std::string> total_cost_text(const CostReport& report, const CurrencyStyle& style,
                                           bool in_english = false);

} // namespace tessaroll
