/*
 * Reads a register file from outside the program, opened read-only with its triggers, views and
 * schema functions kept from running, and copies its rows into another connection.
 * ForeignRegister::open checks the file's pages and then, in read_layout, the tables and columns
 * it shares with own_tables. For each own table, in the same order, it records which of the
 * columns the file has, and columns_of finds that list again through table_index. read_rows checks
 * each value against its column's use before handing a row to a visitor, and copy_foreign_rows
 * uses it to insert every table's rows in turn, passing over an optional table the file lacks.
 */
#include "store/foreign_register.h"

#include "base/text.h"
#include "base/translation.h"
#include "store/sql_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessaroll {

namespace {

// clang-format off
constexpr OwnColumn license_columns[] = {
    {"id", ColumnUse::row_id, true},
    {"vendor", ColumnUse::text, true},
    {"category", ColumnUse::text, true},
    {"app_name", ColumnUse::text, true},
    {"version", ColumnUse::text, true},
    {"licensee", ColumnUse::text, true},
    {"license_key", ColumnUse::text, true},
    {"notes", ColumnUse::text, true},
    {"type", ColumnUse::text, true},
    {"expiry_date", ColumnUse::text, true},
    {"support_contact", ColumnUse::text, true},
    {"app_type", ColumnUse::text, true},
    {"attachment_blob", ColumnUse::blob_or_text, true},
    {"attachment_filename", ColumnUse::text, true},
    {"attachment_extension", ColumnUse::text, true},
    {"attachment_checksum", ColumnUse::text, true},
    // Added by later versions: an older register lacks them.
    {"cost", ColumnUse::real, false},
    {"currency_code", ColumnUse::text, false},
    {"platform", ColumnUse::text, false},
    {"os_version", ColumnUse::text, false},
    {"license_interval", ColumnUse::text, false},
    {"architecture", ColumnUse::text, false},
    {"calendar_enabled", ColumnUse::integer, false},
};

// NOT NULL columns are required: a row without them could not be stored.
constexpr OwnColumn renewal_columns[] = {
    {"id", ColumnUse::row_id, true},
    {"license_id", ColumnUse::integer, true},
    {"renewed_on", ColumnUse::text, true},
    {"term", ColumnUse::text, true},
    {"previous_expiry", ColumnUse::text, true},
    {"new_expiry", ColumnUse::text, true},
    {"price", ColumnUse::real, true},
    {"currency_code", ColumnUse::text, true},
    {"previous_price", ColumnUse::real, false},
    {"previous_currency_code", ColumnUse::text, false},
};

// Every column here is required once the optional tsr_rates table exists. The rate is read as
// real, which lets NULL through value_problem, so a row without a rate is still taken.
constexpr OwnColumn rate_columns[] = {
    {"id", ColumnUse::row_id, true},
    {"currency_code", ColumnUse::text, true},
    {"into_code", ColumnUse::text, true},
    {"rated_on", ColumnUse::text, true},
    {"rate", ColumnUse::real, true},
    {"stamp", ColumnUse::integer, true},
    {"device", ColumnUse::text, true},
};

// As with rates, the table may be missing, but when it exists all four columns must be there.
constexpr OwnColumn converted_currency_columns[] = {
    {"id", ColumnUse::row_id, true},
    {"currency_code", ColumnUse::text, true},
    {"stamp", ColumnUse::integer, true},
    {"device", ColumnUse::text, true},
};

// Only licenses is required. licenses_table relies on it being first, and copy_foreign_rows copies
// in this order, so licences go in before the renewals that carry a license_id.
constexpr OwnTable tables[] = {
    {"licenses", license_columns, true},
    {"tsr_renewals", renewal_columns, false},
    {"tsr_rates", rate_columns, false},
    {"tsr_converted_currency", converted_currency_columns, false},
};
// clang-format on

// Our table and column names are plain words; quoted all the same, as the file's names are not.
std::string quoted_name(std::string_view name) {
    // Each double quote is doubled inside the quotes, so a name a"b becomes "a""b".
    std::string quoted = "\"";
    for (const char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::size_t table_index(const OwnTable& table) {
    // Pointer subtraction, so the result only means something for an element of own_tables()
    // itself; tables[2] gives 2, the slot read_layout filled for tsr_rates.
    return static_cast<std::size_t>(&table - own_tables().data());
}

// A NULL falls to the default branch, leaving the default ForeignValue. Texts and blobs keep their
// length from sqlite3_column_bytes, read after the pointer as the SQLite API requires, so embedded
// NUL bytes survive for value_problem to see.
ForeignValue value_of(sqlite3_stmt* statement, int column) {
    ForeignValue value;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        value.type = ForeignValue::Type::integer;
        value.integer = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
        value.type = ForeignValue::Type::real;
        value.real = sqlite3_column_double(statement, column);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const bool text = sqlite3_column_type(statement, column) == SQLITE_TEXT;
        const void* bytes = text ? static_cast<const void*>(sqlite3_column_text(statement, column))
                                 : sqlite3_column_blob(statement, column);
        value.type = text ? ForeignValue::Type::text : ForeignValue::Type::blob;
        value.bytes.assign(static_cast<const char*>(bytes),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        break;
    }
    default:
        break;
    }
    return value;
}

// Why VALUE cannot be a value of a column used so; nothing when it can. A number in a text
// column is welcome: the register's column stores it as its text.
std::optional<std::string> value_problem(const ForeignValue& value, ColumnUse use) {
    using Type = ForeignValue::Type;
    // This is checked before the column's use, so a NUL in a text is refused in every column, the
    // attachment's included.
    if (value.type == Type::text && value.bytes.find('\0') != std::string::npos)
        // TRANSLATORS: this and the texts like it end the sentence "The cost of licence 3 ...".
        return tr("holds a NUL character");
    // Accepted values: row_id takes only an integer; text takes anything but a blob; blob_or_text
    // takes NULL, text or blob; real takes anything but a blob or a non-finite real, so "12.5"
    // stored as text passes in cost; integer takes only NULL or an integer, so 1.0 in
    // calendar_enabled is refused.
    switch (use) {
    case ColumnUse::row_id:
        return value.type == Type::integer ? std::nullopt
                                           : std::optional<std::string>(tr("is not an integer"));
    case ColumnUse::text:
        if (value.type == Type::blob)
            return tr("holds bytes where a text belongs");
        return std::nullopt;
    case ColumnUse::blob_or_text:
        return value.type == Type::integer || value.type == Type::real
                   ? std::optional<std::string>(tr("holds a number where a text belongs"))
                   : std::nullopt;
    case ColumnUse::real:
        if (value.type == Type::real && !std::isfinite(value.real))
            return tr("is not a finite number");
        return value.type == Type::blob ? std::optional<std::string>(tr("holds bytes where a number belongs"))
                                        : std::nullopt;
    case ColumnUse::integer:
        return value.type == Type::null || value.type == Type::integer
                   ? std::nullopt
                   : std::optional<std::string>(tr("is not an integer"));
    }
    // Reached only for a use outside ColumnUse's listed values.
    return std::nullopt;
}

} // namespace

std::span<const OwnTable> own_tables() {
    return tables;
}

// row_name tells the licences apart by this element's address, so callers must pass this same
// element and not a copy.
const OwnTable& licenses_table() {
    return tables[0];
}

// Licence 3 is named "licence 3", and row 3 of tsr_renewals is named "row 3 of tsr_renewals".
std::string row_name(const OwnTable& table, std::int64_t id) {
    if (&table == &licenses_table())
        // TRANSLATORS: a licence of a register file named in a sentence, by its number.
        return fill(tr("licence %1"), {std::to_string(id)});
    // TRANSLATORS: %1 is a row number, %2 the name of a database table.
    return fill(tr("row %1 of %2"), {std::to_string(id), table.name});
}

// The settings are applied before read_layout, so the integrity and schema queries already run
// under them. WHY receives the reason only when nothing is returned.
std::optional<ForeignRegister> ForeignRegister::open(const std::string& path, std::string& why,
                                                     FileCheck check) {
    Reason not_opened;
    std::optional<Connection> connection = Connection::open_read_only(path, &not_opened);
    if (!connection) {
        why = fill(tr("It cannot be opened (%1)."), {not_opened.text});
        return std::nullopt;
    }
    sqlite3* db = connection->handle();
    // Nothing the file declares may run: its functions in views, triggers or defaults, or a
    // change to its schema through the engine's own tables.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    ForeignRegister file(std::move(*connection));
    if (auto problem = file.read_layout(check)) {
        why = std::move(*problem);
        return std::nullopt;
    }
    return file;
}

std::optional<std::string> ForeignRegister::check_pages(FileCheck check) const {
    // The licences' own pages are read row by row later, their attachments when taken.
    std::vector<std::string> checks = {"PRAGMA integrity_check;"};
    if (check == FileCheck::all_but_attachments) {
        checks.clear();
        Query tables(connection_,
                     "SELECT name FROM sqlite_schema WHERE type = 'table' AND name <> 'licenses'");
        while (tables.next())
            checks.push_back("PRAGMA integrity_check(" + quoted_name(tables.text(0)) + ");");
        if (!tables.ok())
            return fill(tr("It is not a license database (%1)."), {connection_.error_message()});
    }
    for (const std::string& sql : checks) {
        Query result(connection_, sql);
        if (!result.next())
            return fill(tr("It is not a license database (%1)."), {connection_.error_message()});
        if (const std::string first_row = result.text(0); ascii_lower(first_row) != "ok")
            return fill(tr("It fails the integrity check (%1)."), {first_row});
    }
    return std::nullopt;
}

std::optional<std::string> ForeignRegister::read_layout(FileCheck check) {
    if (auto problem = check_pages(check))
        return problem;
    // One entry goes into columns_ for each own table before any continue, so columns_[i] stays
    // the slot of own_tables()[i] even for a table the file lacks.
    for (const OwnTable& table : own_tables()) {
        Query found(connection_, "SELECT sql FROM sqlite_schema WHERE type='table' AND name=" +
                                     sql_quote(std::string(table.name)));
        const bool exists = found.next();
        if (!found.ok())
            return fill(tr("It cannot be read (%1)."), {connection_.error_message()});
        std::vector<const OwnColumn*>& present = columns_.emplace_back();
        if (!exists) {
            if (table.required)
                // TRANSLATORS: %1 is the name of a database table.
                return fill(tr("It holds no %1 table."), {table.name});
            continue;
        }
        // A virtual table is recognised by its stored CREATE text, which is lowercased first so
        // that "CREATE VIRTUAL" matches too.
        if (ascii_lower(found.text(0)).starts_with("create virtual"))
            // TRANSLATORS: %1 is the name of a database table.
            return fill(tr("Its %1 table is not a plain table."), {table.name});
        if (auto problem = column_problem(table, present))
            return problem;
    }
    // Counted only after every table passed, so license_count_ is set only on a file that opens.
    Query count(connection_, "SELECT COUNT(*) FROM licenses");
    if (!count.next())
        return fill(tr("It cannot be read (%1)."), {connection_.error_message()});
    license_count_ = count.integer64(0);
    return std::nullopt;
}

std::optional<std::string> ForeignRegister::column_problem(const OwnTable& table,
                                                           std::vector<const OwnColumn*>& present) const {
    struct Declared {
        std::string type;
        int key_position = 0;
    };
    std::vector<std::pair<std::string, Declared>> declared;
    int key_columns = 0;
    Query info(connection_, "PRAGMA table_info(" + quoted_name(table.name) + ")");
    while (info.next()) {
        declared.emplace_back(ascii_lower(info.text(1)),
                              Declared{ascii_lower(info.text(2)), info.integer(5)});
        key_columns += info.integer(5) > 0 ? 1 : 0;
    }
    if (!info.ok())
        return fill(tr("It cannot be read (%1)."), {connection_.error_message()});
    for (const OwnColumn& column : table.columns) {
        const auto found = std::find_if(declared.begin(), declared.end(),
                                        [&](const auto& entry) { return entry.first == column.name; });
        if (found == declared.end()) {
            if (column.required)
                // TRANSLATORS: %1 is the name of a database column, %2 of its table.
                return fill(tr("It has no %1 column in its %2 table."), {column.name, table.name});
            continue;
        }
        // Only an INTEGER PRIMARY KEY of a table with row ids is an integer that is never NULL.
        if (column.use == ColumnUse::row_id &&
            (found->second.type != "integer" || found->second.key_position != 1 || key_columns != 1))
            // TRANSLATORS: %1 is the name of a database column, %2 of its table.
            return fill(tr("Its %1 column in its %2 table is not an integer key."),
                        {column.name, table.name});
        // For a row id the rule above means "id INTEGER PRIMARY KEY" passes, while "id INT PRIMARY
        // KEY" or a key over (id, vendor) is refused.
        present.push_back(&column);
    }
    // With LIMIT 0 the statement only needs to prepare. A WITHOUT ROWID table has no rowid, so
    // preparing it fails.
    if (Query rowid(connection_, "SELECT rowid FROM " + quoted_name(table.name) + " LIMIT 0"); !rowid.ok())
        // TRANSLATORS: %1 is the name of a database table.
        return fill(tr("Its %1 table keeps no row ids."), {table.name});
    return std::nullopt;
}

// at() throws std::out_of_range for a table whose slot read_layout never reached.
const std::vector<const OwnColumn*>& ForeignRegister::columns_of(const OwnTable& table) const {
    return columns_.at(table_index(table));
}

// The SELECT lists the present columns in columns_of order, so values[i] belongs to columns[i].
// Each table lists its required id first, so values[0] is the row id that names the row in
// messages. Rows come in rowid order.
Outcome<>
ForeignRegister::read_rows(const OwnTable& table,
                           const std::function<std::optional<Failure>(std::span<const ForeignValue>)>& visit,
                           AttachmentBytes bytes) const {
    const std::vector<const OwnColumn*>& columns = columns_of(table);
    if (columns.empty())
        return {};
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name = quoted_name(columns[i]->name);
        // typeof() learns the type from the row's header: the bytes stay where they are.
        const bool unread =
            bytes == AttachmentBytes::left_unread && columns[i]->use == ColumnUse::blob_or_text;
        sql += (i > 0 ? ", " : "") +
               (unread ? "CASE WHEN typeof(" + name + ") IN ('integer', 'real') THEN 0 END" : name);
    }
    sql += " FROM " + quoted_name(table.name) + " ORDER BY rowid";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(connection_.handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return refusal(std::nullopt,
                       {.text = fill(tr("It cannot be read (%1)."), {connection_.error_message()})});
    // The guard finalizes the statement on every return, the early refusals included.
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    // Reused across rows: each row overwrites every slot before it is checked.
    std::vector<ForeignValue> values(columns.size());
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            values[i] = value_of(raw, static_cast<int>(i));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (const auto problem = value_problem(values[i], columns[i]->use))
                return refusal(
                    std::nullopt,
                    // TRANSLATORS: %1 is a column name, %2 "licence 3" or "row 3 of tsr_renewals", %3 what is
                    // wrong.
                    {.text = fill(tr("The %1 of %2 %3."),
                                  {columns[i]->name, row_name(table, values[0].integer), *problem})});
        }
        // The visitor stops the read by returning a Failure, which becomes the outcome; returning
        // nothing goes on to the next row.
        if (auto stop = visit(values))
            return *stop;
    }
    // Stepping ends on anything but a row; only SQLITE_DONE means every row was read.
    if (step != SQLITE_DONE)
        return refusal(std::nullopt,
                       {.text = fill(tr("It cannot be read (%1)."), {connection_.error_message()})});
    return {};
}

