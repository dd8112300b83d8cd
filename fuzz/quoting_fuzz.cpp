// sql_quote, sql_quote_notes, csv_unquote and split_scan_line on any text: a literal is read
// back by the engine as exactly one value holding the expected text, whatever the input.

#include "exchange/scan_import.h"
#include "fuzz_support.h"
#include "store/sql_text.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tessaroll;
using namespace tessaroll::fuzzing;

namespace {

sqlite3* engine() {
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        if (sqlite3_open(":memory:", &opened) != SQLITE_OK)
            broken("no in-memory database");
        return opened;
    }();
    return db;
}

// What the engine makes of "SELECT " + literal: one row, one text value, nothing after it.
void expect_literal_holds(const std::string& literal, const std::string& expected) {
    const std::string sql = "SELECT " + literal;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    check(sqlite3_prepare_v2(engine(), sql.c_str(), static_cast<int>(sql.size()), &statement, &tail) ==
              SQLITE_OK,
          "the literal does not parse: " + literal);
    check(tail == sql.c_str() + sql.size(), "text after the literal: " + literal);
    check(sqlite3_column_count(statement) == 1, "more than one value: " + literal);
    check(sqlite3_step(statement) == SQLITE_ROW, "no row");
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    const std::string value(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    check(sqlite3_column_type(statement, 0) == SQLITE_TEXT, "not a text value: " + literal);
    check(value == expected, "the literal holds other text: " + literal);
    check(sqlite3_step(statement) == SQLITE_DONE, "a second row");
    sqlite3_finalize(statement);
}

// Notes keep their line breaks, each CR LF or CR as one LF.
std::string stored_notes(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const std::string trimmed = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string stored;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed.compare(i, 2, "\xC2\xA0") == 0) {
            ++i;
        } else if (trimmed[i] == '\r') {
            stored += '\n';
            if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n')
                ++i;
        } else if (trimmed[i] != '\t') {
            stored += trimmed[i];
        }
    }
    return stored;
}

// The unquoting rule, step by step.
std::string unquoted(std::string text) {
    auto trim = [](std::string& t) {
        const auto first = t.find_first_not_of(' ');
        t = first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(' ') - first + 1);
    };
    trim(text);
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    std::string single;
    for (std::size_t i = 0; i < text.size(); ++i) {
        single += text[i];
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"')
            ++i;
    }
    trim(single);
    return single;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Values are text: a NUL never reaches the quoting (the import drops it).
    std::string text;
    for (const char c : input) {
        if (c != '\0')
            text += c;
    }
    expect_literal_holds(sql_quote(text), stored_text(text));
    expect_literal_holds(sql_quote_notes(text), stored_notes(text));

    check(csv_unquote(input) == unquoted(input), "csv_unquote differs from the rule");

    // Splitting a line only takes the separating commas out of it.
    const auto fields = split_scan_line(input);
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i)
        joined += (i == 0 ? "" : ",") + fields[i];
    check(joined == input, "splitting the line lost or added characters");
    return 0;
}
