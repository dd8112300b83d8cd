/*
 * Turns amounts in several currencies into one total in a single currency and writes it as a
 * sentence. conversion_rates reads the user's chosen currency and the stored rates, so it must run
 * before convert_amounts, which sums with those rates. rates_used_text and converted_total_text
 * then write the result.
 */
#include "reports/converted_total.h"

#include "base/translation.h"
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
    // An empty stored choice means the user chose none, so the locale's currency is the target.
    rates.into = chosen.value().empty() ? locale_currency : chosen.value();
    rates.rates = latest_rates(kept.value(), rates.into);
    return rates;
}

std::optional<ConvertedTotal> convert_amounts(const std::vector<CurrencyAmount>& amounts,
                                              const ConversionRates& rates) {
    const bool foreign = std::any_of(amounts.begin(), amounts.end(), [&](const CurrencyAmount& amount) {
        return amount.amount != 0 && amount.code != rates.into;
    });
    // Zero amounts never count as foreign. Example: {EUR 10, USD 0} into EUR returns nothing,
    // because nothing needs converting.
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
        // Example: USD 10 at a rate of 0.92 adds 9.2. A matched rate without a value adds 0 but is
        // still listed in used.
        total.amount += amount.amount * rate->rate.value_or(0);
        total.used.push_back(*rate);
    }
    const auto by_code = [](const ExchangeRate& a, const ExchangeRate& b) {
        return a.currency_code < b.currency_code;
    };
    // Both lists are sorted by code, so the text reads the same whatever order the amounts came
    // in.
    std::sort(total.used.begin(), total.used.end(), by_code);
    std::sort(total.missing.begin(), total.missing.end());
    return total;
}

std::string rates_used_text(const ConvertedTotal& total, const CurrencyStyle& style) {
    std::string text;
    // The first rate is introduced with "at"; each later one follows after ", ".
    for (std::size_t i = 0; i < total.used.size(); ++i) {
        const ExchangeRate& rate = total.used[i];
        const std::string rated = format_rate(rate.rate.value_or(0), style.locale_identifier);
        // TRANSLATORS: the first rate a converted total used, e.g. "at 1 USD = 0.92 EUR (2026-01-31)".
        text += fill(i == 0 ? tr("at 1 %1 = %2 %3 (%4)")
                            // TRANSLATORS: a further rate, after "at 1 USD = 0.92 EUR (2026-01-31)".
                            : tr(", 1 %1 = %2 %3 (%4)"),
                     {rate.currency_code, rated, rate.into_code, rate.rated_on});
    }
    // Codes without a rate are joined with ", ". The "; " separator is added only when rate text
    // comes before them.
    if (!total.missing.empty()) {
        std::string codes;
        for (const std::string& code : total.missing)
            codes += (codes.empty() ? "" : ", ") + code;
        // TRANSLATORS: %1 lists currency codes, e.g. "GBP, JPY"; the list of rates may come before.
        text += fill(text.empty() ? tr("%1 left out (no rate)") : tr("; %1 left out (no rate)"), {codes});
    }
    return text;
}

std::string converted_total_text(const ConvertedTotal& total, const CurrencyStyle& style) {
    const std::string rates = rates_used_text(total, style);
    const std::string amount = amounts_text({{total.currency, total.amount}}, style);
    // With no rates used and nothing left out, the sentence is just the amount. When only left-out
    // currencies remain, the rates text opens with the code list, so "; " sets it apart; otherwise
    // it opens with "at" and follows after a space.
    if (rates.empty())
        return fill(tr("Converted total is %1"), {amount});
    // TRANSLATORS: %1 is the amount, %2 the rates used ("at 1 USD = 0.92 EUR (2026-01-31)").
    return fill(total.used.empty() ? tr("Converted total is %1; %2") : tr("Converted total is %1 %2"),
                {amount, rates});
}

} // namespace tessaroll
