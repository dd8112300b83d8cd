#include "exchange/scan_import.h"

#include "base/file_handles.h"
#include "base/text.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/sql_text.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace tessaroll {

namespace {

struct ScanLine {
    std::string text;
    bool too_long = false; // only its first max_scan_line_bytes were kept
};

// Lines ending at LF, CR or CR LF; the last line needs no line end. NUL bytes are dropped: the
// values are text, and a NUL would end the statement text early.
class LineReader {
  public:
    explicit LineReader(std::FILE* file) : file_(file) {}

    std::optional<ScanLine> next() {
        ScanLine line;
        bool any = false;
        for (;;) {
            const int c = std::getc(file_);
            if (c == EOF)
                return any ? std::optional<ScanLine>(std::move(line)) : std::nullopt;
            any = true;
            if (c == '\n')
                return line;
            if (c == '\r') {
                const int after = std::getc(file_);
                if (after != '\n' && after != EOF)
                    std::ungetc(after, file_);
                return line;
            }
            if (c == '\0')
                continue;
            if (line.text.size() < max_scan_line_bytes)
                line.text.push_back(static_cast<char>(c));
            else
                line.too_long = true;
        }
    }

  private:
    std::FILE* file_;
};

constexpr std::array<std::string_view, 7> required_columns = {
    "displayname", "version", "apptype", "architecture", "vendor", "appstorecategory", "minos"};

std::string field_at(const std::vector<std::string>& fields, std::size_t position) {
    return position >= 1 && position <= fields.size() ? fields[position - 1] : std::string();
}

// The whole import on one connection in one transaction, a savepoint around each line: a line
// that fails takes back only itself, and the final COMMIT stores all the others in one step,
// so a crash part-way stores none of them.
class ImportTransaction {
  public:
    explicit ImportTransaction(const std::string& path) : connection_(Connection::open(path)) {
        // The write lock from the start: no other writer can make a line wait on its own. The
        // savepoints' copies of the pages a line changes stay in memory.
        if (connection_ && !connection_->execute("PRAGMA temp_store = MEMORY; BEGIN IMMEDIATE;"))
            lose();
    }

    // The licences in the register with the lines stored so far; 0 without a transaction,
    // when no line can be stored anyway.
    int licenses() const { return active() ? count_licenses(*connection_) : 0; }

    void skip_line() {
        ++tally_.lines;
        ++tally_.failed;
    }

    void store_line(const std::string& sql) {
        ++tally_.lines;
        if (active() && connection_->execute("SAVEPOINT line;")) {
            if (connection_->execute(sql)) {
                connection_->execute("RELEASE line;");
                return;
            }
            remember_error();
            if (connection_->in_transaction()) {
                connection_->execute("ROLLBACK TO line; RELEASE line;");
                ++tally_.failed;
                return;
            }
        }
        // No transaction began, or the engine ended it after a full disk or an I/O error.
        lose();
    }

    ImportTally commit() {
        if (active() && !connection_->execute("COMMIT;"))
            lose();
        return tally_;
    }

  private:
    bool active() const { return connection_ && connection_->in_transaction(); }

    void remember_error() {
        if (tally_.error.text.empty())
            tally_.error = connection_->failure();
    }

    // Nothing of this import is stored: every line read so far has failed, and so will the rest.
    void lose() {
        if (connection_) {
            remember_error();
            if (connection_->in_transaction())
                connection_->execute("ROLLBACK;");
        }
        connection_.reset();
        tally_.failed = tally_.lines;
    }

    std::optional<Connection> connection_;
    ImportTally tally_;
};

} // namespace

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

