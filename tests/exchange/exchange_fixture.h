#pragma once

#include "exchange/exported_license.h"
#include "fake_platform.h"
#include "store/connection.h"
#include "store/schema.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <string>
#include <vector>

namespace tessaroll::testing {

using Rows = std::vector<std::vector<std::string>>;

// TEXT with every UUID written U and every change stamp's time T, so that an export of a fresh
// register reads the same each run.
inline std::string anonymous(const std::string& text) {
    static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    static const std::regex csv_time("=[0-9]+:");
    static const std::regex json_time("\\[[0-9]+, ");
    return std::regex_replace(std::regex_replace(std::regex_replace(text, uuid, "U"), csv_time, "=T:"),
                              json_time, "[T, ");
}

// The change stamps of a licence added in one change, as anonymous shows the CSV's.
inline std::string every_csv_stamp() {
    std::string stamps;
    for (const std::string_view column : exported_columns)
        stamps += (stamps.empty() ? "" : ";") + std::string(column) + "=T:U";
    return stamps;
}

// A fresh register in a temporary folder and a fake desktop around it.
class ExchangeTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string db = dir.file("tsr_licenses.db");
    FakePlatform fake;
    Platform platform = fake.platform();

    void SetUp() override {
        bootstrap_database(db);
        bootstrap_database(db); // the second start brings the indexes and WAL
    }

    void exec(const std::string& sql) {
        auto connection = Connection::open(db);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->execute(sql)) << connection->error_message();
    }

    // Every column as text; NULL reads "<null>" so that it differs from the empty text.
    Rows rows(const std::string& sql) {
        Rows result;
        auto connection = Connection::open(db);
        EXPECT_TRUE(connection);
        if (!connection)
            return result;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(connection->handle(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sql;
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                row.push_back(text == nullptr ? "<null>"
                                              : std::string(text, sqlite3_column_bytes(statement, column)));
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    std::string single(const std::string& sql) {
        const Rows found = rows(sql);
        return found.size() == 1 && found[0].size() == 1 ? found[0][0] : "<not one value>";
    }

    std::vector<ShownMessage>& shown() { return fake.messages.shown; }
};

} // namespace tessaroll::testing