namespace {

// SQLITE_STATIC means SQLite does not copy the bytes, so VALUE must stay alive and unchanged until
// the statement has stepped; in copy_table it lasts until read_rows overwrites the row after the
// visitor returns.
bool bind_value(sqlite3_stmt* statement, int index, const ForeignValue& value) {
    switch (value.type) {
    case ForeignValue::Type::integer:
        return sqlite3_bind_int64(statement, index, value.integer) == SQLITE_OK;
    case ForeignValue::Type::real:
        return sqlite3_bind_double(statement, index, value.real) == SQLITE_OK;
    case ForeignValue::Type::text:
        return sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC,
                                   SQLITE_UTF8) == SQLITE_OK;
    case ForeignValue::Type::blob:
        return sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC) ==
               SQLITE_OK;
    case ForeignValue::Type::null:
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    }
    return false;
}

// Quoted names with numbered placeholders in the same order, for example INSERT INTO "tsr_rates"
// ("id", "currency_code", ...) VALUES (?1, ?2, ...); the file's id is inserted with the row.
std::string insert_statement(const OwnTable& table, const std::vector<const OwnColumn*>& columns) {
    std::string names;
    std::string places;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += (i > 0 ? ", " : "") + quoted_name(columns[i]->name);
        places += (i > 0 ? ", ?" : "?") + std::to_string(i + 1);
    }
    return "INSERT INTO " + quoted_name(table.name) + " (" + names + ") VALUES (" + places + ")";
}

