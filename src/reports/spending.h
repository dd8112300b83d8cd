#pragma once

#include "base/outcome.h"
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

} // namespace tessaroll
