// Any stored text through the CSV or the JSON export, as the input chooses: the CSV gives every
// byte back as stored, and the JSON document is always valid JSON whose strings give the stored
// text back (each byte that is not UTF-8 as U+FFFD); each licence carries its identity and stamps.

#include "base/utf8.h"
#include "exchange/csv_export.h"
#include "exchange/export_identity.h"
#include "exchange/json_export.h"
#include "exchange/spreadsheet_guard.h"
#include "fuzz_support.h"
#include "json_reader.h"
#include "memory_vfs.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace tessaroll;
using namespace tessaroll::fuzzing;

namespace {

constexpr std::array<const char*, 18> stored_columns = {
    "vendor",        "category", "app_name",    "version",          "licensee",     "license_key",
    "notes",         "type",     "expiry_date", "support_contact",  "app_type",     "cost",
    "currency_code", "platform", "os_version",  "license_interval", "architecture", "attachment_filename"};

constexpr std::array<const char*, 20> json_keys = {"id",
                                                   "vendor",
                                                   "category",
                                                   "app_name",
                                                   "version",
                                                   "licensee",
                                                   "license_key",
                                                   "notes",
                                                   "type",
                                                   "expiry_date",
                                                   "support_contact",
                                                   "app_type",
                                                   "cost",
                                                   "currency",
                                                   "platform",
                                                   "os_version",
                                                   "license_interval",
                                                   "architecture",
                                                   "has_attachment",
                                                   "attachment_filename"};

using Rows = std::vector<std::vector<std::string>>;

// RFC 4180 records: fields split at commas, records at line feeds, quoted fields undoubled.
Rows read_csv(const std::string& text) {
    Rows records;
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        std::string field;
        if (text[at] == '"') {
            ++at;
            for (;;) {
                check(at < text.size(), "a quoted CSV field without its closing quote");
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at++];
            }
        } else {
            while (at < text.size() && text[at] != ',' && text[at] != '\n') {
                check(text[at] != '"' && text[at] != '\r', "a quote or carriage return in a bare CSV field");
                field += text[at++];
            }
        }
        fields.push_back(std::move(field));
        check(at < text.size(), "a CSV record without its line feed");
        if (text[at++] == '\n') {
            records.push_back(std::move(fields));
            fields.clear();
        }
    }
    return records;
}

