#pragma once

#include "exchange/exported_license.h"

#include <string_view>
#include <variant>

namespace tessaroll {

// The licences of a file that Export JSON wrote: one array of objects, each with the export's 20
// members (in any order, with any white space between), the strings well-formed UTF-8 with the
// escapes of RFC 8259, "id" a whole number and "has_attachment" 0 or 1. The first place where
// TEXT is not such a file is its error.
ExportRead read_exported_json(std::string_view text);

// One licence object of such a file, the whole of OBJECT; an escaped NUL is an error.
std::variant<ParsedLicense, ReadError> read_json_licence_record(std::string_view object);

} // namespace tessaroll
