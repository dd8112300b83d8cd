/*
 * Keeps the renewal history of licences and the day arithmetic it needs. renew_license opens the
 * register; renew_on reads the licence and lets planned_renewal work out the new expiry and price.
 * Then, in one write transaction, it inserts the renewal row and moves the licence's expiry date,
 * cost and currency. The reading functions share renewals_where and renewal_from. Days are Day
 * values parsed from and printed as yyyy-MM-dd, and add_months clamps to short months around an
 * anchor day taken from the licence's earliest renewal.
 */
#include "store/renewals.h"

#include "base/text.h"
#include "base/translation.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/sql_text.h"
#include "store/write_transaction.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tessaroll {

namespace {

// clang-format off
constexpr std::string_view schema_statements[] = {
    "CREATE TABLE IF NOT EXISTS tsr_renewals (id INTEGER PRIMARY KEY, license_id INTEGER NOT NULL, renewed_on TEXT NOT NULL, term TEXT NOT NULL, previous_expiry TEXT NOT NULL, new_expiry TEXT NOT NULL, price REAL NOT NULL, currency_code TEXT NOT NULL, previous_price REAL, previous_currency_code TEXT)",
    "CREATE INDEX IF NOT EXISTS tsr_renewals_by_license ON tsr_renewals(license_id, renewed_on)",
    // Every writer that deletes a licence (the window, the command line, a user's sqlite3) takes
    // its history with it.
    "CREATE TRIGGER IF NOT EXISTS tsr_renewals_follow_delete AFTER DELETE ON licenses BEGIN DELETE FROM tsr_renewals WHERE license_id = old.id; END",
};
// The column order here is the index order renewal_from reads, 0 for id through 9 for
// previous_currency_code.
constexpr std::string_view renewal_columns = "SELECT id, license_id, renewed_on, term, previous_expiry, new_expiry, price, currency_code, previous_price, previous_currency_code FROM tsr_renewals";
// Left open: insert_renewal appends the licence id, the inlined prices and the bound texts, then
// closes it.
constexpr std::string_view insert_statement = "INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, price, currency_code, previous_price, previous_currency_code) VALUES (";
// clang-format on

Failure renewal_refused(const std::string& text) {
    return refusal(Message{.title = tr("Error!"), .text = text, .kind = MessageKind::failure});
}

// previous_price stays empty when its column reads as empty text; previous_currency_code is copied
// either way.
Renewal renewal_from(const Query& query) {
    Renewal renewal;
    renewal.id = query.integer64(0);
    renewal.license_id = query.integer64(1);
    renewal.renewed_on = query.text(2);
    renewal.term = query.text(3);
    renewal.previous_expiry = query.text(4);
    renewal.new_expiry = query.text(5);
    renewal.price = text_to_cost(query.text(6));
    renewal.currency_code = query.text(7);
    renewal.previous_currency_code = query.text(9);
    if (!query.text_view(8).empty())
        renewal.previous_price = text_to_cost(query.text(8));
    return renewal;
}

Outcome<std::vector<Renewal>> renewals_where(const Connection& connection, const std::string& condition) {
    std::vector<Renewal> renewals;
    Query query(connection,
                std::string(renewal_columns) + condition + " ORDER BY license_id, renewed_on, id");
    while (query.next())
        renewals.push_back(renewal_from(query));
    if (!query.ok())
        return failure(connection.failure());
    return renewals;
}

std::string today_in_utc(const Connection& connection) {
    // SQLite's DATE('now') is the UTC day; with no row the result is empty, which parse_day then
    // refuses as no date.
    Query query(connection, "SELECT DATE('now')");
    return query.next() ? query.text(0) : std::string();
}

// The day the anchor of a licence's terms falls on: that of its first renewal's expiry, so that
// a term that had to end early in a short month ends on the anchor again later.
int anchor_day(const Connection& connection, std::int64_t id, const Day& expiry) {
    // The earliest renewal by day, then id; its previous_expiry is the expiry before any renewal.
    // Example: 31 January renewed monthly ends 29 February; the next renewal still anchors on 31
    // and ends 31 March.
    Query query(connection, "SELECT previous_expiry FROM tsr_renewals WHERE license_id=" + sql_integer(id) +
                                " ORDER BY renewed_on, id LIMIT 1");
    if (query.next()) {
        if (const auto first = parse_day(query.text(0)))
            return first->day;
    }
    return expiry.day;
}

struct Stored {
    std::string expiry_date;
    std::string interval;
    double cost = 0;
    std::string currency_code;
};

// Reads the licence's own values, which both the plan and the change to the licence start from.
Outcome<Stored> stored_license(const Connection& connection, std::int64_t id) {
    Query query(connection,
                "SELECT expiry_date, license_interval, cost, currency_code FROM licenses WHERE id=" +
                    sql_integer(id));
    if (query.next())
        return Stored{query.text(0), query.text(1), text_to_cost(query.text(2)), query.text(3)};
    if (!query.ok())
        return failure(connection.failure());
    // No row and no query failure means the licence id is not in the register.
    return license_not_found();
}

// The renewal REQUEST makes of licence ID as stored; a refusal when it makes none.
Outcome<Renewal> planned_renewal(const Connection& connection, std::int64_t id, const Stored& stored,
                                 const RenewalRequest& request) {
    const std::optional<Day> expiry = parse_day(stored.expiry_date);
    // The no-expiry value is refused even when it would parse as a day.
    if (!expiry || stored.expiry_date == no_expiry_date)
        return renewal_refused(tr("This license has no expiry date to renew.\n"));
    const std::string on_text = request.on.empty() ? today_in_utc(connection) : request.on;
    const std::optional<Day> on = parse_day(on_text);
    if (!on)
        return renewal_refused(fill(tr("The renewal date is no date: %1\n"), {on_text}));
    Renewal renewal;
    renewal.license_id = id;
    renewal.renewed_on = day_string(*on);
    renewal.previous_expiry = stored.expiry_date;
    // An unset price takes the licence's cost; a given currency is trimmed and upper-cased, so "
    // eur " becomes "EUR".
    renewal.price = request.price.value_or(stored.cost);
    renewal.currency_code = request.currency_code.empty() ? stored.currency_code
                                                          : ascii_upper(trim_spaces(request.currency_code));
    if (!request.new_expiry.empty()) {
        const std::optional<Day> until = parse_day(request.new_expiry);
        if (!until)
            return renewal_refused(fill(tr("The new expiry date is no date: %1\n"), {request.new_expiry}));
        // A new expiry on the old expiry day counts as not after it and is refused.
        if (*until <= *expiry)
            return renewal_refused(
                fill(tr("The new expiry date must come after %1.\n"), {stored.expiry_date}));
        renewal.term = "Date";
        renewal.new_expiry = day_string(*until);
    } else if (const std::optional<int> months = term_months(stored.interval)) {
        // A licence that had lapsed starts its new term on the day it is renewed.
        const Day from = *expiry < *on ? *on : *expiry;
        renewal.term = stored.interval;
        // Example: expiry 2024-01-31, renewed 2024-03-10 monthly: lapsed, so from 2024-03-10 with
        // anchor 10, giving 2024-04-10. Renewed on 2024-01-20 instead: from 2024-01-31 with the
        // first renewal's anchor.
        renewal.new_expiry = day_string(
            add_months(from, *months, *expiry < *on ? on->day : anchor_day(connection, id, *expiry)));
    } else {
        return renewal_refused(tr("This license has no renewal interval: give its new expiry date.\n"));
    }
    // The old price and currency are kept only when either changes; the comparison is exact on the
    // doubles.
    if (renewal.price != stored.cost || renewal.currency_code != stored.currency_code) {
        renewal.previous_price = stored.cost;
        renewal.previous_currency_code = stored.currency_code;
    }
    return renewal;
}

Outcome<Renewal> renew_on(Connection& connection, std::int64_t id, const RenewalRequest& request) {
    WriteTransaction transaction(connection);
    if (!transaction.began())
        return failure(transaction.reason());
    const Outcome<Stored> stored = stored_license(connection, id);
    if (!stored)
        return stored.failure();
    Outcome<Renewal> planned = planned_renewal(connection, id, stored.value(), request);
    if (!planned)
        return planned;
    // Marks the end of the reads: everything read above happens before the first write below.
    transaction.reads_done();
    Renewal& renewal = planned.value();
    const std::string update = "UPDATE licenses SET expiry_date=?1, cost=" + sql_cost(renewal.price) +
                               ", currency_code=?2 WHERE id=" + sql_integer(id);
    const std::array<std::string, 2> texts = {renewal.new_expiry, renewal.currency_code};
    // The UPDATE must touch exactly one row; zero changed rows counts as a failed write even
    // though the statement ran.
    const bool written = insert_renewal(connection, id, renewal) && connection.execute(update, texts) &&
                         connection.changes() == 1;
    // The UPDATE after the INSERT leaves SQLite's last insert rowid at the renewal row, so this is
    // the new renewal's id.
    if (written)
        renewal.id = connection.last_insert_id();
    if (!written || !transaction.commit()) {
        // A failed statement takes the connection's error; a failed commit takes the transaction's
        // reason.
        const Reason why = written ? transaction.reason() : connection.failure();
        return failure(why, Message{.title = tr("Error!"),
                                    .text = fill(tr("The renewal could not be saved: %1\n"), {why.text}),
                                    .kind = MessageKind::failure});
    }
    return planned;
}

} // namespace