std::string scan_upsert_sql(const ScanValues& v) {
    return "INSERT INTO licenses (app_name, version, app_type, architecture, vendor, category, os_version, "
           "platform, cost, currency_code) VALUES (" +
           sql_quote(v.app_name) + "," + sql_quote(v.version) + "," + sql_quote(v.app_type) + "," +
           sql_quote(v.architecture) + "," + sql_quote(v.vendor) + "," + sql_quote(v.category) + "," +
           sql_quote(v.os_version) + "," + sql_quote(v.platform) + "," + sql_quote(v.cost) + "," +
           sql_quote(v.currency_code) +
           ") ON CONFLICT(app_name, version, vendor) DO UPDATE SET app_type=excluded.app_type, "
           "architecture=excluded.architecture, category=excluded.category, os_version=excluded.os_version, "
           "platform=excluded.platform" +
           // A price typed in the editor survives a re-scan of a file that has none.
           (v.cost_from_file ? ", cost=excluded.cost" : "") +
           (v.currency_from_file ? ", currency_code=excluded.currency_code" : "");
}

Message import_stopped_message() {
    return {.title = "Import Stopped!",
            .text = "The maximum license limit was reached (" + std::to_string(max_licenses) + ").\n",
            .kind = MessageKind::caution};
}

Outcome<ImportTally> import_scan_csv(const std::string& database_path, const std::string& file_path,
                                     const std::string& currency_code) {
    std::string why;
    File file = open_regular_stream(file_path, &why);
    if (!file)
        return refusal(std::nullopt, {.text = why});
    LineReader reader(file.get());
    const auto header = reader.next();
    const auto positions = column_positions(header && !header->too_long ? header->text : std::string());

    std::string missing;
    for (const auto name : required_columns) {
        if (!positions.contains(std::string(name)))
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    if (!missing.empty())
        return refusal(Message{.title = "Error!",
                               .text = "CSV is missing required columns:\n" + missing + "\n",
                               .kind = MessageKind::rejected_file},
                       {.text = "missing columns: " + missing});

    auto column = [&](const std::vector<std::string>& fields, const char* name) {
        const auto found = positions.find(name);
        return found == positions.end() ? std::string() : csv_unquote(field_at(fields, found->second));
    };

    ImportTransaction import(database_path);
    bool limit_reached = false;
    while (auto line = reader.next()) {
        if (trim_spaces(line->text).empty())
            continue;
        if (import.licenses() >= max_licenses) {
            limit_reached = true;
            break;
        }
        if (line->too_long) {
            import.skip_line();
            continue;
        }
        const std::vector<std::string> fields = split_scan_line(line->text);
        ScanValues values;
        values.app_name = column(fields, "displayname");
        values.version = column(fields, "version");
        values.app_type = column(fields, "apptype");
        values.architecture = scan_architecture(column(fields, "architecture"));
        values.vendor = column(fields, "vendor");
        values.category = scan_category(column(fields, "appstorecategory"));
        values.os_version = column(fields, "minos");
        values.platform = scan_platform(values.architecture);
        values.cost_from_file = positions.contains("cost");
        values.currency_from_file = positions.contains("currency");
        values.cost = column(fields, "cost");
        if (values.cost.empty())
            values.cost = "0.00";
        values.currency_code = column(fields, "currency");
        if (values.currency_code.empty())
            values.currency_code = currency_code;
        import.store_line(scan_upsert_sql(values));
    }
    file.reset();
    // Stored before any box is shown, so that no other program waits on the register meanwhile.
    ImportTally tally = import.commit();
    tally.limit_reached = limit_reached;
    if (tally.failed == 0)
        return {tally, Message{.title = "Import Complete!",
                               .text = "The licenses were successfully imported and updated!\n",
                               .kind = MessageKind::import_complete}};
    return {tally, Message{.title = "Import Complete!",
                           .text = "Some licenses could not be imported (" + std::to_string(tally.failed) +
                                   " of " + std::to_string(tally.lines) + " lines).\n" +
                                   (tally.error.text.empty() ? "" : tally.error.text + "\n"),
                           .kind = MessageKind::import_incomplete}};
}

} // namespace tessaroll
