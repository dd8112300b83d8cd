/*
 * Builds SQLite licence registers for the benchmarks in one temporary folder, which is made on
 * first use and removed at program exit. Each kind is made lazily and only once: the schema is
 * bootstrapped, licences are inserted from fixed value tables (with an optional 1 MiB attachment
 * on each), the older-file kind is vacuumed into 4 KiB pages, and a second bootstrap adds the
 * rest. Built paths are cached, so benchmarks that write to a register take a copy and the cached
 * file stays as made.
 */
#include "bench_register.h"

#include "exchange/digest.h"
#include "store/records.h"
#include "store/schema.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

namespace tessaroll::bench {

namespace {

// Owns a fresh directory. mkdtemp fills in the XXXXXX in place, so the pattern string's own buffer
// becomes the path, and a failure throws before path is set.
struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaroll-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// A function-local static, made on the first scratch_file call and destroyed, with everything in
// it, when the program exits.
const Folder& folder() {
    static const Folder instance;
    return instance;
}

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, Closer>;

// Opens read-write without create, so the file must already exist; the returned handle closes
// itself.
Database open_database(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, so it is closed before throwing.
        sqlite3_close_v2(db);
        throw std::runtime_error("cannot open " + path);
    }
    return Database(db);
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message pointer can stay null, hence the fallback. It is freed before the throw, and
        // the SQL is cut to 200 characters in the exception text.
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message + ": " + sql.substr(0, 200));
    }
}

