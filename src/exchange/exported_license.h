#pragma once

#include "exchange/export_identity.h"
#include "store/renewals.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

// The columns Export CSV and Export JSON carry that the import writes back, in the CSV's order.
// The attachment's file name is left out: the exports carry no attachment to go with it.
inline constexpr std::array<std::string_view, 17> exported_columns = {
    "vendor",        "category", "app_name",    "version",          "licensee",    "license_key",
    "notes",         "type",     "expiry_date", "support_contact",  "app_type",    "cost",
    "currency_code", "platform", "os_version",  "license_interval", "architecture"};
static_assert(exported_columns.size() == identity_stamped_columns);
inline constexpr std::size_t vendor_column = 0;
inline constexpr std::size_t app_name_column = 2;
inline constexpr std::size_t version_column = 3;

// One licence as an export wrote it: the text of each of those columns, in that order. The cost
// is the register's own text form of it.
using ExportedLicense = std::array<std::string, exported_columns.size()>;

// One licence as a reader found it: its texts, and the byte where each begins in the text it was
// read from.
struct ParsedLicense {
    ExportedLicense values;
    std::array<std::size_t, exported_columns.size()> offsets{};
    std::vector<Renewal> renewals; // where the format carries them
    LicenseIdentity identity;      // where the file carries it
};

// Where and why a file is not one of our exports: line and column counted from 1, the column in
// characters (a byte that is not UTF-8 counts as one).
struct ReadError {
    int line = 1;
    int column = 1;
    std::string what;
    bool operator==(const ReadError&) const = default;
};

// The licences a file holds, or where it stops being one of our exports.
struct ExportRead {
    std::vector<ExportedLicense> licenses;
    std::vector<std::vector<Renewal>> renewals; // each licence's, where the format carries them
    std::vector<LicenseIdentity> identities;    // each licence's, empty where the file has none
    std::optional<ReadError> error;
};

// The INSERT of one licence's exported columns, bound ?1 to ?17 in their order.
std::string exported_columns_insert();

// The error WHAT at byte OFFSET of TEXT.
ReadError error_at(std::string_view text, std::size_t offset, std::string what);

} // namespace tessaroll
