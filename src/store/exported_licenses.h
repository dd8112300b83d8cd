#pragma once

#include "store/connection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaroll {

// The columns Export CSV and Export JSON carry that the import writes back, in the CSV's order.
// The attachment's file name is left out: the exports carry no attachment to go with it.
inline constexpr std::array<std::string_view, 17> exported_columns = {
    "vendor",        "category", "app_name",    "version",          "licensee",    "license_key",
    "notes",         "type",     "expiry_date", "support_contact",  "app_type",    "cost",
    "currency_code", "platform", "os_version",  "license_interval", "architecture"};
inline constexpr std::size_t vendor_column = 0;
inline constexpr std::size_t app_name_column = 2;
inline constexpr std::size_t version_column = 3;

// One licence as an export wrote it: the text of each of those columns, in that order. The cost
// is the register's own text form of it.
using ExportedLicense = std::array<std::string, exported_columns.size()>;

// The export's columns, as a program that reads the register bare runs them.
inline constexpr const char* csv_export_query =
    "SELECT vendor, category, app_name, version, licensee, license_key, notes, type, expiry_date, "
    "support_contact, app_type, cost, currency_code, platform, os_version, license_interval, architecture, "
    "attachment_filename FROM licenses";
inline constexpr const char* json_export_query =
    "SELECT id, vendor, category, app_name, version, licensee, license_key, notes, type, expiry_date, "
    "support_contact, app_type, cost, currency_code, platform, os_version, license_interval, architecture, "
    "attachment_filename FROM licenses ORDER BY app_name ASC";

// The rows Export CSV writes: the licences' id, then the export's 18 columns, in the register's order.
Query csv_export_rows(const Connection& connection);
// The same columns for Export JSON, sorted by app name.
Query json_export_rows(const Connection& connection);

// Every licence's id, app name, version and publisher, the oldest first.
Query license_name_rows(const Connection& connection);

// LICENSE added as a new licence, each text stored as Save stores it (sql_stored_column_text);
// false when the register refuses it.
bool insert_exported_license(Connection& connection, const ExportedLicense& license);
// The exported columns of licence ID rewritten from LICENSE, stored the same way.
bool update_exported_license(Connection& connection, std::int64_t id, const ExportedLicense& license);

// A private register that takes licences with their identities and change stamps as written:
// its triggers quiet, its device none, and a transaction open until finish_stamped_copy.
bool begin_stamped_copy(Connection& connection);
// The identity UUID of the licence ID just added.
bool add_license_identity(Connection& connection, std::int64_t id, const std::string& uuid);
// The change stamp of COLUMN of the licence UUID: the time and the device that made it.
bool add_field_stamp(Connection& connection, const std::string& uuid, std::string_view column,
                     std::int64_t time, const std::string& device);
// Ends the copy's transaction, its clock at LATEST at least and every device's changes up to its
// latest stamp counted as seen.
bool finish_stamped_copy(Connection& connection, std::int64_t latest);

} // namespace tessaroll
