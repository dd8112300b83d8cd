#pragma once

#include "store/scanned_licenses.h"

#include <cstdio>
#include <optional>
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

// One non-blank data line of a scanner CSV: its values, unless it was too long to read.
struct ScannedLine {
    bool too_long = false;
    ScanValues values;
};

// A scanner CSV read from an open file: the header at once, then one data line at a time. No
// database: what the lines say, never what becomes of them.
class ScanCsvReader {
  public:
    // Reads the header; CURRENCY_CODE stands in for a missing currency.
    ScanCsvReader(std::FILE* file, std::string currency_code);
    // The required columns the header lacks, joined by ", "; empty when it has them all.
    const std::string& missing_columns() const { return missing_columns_; }
    // The next non-blank data line; nothing at the end of the file.
    std::optional<ScannedLine> next();

  private:
    std::string column(const std::vector<std::string>& fields, const char* name) const;
    ScanValues values_of(const std::vector<std::string>& fields) const;

    std::FILE* file_;
    std::string currency_code_;
    std::unordered_map<std::string, std::size_t> positions_;
    std::string missing_columns_;
};

} // namespace tessaroll
