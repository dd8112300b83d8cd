#pragma once

#include "exchange/exported_license.h"

#include <optional>
#include <string_view>
#include <variant>

namespace tessaroll {

// The licences of a file that Export CSV wrote: its header, then 19 fields a line (22 when the
// header ends with the identity columns: UUID, change stamps and renewals), a field quoted
// as csv_quote quotes it (so a quoted field may span lines); lines end with LF or CR LF. The first
// place where TEXT is not such a file is its error.
ExportRead read_exported_csv(std::string_view text);

// The header line of such a file alone (with its line end, if any); its error when it is not.
// IDENTIFIED, when given, tells whether it has the identity columns.
std::optional<ReadError> read_csv_header_record(std::string_view record, bool* identified = nullptr);
// One licence line alone, with its line end (a quoted field may span lines inside it), with the
// identity columns when IDENTIFIED; a NUL anywhere is an error, and so is a UUID, change stamp or
// renewal that is none.
std::variant<ParsedLicense, ReadError> read_csv_licence_record(std::string_view record,
                                                               bool identified = false);

} // namespace tessaroll
