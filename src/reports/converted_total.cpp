#include "reports/converted_total.h"

#include "reports/format_amount.h"
#include "reports/report_failure.h"

#include <algorithm>

namespace tessaroll {

Outcome<ConversionRates> conversion_rates(const Connection& connection, const std::string& locale_currency) {
    const Outcome<std::string> chosen = converted_currency(connection);
    if (!chosen)
        return unread_register(chosen.reason());
    const Outcome<std::vector<ExchangeRate>> kept = exchange_rates(connection);
    if (!kept)
        return unread_register(kept.reason());
    ConversionRates rates;
    rates.into = chosen.value().empty() ? locale_currency : chosen.value();
    rates.rates = latest_rates(kept.value(), rates.into);
    return rates;
}

std::optional<ConvertedTotal> convert_amounts(const std::vector<CurrencyAmount>& amounts,
                                              const ConversionRates& rates) {
    const bool foreign = std::any_of(amounts.begin(), amounts.end(), [&](const CurrencyAmount& amount) {
        return amount.amount != 0 && amount.code != rates.into;
    });
    if (rates.rates.empty() || !foreign)
        return std::nullopt;
    ConvertedTotal total{rates.into, 0, {}, {}};
    for (const CurrencyAmount& amount : amounts) {
        if (amount.amount == 0)
            continue;
        if (amount.code == rates.into) {
            total.amount += amount.amount;
            continue;
        }
        const auto rate = std::find_if(rates.rates.begin(), rates.rates.end(),
                                       [&](const ExchangeRate& r) { return r.currency_code == amount.code; });
        if (rate == rates.rates.end()) {
            total.missing.push_back(amount.code);
            continue;
        }
        total.amount += amount.amount * rate->rate.value_or(0);
        total.used.push_back(*rate);
    }
    const auto by_code = [](const ExchangeRate& a, const ExchangeRate& b) {
        return a.currency_code < b.currency_code;
    };
    std::sort(total.used.begin(), total.used.end(), by_code);
    std::sort(total.missing.begin(), total.missing.end());
    return total;
}

std::string rates_used_text(const ConvertedTotal& total, const CurrencyStyle& style) {
    std::string text;
    for (std::size_t i = 0; i < total.used.size(); ++i) {
        const ExchangeRate& rate = total.used[i];
        text += (i == 0 ? "at 1 " : ", 1 ") + rate.currency_code + " = " +
                format_rate(rate.rate.value_or(0), style.locale_identifier) + " " + rate.into_code + " (" +
                rate.rated_on + ")";
    }
    if (!total.missing.empty()) {
        std::string codes;
        for (const std::string& code : total.missing)
            codes += (codes.empty() ? "" : ", ") + code;
        text += (text.empty() ? "" : "; ") + codes + " left out (no rate)";
    }
    return text;
}

std::string converted_total_text(const ConvertedTotal& total, const CurrencyStyle& style) {
    const std::string rates = rates_used_text(total, style);
    return "Converted total is " + amounts_text({{total.currency, total.amount}}, style) +
           (rates.empty() ? "" : (total.used.empty() ? "; " : " ") + rates);
}

} // namespace tessaroll