// The licences of one input are stored by one connection kept for the whole run, on a database of
// its own whose log stays in memory, so that each statement leaves the file whole: its bytes are
// the register the exports then read. Statements are prepared once.
class LicenceWriter {
  public:
    LicenceWriter() {
        put_fresh_register(path_);
        check(sqlite3_open_v2(path_.c_str(), &handle_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                  sqlite3_exec(handle_, "PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr) ==
                      SQLITE_OK,
              "cannot open the writer's database");
        std::string insert = "INSERT INTO licenses (";
        for (std::size_t k = 0; k < stored_columns.size(); ++k)
            insert += std::string(k ? ", " : "") + stored_columns[k];
        insert +=
            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";
        begin_ = prepare("BEGIN");
        commit_ = prepare("COMMIT");
        clear_ = prepare("DELETE FROM licenses");
        // What the deletions leave for a merge would grow the register with every input.
        for (const char* table : {"tsr_tombstones", "tsr_graveyard", "tsr_stamps", "tsr_identity"})
            forget_.push_back(prepare(("DELETE FROM " + std::string(table)).c_str()));
        insert_ = prepare(insert.c_str());
        csv_ = prepare(csv_export_query);
        json_ = prepare(json_export_query);
    }

    // The licences of the last input go, and the new ones are written in one transaction.
    void begin() {
        run(begin_);
        run(clear_);
        for (sqlite3_stmt* statement : forget_)
            run(statement);
    }
    void commit() { run(commit_); }
    // False when the unique index refused the licence.
    bool insert(const std::vector<std::string>& values) {
        for (std::size_t k = 0; k < values.size(); ++k)
            sqlite3_bind_text(insert_, static_cast<int>(k) + 1, values[k].data(),
                              static_cast<int>(values[k].size()), SQLITE_TRANSIENT);
        const int stored = sqlite3_step(insert_);
        sqlite3_reset(insert_);
        check(stored == SQLITE_DONE || stored == SQLITE_CONSTRAINT, "cannot store a licence");
        return stored == SQLITE_DONE;
    }
    Rows csv_rows() { return rows(csv_); }
    Rows json_rows() { return rows(json_); }
    // The file as a register of the application at PATH: in write-ahead-log mode, as start-up
    // leaves it. Copied into the memory the register had, which a run of 200 KiB otherwise
    // spends on mapping fresh pages.
    void put_as_register(const std::string& path) const {
        put_register(path, "");
        std::string& bytes = memory_file(path);
        bytes.assign(memory_file(path_));
        bytes[18] = bytes[19] = 2;
    }

  private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
        return statement;
    }
    static void run(sqlite3_stmt* statement) {
        check(sqlite3_step(statement) == SQLITE_DONE, "a statement failed");
        sqlite3_reset(statement);
    }
    static Rows rows(sqlite3_stmt* statement) {
        Rows rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                row.emplace_back(text ? std::string(text, static_cast<std::size_t>(
                                                              sqlite3_column_bytes(statement, column)))
                                      : std::string());
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(statement);
        return rows;
    }

    std::string path_ = scratch_folder() + "/writer.db";
    sqlite3* handle_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* clear_ = nullptr;
    std::vector<sqlite3_stmt*> forget_;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* csv_ = nullptr;
    sqlite3_stmt* json_ = nullptr;
};

std::string with_replacements(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (const auto character = utf8_character_at(text, i)) {
            out.append(text, i, character->length);
            i += character->length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// The CSV gives back every stored byte, one record per licence after the header.
void check_csv_export(const std::string& db, const Rows& csv_rows) {
    const std::string csv = scratch_folder() + "/out.csv";
    check(export_csv(db, csv).kind() == OutcomeKind::done, "the CSV export failed");
    const Rows records = read_csv(read_bytes(csv));
    check(records.size() == csv_rows.size() + 1, "CSV records: " + std::to_string(records.size()));
    for (std::size_t r = 0; r < csv_rows.size(); ++r) {
        std::vector<std::string> expected(csv_rows[r].begin(), csv_rows[r].end() - 1);
        expected.push_back(csv_rows[r].back().empty() ? "0" : "1");
        expected.push_back(csv_rows[r].back());
        // A cell a spreadsheet would run carries an apostrophe that our import takes off again.
        std::vector<std::string> read = records[r + 1];
        for (std::string& cell : read)
            cell = unguarded_cell(cell);
        // After the columns every export has come the licence's identity, its stamps and its renewals.
        check(read.size() == expected.size() + 3, "a CSV record without the identity columns");
        std::array<FieldStamp, identity_stamped_columns> stamps{};
        check(uuid_from_text(read[expected.size()]) && !stamps_from_text(read[expected.size() + 1], stamps) &&
                  read[expected.size() + 2].empty(),
              "a CSV record whose identity columns are not ours");
        read.resize(expected.size());
        check(read == expected, "a CSV record does not give back the stored text");
    }
}

// The JSON is valid, and its strings give back the stored text (bytes that are not UTF-8 as U+FFFD).
void check_json_export(const std::string& db, const Rows& json_rows) {
    const std::string json = scratch_folder() + "/out.json";
    check(export_json(db, json).kind() == OutcomeKind::done, "the JSON export failed");
    std::string why;
    const auto document = read_json(read_bytes(json), why);
    check(document.has_value(), "the JSON export is not valid JSON: " + why);
    check(document->kind == JsonValue::Kind::array && document->items.size() == json_rows.size(),
          "not an array of the licences");
    for (std::size_t r = 0; r < json_rows.size(); ++r) {
        const JsonValue& object = document->items[r];
        check(object.kind == JsonValue::Kind::object && object.names.size() == json_keys.size() + 2 &&
                  object.names[json_keys.size()] == "uuid" && object.names[json_keys.size() + 1] == "stamps",
              "a licence is not an object of 20 members, its uuid and its stamps");
        for (std::size_t m = 0; m < json_keys.size(); ++m) {
            const std::string& key = object.names[m];
            const JsonValue& value = object.items[m];
            check(key == json_keys[m], "member " + std::to_string(m) + " is " + key);
            std::string expected;
            if (m == 0)
                expected = json_rows[r][0];
            else if (m == 18)
                expected = json_rows[r][18].empty() ? "0" : "1";
            else
                expected = with_replacements(json_rows[r][m == 19 ? 18 : m]);
            check(value.text == expected, "member " + key + " does not give back the stored text");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    static LicenceWriter writer;
    writer.begin();
    const int licences = provider.ConsumeIntegralInRange(1, 3);
    for (int row = 0; row < licences; ++row) {
        std::vector<std::string> values;
        for (std::size_t k = 0; k < stored_columns.size(); ++k)
            values.push_back(provider.ConsumeRandomLengthString(64));
        // A second licence with the same name, version and vendor is refused by the unique index.
        writer.insert(values);
    }
    writer.commit();
    const std::string db = scratch_folder() + "/tsr_licenses.db";
    writer.put_as_register(db);
    // One export for each input, chosen by it: each costs as much as the rest of a run.
    if (provider.ConsumeBool())
        check_csv_export(db, writer.csv_rows());
    else
        check_json_export(db, writer.json_rows());
    return 0;
}
