#pragma once

#include "base/outcome.h"
#include "exchange/scan_csv.h"

#include <string>

namespace tessaroll {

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
