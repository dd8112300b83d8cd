#pragma once

#include "base/outcome.h"
#include "reports/costs.h"
#include "store/exchange_rates.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaroll {

class Connection;

// The rates a report converts with: the newest rate of each currency into the converted
// currency (the user's choice, else the locale's).
struct ConversionRates {
    std::string into;
    std::vector<ExchangeRate> rates;
};

// Failed when the register's rates cannot be read; no rates when the user keeps none.
Outcome<ConversionRates> conversion_rates(const Connection& connection, const std::string& locale_currency);

// Amounts in several currencies as one amount in the converted currency, with the rates it
// took and the currencies it had to leave out for want of a rate.
struct ConvertedTotal {
    std::string currency;
    double amount = 0;
    std::vector<ExchangeRate> used;   // by currency
    std::vector<std::string> missing; // by currency
};

// Nothing without rates, or when every nonzero amount is in the converted currency already: then
// there is nothing to convert and the report stays as it was.
std::optional<ConvertedTotal> convert_amounts(const std::vector<CurrencyAmount>& amounts,
                                              const ConversionRates& rates);

// "at 1 USD = 0.92 EUR (2026-12-01); GBP left out (no rate)": the rates TOTAL took and what it left out.
std::string rates_used_text(const ConvertedTotal& total, const CurrencyStyle& style);

// "Converted total is €56.24 at 1 USD = 0.92 EUR (2026-12-01); GBP left out (no rate)".
std::string converted_total_text(const ConvertedTotal& total, const CurrencyStyle& style);

} // namespace tessaroll
