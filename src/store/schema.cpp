#include "store/schema.h"

#include "base/file_handles.h"
#include "base/text.h"
#include "base/translation.h"
#include "store/change_stamps.h"
#include "store/connection.h"
#include "store/exchange_rates.h"
#include "store/renewals.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tessaroll {

namespace {

constexpr std::string_view database_file_name = "tsr_licenses.db";

// clang-format off
constexpr std::string_view create_table = "CREATE TABLE licenses (id INTEGER PRIMARY KEY, vendor TEXT, category TEXT, app_name TEXT, version TEXT, licensee TEXT, license_key TEXT, notes TEXT, type TEXT, expiry_date DATE, support_contact TEXT, app_type TEXT, attachment_blob BLOB, attachment_filename TEXT, attachment_extension TEXT, attachment_checksum TEXT, cost REAL, currency_code TEXT DEFAULT 'USD', platform TEXT, os_version TEXT, license_interval TEXT, architecture TEXT, calendar_enabled INTEGER DEFAULT 0)";
constexpr std::string_view create_unique_index = "CREATE UNIQUE INDEX IF NOT EXISTS idx_app_vendor_ver ON licenses(app_name, version, vendor)";

constexpr std::string_view migration_list[] = {
    "architecture TEXT",
    "calendar_enabled INTEGER DEFAULT 0",
    "cost REAL",
    "platform TEXT",
    "os_version TEXT",
    "license_interval TEXT",
    "currency_code TEXT DEFAULT 'USD'",
};
constexpr std::string_view add_column = "ALTER TABLE licenses ADD COLUMN ";

constexpr std::string_view create_nocase_indexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_app_name ON licenses(app_name COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_vendor ON licenses(vendor COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_notes ON licenses(notes COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_os_version ON licenses(os_version COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_platform ON licenses(platform COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_category ON licenses(category COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_type ON licenses(type COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS idx_app_type ON licenses(app_type COLLATE NOCASE)",
};

// What the list and the search read, so that they find it in this index alone: app_name,
// version, attachment_filename, os_version and platform stand after attachment_blob in a row, and
// reading them from the table means finding the end of every attachment.
constexpr std::string_view create_list_index = "CREATE INDEX IF NOT EXISTS idx_license_list ON licenses(app_name, version, attachment_filename, vendor, notes, os_version, platform, category, type, app_type)";

// Reading a column after attachment_blob means finding the attachment's last pages. With a pointer
// map (incremental auto-vacuum) the engine finds each next page without reading the one before,
// and with 16 KiB pages a 1 MiB attachment has 86 of them instead of 342. A file takes both
// only before its first table, or at a VACUUM outside write-ahead logging (compact_database).
constexpr std::string_view page_layout = "PRAGMA page_size = 16384; PRAGMA auto_vacuum = INCREMENTAL;";
constexpr int page_size = 16384;
constexpr int auto_vacuum_incremental = 2; // what "PRAGMA auto_vacuum" reads in that mode

constexpr std::string_view connection_pragmas[] = {
    "PRAGMA journal_mode = WAL;",
    "PRAGMA synchronous = NORMAL;",
    "PRAGMA temp_store = MEMORY;",
    "PRAGMA cache_size = -2000;",
    "PRAGMA foreign_keys = ON;",
};
// clang-format on

Message error_message(const std::string& text) {
    return {.title = tr("Error!"), .text = text, .kind = MessageKind::failure};
}

// Runs every statement, as each step stands on its own; keeps the first failure.
class Steps {
  public:
    explicit Steps(Connection& connection) : connection_(connection) {}
    void run(std::string_view sql) {
        if (!connection_.execute(std::string(sql)) && !first_failure_)
            first_failure_ = connection_.failure();
    }
    const std::optional<Reason>& first_failure() const { return first_failure_; }

  private:
    Connection& connection_;
    std::optional<Reason> first_failure_;
};

// The register holds licence keys, so a new file is readable by its owner only; the
// engine gives its -wal and -shm files the same mode.
std::optional<Reason> create_empty_file(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!parent.empty() && !std::filesystem::exists(parent, error)) {
        std::filesystem::create_directories(parent, error);
        std::filesystem::permissions(parent, std::filesystem::perms::owner_all, error);
    }
    // Only where nothing is: whatever is at the path (a FIFO, a device) is never opened here.
    const FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0600));
    // An empty file already there is made into the register.
    if (!file.is_open() && errno != EEXIST)
        return Reason{.text = std::strerror(errno)};
    return std::nullopt;
}

std::optional<Reason> create_new_database(const std::string& path) {
    if (auto failed = create_empty_file(path))
        return failed;
    return with_connection(
        path,
        [](Connection& connection) {
            Steps steps(connection);
            steps.run(page_layout);
            steps.run(create_table);
            steps.run(create_unique_index);
            steps.run(create_list_index);
            for (const std::string_view statement : renewal_schema())
                steps.run(statement);
            for (const std::string_view statement : exchange_rate_schema())
                steps.run(statement);
            if (auto failed = prepare_change_stamps(connection); failed && !steps.first_failure())
                return failed;
            return steps.first_failure();
        },
        [](const Reason& why) { return why; });
}

std::set<std::string> present_columns(const Connection& connection) {
    std::set<std::string> present;
    Query columns(connection, "PRAGMA table_info(licenses)");
    while (columns.next())
        present.insert(ascii_lower(columns.text(1)));
    return present;
}

std::string column_name(std::string_view migration_entry) {
    return ascii_lower(std::string(migration_entry.substr(0, migration_entry.find(' '))));
}

std::optional<Reason> migrate(Connection& connection) {
    const std::set<std::string> present = present_columns(connection);
    Steps steps(connection);
    for (const std::string_view entry : migration_list) {
        if (!present.contains(column_name(entry)))
            steps.run(std::string(add_column) + std::string(entry));
    }

    steps.run(create_unique_index);
    for (const std::string_view statement : create_nocase_indexes)
        steps.run(statement);
    steps.run(create_unique_index);
    steps.run(create_list_index);
    // A file without the licences is told, not given tables of ours.
    if (!present.empty()) {
        for (const std::string_view statement : renewal_schema())
            steps.run(statement);
        for (const std::string_view statement : exchange_rate_schema())
            steps.run(statement);
    }

    for (const std::string_view pragma : connection_pragmas)
        steps.run(pragma);
    if (auto failed = prepare_change_stamps(connection); failed && !steps.first_failure())
        return failed;
    return steps.first_failure();
}

// The register keeps its own triggers, word for word, and no view. Any other trigger or view came
// with a file (an old restore, a user's sqlite3) and could run SQL at the next write, so it goes,
// also under one of our names with other SQL; the migration makes ours again. Tables and indexes
// stay, as they run nothing.
constexpr std::string_view triggers_and_views =
    "SELECT type, name, sql FROM sqlite_schema WHERE type IN ('trigger', 'view') ORDER BY type, name";

// Our triggers as the engine keeps their text: without IF NOT EXISTS.
std::set<std::string> own_trigger_texts() {
    std::vector<std::string> statements = stamp_triggers();
    for (const std::string_view statement : renewal_schema())
        statements.emplace_back(statement);
    std::set<std::string> texts;
    constexpr std::string_view created = "CREATE TRIGGER IF NOT EXISTS ";
    for (const std::string& statement : statements) {
        if (statement.starts_with(created))
            texts.insert("CREATE TRIGGER " + statement.substr(created.size()));
    }
    return texts;
}

std::string quoted_identifier(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A name as one line of a message, whatever it holds.
std::string shown_name(std::string name) {
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return name;
}

// Drops every trigger and view that is not ours; the line that says what went, if anything did.
std::optional<Message> drop_foreign_objects(Connection& connection) {
    std::vector<std::pair<std::string, std::string>> found;
    {
        const std::set<std::string> own = own_trigger_texts();
        Query query(connection, std::string(triggers_and_views));
        while (query.next()) {
            if (query.text(0) != "trigger" || !own.contains(query.text(2)))
                found.emplace_back(query.text(0), query.text(1));
        }
    }
    std::string dropped;
    for (const auto& [type, name] : found) {
        if (!connection.execute("DROP " + std::string(type == "view" ? "VIEW" : "TRIGGER") + " IF EXISTS " +
                                quoted_identifier(name)))
            continue;
        // TRANSLATORS: a view dropped from the database, by its name; a list joins them.
        const char* shown = type == "view" ? tr("view %1")
                                           // TRANSLATORS: a trigger dropped from the database, by its name.
                                           : tr("trigger %1");
        dropped += (dropped.empty() ? "" : ", ") + fill(shown, {shown_name(name)});
    }
    if (dropped.empty())
        return std::nullopt;
    return Message{
        .title = tr("Warning"),
        // TRANSLATORS: %1 lists the triggers and views removed, e.g. "trigger x, view y".
        .text = fill(tr("Removed from the license database what Tessaroll does not make: %1.\n"), {dropped}),
        .kind = MessageKind::information};
}

// The register migrated, and the line of what was dropped from it.
Outcome<> migrate_database(const std::string& path) {
    return with_connection(
        path,
        [](Connection& connection) -> Outcome<> {
            const std::optional<Message> dropped = drop_foreign_objects(connection);
            if (const auto failed = migrate(connection))
                return failure(*failed);
            return {{}, dropped};
        },
        [](const Reason& why) { return failure(why); });
}

// Whether the register has every column and index of this version; nothing when its schema
// cannot be read.
std::optional<bool> layout_current(const Connection& connection) {
    Query index(connection,
                "SELECT COUNT(*) FROM sqlite_schema WHERE name IN ('idx_license_list', "
                "'tsr_renewals', 'tsr_renewals_by_license', 'tsr_renewals_follow_delete', 'tsr_rates', "
                "'tsr_converted_currency')");
    const bool indexed = index.next() && index.integer(0) == 6;
    if (!index.ok())
        return std::nullopt;
    const std::set<std::string> present = present_columns(connection);
    for (const std::string_view entry : migration_list) {
        if (!present.contains(column_name(entry)))
            return false;
    }
    return indexed && (has_change_stamps(connection) || !takes_change_stamps(connection));
}

std::string damage_text(const std::string& first_row) {
    // TRANSLATORS: %1 is what the database engine found wrong.
    return fill(tr("Integrity check failed: %1\nYou should restore from a backup.\n"), {first_row});
}

} // namespace

std::string database_path_in(const std::string& folder) {
    if (folder.empty())
        return std::string(database_file_name);
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    return path + std::string(database_file_name);
}

std::string database_path_from_environment() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/')
        return database_path_in(data_home);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return database_path_in(std::string(home) + (std::string_view(home).ends_with('/') ? "" : "/") +
                                ".local/share");
    return database_path_in("");
}

Outcome<> bootstrap_database(const std::string& path) {
    std::error_code error;
    // A folder, a missing file and an empty file all have no usable size.
    const auto size = std::filesystem::file_size(path, error);
    if (error || size == 0) {
        if (const auto failed = create_new_database(path))
            return failure(*failed, error_message(fill(tr("The license database could not be created: %1\n"),
                                                       {failed->text})));
    } else if (Outcome<> migrated = migrate_database(path); !migrated) {
        return failure(migrated.reason(),
                       error_message(fill(tr("The license database could not be updated: %1\n"),
                                          {migrated.reason().text})));
    } else {
        return migrated;
    }
    return {};
}

void compact_database(const std::string& path) {
    auto connection = Connection::open(path);
    if (!connection)
        return;
    const auto setting = [&connection](const char* pragma) {
        Query query(*connection, pragma);
        return query.next() ? query.text(0) : std::string();
    };
    // Giving the free pages back costs what they are, not what the file is: a quit no longer
    // rewrites every attachment.
    if (setting("PRAGMA auto_vacuum") == std::to_string(auto_vacuum_incremental) &&
        setting("PRAGMA page_size") == std::to_string(page_size)) {
        connection->execute("PRAGMA incremental_vacuum;");
        return;
    }
    // A file from before is rewritten once and takes the layout. The page size changes only
    // outside write-ahead logging, which another connection to the file keeps: then it changes
    // at a later exit.
    const bool wal = setting("PRAGMA journal_mode") == "wal";
    if (wal)
        connection->execute("PRAGMA journal_mode = DELETE;");
    connection->execute(std::string(page_layout) + "VACUUM;");
    if (wal)
        connection->execute("PRAGMA journal_mode = WAL;");
}

Outcome<> check_database_integrity(const std::string& path) {
    auto connection = Connection::open(path);
    if (!connection)
        return {};
    Query check(*connection, "PRAGMA integrity_check;");
    std::string text;
    if (check.next()) {
        const std::string first_row = check.text(0);
        if (ascii_lower(first_row) != "ok")
            text = damage_text(first_row);
        else if (!connection->read_only_reason().empty())
            text = fill(tr("The license database can be read but not changed: %1\n"),
                        {connection->read_only_reason()});
    } else if (!check.ok()) {
        // Only the engine's verdict of damage calls for a backup; a file it cannot even read as
        // a database (not one, broken header) is the worst damage of all.
        const int code = connection->error_code();
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            text = damage_text(connection->error_message());
        else
            text = fill(tr("The license database could not be checked: %1\n"), {connection->error_message()});
    }
    if (text.empty())
        return {};
    return failure(connection->failure(), error_message(text));
}

Outcome<> prepare_to_read(Connection& connection) {
    // First, so that one of our triggers dropped for its foreign text is made again below.
    const std::optional<Message> dropped = drop_foreign_objects(connection);
    const std::optional<bool> current = layout_current(connection);
    // What keeps the schema from being read (damage, a lock) is for the reader to meet and tell.
    if (!current)
        return failure(connection.failure());
    if (*current)
        return {{}, dropped};
    if (const auto failed = migrate(connection))
        return failure(*failed, error_message(fill(tr("The license database could not be updated: %1\n"),
                                                   {failed->text})));
    return {{}, dropped};
}

std::optional<Message> damage_message(const Reason& why) {
    if (why.problem != Problem::damaged)
        return std::nullopt;
    return error_message(damage_text(why.text));
}

std::optional<Message> preparation_message(const Outcome<>& bootstrapped, const Outcome<>& checked) {
    return checked.message() ? checked.message() : bootstrapped.message();
}

} // namespace tessaroll