// The insert is prepared once on INTO and reset before each row; every index is bound again, since
// VALUES always has as many entries as COLUMNS. A duplicate becomes a refusal that names the row;
// any other failure passes INTO's reason on.
Outcome<> copy_table(const ForeignRegister& file, const OwnTable& table, Connection& into) {
    const std::vector<const OwnColumn*>& columns = file.columns_of(table);
    if (columns.empty())
        return {};
    const std::string sql = insert_statement(table, columns);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(into.handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return failure(into.failure());
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    return file.read_rows(table, [&](std::span<const ForeignValue> values) -> std::optional<Failure> {
        sqlite3_reset(raw);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!bind_value(raw, static_cast<int>(i) + 1, values[i]))
                return failure(into.failure());
        }
        if (sqlite3_step(raw) == SQLITE_DONE)
            return std::nullopt;
        const Reason why = into.failure();
        // The engine's text names the columns of the rule, never the values.
        if (why.problem == Problem::duplicate)
            return refusal(std::nullopt,
                           {.problem = Problem::duplicate,
                            // TRANSLATORS: %1 is "licence 3" or "row 3 of tsr_renewals", %2 the rule.
                            .text = fill(tr("Its %1 breaks a rule of the register (%2)."),
                                         {row_name(table, values[0].integer), why.text})});
        return failure(why);
    });
}

} // namespace

// Tables go in own_tables order, and the first table that fails ends the copy with its outcome;
// rows already inserted into INTO are not undone here.
Outcome<> copy_foreign_rows(const ForeignRegister& file, Connection& into) {
    for (const OwnTable& table : own_tables()) {
        if (Outcome<> copied = copy_table(file, table, into); !copied)
            return copied;
    }
    return {};
}

} // namespace tessaroll
