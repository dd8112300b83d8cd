/*
 * Merges an editor's changes into a licence row as it is stored now, column by column over one
 * fixed list of the columns Save writes. for_each_saved_column hands each column's name and a
 * pointer to its LicenseRecord member to a visitor, so the merge, the copy and the comparison all
 * walk the same list; the id and the attachment columns are never in it. The written overloads
 * compare two values in the form they would be stored in, so values that store alike never count
 * as a conflict.
 */
#include "store/license_merge.h"

#include "store/sql_text.h"

namespace tessaroll {

namespace {

// Compared as they would be written, so that texts the quoting makes equal do not conflict.
std::string written(std::string_view column, const std::string& value) {
    // Notes are quoted with their own rule, every other text with sql_quote, so two texts that
    // quote to the same literal compare equal here.
    return column == "notes" ? sql_quote_notes(value) : sql_quote(value);
}
std::string written(std::string_view, double cost) {
    return sql_cost(cost);
}
// Any nonzero flag counts as set, so 1 and 2 compare equal, matching how update_license stores
// calendar_enabled as 0 or 1.
bool written(std::string_view, int flag) {
    return flag != 0;
}

// The member pointer's type picks the written overload: strings get quoted, cost is formatted,
// calendar_enabled becomes a bool. A column added here is then merged, copied and compared by all
// three functions below.
template <typename Visit> void for_each_saved_column(Visit&& visit) {
    visit("vendor", &LicenseRecord::vendor);
    visit("category", &LicenseRecord::category);
    visit("app_name", &LicenseRecord::app_name);
    visit("version", &LicenseRecord::version);
    visit("licensee", &LicenseRecord::licensee);
    visit("license_key", &LicenseRecord::license_key);
    visit("notes", &LicenseRecord::notes);
    visit("type", &LicenseRecord::type);
    visit("expiry_date", &LicenseRecord::expiry_date);
    visit("support_contact", &LicenseRecord::support_contact);
    visit("app_type", &LicenseRecord::app_type);
    visit("cost", &LicenseRecord::cost);
    visit("currency_code", &LicenseRecord::currency_code);
    visit("platform", &LicenseRecord::platform);
    visit("os_version", &LicenseRecord::os_version);
    visit("license_interval", &LicenseRecord::license_interval);
    visit("architecture", &LicenseRecord::architecture);
    visit("calendar_enabled", &LicenseRecord::calendar_enabled);
}

} // namespace

LicenseMerge merge_license_changes(const LoadedLicense& loaded, const LicenseRecord& edited,
                                   const LicenseRecord& stored) {
    LicenseMerge merge{.values = stored, .conflicts = {}};
    for_each_saved_column([&](std::string_view column, auto member) {
        // Edited is compared with what the form showed, not with the row as read, because the form
        // rewrites some columns (a price with two decimals), and that rewrite is not a user
        // change. An unchanged column keeps STORED's value, which merge.values already holds.
        if (edited.*member == loaded.shown.*member)
            return;
        merge.values.*member = edited.*member;
        // A conflict needs both sides changed and a difference in stored form. Example: cost
        // loaded as 10, another writer saved 12, the user typed 15, so "cost" is listed and values
        // holds 15; had the user typed 12, nothing is listed.
        const bool changed_elsewhere = !(stored.*member == loaded.stored.*member);
        if (changed_elsewhere && written(column, stored.*member) != written(column, edited.*member))
            merge.conflicts.push_back(column);
    });
    return merge;
}

LicenseRecord with_saved_columns(const LicenseRecord& base, const LicenseRecord& from) {
    LicenseRecord result = base;
    for_each_saved_column([&](std::string_view, auto member) { result.*member = from.*member; });
    return result;
}

bool same_saved_columns(const LicenseRecord& a, const LicenseRecord& b) {
    bool same = true;
    for_each_saved_column([&](std::string_view, auto member) { same = same && a.*member == b.*member; });
    return same;
}

} // namespace tessaroll
