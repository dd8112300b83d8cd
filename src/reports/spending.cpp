/*
 * Sums licence spending per calendar month and per currency, then converts those sums into one
 * currency. spending_by_month fills two month-keyed maps over one shared window: add_paid reads
 * recorded renewal payments, and add_due projects future due dates from expiry dates and terms.
 * Each month of the window then becomes a MonthSpending with its zero sums dropped.
 * convert_spending folds that list, month by month and over the whole range, into the target
 * currency of the ConversionRates.
 */
#include "reports/spending.h"

#include "reports/report_failure.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/renewals.h"
#include "store/report_queries.h"
#include "store/sql_text.h"

#include <cmath>
#include <map>

namespace tessaroll {

namespace {

// Months counted from year 0, so that a range of them is a range of numbers.
int month_number(const Day& day) {
    // Example: 2024-05-10 gives 2024 * 12 + 5 - 1 = 24292, and 2024-06-01 gives 24293.
    return day.year * 12 + day.month - 1;
}

std::string month_text(int number) {
    // Reverses month_number: 24292 gives year 2024 and month 24292 % 12 + 1 = 5, and the first
    // seven characters of the day string are kept, as in "2024-05".
    return day_string({number / 12, number % 12 + 1, 1}).substr(0, 7);
}

struct Window {
    int first = 0;
    int last = 0;
    Day today;
    bool holds(int month) const { return month >= first && month <= last; }
};

using Sums = std::map<int, CurrencyAmounts>;

// A price as the text-to-cost rule reads it; a number stored as one is taken as it is, without
// the engine printing it and the rule parsing it back (most of the time ten renewals a licence
// took).
double stored_cost(const Query& query, int column) {
    // A stored number that is NaN or infinite counts as zero; a cost stored as anything other than
    // a number goes through text_to_cost.
    const std::optional<double> number = query.number(column);
    if (number)
        return std::isfinite(*number) ? *number : 0.0;
    return text_to_cost(query.text(column));
}

std::string currency_of(const std::string& stored, const std::string& locale_currency) {
    const std::string key = currency_key(stored);
    return key.empty() ? locale_currency : key;
}

bool add_paid(const Connection& connection, const Window& window, const std::string& locale_currency,
              Sums& paid) {
    // Only the window's days, and only the three columns the sums need.
    Query query = renewal_payment_rows(connection, month_text(window.first) + "-01",
                                       month_text(window.last + 1) + "-01");
    // STORED and CURRENCY cache the last currency text seen and what it resolved to, so
    // currency_of runs only when that text changes from one row to the next.
    std::string stored;
    std::string currency = currency_of(stored, locale_currency);
    while (query.next()) {
        const std::optional<Day> day = parse_day(query.text_view(0));
        if (!day || !window.holds(month_number(*day)))
            continue;
        // Renewals of one licence come together and mostly share a currency.
        if (query.text_view(2) != stored) {
            stored = query.text_view(2);
            currency = currency_of(stored, locale_currency);
        }
        paid[month_number(*day)][currency] += stored_cost(query, 1);
    }
    return query.ok();
}

// Projects due payments into DUE. A licence counts only with a readable expiry date on or after
// today, a known term and a positive cost. Its cost is added at the expiry month and at each term
// after it, up to the window's last month.
bool add_due(const Connection& connection, const Window& window, const std::string& locale_currency,
             Sums& due) {
    Query query = license_due_rows(connection);
    while (query.next()) {
        const std::optional<Day> expiry = parse_day(query.text(0));
        const std::optional<int> term = term_months(query.text(1));
        const double cost = stored_cost(query, 2);
        // Written as !(cost > 0) so that a NaN cost is rejected along with zero and negative ones.
        if (!expiry || query.text(0) == no_expiry_date || !term || !(cost > 0) || *expiry < window.today)
            continue;
        const std::string currency = currency_of(query.text(3), locale_currency);
        // Each step adds TERM months and passes the expiry's day along. With a one-month term, an
        // expiry of 2024-06-15 and a window ending in August 2024, the cost counts in June, July
        // and August.
        for (Day date = *expiry; month_number(date) <= window.last;
             date = add_months(date, *term, expiry->day))
            due[month_number(date)][currency] += cost;
    }
    return query.ok();
}

std::vector<CurrencyAmount> shown_amounts(const CurrencyAmounts& sums, const std::string& locale_currency) {
    std::vector<CurrencyAmount> amounts;
    for (const CurrencyAmount& amount : in_currency_order(sums, locale_currency)) {
        if (amount.amount != 0)
            amounts.push_back(amount);
    }
    return amounts;
}

} // namespace

Outcome<std::vector<MonthSpending>> spending_by_month(const Connection& connection, const std::string& today,
                                                      int months, const std::string& locale_currency) {
    const std::optional<Day> day = parse_day(today);
    if (!day || months < 1)
        return std::vector<MonthSpending>{};
    const int current = month_number(*day);
    // With MONTHS 3 and today in May 2024 (24292), the window runs from 24290 (March 2024) to
    // 24295 (August 2024), which is six months.
    const Window window{current - months + 1, current + months, *day};
    Sums paid;
    Sums due;
    // The due pass runs only when the paid pass succeeded; a failure in either one reports the
    // connection's last failure.
    if (!add_paid(connection, window, locale_currency, paid) ||
        !add_due(connection, window, locale_currency, due))
        return unread_register(connection.failure());
    std::vector<MonthSpending> spending;
    // Every month of the window gets an entry, even one with nothing paid or due, so a successful
    // result has 2 * MONTHS entries.
    for (int month = window.first; month <= window.last; ++month)
        spending.push_back({month_text(month), shown_amounts(paid[month], locale_currency),
                            shown_amounts(due[month], locale_currency)});
    return spending;
}

namespace {

// Adds up one side of every month, chosen by the member pointer AMOUNTS (paid or due), into one
// amount per currency code, in the order the CurrencyAmounts container iterates.
std::vector<CurrencyAmount> summed(const std::vector<MonthSpending>& spending,
                                   std::vector<CurrencyAmount> MonthSpending::*amounts) {
    CurrencyAmounts sums;
    for (const MonthSpending& month : spending) {
        for (const CurrencyAmount& amount : month.*amounts)
            sums[amount.code] += amount.amount;
    }
    std::vector<CurrencyAmount> result;
    for (const auto& [code, amount] : sums)
        result.push_back({code, amount});
    return result;
}

// An amount already in the target currency counts as it is. Any other amount is multiplied by each
// rate kept for its code, and a rate without a value adds nothing. A currency with no rate at all
// is left out of the total.
double converted_amount(const std::vector<CurrencyAmount>& amounts, const ConversionRates& rates) {
    double total = 0;
    for (const CurrencyAmount& amount : amounts) {
        if (amount.code == rates.into) {
            total += amount.amount;
            continue;
        }
        for (const ExchangeRate& rate : rates.rates) {
            if (rate.currency_code == amount.code)
                total += amount.amount * rate.rate.value_or(0);
        }
    }
    return total;
}

} // namespace

std::optional<ConvertedSpending> convert_spending(const std::vector<MonthSpending>& spending,
                                                  const ConversionRates& rates) {
    std::optional<ConvertedTotal> paid = convert_amounts(summed(spending, &MonthSpending::paid), rates);
    std::optional<ConvertedTotal> due = convert_amounts(summed(spending, &MonthSpending::due), rates);
    if (!paid && !due)
        return std::nullopt;
    // A side with nothing foreign is its own amount, in the converted currency.
    const auto plain = [&](std::vector<CurrencyAmount> MonthSpending::*amounts) {
        return ConvertedTotal{rates.into, converted_amount(summed(spending, amounts), rates), {}, {}};
    };
    // The per-month lists start empty and are filled below in the order of SPENDING, so
    // converted.paid[i] and converted.due[i] belong to spending[i].
    ConvertedSpending converted{
        {}, {}, paid ? *paid : plain(&MonthSpending::paid), due ? *due : plain(&MonthSpending::due)};
    for (const MonthSpending& month : spending) {
        converted.paid.push_back(converted_amount(month.paid, rates));
        converted.due.push_back(converted_amount(month.due, rates));
    }
    return converted;
}

} // namespace tessaroll
