#pragma once

#include "base/outcome.h"
#include "reports/converted_total.h"
#include "reports/costs.h"

#include <string>
#include <vector>

namespace tessaroll {

class Connection;

// One calendar month of spending: what renewals recorded as paid in it, and what the licences'
// expiry dates and intervals say falls due in it from today on; each per currency, in currency
// order, without currencies of nothing.
struct MonthSpending {
    std::string month; // "yyyy-MM"
    std::vector<CurrencyAmount> paid;
    std::vector<CurrencyAmount> due;
    bool operator==(const MonthSpending&) const = default;
};

// MONTHS months back, the current month included, and MONTHS months ahead of it, oldest first.
// A licence falls due on its expiry date and every term of its interval after it, at its price,
// while that date is today or later; a licence that expired before today, has no Monthly,
// Quarterly or Annual interval, or costs nothing is not foreseen. TODAY is "yyyy-MM-dd"; a
// licence without a currency counts in LOCALE_CURRENCY. Failed when the register cannot be read.
Outcome<std::vector<MonthSpending>> spending_by_month(const Connection& connection, const std::string& today,
                                                      int months, const std::string& locale_currency);

// SPENDING in the converted currency: per month what was paid and what falls due, each converted
// (a currency without a rate left out), and the totals of the whole range with the rates they
// took. Nothing when the user keeps no rates or no amount is in another currency.
struct ConvertedSpending {
    std::vector<double> paid; // per month of SPENDING
    std::vector<double> due;
    ConvertedTotal paid_total;
    ConvertedTotal due_total;
};
std::optional<ConvertedSpending> convert_spending(const std::vector<MonthSpending>& spending,
                                                  const ConversionRates& rates);

} // namespace tessaroll
