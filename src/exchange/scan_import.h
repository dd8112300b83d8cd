#pragma once

#include "base/outcome.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tessaroll {

// A longer line is not read into memory; it counts as a line that could not be imported.
inline constexpr std::size_t max_scan_line_bytes = 1024 * 1024;

// Removes spaces at both ends, one double quote at each end (independently),
// turns doubled quotes into one and removes spaces at both ends again.
std::string csv_unquote(const std::string& field);

// Lower-cased, space-trimmed header names to their field positions (counted from 1).
// The header is split at every comma and its names are not unquoted.
std::unordered_map<std::string, std::size_t> column_positions(const std::string& header_line);

// A data line split at commas outside double-quoted fields; the fields keep their quotes.
std::vector<std::string> split_scan_line(const std::string& line);

std::string scan_architecture(const std::string& field);
std::string scan_category(const std::string& field);
// "macOS" for the Apple architectures, the empty text otherwise.
std::string scan_platform(const std::string& architecture);

// The values one scanner line gives a licence, in the statement's column order.
struct ScanValues {
    std::string app_name;
    std::string version;
    std::string app_type;
    std::string architecture;
    std::string vendor;
    std::string category;
    std::string os_version;
    std::string platform;
    std::string cost;
    std::string currency_code;
    // Whether the file has a Cost or a Currency column; without one, a row it updates keeps its own.
    bool cost_from_file = true;
    bool currency_from_file = true;
};

// Insert, or refresh the scanner's columns of the row with the same name, version and vendor: the
// seven, or five when the file gives no cost and no currency.
std::string scan_upsert_sql(const ScanValues& values);

// What an import did with the file's data lines.
struct ImportTally {
    int lines = 0;              // non-blank data lines handed to the register
    int failed = 0;             // of those, the lines not stored
    bool limit_reached = false; // it stopped at the record limit before a line
    Reason error;               // the engine's first failure
};

// The box of an import that stopped at the record limit, shown before the list is rebuilt.
Message import_stopped_message();

// Merges the scanner CSV at FILE_PATH into the register in one transaction: a line that fails is
// left out alone, the others are stored together at the end (after a crash part-way, none of
// them). Done once the file has been read, with the tally and the "Import Complete!" box, which
// counts failed lines; refused quietly when the file cannot be read and with its box when the
// header lacks a required column. CURRENCY_CODE stands in for a missing currency.
Outcome<ImportTally> import_scan_csv(const std::string& database_path, const std::string& file_path,
                                     const std::string& currency_code);

} // namespace tessaroll
