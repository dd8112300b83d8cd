/*
 * Builds the licence cost report. compute_costs reads each licence's type, cost, interval and
 * currency and adds its yearly amount into maps keyed by lower-cased type and normalised currency
 * code. cost_report then turns those maps into one row per type, per-currency totals and a column
 * title. Amounts in different currencies are never added together, and every list puts the
 * locale's currency first. total_cost_text builds the summary sentence from a finished report.
 */
#include "reports/costs.h"

#include "base/text.h"
#include "base/translation.h"
#include "platform/facts.h"
#include "platform/locale_facts.h"
#include "reports/format_amount.h"
#include "reports/report_failure.h"
#include "store/connection.h"
#include "store/report_queries.h"
#include "store/sql_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace tessaroll {

namespace {

// Pure ASCII takes the fast path. Any other text is lower-cased by ICU with the root locale, so
// the keys do not depend on the user's locale.
std::string lower_case(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return ascii_lower(text);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::string result;
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

} // namespace

double yearly_amount(double cost, const std::string& lower_case_interval) {
    // The negated test also lets NaN through unchanged, along with zero and negative costs.
    // Example: 10 "monthly" gives 120; 10 with any interval other than monthly or quarterly stays
    // 10.
    if (!(cost > 0))
        return cost;
    if (lower_case_interval == "monthly")
        return cost * 12;
    if (lower_case_interval == "quarterly")
        return cost * 4;
    return cost;
}

Outcome<CostMaps> compute_costs(const std::string& database_path) {
    return with_connection(
        database_path, [](const Connection& connection) { return compute_costs(connection); },
        unread_register);
}

std::string currency_key(const std::string& stored_code) {
    // Example: " usd " gives "USD". An empty code stays empty and is later merged into the
    // locale's currency by in_currency_order.
    return ascii_upper(trim_spaces(stored_code));
}

Outcome<CostMaps> compute_costs(const Connection& connection) {
    CostMaps maps;
    Query rows = license_cost_rows(connection);
    while (rows.next()) {
        // Type and interval are lower-cased, so "Site" and "site" share a row and "Monthly" counts
        // as monthly. Columns 0 to 3 are type, cost, interval and currency.
        const std::string key = lower_case(rows.text(0));
        maps.yearly_cost_by_type[key][currency_key(rows.text(3))] +=
            yearly_amount(text_to_cost(rows.text(1)), lower_case(rows.text(2)));
        // The count rises for every licence, including those whose cost adds nothing.
        maps.count_by_type[key] += 1;
    }
    if (!rows.ok())
        return unread_register(connection.failure());
    return maps;
}

std::string cost_label(const std::string& key) {
    if (key.empty())
        return key;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(key);
    // moveIndex32 steps over one whole code point, so a first character made of a surrogate pair
    // is upper-cased as one character. Only that first code point changes.
    const int32_t first_length = unicode.moveIndex32(0, 1);
    icu::UnicodeString first = unicode.tempSubString(0, first_length);
    std::string label;
    first.toUpper(icu::Locale::getRoot()).append(unicode.tempSubString(first_length)).toUTF8String(label);
    return label;
}

CurrencyStyle currency_style(const Facts& facts) {
    return {facts.locale_identifier(), facts.currency_code(), facts.currency_symbol()};
}

namespace {

// The locale's currency first, then by code; a licence without a code counts in the locale's.
struct CurrencyOrder {
    const std::string& locale_code;
    bool operator()(const std::string& a, const std::string& b) const {
        // The locale's code sorts before every other code; the rest sort by plain string order.
        // Example with locale EUR: EUR, GBP, USD.
        if ((a == locale_code) != (b == locale_code))
            return a == locale_code;
        return a < b;
    }
};

std::vector<CurrencyAmount> nonzero(const std::vector<CurrencyAmount>& amounts) {
    std::vector<CurrencyAmount> result;
    for (const CurrencyAmount& amount : amounts) {
        if (amount.amount != 0)
            result.push_back(amount);
    }
    return result;
}

std::string symbol_of(const std::string& code, const CurrencyStyle& style) {
    // The locale's currency keeps the locale's own symbol; every other code gets a symbol looked
    // up for it in that locale.
    if (code == style.currency_code)
        return style.currency_symbol;
    std::string symbol = currency_symbol_of(code, style.locale_identifier);
    // A code standing for a symbol is kept apart from the digits: "CHF 5", not "CHF5".
    if (!symbol.empty() && std::isalpha(static_cast<unsigned char>(symbol.back())))
        symbol += ' ';
    return symbol;
}

} // namespace

std::string amounts_text(const std::vector<CurrencyAmount>& amounts, const CurrencyStyle& style) {
    std::string text;
    for (const CurrencyAmount& amount : amounts) {
        if (!text.empty())
            text += " + ";
        text += symbol_of(amount.code, style) + format_amount(amount.amount, style.locale_identifier);
    }
    return text;
}

std::vector<CurrencyAmount> in_currency_order(const CurrencyAmounts& amounts,
                                              const std::string& locale_code) {
    // An empty code is folded into the locale's code and summed with it. Example with locale EUR:
    // {"": 5, "EUR": 3} gives EUR 8.
    std::map<std::string, double, CurrencyOrder> merged(CurrencyOrder{locale_code});
    for (const auto& [code, amount] : amounts)
        merged[code.empty() ? locale_code : code] += amount;
    std::vector<CurrencyAmount> result;
    for (const auto& [code, amount] : merged)
        result.push_back({code, amount});
    return result;
}

CostReport cost_report(const CostMaps& maps, const CurrencyStyle& style) {
    CostReport report;
    CurrencyAmounts totals;
    for (const auto& [key, yearly_costs] : maps.yearly_cost_by_type) {
        // If a type has no entry in count_by_type, its row shows a count of 0.
        const auto count = maps.count_by_type.find(key);
        std::vector<CurrencyAmount> amounts = in_currency_order(yearly_costs, style.currency_code);
        std::vector<CurrencyAmount> shown = nonzero(amounts);
        // When every amount of a type is zero, the first one (the locale's currency if present) is
        // still shown, so the cell is never empty.
        if (shown.empty() && !amounts.empty())
            shown.push_back(amounts.front());
        report.rows.push_back({cost_label(key),
                               std::to_string(count == maps.count_by_type.end() ? 0 : count->second),
                               amounts_text(shown, style)});
        // Zero amounts go into the totals too, so every currency met appears in the column title.
        for (const CurrencyAmount& amount : amounts)
            totals[amount.code] += amount.amount;
    }
    report.totals = in_currency_order(totals, style.currency_code);
    std::string codes;
    for (const CurrencyAmount& total : report.totals)
        codes += (codes.empty() ? "" : ", ") + total.code;
    // TRANSLATORS: a column header: the total cost in the currencies named, e.g. "Total (EUR, USD)".
    report.amount_title = fill(tr("Total (%1)"), {report.totals.empty() ? style.currency_code : codes});
    return report;
}

std::optional<std::string> total_cost_text(const CostReport& report, const CurrencyStyle& style,
                                           bool in_english) {
    // The sentence appears only when some total is above zero. Negative totals are still listed by
    // nonzero.
    const bool above_zero = std::any_of(report.totals.begin(), report.totals.end(),
                                        [](const CurrencyAmount& total) { return total.amount > 0; });
    if (!above_zero)
        return std::nullopt;
    // TRANSLATORS: %1 is one amount or several, e.g. "€120.00, $40.00".
    const char* const sentence = N_("Total Cost of Licenses is %1");
    return fill(in_english ? sentence : tr(sentence), {amounts_text(nonzero(report.totals), style)});
}

} // namespace tessaroll
