#pragma once

#include "base/outcome.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

class Connection;

// The statements that give a register its exchange rates and its converted currency, each
// harmless when its object exists.
std::span<const std::string_view> exchange_rate_schema();

// What one unit of CURRENCY_CODE was worth in INTO_CODE on RATED_ON ("yyyy-MM-dd"). A deleted
// rate stays as a row without a rate, so that the deletion travels to another copy; STAMP and
// DEVICE order changes across copies as the licences' stamps do.
struct ExchangeRate {
    std::string currency_code;
    std::string into_code;
    std::string rated_on;
    std::optional<double> rate; // none: deleted
    std::int64_t stamp = 0;
    std::string device;
    bool operator==(const ExchangeRate&) const = default;
};

// Three ASCII capitals: the shape of an ISO 4217 code (whether one is in use is the caller's
// question).
bool currency_code_shape(std::string_view code);

// The rates the user keeps (deleted ones left out), by currency, then newest date first.
Outcome<std::vector<ExchangeRate>> exchange_rates(const Connection& connection);

// The newest rate of each currency into INTO, by currency.
std::vector<ExchangeRate> latest_rates(const std::vector<ExchangeRate>& rates, const std::string& into);

// The currency totals are converted into; empty when the user chose none.
Outcome<std::string> converted_currency(const Connection& connection);

// Sets the converted currency to CODE (a valid code); the rates into another currency stay and
// are used again once that currency is chosen again.
Outcome<> set_converted_currency(const std::string& path, const std::string& code);

// Keeps RATE (finite, above 0) for one unit of CODE in INTO on ON, replacing the rate of that
// currency and day. Refused, with its box, when a value is no code, no day or no rate, or CODE is
// INTO itself.
Outcome<ExchangeRate> set_exchange_rate(const std::string& path, const std::string& code, double rate,
                                        const std::string& on, const std::string& into);

// Deletes CODE's rates, only that of ON when ON is not empty; done with how many went, refused
// with its box when none was kept.
Outcome<int> delete_exchange_rates(const std::string& path, const std::string& code, const std::string& on);

// Takes into TARGET each rate and the converted currency of SOURCE whose stamp is later than the
// one TARGET holds for the same currency and day (ties to the larger device id), inside the
// caller's transaction. Rows of SOURCE that are not well formed are passed over. False when a
// statement on TARGET failed; a SOURCE without rates has nothing to give.
bool merge_exchange_rates(Connection& target, const Connection& source);

} // namespace tessaroll