// 1024 licences as the editor and the import leave them; with ATTACHMENT, each carries it.
void fill(const std::string& path, bool attachment) {
    const Database db = open_database(path);
    // A new file is still in rollback-journal mode: filling it without a journal is safe here.
    exec(db.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;");
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(
            db.get(),
            "INSERT INTO licenses (vendor, category, app_name, version, licensee, license_key, "
            "notes, type, expiry_date, support_contact, app_type, attachment_blob, "
            "attachment_filename, attachment_extension, attachment_checksum, cost, currency_code, "
            "platform, os_version, license_interval, architecture, calendar_enabled) VALUES "
            "(?, ?, ?, ?, 'Jane Appleseed', ?, ?, ?, ?, 'https://example.com/app', ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?)",
            -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    const char* vendors[] = {"Adobe", "Apple", "Microsoft", "JetBrains", "Omni Group", "Panic"};
    const char* categories[] = {"Business",     "Developer Tools", "Graphics & Design",
                                "Productivity", "Utilities",       ""};
    const char* types[] = {"Subscription", "Single version", "Lifetime", "Site/Enterprise", "GPL"};
    const char* intervals[] = {"Monthly", "Quarterly", "Annually", "None"};
    const char* app_types[] = {"Desktop App", "Menu Bar App", "Extension", "Font"};
    const char* platforms[] = {"macOS", "Cross-Platform", "Linux"};
    const char* architectures[] = {"Universal", "Apple Silicon", "ARM64", "Intel x64"};
    const char* currencies[] = {"USD", "EUR", "GBP"};
    const std::string blob = attachment ? base64_encode(mebibyte()) : std::string();
    const std::string checksum = attachment ? md5_hex(mebibyte()) : std::string();
    // Each column cycles through its table by i modulo the table's size. For i = 7 this gives app
    // name Pro Tool 7, version 7.0, key KEY-155433 and cost 7.99; i % 3 == 0 selects the note and
    // the earlier expiry.
    for (int i = 0; i < max_licenses; ++i) {
        const std::string values[] = {
            vendors[i % 6],
            categories[i % 6],
            (i % 7 == 0 ? "Pro Tool " : "Application ") + std::to_string(i),
            std::to_string(i % 9) + ".0",
            "KEY-" + std::to_string(100000 + i * 7919),
            i % 3 == 0 ? "Renewal via the store; bought for the project" : "",
            types[i % 5],
            i % 3 == 0 ? "2020-01-01" : "2038-01-01",
            app_types[i % 4],
        };
        // The nine values fill parameters 1 to 9, the attachment group takes 10 to 13 and the
        // trailing binds take 14 to 20, matching the twenty placeholders.
        int column = 1;
        for (const std::string& value : values)
            sqlite3_bind_text(insert, column++, value.c_str(), -1, SQLITE_TRANSIENT);
        if (attachment) {
            // SQLITE_STATIC holds because blob outlives each step; the per-row file name is a
            // temporary, so it is bound transient.
            sqlite3_bind_text(insert, column++, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, column++, ("manual " + std::to_string(i) + ".pdf").c_str(), -1,
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, column++, "pdf", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, column++, checksum.c_str(), -1, SQLITE_TRANSIENT);
        } else {
            for (int k = 0; k < 4; ++k)
                sqlite3_bind_null(insert, column++);
        }
        sqlite3_bind_double(insert, column++, (i % 90) + 0.99);
        sqlite3_bind_text(insert, column++, currencies[i % 3], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, column++, platforms[i % 3], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, column++, ("14." + std::to_string(i % 6)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, column++, intervals[i % 4], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, column++, architectures[i % 4], -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, column++, i % 2);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.get()));
        // Reset keeps the bindings, but every parameter is bound again in the next pass, so no
        // value carries over into the next row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db.get(), "COMMIT;");
}

// Makes the file named after the kind, for example 1 MiB attachments.db, in the scratch folder;
// the fill comes between the two bootstrap calls.
std::string make_register(RegisterKind kind) {
    const std::string path = scratch_file(std::string(kind_name(kind)) + ".db");
    bootstrap_database(path); // the table
    fill(path, kind != RegisterKind::plain);
    // VACUUM can change page size and auto-vacuum only while the file is not in write-ahead-log
    // mode, which is why this runs before the second bootstrap.
    if (kind == RegisterKind::attachments_older_file)
        run_sql(path, "PRAGMA page_size = 4096; PRAGMA auto_vacuum = NONE; VACUUM;");
    bootstrap_database(path); // the indexes and the write-ahead log
    return path;
}

} // namespace

const char* kind_name(RegisterKind kind) {
    switch (kind) {
    case RegisterKind::plain:
        return "no attachments";
    case RegisterKind::attachments:
        return "1 MiB attachments";
    case RegisterKind::attachments_older_file:
        return "1 MiB attachments, older file";
    }
    return "?";
}

RegisterKind kind_from(std::int64_t argument) {
    return static_cast<RegisterKind>(argument);
}

// Builds each kind at most once per run. std::map keeps element addresses stable, so the returned
// reference survives later insertions.
const std::string& bench_register(RegisterKind kind) {
    static std::map<RegisterKind, std::string> made;
    auto found = made.find(kind);
    if (found == made.end())
        found = made.emplace(kind, make_register(kind)).first;
    return found->second;
}

std::string copy_of(RegisterKind kind, const std::string& name) {
    const std::string path = scratch_file(name);
    // Stale -wal or -shm files from an earlier copy under the same name are removed first, so they
    // are not applied to the new copy.
    for (const char* companion : {"-wal", "-shm"})
        std::filesystem::remove(path + companion);
    std::filesystem::copy_file(bench_register(kind), path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

std::string scratch_file(const std::string& name) {
    return (folder().path / name).string();
}

// The bytes come from mt19937 with a fixed seed, each truncated to char. Every run therefore gets
// the same data, and fill gets the same base64 text and checksum.
const std::string& mebibyte() {
    static const std::string bytes = [] {
        std::string made(1048576, '\0');
        std::mt19937 random(7);
        for (char& c : made)
            c = static_cast<char>(random());
        return made;
    }();
    return bytes;
}

void run_sql(const std::string& path, const std::string& sql) {
    exec(open_database(path).get(), sql);
}

std::int64_t pages_read(sqlite3* connection) {
    int misses = 0;
    int highwater = 0;
    sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highwater, 0);
    return misses;
}

} // namespace tessaroll::bench
