/*
 * Keeps exchange rates per currency and day, plus a single-row choice of the currency totals are
 * converted into. Every row carries a stamp and a device so that two copies of the register can be
 * merged, the later (stamp, device) pair winning. Writes run through stamped_write: one write
 * transaction, a tick of the register's clock, then an upsert. Deleting a rate sets it to NULL
 * instead of removing the row, so the deletion carries a stamp of its own and can win a merge.
 * Every row read is checked by rate_from before use, and a merge skips stamps above the target's
 * ceiling, then moves the target's clock past what came in.
 */
#include "store/exchange_rates.h"

#include "base/translation.h"
#include "store/change_stamps.h"
#include "store/connection.h"
#include "store/renewals.h"
#include "store/write_transaction.h"

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace tessaroll {

namespace {

// clang-format off
constexpr std::string_view schema_statements[] = {
    "CREATE TABLE IF NOT EXISTS tsr_rates (id INTEGER PRIMARY KEY, currency_code TEXT NOT NULL, into_code TEXT NOT NULL, rated_on TEXT NOT NULL, rate REAL, stamp INTEGER NOT NULL, device TEXT NOT NULL, UNIQUE (currency_code, rated_on))",
    "CREATE TABLE IF NOT EXISTS tsr_converted_currency (id INTEGER PRIMARY KEY CHECK (id = 1), currency_code TEXT NOT NULL, stamp INTEGER NOT NULL, device TEXT NOT NULL)",
};
// Column order matters: rate_from reads 0 as currency, 1 as the into code, 2 as the day, 3 as the
// rate, 4 as the stamp and 5 as the device.
constexpr std::string_view rate_columns = "SELECT currency_code, into_code, rated_on, rate, stamp, device FROM tsr_rates";
// Keyed on the UNIQUE (currency_code, rated_on) pair, so a second write for the same currency and
// day replaces that row's into code, rate, stamp and device instead of failing.
constexpr std::string_view upsert_rate = "INSERT INTO tsr_rates (currency_code, into_code, rated_on, rate, stamp, device) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (currency_code, rated_on) DO UPDATE SET into_code = excluded.into_code, rate = excluded.rate, stamp = excluded.stamp, device = excluded.device";
// The CHECK keeps id at 1, so the table holds at most one row and this upsert replaces it.
constexpr std::string_view upsert_converted = "INSERT INTO tsr_converted_currency (id, currency_code, stamp, device) VALUES (1, ?1, ?2, ?3) ON CONFLICT (id) DO UPDATE SET currency_code = excluded.currency_code, stamp = excluded.stamp, device = excluded.device";
// The clock moves to the larger of one past its last value and the current Unix time in
// milliseconds. 2440587.5 is the Julian day of the Unix epoch, and 86400000 is the number of
// milliseconds in a day. For example, a stored 1000 with a wall clock reading 900 gives 1001, so
// stamps keep rising even when the wall clock runs behind.
constexpr std::string_view tick = "UPDATE tsr_clock SET now = max(now + 1, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)) WHERE id = 1";
// clang-format on

// One prepared statement with bound values; finalized on destruction.
class RateStatement {
  public:
    RateStatement(const Connection& connection, std::string_view sql) {
        sqlite3_stmt* raw = nullptr;
        // The length is passed explicitly because a string_view need not end in a NUL. A failed
        // prepare leaves the pointer null, and step() then returns SQLITE_ERROR.
        sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
        statement_.reset(raw);
    }
    bool prepared() const { return statement_ != nullptr; }
    // Bind results are not checked; callers judge only by what step() returns.
    void text(int index, const std::string& value) {
        sqlite3_bind_text64(statement_.get(), index, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    // Nothing binds NULL, which is how a deleted rate is stored.
    void real(int index, std::optional<double> value) {
        value ? sqlite3_bind_double(statement_.get(), index, *value)
              : sqlite3_bind_null(statement_.get(), index);
    }
    void integer(int index, std::int64_t value) { sqlite3_bind_int64(statement_.get(), index, value); }
    int step() { return prepared() ? sqlite3_step(statement_.get()) : SQLITE_ERROR; }
    sqlite3_stmt* get() const { return statement_.get(); }

  private:
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement_{nullptr, &sqlite3_finalize};
};

// The byte count keeps any embedded NUL bytes, and NULL reads as empty text.
std::string column_text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

bool has_rate_table(const Connection& connection, const std::string& name) {
    Query query(connection, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = '" + name + "'");
    // A query that fails reads the same as a missing table.
    return query.next();
}

// A row as it must be to be used: another copy's file or a user's sqlite3 may hold anything.
std::optional<ExchangeRate> rate_from(sqlite3_stmt* row) {
    // Columns must be stored with these types. A number stored in a text column rejects the row
    // rather than being converted.
    for (const int column : {0, 1, 2, 5}) {
        if (sqlite3_column_type(row, column) != SQLITE_TEXT)
            return std::nullopt;
    }
    if (sqlite3_column_type(row, 4) != SQLITE_INTEGER)
        return std::nullopt;
    ExchangeRate rate{column_text(row, 0), column_text(row, 1),          column_text(row, 2),
                      std::nullopt,        sqlite3_column_int64(row, 4), column_text(row, 5)};
    // A NULL rate is a deletion and is kept. An integer rate such as 2 reads as 2.0, while text or
    // bytes discard the row.
    const int rate_type = sqlite3_column_type(row, 3);
    if (rate_type == SQLITE_FLOAT || rate_type == SQLITE_INTEGER)
        rate.rate = sqlite3_column_double(row, 3);
    else if (rate_type != SQLITE_NULL)
        return std::nullopt;
    // For example, a USD-into-USD row, a rate of 0 or below, an infinite rate, or a device holding
    // a NUL byte is each dropped.
    const bool usable = currency_code_shape(rate.currency_code) && currency_code_shape(rate.into_code) &&
                        rate.currency_code != rate.into_code && parse_day(rate.rated_on) &&
                        rate.device.find('\0') == std::string::npos &&
                        (!rate.rate || (std::isfinite(*rate.rate) && *rate.rate > 0));
    return usable ? std::optional<ExchangeRate>(std::move(rate)) : std::nullopt;
}

// Every well-formed row, deleted ones included; nothing when the table cannot be read.
std::optional<std::vector<ExchangeRate>> all_rate_rows(const Connection& connection) {
    std::vector<ExchangeRate> rates;
    // A register without the table has no rates; that is not a failure.
    if (!has_rate_table(connection, "tsr_rates"))
        return rates;
    RateStatement query(connection, std::string(rate_columns) + " ORDER BY currency_code, rated_on DESC");
    int step = SQLITE_ROW;
    while ((step = query.step()) == SQLITE_ROW) {
        if (auto rate = rate_from(query.get()))
            rates.push_back(std::move(*rate));
    }
    // A step that ends in anything but SQLITE_DONE fails the whole read, so a partial list is
    // never returned as complete.
    if (step != SQLITE_DONE)
        return std::nullopt;
    return rates;
}

struct Stamp {
    std::int64_t stamp = 0;
    std::string device;
};

// The register's clock moved on, as a change to a licence moves it; the wall clock where the
// register keeps no stamps.
std::optional<Stamp> next_stamp(Connection& connection) {
    // Without tsr_clock the stamp is plain wall-clock time and may repeat or go backwards.
    const bool clocked = has_rate_table(connection, "tsr_clock");
    if (clocked && !connection.execute(std::string(tick)))
        return std::nullopt;
    Query now(connection, clocked ? "SELECT now FROM tsr_clock WHERE id = 1"
                                  : "SELECT CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)");
    if (!now.next())
        return std::nullopt;
    return Stamp{now.integer64(0), register_device(connection)};
}

// A refusal carries only a message. rate_not_saved also carries the engine's Reason.
Failure rate_refused(const std::string& text) {
    return refusal(Message{.title = tr("Error!"), .text = text, .kind = MessageKind::failure});
}

Failure rate_not_saved(const Reason& why) {
    return failure(why, Message{.title = tr("Error!"),
                                .text = fill(tr("The exchange rates could not be saved: %1\n"), {why.text}),
                                .kind = MessageKind::failure});
}

bool write_rate(Connection& connection, const ExchangeRate& rate) {
    RateStatement upsert(connection, upsert_rate);
    upsert.text(1, rate.currency_code);
    upsert.text(2, rate.into_code);
    upsert.text(3, rate.rated_on);
    upsert.real(4, rate.rate);
    upsert.integer(5, rate.stamp);
    upsert.text(6, rate.device);
    return upsert.step() == SQLITE_DONE;
}

bool write_converted(Connection& connection, const std::string& code, const Stamp& stamp) {
    RateStatement upsert(connection, upsert_converted);
    upsert.text(1, code);
    upsert.integer(2, stamp.stamp);
    upsert.text(3, stamp.device);
    return upsert.step() == SQLITE_DONE;
}

// Runs WRITE in one write transaction with a fresh stamp; its refusal or the engine's failure.
template <typename T, typename Write> Outcome<T> stamped_write(const std::string& path, Write write) {
    return with_connection(path, [&](Connection& connection) -> Outcome<T> {
        WriteTransaction transaction(connection);
        if (!transaction.began())
            return rate_not_saved(transaction.reason());
        transaction.reads_done();
        // The stamp is taken after the transaction began, so the clock tick lands in the same
        // commit as the write.
        const std::optional<Stamp> stamp = next_stamp(connection);
        if (!stamp)
            return rate_not_saved(connection.failure());
        Outcome<T> written = write(connection, *stamp);
        // A refusal or failure from WRITE returns before the commit.
        if (!written)
            return written;
        if (!transaction.commit())
            return rate_not_saved(transaction.reason());
        return written;
    });
}

std::string today_utc(const Connection& connection) {
    // The engine's DATE('now') is in UTC. A failed query gives empty text.
    Query query(connection, "SELECT DATE('now')");
    return query.next() ? query.text(0) : std::string();
}

bool later(std::int64_t stamp, const std::string& device, std::int64_t than_stamp,
           const std::string& than_device) {
    // Pairs compare stamp first, and the device only breaks ties. For example, (100, "a") is not
    // later than (100, "b"). An equal pair is not later, so merging the same row twice writes
    // nothing.
    return std::tie(stamp, device) > std::tie(than_stamp, than_device);
}

bool merge_converted(Connection& target, const Connection& source) {
    if (!has_rate_table(source, "tsr_converted_currency"))
        return true;
    Query theirs(source, "SELECT currency_code, stamp, device FROM tsr_converted_currency WHERE id = 1");
    // A missing row or a malformed code in the source is ignored; it does not fail the merge.
    if (!theirs.next() || !currency_code_shape(theirs.text_view(0)))
        return true;
    const Stamp stamp{theirs.integer64(1), theirs.text(2)};
    // A stamp above the target's ceiling is ignored, so a far-future stamp cannot win every later
    // change.
    if (stamp.stamp > change_stamp_ceiling(target))
        return true;
    Query ours(target, "SELECT stamp, device FROM tsr_converted_currency WHERE id = 1");
    // With no row of ours, theirs is written. Otherwise theirs is written only when it is strictly
    // later.
    if (ours.next() && !later(stamp.stamp, stamp.device, ours.integer64(0), ours.text(1)))
        return true;
    return write_converted(target, theirs.text(0), stamp);
}

} // namespace

// Every statement uses IF NOT EXISTS, so running them again leaves existing tables alone.
std::span<const std::string_view> exchange_rate_schema() {
    return schema_statements;
}

bool currency_code_shape(std::string_view code) {
    // Exactly three ASCII capitals: "USD" passes, while "usd" and "US" fail.
    return code.size() == 3 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

Outcome<std::vector<ExchangeRate>> exchange_rates(const Connection& connection) {
    std::optional<std::vector<ExchangeRate>> rows = all_rate_rows(connection);
    if (!rows)
        return failure(connection.failure());
    // Deleted rates, whose rate is NULL, are dropped for readers. Merging reads all_rate_rows
    // directly and keeps them.
    std::erase_if(*rows, [](const ExchangeRate& rate) { return !rate.rate; });
    return std::move(*rows);
}

std::vector<ExchangeRate> latest_rates(const std::vector<ExchangeRate>& rates, const std::string& into) {
    // Keyed by currency, so the result comes out sorted by code.
    std::map<std::string, ExchangeRate> latest;
    for (const ExchangeRate& rate : rates) {
        if (!rate.rate || rate.into_code != into)
            continue;
        const auto [slot, added] = latest.try_emplace(rate.currency_code, rate);
        // Days are compared as text. On a tie the rate met first is kept.
        if (!added && rate.rated_on > slot->second.rated_on)
            slot->second = rate;
    }
    std::vector<ExchangeRate> result;
    for (auto& [code, rate] : latest)
        result.push_back(std::move(rate));
    return result;
}

Outcome<std::string> converted_currency(const Connection& connection) {
    if (!has_rate_table(connection, "tsr_converted_currency"))
        return std::string();
    Query query(connection, "SELECT currency_code FROM tsr_converted_currency WHERE id = 1");
    // A malformed stored code reads as no choice, not as a failure.
    if (query.next())
        return currency_code_shape(query.text_view(0)) ? query.text(0) : std::string();
    // With no row, ok() tells a failed step apart from an empty table.
    if (!query.ok())
        return failure(connection.failure());
    return std::string();
}

Outcome<> set_converted_currency(const std::string& path, const std::string& code) {
    // The code is checked before the register is opened.
    if (!currency_code_shape(code))
        return rate_refused(fill(tr("No currency code: %1\n"), {code}));
    return stamped_write<std::monostate>(path, [&](Connection& connection, const Stamp& stamp) -> Outcome<> {
        if (!write_converted(connection, code, stamp))
            return rate_not_saved(connection.failure());
        return {};
    });
}

Outcome<ExchangeRate> set_exchange_rate(const std::string& path, const std::string& code, double rate,
                                        const std::string& on, const std::string& into) {
    if (!currency_code_shape(code))
        return rate_refused(fill(tr("No currency code: %1\n"), {code}));
    if (!currency_code_shape(into))
        return rate_refused(tr("Choose the currency totals are converted into first.\n"));
    if (code == into)
        return rate_refused(fill(tr("%1 is the converted currency itself.\n"), {code}));
    // The negated comparison also rejects NaN, and isfinite rejects the infinities.
    if (!std::isfinite(rate) || !(rate > 0))
        return rate_refused(tr("An exchange rate must be a number above 0.\n"));
    if (!on.empty() && !parse_day(on))
        return rate_refused(fill(tr("The date of the rate is no date: %1\n"), {on}));
    return stamped_write<ExchangeRate>(
        path, [&](Connection& connection, const Stamp& stamp) -> Outcome<ExchangeRate> {
            // The returned rate holds the day actually stored, which is today in UTC when no day
            // was given.
            const ExchangeRate kept{code, into,        on.empty() ? today_utc(connection) : on,
                                    rate, stamp.stamp, stamp.device};
            if (!write_rate(connection, kept))
                return rate_not_saved(connection.failure());
            return kept;
        });
}

Outcome<int> delete_exchange_rates(const std::string& path, const std::string& code, const std::string& on) {
    return stamped_write<int>(path, [&](Connection& connection, const Stamp& stamp) -> Outcome<int> {
        // When no day is given, the condition "?2 = ''" is always true because ?2 is bound to that
        // empty text, so every live rate of the currency is deleted. The three bound texts still
        // line up with ?1 to ?3 either way.
        const std::string sql = "UPDATE tsr_rates SET rate = NULL, stamp = " + std::to_string(stamp.stamp) +
                                ", device = ?3 WHERE currency_code = ?1 AND rate IS NOT NULL" +
                                (on.empty() ? " AND ?2 = ''" : " AND rated_on = ?2");
        const std::array<std::string, 3> texts = {code, on, stamp.device};
        if (!has_rate_table(connection, "tsr_rates") || !connection.execute(sql, texts))
            return rate_not_saved(connection.failure());
        // Matching nothing is a refusal, and the transaction is left without a commit.
        if (connection.changes() == 0)
            // TRANSLATORS: %1 is a currency code, %2 a day.
            return rate_refused(on.empty() ? fill(tr("No exchange rate of %1 is kept.\n"), {code})
                                           : fill(tr("No exchange rate of %1 on %2 is kept.\n"), {code, on}));
        return connection.changes();
    });
}

bool merge_exchange_rates(Connection& target, const Connection& source) {
    // Both sides are read in full before any write. held points into *ours, which is never changed
    // afterwards, so its pointers stay valid.
    const std::optional<std::vector<ExchangeRate>> theirs = all_rate_rows(source);
    const std::optional<std::vector<ExchangeRate>> ours = all_rate_rows(target);
    // The target must have a readable table, while a source without one simply reads as empty.
    if (!ours || !has_rate_table(target, "tsr_rates"))
        return false;
    if (!theirs)
        return true; // a copy whose rates cannot be read gives none
    std::map<std::pair<std::string, std::string>, const ExchangeRate*> held;
    for (const ExchangeRate& rate : *ours)
        held[{rate.currency_code, rate.rated_on}] = &rate;
    // A rate stamped far ahead would win every later change of it here: skipped, as other bad rows are.
    const std::int64_t ceiling = change_stamp_ceiling(target);
    // newest stays 0 when nothing is written, and max(now, 0) then leaves the clock where it was.
    std::int64_t newest = 0;
    for (const ExchangeRate& rate : *theirs) {
        if (rate.stamp > ceiling)
            continue;
        const auto found = held.find({rate.currency_code, rate.rated_on});
        // Deleted rows merge like any other row, so a deletion made in the source replaces a live
        // rate here when it is later.
        if (found != held.end() &&
            !later(rate.stamp, rate.device, found->second->stamp, found->second->device))
            continue;
        // The first write that fails ends the merge with false.
        if (!write_rate(target, rate))
            return false;
        newest = std::max(newest, rate.stamp);
    }
    if (!merge_converted(target, source))
        return false;
    // Later changes here must stamp after what came in.
    return !has_rate_table(target, "tsr_clock") ||
           target.execute("UPDATE tsr_clock SET now = max(now, " + std::to_string(newest) + ") WHERE id = 1");
}

} // namespace tessaroll
