#pragma once

#include "store/license_record.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

// One COLUMN=VALUE of the set command, its value already read as the editor would store it.
struct Assignment {
    std::string column;
    std::string value;
};

// The columns the editor edits, in its order: what set can change.
std::span<const std::string_view> editable_columns();

// TEXT as an assignment, or nothing with WHY set: no "=", a column the editor does not edit, an
// expiry date that is no day yyyy-MM-dd after 1970-01-01, a price that is no finite number, a
// calendar flag other than 0 and 1. A negative price passes: Save refuses it with its own box.
std::optional<Assignment> parse_assignment(const std::string& text, std::string& why);

// The value written into its column of RECORD.
void apply_assignment(LicenseRecord& record, const Assignment& assignment);

} // namespace tessaroll
