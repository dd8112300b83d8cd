/*
 * Compares and copies renewal history between two registers, which cannot share row ids, so every
 * renewal is read joined to its licence's uuid. renewals_by_identity turns rows into
 * LicenseRenewal values and rejects the whole table when one row is malformed. renewals_missing
 * and add_renewals_not_held both count renewals as a multiset keyed by uuid, day, new expiry,
 * price and currency, using up one held match for each incoming renewal. The first works out what
 * the other register lacks; the second rereads the target before inserting, so a renewal it
 * already holds is not added twice.
 */
#include "store/renewal_merge.h"

#include "store/connection.h"
#include "store/sql_text.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

namespace tessaroll {

namespace {

// clang-format off
constexpr const char* renewals_with_identity = "SELECT i.uuid, r.renewed_on, r.term, r.previous_expiry, r.new_expiry, r.price, r.currency_code, r.previous_price, r.previous_currency_code FROM tsr_renewals r JOIN tsr_identity i ON i.license_id = r.license_id ORDER BY r.license_id, r.renewed_on, r.id";
// clang-format on

bool has_renewals(const Connection& connection) {
    // Both tables must exist for the join in renewals_with_identity to run; a count of 2 means
    // both were found.
    Query table(connection, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                            "('tsr_renewals', 'tsr_identity')");
    return table.next() && table.integer(0) == 2;
}

// A non-finite cost counts as no price; keeping NaN out also keeps the double in RenewalKey
// ordered for the map.
std::optional<double> price_in(std::string_view text) {
    const double price = text_to_cost(std::string(text));
    return std::isfinite(price) ? std::optional<double>(price) : std::nullopt;
}

// The renewal in QUERY's row, when every part of it is what a renewal holds.
std::optional<LicenseRenewal> renewal_in(const Query& query) {
    // All nine selected columns are checked, so a NUL anywhere rejects the row.
    for (int column = 0; column < 9; ++column) {
        if (query.text_view(column).find('\0') != std::string_view::npos)
            return std::nullopt;
    }
    LicenseRenewal found{.uuid = query.text(0), .renewal = {}};
    Renewal& renewal = found.renewal;
    renewal.renewed_on = query.text(1);
    renewal.term = query.text(2);
    renewal.previous_expiry = query.text(3);
    renewal.new_expiry = query.text(4);
    renewal.currency_code = query.text(6);
    renewal.previous_currency_code = query.text(8);
    // Only the renewal day and the new expiry must parse as days; term and previous expiry are
    // taken as they stand.
    const std::optional<double> price = price_in(query.text_view(5));
    if (!price || !parse_day(renewal.renewed_on) || !parse_day(renewal.new_expiry))
        return std::nullopt;
    renewal.price = *price;
    // An empty previous price stays empty; a non-empty one that is no number rejects the row.
    if (!query.text_view(7).empty()) {
        renewal.previous_price = price_in(query.text_view(7));
        if (!renewal.previous_price)
            return std::nullopt;
    }
    return found;
}

// A renewal is never edited: two registers tell theirs apart by licence, day, new expiry, price
// and currency, as the import does. Renewals alike in all of these count as many as they are.
using RenewalKey = std::tuple<std::string, std::string, std::string, double, std::string>;
using RenewalCounts = std::map<RenewalKey, int>;

// Term, previous expiry and previous price are left out, so renewals differing only in these match
// each other.
RenewalKey key_of(const LicenseRenewal& entry) {
    const Renewal& r = entry.renewal;
    return {entry.uuid, r.renewed_on, r.new_expiry, r.price, r.currency_code};
}

// Identical renewals share one key, and their count is how many there are: two alike give the
// count 2.
RenewalCounts counted(const std::vector<LicenseRenewal>& renewals) {
    RenewalCounts counts;
    for (const LicenseRenewal& entry : renewals)
        ++counts[key_of(entry)];
    return counts;
}

// Takes ENTRY from what HELD still has unmatched; false when nothing there matches it.
bool take_held(RenewalCounts& held, const LicenseRenewal& entry) {
    // Uses up one held copy: with two alike held and three alike incoming, the third finds the
    // count at 0 and is missing.
    const auto found = held.find(key_of(entry));
    if (found == held.end() || found->second == 0)
        return false;
    --found->second;
    return true;
}

} // namespace

std::optional<std::vector<LicenseRenewal>> renewals_by_identity(const Connection& connection) {
    std::vector<LicenseRenewal> renewals;
    // A register without the tables gives an empty list rather than nothing, so it merges as one
    // with no renewals.
    if (!has_renewals(connection))
        return renewals;
    Query query(connection, renewals_with_identity);
    while (query.next()) {
        std::optional<LicenseRenewal> renewal = renewal_in(query);
        // One bad row voids the whole read, never a partial list.
        if (!renewal)
            return std::nullopt;
        renewals.push_back(std::move(*renewal));
    }
    if (!query.ok())
        return std::nullopt;
    return renewals;
}

std::vector<LicenseRenewal> renewals_missing(const std::vector<LicenseRenewal>& here,
                                             const std::vector<LicenseRenewal>& there,
                                             const std::function<bool(const std::string&)>& exists) {
    // Here's renewals are counted once; each matching entry of THERE then uses up one of them.
    RenewalCounts held = counted(here);
    std::vector<LicenseRenewal> missing;
    for (const LicenseRenewal& entry : there) {
        // exists is checked first, so a renewal of a licence that is gone uses up no held match
        // and is never reported.
        if (exists(entry.uuid) && !take_held(held, entry))
            missing.push_back(entry);
    }
    return missing;
}

bool add_renewals_not_held(Connection& connection, const std::vector<LicenseRenewal>& wanted) {
    // The target is reread inside this call, so renewals inserted by an earlier call count as
    // held.
    const std::optional<std::vector<LicenseRenewal>> stored = renewals_by_identity(connection);
    if (!stored)
        return false;
    // Maps each uuid to this register's own row id, which the inserted renewal must carry.
    std::map<std::string, std::int64_t> licences;
    Query identities(connection, "SELECT uuid, license_id FROM tsr_identity");
    while (identities.next())
        licences[identities.text(0)] = identities.integer64(1);
    if (!identities.ok())
        return false;
    RenewalCounts held = counted(*stored);
    for (const LicenseRenewal& entry : wanted) {
        const auto licence = licences.find(entry.uuid);
        // An entry is inserted only when its licence is present and no held copy is left; the
        // first failed insert stops the loop with false.
        if (licence != licences.end() && !take_held(held, entry) &&
            !insert_renewal(connection, licence->second, entry.renewal))
            return false;
    }
    return true;
}

} // namespace tessaroll
