#pragma once

#include "exchange/exported_license.h"

#include <string_view>

namespace tessaroll {

// The licences of a file that Export CSV wrote: its header, then 19 fields a line, a field quoted
// as csv_quote quotes it (so a quoted field may span lines); lines end with LF or CR LF. The first
// place where TEXT is not such a file is its error.
ExportRead read_exported_csv(std::string_view text);

} // namespace tessaroll
