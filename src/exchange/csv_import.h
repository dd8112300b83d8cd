#pragma once

#include "exchange/exported_license.h"

#include <optional>
#include <string_view>
#include <variant>

namespace tessaroll {

// The licences of a file that Export CSV wrote: its header, then 19 fields a line, a field quoted
// as csv_quote quotes it (so a quoted field may span lines); lines end with LF or CR LF. The first
// place where TEXT is not such a file is its error.
ExportRead read_exported_csv(std::string_view text);

// The header line of such a file alone (with its line end, if any); its error when it is not.
std::optional<ReadError> read_csv_header_record(std::string_view record);
// One licence line alone, with its line end (a quoted field may span lines inside it); a NUL
// anywhere is an error.
std::variant<ParsedLicense, ReadError> read_csv_licence_record(std::string_view record);

} // namespace tessaroll