std::span<const std::string_view> renewal_schema() {
    return schema_statements;
}

std::optional<Day> parse_day(std::string_view text) {
    // The length and dash checks come first, so the digit checks below index only inside ten
    // characters.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!is_ascii_digit(text[i]))
            return std::nullopt;
    }
    const auto number = [&](std::size_t from, std::size_t length) {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const Day day{number(0, 4), number(5, 2), number(8, 2)};
    // The day is checked against the real month length: "2023-02-29" is refused, "2024-02-29"
    // accepted.
    if (day.month < 1 || day.month > 12 || day.day < 1 || day.day > days_in_month(day.year, day.month))
        return std::nullopt;
    return day;
}

std::string day_string(const Day& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Leap years follow the Gregorian rule: 2000 is one, 1900 is not. MONTH must be 1..12 to index
    // the table.
    return month == 2 && leap ? 29 : days[month - 1];
}

std::optional<int> term_months(const std::string& interval) {
    // Trimmed and lower-cased first, so " Annually " gives 12.
    const std::string lowered = ascii_lower(trim_spaces(interval));
    if (lowered == "monthly")
        return 1;
    if (lowered == "quarterly")
        return 3;
    if (lowered == "annually")
        return 12;
    return std::nullopt;
}

Day day_after_epoch(std::int64_t days) {
    // Howard Hinnant's civil_from_days: eras of 400 years from 0000-03-01.
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const std::int64_t of_era = shifted - era * 146097;
    const std::int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const std::int64_t day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
    const int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
    const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

std::string utc_day_of(std::int64_t ms) {
    constexpr std::int64_t day_ms = 86'400'000;
    // Rounds toward earlier days for negative moments: -1 ms gives day -1, 1969-12-31, where plain
    // division would give 0.
    return day_string(day_after_epoch((ms >= 0 ? ms : ms - day_ms + 1) / day_ms));
}

Day add_months(const Day& day, int months, int anchor_day) {
    // Counts months from year 0 so that crossing a year needs no carry: 2024-11 plus 3 gives index
    // 24302, which is 2025-02.
    const int index = day.year * 12 + (day.month - 1) + months;
    Day moved{index / 12, index % 12 + 1, 0};
    // The day is clamped to the target month: anchor 31 in February 2024 gives 29.
    moved.day = std::min(anchor_day, days_in_month(moved.year, moved.month));
    return moved;
}

Outcome<Renewal> renew_license(const std::string& path, std::int64_t id, const RenewalRequest& request) {
    return with_connection(path, [&](Connection& connection) { return renew_on(connection, id, request); });
}

Outcome<std::vector<Renewal>> license_renewals(const Connection& connection, std::int64_t id) {
    return renewals_where(connection, " WHERE license_id=" + sql_integer(id));
}

Outcome<std::vector<Renewal>> license_renewals(const std::string& path, std::int64_t id) {
    return with_connection(path,
                           [id](const Connection& connection) { return license_renewals(connection, id); });
}

Outcome<std::vector<Renewal>> all_renewals(const Connection& connection) {
    return renewals_where(connection, "");
}

bool insert_renewal(Connection& connection, std::int64_t license_id, const Renewal& renewal) {
    // Prices are written into the text as numbers, with NULL for no previous price; the six texts
    // are bound as ?1 to ?6 in the order of the array below.
    const std::string sql =
        std::string(insert_statement) + sql_integer(license_id) + ", ?1, ?2, ?3, ?4, " +
        sql_cost(renewal.price) + ", ?5, " +
        (renewal.previous_price ? sql_cost(*renewal.previous_price) : std::string("NULL")) + ", ?6)";
    const std::array<std::string, 6> texts = {renewal.renewed_on,      renewal.term,
                                              renewal.previous_expiry, renewal.new_expiry,
                                              renewal.currency_code,   renewal.previous_currency_code};
    // The caller owns any transaction; this runs the one INSERT on its own.
    return connection.execute(sql, texts);
}

} // namespace tessaroll
