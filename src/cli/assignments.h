#pragma once

#include "store/license_record.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

// One COLUMN=VALUE of the set command, its value already read as the editor would store it; or a
// COLUMN alone, whose value comes from standard input.
struct Assignment {
    std::string column;
    std::string value;
    bool from_input = false;
};

// Reads one line of a value for the prompt given; nothing when there is none.
using ValueReader = std::function<std::optional<std::string>(const std::string& prompt)>;

// The columns the editor edits, in its order: what set can change.
std::span<const std::string_view> editable_columns();

// TEXT as an assignment, or nothing with WHY set: no "=" after a column other than license_key
// and notes, a column the editor does not edit, a licence key on the command line, an expiry date
// that is no day yyyy-MM-dd after 1970-01-01, a price that is no finite number, a calendar flag
// other than 0 and 1. A negative price passes: Save refuses it with its own box. WHY never
// repeats an argument that may be a key.
std::optional<Assignment> parse_assignment(const std::string& text, std::string& why);

// The values of the assignments that come from standard input, one line each in their order;
// false with WHY set when one is missing.
bool read_input_values(std::vector<Assignment>& assignments, const ValueReader& read, std::string& why);

// Each cost's value read the way the user's locale writes numbers (COMMA_IS_DECIMAL: "12,50" is
// 12.50; otherwise "1,500" is 1500) and written back as a plain decimal.
void read_typed_costs(std::vector<Assignment>& assignments, bool comma_is_decimal);

// The value written into its column of RECORD.
void apply_assignment(LicenseRecord& record, const Assignment& assignment);

} // namespace tessaroll
