// Any stored text through both exports: the CSV gives every byte back as stored, and the JSON
// document is always valid JSON whose strings give the stored text back (each byte that is not
// UTF-8 as U+FFFD).

#include "exchange/csv_export.h"
#include "exchange/json_export.h"
#include "exchange/utf8.h"
#include "fuzz_support.h"
#include "json_reader.h"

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

Rows query_rows(sqlite3* handle, const char* sql) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK, "cannot read back");
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            row.emplace_back(
                text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                     : std::string());
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string db = scratch_folder() + "/tsr_licenses.db";
    put_fresh_register(db);
    sqlite3* handle = nullptr;
    check(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "cannot open");
    std::string insert = "INSERT INTO licenses (";
    for (std::size_t k = 0; k < stored_columns.size(); ++k)
        insert += std::string(k ? ", " : "") + stored_columns[k];
    insert += ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(handle, insert.c_str(), -1, &statement, nullptr) == SQLITE_OK, "cannot insert");
    const int licences = provider.ConsumeIntegralInRange(1, 3);
    for (int row = 0; row < licences; ++row) {
        for (std::size_t k = 0; k < stored_columns.size(); ++k) {
            const std::string value = provider.ConsumeRandomLengthString(64);
            sqlite3_bind_text(statement, static_cast<int>(k) + 1, value.data(),
                              static_cast<int>(value.size()), SQLITE_TRANSIENT);
        }
        // A second licence with the same name, version and vendor is refused by the unique index.
        const int stored = sqlite3_step(statement);
        check(stored == SQLITE_DONE || stored == SQLITE_CONSTRAINT, "cannot store a licence");
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    const Rows csv_rows = query_rows(handle, csv_export_query);
    const Rows json_rows = query_rows(handle, json_export_query);
    sqlite3_close(handle);

    const std::string csv = scratch_folder() + "/out.csv";
    const std::string json = scratch_folder() + "/out.json";
    check(export_csv(db, csv) && export_json(db, json), "an export failed");

    const Rows records = read_csv(read_bytes(csv));
    check(records.size() == csv_rows.size() + 1, "CSV records: " + std::to_string(records.size()));
    for (std::size_t r = 0; r < csv_rows.size(); ++r) {
        std::vector<std::string> expected(csv_rows[r].begin(), csv_rows[r].end() - 1);
        expected.push_back(csv_rows[r].back().empty() ? "0" : "1");
        expected.push_back(csv_rows[r].back());
        check(records[r + 1] == expected, "a CSV record does not give back the stored text");
    }

    std::string why;
    const auto document = read_json(read_bytes(json), why);
    check(document.has_value(), "the JSON export is not valid JSON: " + why);
    check(document->kind == JsonValue::Kind::array && document->items.size() == json_rows.size(),
          "not an array of the licences");
    for (std::size_t r = 0; r < json_rows.size(); ++r) {
        const JsonValue& object = document->items[r];
        check(object.kind == JsonValue::Kind::object && object.names.size() == json_keys.size(),
              "a licence is not an object of 20 members");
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
    return 0;
}
