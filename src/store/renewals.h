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

// The statements that give a register its renewal history: run by a first start and by every
// migration, each harmless when its object exists.
std::span<const std::string_view> renewal_schema();
// The table the renewal history lives in.
inline constexpr const char* renewals_table = "tsr_renewals";

// A calendar day, "yyyy-MM-dd".
struct Day {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    auto operator<=>(const Day&) const = default;
};

std::optional<Day> parse_day(std::string_view text);
std::string day_string(const Day& day);
int days_in_month(int year, int month);
// The day DAYS days after 1970-01-01 (before it when negative).
Day day_after_epoch(std::int64_t days);
// The day in UTC of a moment given as milliseconds since 1970-01-01 00:00 UTC.
std::string utc_day_of(std::int64_t ms);

// How many months one term of INTERVAL is (compared ignoring case): Monthly 1, Quarterly 3,
// Annually 12; nothing for any other interval.
std::optional<int> term_months(const std::string& interval);

// DAY moved by MONTHS, on ANCHOR_DAY of the month where that month has it, else its last day:
// 31 January + 1 month is 28 or 29 February, and with anchor 31 the month after is 31 March.
Day add_months(const Day& day, int months, int anchor_day);

// One renewal of a licence: the day it was paid, the term it bought (the interval, or "Date"
// for a new expiry date given by hand), the expiry before and after, the price paid and its
// currency, and the licence's price before when the renewal changed it.
struct Renewal {
    std::int64_t id = 0;
    std::int64_t license_id = 0;
    std::string renewed_on;
    std::string term;
    std::string previous_expiry;
    std::string new_expiry;
    double price = 0;
    std::string currency_code;
    std::optional<double> previous_price;
    std::string previous_currency_code;
    bool operator==(const Renewal&) const = default;
};

// What the user asks of a renewal; each empty part takes the licence's own value (today in UTC,
// as the expired report reads it; the licence's price and currency). NEW_EXPIRY is needed for
// a licence without a Monthly, Quarterly or Annual interval, and overrides the term otherwise.
struct RenewalRequest {
    std::string on;
    std::optional<double> price;
    std::string currency_code;
    std::string new_expiry;
};

// Records a renewal of licence ID and moves its expiry date by one term, in one write
// transaction: from the expiry date, or from the renewal day when the licence had lapsed before
// it. A price or currency that differs from the licence's becomes the licence's, the old one
// kept in the renewal. Refused with its box when the licence is gone, has no expiry date, has no
// interval and no new date was given, or a date is no day; failed with its box when the
// register cannot be written. Done with the renewal recorded.
Outcome<Renewal> renew_license(const std::string& path, std::int64_t id, const RenewalRequest& request);

// The renewals of licence ID, oldest first.
Outcome<std::vector<Renewal>> license_renewals(const Connection& connection, std::int64_t id);
Outcome<std::vector<Renewal>> license_renewals(const std::string& path, std::int64_t id);

// Every renewal of every licence, by licence and then oldest first.
Outcome<std::vector<Renewal>> all_renewals(const Connection& connection);

// Adds RENEWAL, as it stands, to licence LICENSE_ID (an import); false when the INSERT failed.
bool insert_renewal(Connection& connection, std::int64_t license_id, const Renewal& renewal);

} // namespace tessaroll
