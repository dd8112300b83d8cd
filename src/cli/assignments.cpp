/*
 * Turns the set command's arguments into Assignments and writes them into a LicenseRecord.
 * parse_assignment checks the column against the editable list and the value's form;
 * read_input_values fills the values of license_key and notes named alone; read_typed_costs
 * rewrites costs as plain decimals; apply_assignment stores each value in its field, the text
 * columns through a table of member pointers.
 */
#include "cli/assignments.h"

#include "base/translation.h"

#include "store/records.h"
#include "store/sql_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tessaroll {

namespace {

// The text columns, each with its field; the price, date and tick are read apart.
struct TextColumn {
    std::string_view name;
    // apply_assignment writes through record.*field.
    std::string LicenseRecord::*field;
};

// Every editable column except expiry_date, cost and calendar_enabled, which apply_assignment
// converts itself: 15 of the 18.
constexpr std::array<TextColumn, 15> text_columns = {{
    {"vendor", &LicenseRecord::vendor},
    {"category", &LicenseRecord::category},
    {"app_name", &LicenseRecord::app_name},
    {"version", &LicenseRecord::version},
    {"licensee", &LicenseRecord::licensee},
    {"license_key", &LicenseRecord::license_key},
    {"notes", &LicenseRecord::notes},
    {"type", &LicenseRecord::type},
    {"support_contact", &LicenseRecord::support_contact},
    {"app_type", &LicenseRecord::app_type},
    {"platform", &LicenseRecord::platform},
    {"os_version", &LicenseRecord::os_version},
    {"license_interval", &LicenseRecord::license_interval},
    {"architecture", &LicenseRecord::architecture},
    {"currency_code", &LicenseRecord::currency_code},
}};

// The editor's order; editable_columns hands out this array and known() searches it.
constexpr std::string_view columns[] = {
    "vendor",   "category",   "app_name",         "version",         "licensee",         "license_key",
    "notes",    "type",       "expiry_date",      "support_contact", "app_type",         "cost",
    "platform", "os_version", "license_interval", "architecture",    "calendar_enabled", "currency_code"};

// Exactly yyyy-MM-dd: the editor's picker shows no other form.
bool day_shaped(const std::string& value) {
    // Shape only: month and day ranges are not checked here.
    if (value.size() != 10)
        return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        // The conditional operator binds looser than ||, so the whole digit test is the else
        // branch.
        if (dash ? value[i] != '-' : value[i] < '0' || value[i] > '9')
            return false;
    }
    return true;
}

bool known(const std::string& column) {
    return std::find(std::begin(columns), std::end(columns), column) != std::end(columns);
}

// The secret and the long text; every other value is short enough to type in the command.
bool reads_from_input(const std::string& column) {
    return column == "license_key" || column == "notes";
}

} // namespace

std::span<const std::string_view> editable_columns() {
    return columns;
}

std::optional<Assignment> parse_assignment(const std::string& text, std::string& why) {
    const auto equals = text.find('=');
    // Without "=", only license_key and notes are accepted; a known column is told it needs
    // =VALUE, anything else gets a general message.
    if (equals == std::string::npos) {
        if (reads_from_input(text))
            return Assignment{.column = text, .value = {}, .from_input = true};
        if (!known(text)) {
            why = tr("not COLUMN=VALUE: an argument without \"=\" names license_key or notes");
            return std::nullopt;
        }
        // TRANSLATORS: %1 is a column name such as vendor
        why = fill(tr("%1 needs =VALUE: only license_key and notes read their value from standard input"),
                   {text});
        return std::nullopt;
    }
    // Split at the first "=": vendor=a=b gives the column vendor and the value a=b.
    Assignment assignment{
        .column = text.substr(0, equals), .value = text.substr(equals + 1), .from_input = false};
    const std::string& column = assignment.column;
    const std::string& value = assignment.value;
    if (!known(column)) {
        why = fill(tr("unknown column %1"), {column});
        return std::nullopt;
    }
    // An empty license_key= passes, with from_input false, and so sets an empty key.
    if (column == "license_key" && !value.empty()) {
        why = tr("the licence key is not taken from the command line, which every user can read: give "
                 "license_key alone and the key on standard input");
        return std::nullopt;
    }
    if (column == "expiry_date") {
        // local_midnight_seconds is only asked about a yyyy-MM-dd shape; no result or a count not
        // above zero is refused.
        const auto seconds = day_shaped(value) ? local_midnight_seconds(value) : std::nullopt;
        if (!seconds || *seconds <= 0) {
            why = fill(tr("expiry_date must be a day yyyy-MM-dd after 1970-01-01: %1"), {value});
            return std::nullopt;
        }
    } else if (column == "cost") {
        const auto cost = whole_text_to_cost(value);
        // Besides no result, a non-finite value is refused; negative values pass.
        if (!cost || !std::isfinite(*cost)) {
            why = fill(tr("cost must be a number such as 12.50: %1"), {value});
            return std::nullopt;
        }
    } else if (column == "calendar_enabled" && value != "0" && value != "1") {
        why = fill(tr("calendar_enabled must be 0 or 1: %1"), {value});
        return std::nullopt;
    }
    return assignment;
}

void read_typed_costs(std::vector<Assignment>& assignments, bool comma_is_decimal) {
    for (Assignment& assignment : assignments) {
        if (assignment.column != "cost")
            continue;
        // value_or(0.0) writes 0 when the typed text gives no number; to_chars writes the shortest
        // form, so "12,50" with a decimal comma becomes 12.5.
        const std::optional<double> cost = whole_typed_text_to_cost(assignment.value, comma_is_decimal);
        std::array<char, 400> text{};
        const auto written = std::to_chars(text.data(), text.data() + text.size(), cost.value_or(0.0));
        assignment.value.assign(text.data(), written.ptr);
    }
}

void apply_assignment(LicenseRecord& record, const Assignment& assignment) {
    // None of these three names is in text_columns, so the loop below matches nothing for them.
    if (assignment.column == "expiry_date")
        record.expiry_date = assignment.value;
    else if (assignment.column == "cost")
        record.cost = text_to_cost(assignment.value);
    else if (assignment.column == "calendar_enabled")
        record.calendar_enabled = assignment.value == "1" ? 1 : 0;
    for (const TextColumn& text_column : text_columns) {
        if (text_column.name == assignment.column)
            record.*text_column.field = assignment.value;
    }
}

bool read_input_values(std::vector<Assignment>& assignments, const ValueReader& read, std::string& why) {
    for (Assignment& assignment : assignments) {
        if (!assignment.from_input)
            continue;
        const std::string prompt = assignment.column == "license_key" ? tr("License key: ") : tr("Notes: ");
        // A missing reader counts as a missing line: the loop stops at the first assignment
        // without a value, leaving the ones before it filled, and returns false.
        std::optional<std::string> value = read ? read(prompt) : std::nullopt;
        if (!value) {
            // TRANSLATORS: %1 is license_key or notes
            why = fill(tr("no value for %1 on standard input (one line, at most 64 KiB); nothing was saved"),
                       {assignment.column});
            return false;
        }
        assignment.value = std::move(*value);
    }
    return true;
}

} // namespace tessaroll
