/*
 * Reads a CSV scan export and turns each non-blank line into ScanValues. The constructor reads the
 * header first, mapping each lowercased column name to its 1-based position and listing the
 * required columns it lacks. next() then skips blank lines, flags over-long ones and splits the
 * rest on commas outside quotes. values_of looks each field up by name through those positions.
 * Architecture and category are mapped onto fixed sets, platform follows from architecture, and an
 * empty cost or currency falls back to "0.00" or the reader's own currency code.
 */
#include "exchange/scan_csv.h"

#include "base/text.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

namespace tessaroll {

namespace {

struct ScanLine {
    std::string text;
    bool too_long = false; // only its first max_scan_line_bytes were kept
};

// The next line of FILE, ending at LF, CR or CR LF; the last line needs no line end. NUL bytes
// are dropped: the values are text, and a NUL would end the statement text early.
std::optional<ScanLine> read_line(std::FILE* file) {
    ScanLine line;
    // Tells an empty last line from end of file: after "a\n", the next call reads only EOF and
    // returns nothing.
    bool any = false;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF)
            return any ? std::optional<ScanLine>(std::move(line)) : std::nullopt;
        any = true;
        if (c == '\n')
            return line;
        // CR LF counts as one line end; after a lone CR, the byte that follows is pushed back so
        // it starts the next line.
        if (c == '\r') {
            const int after = std::getc(file);
            if (after != '\n' && after != EOF)
                std::ungetc(after, file);
            return line;
        }
        if (c == '\0')
            continue;
        // Bytes past the limit are still read, so the next line begins at the right place; the
        // line is only marked too_long.
        if (line.text.size() < max_scan_line_bytes)
            line.text.push_back(static_cast<char>(c));
        else
            line.too_long = true;
    }
}

// The constructor names each of these that the header lacks in missing_columns_, joined with ", ".
constexpr std::array<std::string_view, 7> required_columns = {
    "displayname", "version", "apptype", "architecture", "vendor", "appstorecategory", "minos"};

// Positions are 1-based; one beyond this line's fields gives an empty value, as when a line has 3
// fields and the column sits at 5.
std::string field_at(const std::vector<std::string>& fields, std::size_t position) {
    return position >= 1 && position <= fields.size() ? fields[position - 1] : std::string();
}

} // namespace

// Strips one outer quote at each end, then collapses doubled quotes: "a ""b""" becomes a "b".
std::string csv_unquote(const std::string& field) {
    std::string text = trim_spaces(field);
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        result.push_back(text[i]);
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"')
            ++i;
    }
    return trim_spaces(result);
}

// Empty names still take a position: "Name,,Version" gives name 1 and version 3. A repeated name
// keeps its last position.
std::unordered_map<std::string, std::size_t> column_positions(const std::string& header_line) {
    std::unordered_map<std::string, std::size_t> positions;
    std::size_t position = 1;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = header_line.find(',', start);
        const std::string name = trim_spaces(
            ascii_lower(header_line.substr(start, comma == std::string::npos ? comma : comma - start)));
        if (!name.empty())
            positions[name] = position;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
        ++position;
    }
    return positions;
}

// Quotes stay in the fields for csv_unquote to remove. Only a quote that is a field's first
// non-space character opens a quoted part. So ' "a,b",c' splits into ' "a,b"' and 'c', and an
// empty line gives one empty field.
std::vector<std::string> split_scan_line(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;    // the field began with a double quote
    bool in_quotes = false; // inside that quoted part
    bool at_start = true;   // only spaces so far in this field
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        std::string& field = fields.back();
        if (in_quotes) {
            field.push_back(c);
            // Inside quotes, a doubled quote is kept as both characters and does not close the
            // quoted part.
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"')
                    field.push_back(line[++i]);
                else
                    in_quotes = false;
            }
            continue;
        }
        if (c == ',') {
            fields.emplace_back();
            quoted = false;
            at_start = true;
            continue;
        }
        field.push_back(c);
        if (c == '"' && at_start && !quoted) {
            quoted = true;
            in_quotes = true;
        }
        if (c != ' ')
            at_start = false;
    }
    return fields;
}

// The match is exact after lowercasing, and "intel" is stored as "Intel x64". Anything else,
// including an empty field, becomes "Other".
std::string scan_architecture(const std::string& field) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> table = {{
        {"universal", "Universal"},
        {"apple silicon", "Apple Silicon"},
        {"arm", "ARM"},
        {"arm64", "ARM64"},
        {"intel x64", "Intel x64"},
        {"intel x32", "Intel x32"},
        {"intel", "Intel x64"},
    }};
    const std::string lower = ascii_lower(field);
    for (const auto& [name, stored] : table) {
        if (lower == name)
            return std::string(stored);
    }
    return "Other";
}

// A known category keeps the field's own casing; any other value, empty included, becomes
// "Utilities".
std::string scan_category(const std::string& field) {
    static constexpr std::array<std::string_view, 21> categories = {
        "business",      "developer tools",   "education",
        "entertainment", "finance",           "food & drink",
        "games",         "graphics & design", "health & fitness",
        "lifestyle",     "medical",           "music",
        "news",          "photo & video",     "productivity",
        "reference",     "shopping",          "social networking",
        "travel",        "utilities",         "sports"};
    const std::string lower = ascii_lower(field);
    for (const auto name : categories) {
        if (lower == name)
            return field;
    }
    return "Utilities";
}

std::string scan_platform(const std::string& architecture) {
    return architecture == "Universal" || architecture == "Apple Silicon" ? "macOS" : std::string();
}

ScanCsvReader::ScanCsvReader(std::FILE* file, std::string currency_code)
    : file_(file), currency_code_(std::move(currency_code)) {
    const auto header = read_line(file_);
    // A missing or over-long header leaves no positions, so every required column is reported
    // missing.
    positions_ = column_positions(header && !header->too_long ? header->text : std::string());
    for (const auto name : required_columns) {
        if (!positions_.contains(std::string(name)))
            missing_columns_ += (missing_columns_.empty() ? "" : ", ") + std::string(name);
    }
}

std::optional<ScannedLine> ScanCsvReader::next() {
    while (auto line = read_line(file_)) {
        if (trim_spaces(line->text).empty())
            continue;
        // An over-long line comes back with no values, so it is reported rather than read from its
        // cut-off text.
        if (line->too_long)
            return ScannedLine{.too_long = true, .values = {}};
        return ScannedLine{.values = values_of(split_scan_line(line->text))};
    }
    return std::nullopt;
}

std::string ScanCsvReader::column(const std::vector<std::string>& fields, const char* name) const {
    const auto found = positions_.find(name);
    return found == positions_.end() ? std::string() : csv_unquote(field_at(fields, found->second));
}

ScanValues ScanCsvReader::values_of(const std::vector<std::string>& fields) const {
    ScanValues values;
    values.app_name = column(fields, "displayname");
    values.version = column(fields, "version");
    values.app_type = column(fields, "apptype");
    values.architecture = scan_architecture(column(fields, "architecture"));
    values.vendor = column(fields, "vendor");
    values.category = scan_category(column(fields, "appstorecategory"));
    values.os_version = column(fields, "minos");
    values.platform = scan_platform(values.architecture);
    // These record whether the header has the column at all, apart from whether this line's value
    // was empty.
    values.cost_from_file = positions_.contains("cost");
    values.currency_from_file = positions_.contains("currency");
    values.cost = column(fields, "cost");
    if (values.cost.empty())
        values.cost = "0.00";
    values.currency_code = column(fields, "currency");
    if (values.currency_code.empty())
        values.currency_code = currency_code_;
    return values;
}

} // namespace tessaroll
